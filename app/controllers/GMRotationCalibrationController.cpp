/*
 * Levels the frontal photo and gathers a face for it from one of two sources. initSceneContent()
 * builds the scene and has the detector load the case's landmarks; its signal runs
 * onFeaturesLoaded(), which turns the photo and places outlines, guides and midline from that
 * data. When this yields no outlines, requestNextWizardStep() shows the template outlines one
 * after another and finishWizard() turns the fitted ones into face data, from which angle and
 * guides are computed. m_featureStrokes and m_faceGuides hold elements of the shown scene, so both
 * are emptied before a new one is built. saveData() reads the scene back into the case, but
 * neither before m_facePlaced is set nor while the wizard runs.
 */
#include "GMRotationCalibrationController.h"

#include "GMLogging.h"
#include "controllers/CalibrationWizardSteps.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "documents/FaceData.h"
#include "documents/FaceFeature.h"
#include "documents/GMFeatureDetectorController.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"

#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/Meshing.h"
#include "scene/Path.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SelectTransformTool.h"
#include "tools/ToolManager.h"

#include <QJsonArray>

#include <algorithm>
#include <numbers>
#include <numeric>
#include <vector>

using namespace LibVellum;

namespace {

constexpr Color4ub FeatureStrokeColor(64, 224, 208, 255);
constexpr float FeatureStrokeRadius = 2.0f;
// The frame the wizard's template outlines are drawn in.
constexpr float WizardFrameWidth = 6000.0f;
constexpr float WizardFrameHeight = 4000.0f;
// One press of stepUpAngle() or stepDownAngle() turns the photo by a hundredth of a degree, so a
// full degree takes 100 presses.
constexpr float AngleStepDegrees = 0.01f;
// The face guides in the order the page keeps them.
constexpr int FaceGuideKeys[] = {GMCaseSceneBuilder::LeftEyeGuideKey, GMCaseSceneBuilder::RightEyeGuideKey,
                                 GMCaseSceneBuilder::PupilsGuideKey, GMCaseSceneBuilder::LipCommissureGuideKey};

// Null when the scene has no active content layer, and also when the active index has no design
// layer, since value() returns an empty pointer there instead of failing. Callers test the result
// before use.
std::shared_ptr<DesignLayer> rotationActiveDesignLayer(Scene &scene)
{
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    return layer ? layer->designLayers().value(layer->activeDesignLayerIndex()) : nullptr;
}

std::shared_ptr<Sprite> rotationPrimaryPhoto(Scene &scene)
{
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    return layer ? layer->primaryPhoto() : nullptr;
}

// The types not listed here, such as the jaw, stay open lines, so their last point is not joined
// to the first.
bool isClosedFeature(int type)
{
    return type == FaceFeature::LeftEye || type == FaceFeature::RightEye || type == FaceFeature::MouthOuter;
}

// A guide's value from the face: the x of a vertical guide, the y of a horizontal one.
float faceGuideDefault(int key, const FaceData &face)
{
    // The eye guides read the opposite feature type on purpose. The left-eye type is the eye
    // further left in the image, while the left-eye guide belongs on the positive x side, as its
    // fallback of 200 shows; the right-eye guide falls back to -200.
    switch (key) {
    case GMCaseSceneBuilder::LeftEyeGuideKey:
        if (face.hasFeature(FaceFeature::RightEye) && !face.feature(FaceFeature::RightEye).points().isEmpty())
            return float(face.feature(FaceFeature::RightEye).points().constFirst().x());
        return 200.0f;
    case GMCaseSceneBuilder::RightEyeGuideKey:
        // The fourth point is read below, so a shorter outline has to take the fallback instead of
        // being indexed past its end.
        if (face.hasFeature(FaceFeature::LeftEye) && face.feature(FaceFeature::LeftEye).points().size() >= 4)
            return float(face.feature(FaceFeature::LeftEye).points().at(3).x());
        return -200.0f;
    // The mean height of the eye boxes that exist: centres at -480 and -500 give -490, and a
    // single eye gives its own centre. The empty list is caught before the division, which would
    // otherwise be by zero.
    case GMCaseSceneBuilder::PupilsGuideKey: {
        QList<double> centres;
        for (const int eye : {FaceFeature::LeftEye, FaceFeature::RightEye}) {
            if (face.hasFeature(eye))
                centres.append(face.feature(eye).boundingRect().center().y());
        }
        if (centres.isEmpty())
            return -500.0f;
        return float(std::accumulate(centres.cbegin(), centres.cend(), 0.0) / double(centres.size()));
    }
    case GMCaseSceneBuilder::LipCommissureGuideKey: {
        // The outer contour when there is one: it alone is enough to place the corners.
        const int mouth = face.hasFeature(FaceFeature::MouthOuter) ? FaceFeature::MouthOuter : FaceFeature::MouthInner;
        const QList<QPoint> points = face.hasFeature(mouth) ? face.feature(mouth).points() : QList<QPoint>();
        if (points.isEmpty())
            return 0.0f;
        // The first point and the one half way round the contour stand for the two corners of the
        // mouth. With 12 points these are indices 0 and 6; heights of 610 and 621 average to
        // 615.5, which toPoint() rounds to 616.
        const QPointF middle = (QPointF(points.constFirst()) + QPointF(points.at(points.size() / 2))) / 2.0;
        return float(middle.toPoint().y());
    }
    default:
        return 0.0f;
    }
}

} // namespace

// The detector drives the page through these signals: loaded landmarks place the face, and a
// failed detection goes straight to the wizard. Connections are made once here, while the scene
// they act on is replaced at each initSceneContent().
GMRotationCalibrationController::GMRotationCalibrationController(QObject *parent)
    : GMViewControllerBase(parent)
{
    GMFeatureDetectorController *detector = featureDetectorController();
    connect(detector, &GMFeatureDetectorController::featuresDataLoaded, this,
            &GMRotationCalibrationController::onFeaturesLoaded);
    connect(detector, &GMFeatureDetectorController::featureDetectionFailed, this,
            &GMRotationCalibrationController::requestNextWizardStep);
    connect(this, &GMViewControllerBase::undoStackIndexChanged, this,
            &GMRotationCalibrationController::keepStepOutlineSelected);
}

GMRotationCalibrationController::~GMRotationCalibrationController() = default;

VellumItem *GMRotationCalibrationController::canvas() const
{
    return renderItem().value<VellumItem *>();
}

float GMRotationCalibrationController::baseAngle() const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return 0.0f;
    const int quarterTurns = caseFile->calibrationInfo()->baseOrientation(caseFile->localCasePhotoPath(RequiredFrontal));
    // Three quarter turns give 3 * pi / 2, about 4.71 radians. This part of the sprite's angle is
    // added on every write and taken off on every read, so the rotation shown and stored is just
    // the levelling.
    return float(quarterTurns * std::numbers::pi / 2.0);
}

float GMRotationCalibrationController::photoRotation() const
{
    VellumItem *item = canvas();
    if (!item || !activeCase())
        return 0.0f;
    const LockedScene scene = item->lockedScene();
    const std::shared_ptr<Sprite> photo = scene.isEmpty() ? nullptr : rotationPrimaryPhoto(*scene);
    if (!photo)
        return 0.0f;
    // The sprite's angle contains the quarter turns as well: with one quarter turn and a sprite at
    // 92 degrees, the result is 2.
    return float((photo->angle() - baseAngle()) * 180.0 / std::numbers::pi);
}

// Takes degrees past the quarter turns, the same measure photoRotation() returns. finishWizard()
// calls this while requestNextWizardStep() still holds the scene lock, so the lock is taken a
// second time on the same thread and has to allow that.
void GMRotationCalibrationController::setPhotoAngle(float angle)
{
    VellumItem *item = canvas();
    if (!item || !activeCase())
        return;
    {
        const LockedScene scene = item->lockedScene();
        if (scene.isEmpty())
            return;
        // The photo gets the quarter turns on top and the design layer does not: an angle of 2
        // with one quarter turn puts the photo at 92 degrees and the layer at 2. The outline
        // points are already in the upright frame, so adding the base angle to the layer would tip
        // them off the face.
        const float radians = angle * std::numbers::pi_v<float> / 180.0f;
        if (const std::shared_ptr<Sprite> photo = rotationPrimaryPhoto(*scene))
            photo->setAngle(radians + baseAngle());
        // The outlines sit on the face, so they turn with the photo.
        if (const std::shared_ptr<DesignLayer> design = rotationActiveDesignLayer(*scene))
            design->setAngle(radians);
    }
    item->requestVellumFrame();
    Q_EMIT rotationChanged();
}

void GMRotationCalibrationController::stepUpAngle()
{
    setPhotoAngle(photoRotation() + AngleStepDegrees);
}

void GMRotationCalibrationController::stepDownAngle()
{
    setPhotoAngle(photoRotation() - AngleStepDegrees);
}

float GMRotationCalibrationController::computedAngle() const
{
    return featureDetectorController()->calculateAngle();
}

bool GMRotationCalibrationController::hasStoredRotation() const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    return caseFile && caseFile->calibrationInfo()->isMainPhotoRotationSet();
}

// An index of -1 or one past the last step gives an empty map. requestNextWizardStep() takes that
// emptiness as the sign to finish, and skipWizardStep() finds no canSkip in it and does nothing.
QVariantMap GMRotationCalibrationController::currentWizardStep() const
{
    if (m_wizardStepIndex < 0 || m_wizardStepIndex >= calibrationWizardSteps.size())
        return {};
    return calibrationWizardSteps.at(m_wizardStepIndex).toVariantMap();
}

float GMRotationCalibrationController::featureStrokesOpacity() const
{
    VellumItem *item = canvas();
    if (!item || m_featureStrokes.isEmpty())
        return 0.0f;
    const LockedScene scene = item->lockedScene();
    // One outline is enough to read, because the setter writes the same alpha to the whole map.
    return float(m_featureStrokes.first()->brushColor().a) / 255.0f;
}

void GMRotationCalibrationController::setFeatureStrokesOpacity(float opacity)
{
    VellumItem *item = canvas();
    if (!item || m_featureStrokes.isEmpty())
        return;
    {
        const LockedScene scene = item->lockedScene();
        // The product is cut off, not rounded: 0.5 gives 127.5 and is stored as 127, so the getter
        // then returns about 0.498. The clamp comes first because a value above 1 would not fit
        // the eight bits.
        const auto alpha = quint8(int(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
        for (const std::shared_ptr<Stroke> &stroke : std::as_const(m_featureStrokes)) {
            Color4ub color = stroke->brushColor();
            color.a = alpha;
            stroke->setBrushColor(color);
        }
    }
    item->requestVellumFrame();
    Q_EMIT featureStrokesOpacityChanged();
}

void GMRotationCalibrationController::setMidlinePosX(float posX)
{
    VellumItem *item = canvas();
    if (!item)
        return;
    const LockedScene scene = item->lockedScene();
    const std::shared_ptr<ContentLayer> layer = scene.isEmpty() ? nullptr : scene->activeContentLayer();
    const std::shared_ptr<GuidesLayer> guides = layer ? layer->guidesLayer() : nullptr;
    const auto midline = guides ? std::dynamic_pointer_cast<GuideLine>(guides->findChildByKey(FacialMidlineKey))
                                : nullptr;
    // The guide's y is carried over unchanged, so the midline just slides sideways. A scene
    // without a midline guide is left as it is.
    if (midline)
        midline->setPosition(Vector2(posX, midline->position().y));
}

bool GMRotationCalibrationController::canZoom() const
{
    return true;
}

void GMRotationCalibrationController::doAutoCalibration()
{
}

// Nothing has turned at this point; the signal makes bound properties read photoRotation() again
// once the page is on screen.
void GMRotationCalibrationController::viewDidAppear()
{
    Q_EMIT rotationChanged();
}

void GMRotationCalibrationController::initSceneContent()
{
    // A page shown again starts from its new scene only.
    m_faceGuides.clear();
    m_featureStrokes.clear();
    m_facePlaced = false;

    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return;

    Meshing::ResetGlobal();
    const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
    SynchronizingScene scene{builder.buildRotationCalibrationScene(caseFile->localCasePhotoPath(RequiredFrontal), true)};
    if (const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer()) {
        if (const std::shared_ptr<GuidesLayer> guides = layer->guidesLayer()) {
            // The guides are looked up key by key so that m_faceGuides has the order of
            // FaceGuideKeys. A key the scene lacks is passed over, so the list can be shorter and
            // a position in it is not a fixed guide; use the guide's key() to tell them apart.
            for (const int key : FaceGuideKeys) {
                if (const auto guide = std::dynamic_pointer_cast<GuideLine>(guides->findChildByKey(key)))
                    m_faceGuides.append(guide);
            }
        }
    }
    // The guides still stand at their built positions, which say nothing about this face. They are
    // switched on again once positionFaceGuides() has run.
    setFaceGuidesActive(false);
    initViewWithScene(scene, 0);

    // This has to come before preprocessFace(), which asks the detector to process its active
    // case.
    featureDetectorController()->setActiveCaseFile(caseFile.get());
    const auto *application = qvariant_cast<GMApplicationController *>(appController());
    GMCaseDocumentController *documents = application ? application->documentController() : nullptr;
    // The landmarks are still being found elsewhere, so the page waits with its bare photo instead
    // of starting the wizard too early. The unique connection keeps a second visit during the same
    // detection from having the slot run twice.
    if (documents && documents->isFeatureDetecting()) {
        connect(documents, &GMCaseDocumentController::featureDetectingChanged, this,
                &GMRotationCalibrationController::onFacePreprocessFinished, Qt::UniqueConnection);
        return;
    }
    if (!preprocessFace())
        requestNextWizardStep();
    zoomFitToView();
}

// The signal reports a change of state, which may also be a start, hence the test for a detection
// still running. The slot disconnects itself before going on, so a later detection does not place
// the face anew over what the user has adjusted.
void GMRotationCalibrationController::onFacePreprocessFinished()
{
    const auto *application = qvariant_cast<GMApplicationController *>(appController());
    GMCaseDocumentController *documents = application ? application->documentController() : nullptr;
    if (!documents || documents->isFeatureDetecting())
        return;
    disconnect(documents, &GMCaseDocumentController::featureDetectingChanged, this,
               &GMRotationCalibrationController::onFacePreprocessFinished);
    if (!preprocessFace())
        requestNextWizardStep();
}

// The order of the two operands matters. processActiveCase() leads to onFeaturesLoaded(), which
// fills m_featureStrokes, so the map tells something about this case just after that call. False
// means the caller has to start the wizard.
bool GMRotationCalibrationController::preprocessFace()
{
    // Stored landmarks that do not show a whole face load without outlines: the user fits them.
    return featureDetectorController()->processActiveCase(false) && !m_featureStrokes.isEmpty();
}

// What the case already stores wins over what the landmarks suggest, separately for rotation,
// midline and each guide: a case with a stored rotation but no midline keeps its angle and gets a
// computed midline.
void GMRotationCalibrationController::onFeaturesLoaded()
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile || !canvas())
        return;
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = caseFile->calibrationInfo();
    setPhotoAngle(calibration->isMainPhotoRotationSet() ? calibration->mainPhotoRotation() : computedAngle());
    zoomFitToView();
    // addLandmarkStrokes() leaves its outlines fully transparent, so they have to be made visible
    // here.
    if (addLandmarkStrokes())
        setFeatureStrokesOpacity(1.0f);
    positionFaceGuides();
    setFaceGuidesActive(true);
    m_facePlaced = true;
    Q_EMIT computedAngleChanged();
    setMidlinePosX(calibration->isMidlineSet() ? calibration->midlineX()
                                               : float(featureDetectorController()->calculateMidLineX()));
    Q_EMIT wizardActiveChanged();
}

bool GMRotationCalibrationController::addLandmarkStrokes()
{
    {
        const LockedScene scene = canvas()->lockedScene();
        if (scene.isEmpty())
            return false;
        const std::shared_ptr<DesignLayer> design = rotationActiveDesignLayer(*scene);
        const FaceData &face = featureDetectorController()->faceData();
        const std::shared_ptr<Sprite> photo = rotationPrimaryPhoto(*scene);
        // Landmarks are measured from the middle of the photo, so the rectangle is centred on the
        // origin: a photo of 6000 by 4000 spans -3000 to 3000 and -2000 to 2000. Without a photo
        // the rectangle is empty.
        const QRectF photoRect = photo ? QRectF(-photo->width() / 2.0, -photo->height() / 2.0, photo->width(),
                                                photo->height())
                                       : QRectF();
        if (!design || !face.isFullFace(photoRect)) {
            qCDebug(lcGmr) << "Skipping face landmark strokes; no usable full-face landmarks";
            return false;
        }
        for (int index = 0; index < face.featureCount(); ++index) {
            const FaceFeature &feature = face.featureAt(index);
            const int type = face.featureTypeAt(index);
            // The inner lip gets no outline to edit. saveData() finds it missing among the
            // outlines and copies it over from the current face, so it is not lost.
            if (type == FaceFeature::MouthInner)
                continue;
            const std::shared_ptr<Stroke> stroke = addFeatureStroke(*scene, type);
            for (const QPoint &point : feature.points())
                stroke->appendPathPoint(Vector2(float(point.x()), float(point.y())));
            if (isClosedFeature(type)) {
                stroke->path()->setClosed(true);
                stroke->markPathChanged();
            }
        }
    }
    setFeatureStrokesOpacity(0.0f);
    return true;
}

// The caller holds the scene lock. The outline enters m_featureStrokes even when there is no
// design layer to take it, so code that walks the map must be ready for an outline without a
// parent.
std::shared_ptr<Stroke> GMRotationCalibrationController::addFeatureStroke(Scene &scene, int type)
{
    auto stroke = std::make_shared<Stroke>(2);
    stroke->setBrushColor(FeatureStrokeColor);
    stroke->setBrushRadius(FeatureStrokeRadius);
    stroke->setSelectable(true, true);
    if (const std::shared_ptr<DesignLayer> design = rotationActiveDesignLayer(scene))
        design->addChild(stroke);
    m_featureStrokes.insert(type, stroke);
    return stroke;
}

void GMRotationCalibrationController::setFaceGuidesActive(bool active)
{
    for (const std::shared_ptr<GuideLine> &guide : std::as_const(m_faceGuides))
        guide->setActive(active, false);
}

void GMRotationCalibrationController::positionFaceGuides()
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    VellumItem *item = canvas();
    if (!caseFile || !item)
        return;
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = caseFile->calibrationInfo();
    const FaceData &face = featureDetectorController()->faceData();
    const LockedScene scene = item->lockedScene();
    for (const std::shared_ptr<GuideLine> &guide : std::as_const(m_faceGuides)) {
        // Stored guides are filed under the key written as a decimal string, the same form
        // saveData() uses; changing one side alone would make the stored positions unreachable. A
        // guide has one free coordinate, y when horizontal and x when vertical, and the other is
        // set to 0.
        const QVariant stored = calibration->extraGuide(QString::number(guide->key()));
        const float value = stored.isValid() ? stored.toFloat() : faceGuideDefault(guide->key(), face);
        guide->setPosition(guide->orientation() == GuideLine::Horizontal ? Vector2(0.0f, value) : Vector2(value, 0.0f));
    }
}

// Starts the wizard, advances it and ends it, depending on the index. From -1 the first call shows
// step 0; with n steps, the call that raises the index to n finds an empty step, runs
// finishWizard() and then sets the index back to -1. wizardActive() therefore stays true until the
// face is complete, which holds saveData() back.
void GMRotationCalibrationController::requestNextWizardStep()
{
    VellumItem *item = canvas();
    if (!item || !activeCase())
        return;
    {
        const LockedScene scene = item->lockedScene();
        if (scene.isEmpty())
            return;
        ++m_wizardStepIndex;
        if (m_wizardStepIndex == 0)
            Q_EMIT wizardActiveChanged();
        const QVariantMap step = currentWizardStep();
        if (!step.isEmpty()) {
            ToolManager *tools = item->toolManager();
            // The tool has to be switched before selectForFitting(), which builds the fitting
            // frame just when the active tool is a SelectTransformTool.
            tools->activateToolAt(0);
            const std::shared_ptr<Sprite> photo = rotationPrimaryPhoto(*scene);
            const float width = photo ? float(photo->width()) : 0.0f;
            const float height = photo ? float(photo->height()) : 0.0f;
            const std::shared_ptr<Stroke> stroke = addFeatureStroke(*scene, step.value(QStringLiteral("type")).toInt());
            for (const QVariant &point : step.value(QStringLiteral("points")).toList()) {
                const QVariantList xy = point.toList();
                // Template points are scaled from the wizard frame to the photo, each axis by
                // itself: x 1500 on a photo 3000 wide becomes 1500 * 3000 / 6000 = 750. Without a
                // photo both sizes are 0 and the points collapse onto the origin.
                stroke->appendPathPoint(Vector2(xy.value(0).toFloat() * width / WizardFrameWidth,
                                                xy.value(1).toFloat() * height / WizardFrameHeight));
            }
            // The outline of the first step stays open; those of the later steps are closed rings.
            // Changing the order of the steps would change which one stays open.
            if (m_wizardStepIndex > 0) {
                stroke->path()->setClosed(true);
                stroke->markPathChanged();
            }
            stroke->translateBy(-stroke->boundingBox().offset / 2.0f);
            selectForFitting(*scene, stroke);
            // Outlines fitted in earlier steps are set inactive while this one is being fitted.
            // finishWizard() activates them again.
            for (const std::shared_ptr<Stroke> &other : std::as_const(m_featureStrokes))
                other->setActive(other == stroke, false);
        } else {
            finishWizard(*scene);
        }
    }
    item->requestVellumFrame();
    Q_EMIT currentWizardStepChanged();
    if (m_wizardStepIndex >= calibrationWizardSteps.size()) {
        m_wizardStepIndex = -1;
        Q_EMIT wizardActiveChanged();
    }
}

void GMRotationCalibrationController::selectForFitting(Scene &scene, const std::shared_ptr<Stroke> &outline) const
{
    scene.setSelection({outline});
    if (auto *select = qobject_cast<SelectTransformTool *>(canvas()->toolManager()->activeTool().get()))
        select->createTransformManip(false);
}

// Runs at each move of the undo stack. The comparison with the present selection avoids rebuilding
// the frame when the outline is still selected alone, and an outline that an undo has taken out of
// its layer is not selected at all.
void GMRotationCalibrationController::keepStepOutlineSelected()
{
    VellumItem *item = canvas();
    if (!item || !wizardActive())
        return;
    const std::shared_ptr<Stroke> outline =
        m_featureStrokes.value(currentWizardStep().value(QStringLiteral("type")).toInt());
    if (!outline)
        return;
    {
        const LockedScene scene = item->lockedScene();
        if (scene.isEmpty() || !outline->parent() || scene->selection() == SceneElement::List{outline})
            return;
        selectForFitting(*scene, outline);
    }
    item->requestVellumFrame();
}

QMap<int, FaceFeature> GMRotationCalibrationController::featuresFromStrokes() const
{
    QMap<int, FaceFeature> features;
    for (auto it = m_featureStrokes.cbegin(); it != m_featureStrokes.cend(); ++it) {
        const std::shared_ptr<Stroke> &stroke = it.value();
        stroke->worldTransform();
        // The design layer turns with the photo; a point taken in the scene would carry that turn.
        const SceneElement::Pointer layer = stroke->parent();
        if (layer)
            layer->worldTransform();
        std::vector<QPointF> points;
        for (const Vector2 &point : stroke->path()->points()) {
            // Each point goes up to the scene and back down into the layer, so the layer's own
            // turn cancels out and what remains is the user's moving, turning and scaling of the
            // outline. With the layer at 2 degrees, an untouched outline still returns the points
            // it was drawn from.
            const Vector2 inScene = stroke->mapToScene(point);
            const Vector2 inLayer = layer ? layer->mapFromScene(inScene) : inScene;
            points.push_back(QPointF(inLayer.x, inLayer.y));
        }
        FaceFeature feature;
        feature.setType(it.key());
        feature.setPoints(std::move(points));
        features.insert(it.key(), feature);
    }
    return features;
}

// Runs under the lock taken by requestNextWizardStep(). When no outline is left because the steps
// were skipped, no face is made and just the selection is cleared.
void GMRotationCalibrationController::finishWizard(Scene &scene)
{
    if (!m_featureStrokes.isEmpty()) {
        QMap<int, FaceFeature> features = featuresFromStrokes();
        for (const std::shared_ptr<Stroke> &stroke : std::as_const(m_featureStrokes)) {
            stroke->setActive(true, true);
            stroke->worldTransform();
        }
        // Whichever outline the user fitted on which eye, the left-eye type is the one further
        // left in the image.
        if (features.contains(FaceFeature::LeftEye) && features.contains(FaceFeature::RightEye)
            && features.value(FaceFeature::LeftEye).center().x() > features.value(FaceFeature::RightEye).center().x()) {
            // With the left-eye outline centred at x 300 and the right-eye one at -280, the two
            // trade places and the left eye ends at -280. The copies still carry their former
            // type, so it has to be set to match the new key.
            FaceFeature left = features.value(FaceFeature::RightEye);
            FaceFeature right = features.value(FaceFeature::LeftEye);
            left.setType(FaceFeature::LeftEye);
            right.setType(FaceFeature::RightEye);
            features.insert(FaceFeature::LeftEye, left);
            features.insert(FaceFeature::RightEye, right);
        }
        FaceData face;
        face.setFeatures(features);
        // The detector needs the new face first: computedAngle() and positionFaceGuides() below
        // both read it from there.
        featureDetectorController()->setFaceData(face);

        zoomFitToView();
        setPhotoAngle(computedAngle());
        // The midline starts at the x the view is aimed at, so the zoomFitToView() above has to
        // come before this read, or an earlier pan by the user would decide the position.
        const std::shared_ptr<RenderPanel> panel = canvas()->drawContext()->activeRenderPanel();
        setMidlinePosX(panel->view().targetPosition().x);
        positionFaceGuides();
        setFaceGuidesActive(true);
        m_facePlaced = true;
    }
    scene.clearSelection();
}

void GMRotationCalibrationController::skipWizardStep()
{
    const QVariantMap step = currentWizardStep();
    if (!step.value(QStringLiteral("canSkip")).toBool())
        return;
    const int type = step.value(QStringLiteral("type")).toInt();
    if (VellumItem *item = canvas(); item && m_featureStrokes.contains(type)) {
        const LockedScene scene = item->lockedScene();
        // The outline leaves the map as well as the scene, so featuresFromStrokes() reports no
        // feature for a skipped step. The local pointer keeps it alive while the parent lets go of
        // it.
        const std::shared_ptr<Stroke> stroke = m_featureStrokes.take(type);
        if (const SceneElement::Pointer parent = stroke->parent())
            parent->removeChild(stroke);
    }
    requestNextWizardStep();
}

void GMRotationCalibrationController::saveData()
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    VellumItem *item = canvas();
    // Defaults written now would later stand for the user's choice over the face's own values.
    if (!caseFile || !item || !m_facePlaced || wizardActive())
        return;
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = caseFile->calibrationInfo();
    const LockedScene scene = item->lockedScene();
    if (scene.isEmpty())
        return;
    // The factor is 180 / pi and turns radians into degrees: 0.0349 past the quarter turns is
    // stored as about 2. setPhotoAngle() takes the same unit when the page is next loaded.
    if (const std::shared_ptr<Sprite> photo = rotationPrimaryPhoto(*scene))
        calibration->setMainPhotoRotation((photo->angle() - baseAngle()) * 57.29578f);

    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    if (const std::shared_ptr<GuidesLayer> guides = layer ? layer->guidesLayer() : nullptr) {
        if (const auto midline = std::dynamic_pointer_cast<GuideLine>(guides->findChildByKey(FacialMidlineKey)))
            calibration->setMidlineX(midline->handle()->position().x);
        for (const std::shared_ptr<GuideLine> &guide : std::as_const(m_faceGuides))
            calibration->setExtraGuide(QString::number(guide->key()), guide->linePosition());
        caseFile->setCalibrationDirty();
    }

    const FaceData &current = featureDetectorController()->faceData();
    QMap<int, FaceFeature> features = featuresFromStrokes();
    // Outlines take precedence, and a feature without one keeps its present points. This preserves
    // the inner lip and whatever a skipped wizard step left without an outline.
    for (int index = 0; index < current.featureCount(); ++index) {
        if (!features.contains(current.featureTypeAt(index)))
            features.insert(current.featureTypeAt(index), current.featureAt(index));
    }
    FaceData face;
    face.setFeatures(features);
    // The new face starts empty, so what the outlines cannot supply, its rectangle and head
    // rotation, is carried over from the current one. Fitted outlines count as a face even when
    // detection had found none.
    face.setFaceRect(current.faceRect());
    face.setHeadRotation(current.headRotation());
    face.setHasFace(current.hasFace() || !features.isEmpty());
    featureDetectorController()->setFaceData(face);
    // The face is the case's own from now on: the next visit and the design page start from it.
    featureDetectorController()->storeFaceInActiveCase();
}

void GMRotationCalibrationController::flushSceneToCase()
{
    saveData();
}
