#include "DesignPageFixture.h"

#include "controllers/GMRotationCalibrationController.h"
#include "documents/GMFeatureDetectorController.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/Path.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Layer.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/SceneView.h"
#include "tools/TransformManip.h"

#include <QMarginsF>
#include <QPolygonF>
#include <QSequentialAnimationGroup>

#include <limits>
#include <numbers>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// Line positions by guide key.
using GuidePositions = QMap<int, float>;

// The generated frontal photo is 2000 x 1300; the face is stored in its pixels and shown
// around the photo's centre.
const QPointF PhotoCentre(1000, 650);

FaceFeature outline(int type, const QList<QPointF> &points)
{
    FaceFeature feature;
    feature.setType(type);
    feature.setPoints(std::vector<QPointF>(points.cbegin(), points.cend()));
    return feature;
}

FaceFeature eye(int type, double x, double y = 500)
{
    return outline(type, {{x - 60, y}, {x - 20, y - 20}, {x + 20, y - 20}, {x + 60, y}, {x + 20, y + 20}, {x - 20, y + 20}});
}

FaceFeature mouth(int type)
{
    return outline(type, {{880, 900}, {940, 870}, {1000, 865}, {1060, 870}, {1120, 900}, {1060, 935}, {1000, 941}, {940, 935}});
}

// A whole face on the photo: jaw, both eyes and both mouth contours unless left out; with the
// eyes below the mouth it is no face at all.
FaceData storedFace(const QList<int> &leftOut = {}, bool eyesBelowTheMouth = false)
{
    QMap<int, FaceFeature> features{
        {FaceFeature::Jawline, outline(FaceFeature::Jawline, {{650, 400}, {750, 900}, {1050, 1100}, {1350, 900}, {1450, 400}})},
        {FaceFeature::LeftEye, eye(FaceFeature::LeftEye, 800)},
        {FaceFeature::RightEye, eye(FaceFeature::RightEye, 1200)},
        {FaceFeature::MouthOuter, mouth(FaceFeature::MouthOuter)},
        {FaceFeature::MouthInner, mouth(FaceFeature::MouthInner)},
    };
    for (const int type : leftOut)
        features.remove(type);
    if (eyesBelowTheMouth) {
        features.insert(FaceFeature::LeftEye, eye(FaceFeature::LeftEye, 800, 1000));
        features.insert(FaceFeature::RightEye, eye(FaceFeature::RightEye, 1200, 1000));
    }
    FaceData face;
    face.setFeatures(features);
    face.setHasFace(true);
    return face;
}

std::shared_ptr<GuideLine> guideOf(const std::shared_ptr<Scene> &scene, int key)
{
    return std::dynamic_pointer_cast<GuideLine>(scene->activeContentLayer()->guidesLayer()->findChildByKey(key));
}

// The outline's points in the scene.
QList<QPointF> scenePoints(Stroke &stroke)
{
    stroke.worldTransform();
    QList<QPointF> points;
    for (const Vector2 &point : stroke.path()->points()) {
        const Vector2 inScene = stroke.mapToScene(point);
        points.append(QPointF(inScene.x, inScene.y));
    }
    return points;
}

QRectF boxOf(const QList<QPointF> &points)
{
    QRectF box(points.value(0), QSizeF());
    for (const QPointF &point : points)
        box = box.united(QRectF(point, QSizeF()));
    return box;
}

// Where the user fits the outlines on a photo of that size, as centres around the photo's
// centre; the right-hand eye lower by tilt.
QMap<int, QPointF> fittedCentres(const QSize &photo, double tilt)
{
    const double w = photo.width();
    const double h = photo.height();
    return {{FaceFeature::Jawline, {0, 0.1 * h}},
            {FaceFeature::LeftEye, {-0.15 * w, -0.1 * h}},
            {FaceFeature::RightEye, {0.15 * w, -0.1 * h + tilt}},
            {FaceFeature::MouthOuter, {0, 0.2 * h}}};
}

// The outer lip of a broad smile on a photo 1200 pixels wide, about the mouth's centre, in the
// order of the wizard's lip outline (from the corner on the photo's left over the upper lip, and
// back under the lower one): the upper lip rises towards the canines, above the teeth behind them.
const QList<QPointF> SmilingOuterLip{{-125, -5}, {-90, -62}, {-45, -52}, {0, -40}, {45, -52}, {90, -62},
                                     {125, -5},  {95, 40},   {50, 58},   {0, 62},  {-50, 58}, {-95, 40}};

QRectF pathExtent(const Stroke &stroke)
{
    double left = std::numeric_limits<double>::max(), top = left, right = -left, bottom = -left;
    for (const Vector2 &point : stroke.path()->points()) {
        left = std::min(left, double(point.x));
        right = std::max(right, double(point.x));
        top = std::min(top, double(point.y));
        bottom = std::max(bottom, double(point.y));
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

class TestRotationCalibration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void storedLandmarksDrawOutlines();
    void opacityActsOnTheOutlines();
    void loadedLandmarksLevelThePhoto_data();
    void loadedLandmarksLevelThePhoto();
    void faceGuidesFollowTheFace_data();
    void faceGuidesFollowTheFace();
    void showingAgainKeepsOnlyTheNewScene();
    void withoutLandmarksTheWizardStartsWithTheJaw_data();
    void withoutLandmarksTheWizardStartsWithTheJaw();
    void skippingDropsTheStepOutline();
    void undoLeavesTheOutlineEditable_data();
    void undoLeavesTheOutlineEditable();
    void edgeHandleOverTheOutlineTakesThePress_data();
    void edgeHandleOverTheOutlineTakesThePress();
    void finishingTheWizardOrdersTheEyes();
    void angleSteps_data();
    void angleSteps();
    void savingWritesTheCalibration();
    void fittedOutlinesAreKeptWithTheCase_data();
    void fittedOutlinesAreKeptWithTheCase();
    void fittedFaceSetsUpTheDesignPage_data();
    void fittedFaceSetsUpTheDesignPage();
    void leavingKeepsOnlyAPlacedFace_data();
    void leavingKeepsOnlyAPlacedFace();
    void withoutAnOpenCaseNothingLoads();

private:
    std::unique_ptr<GMRotationCalibrationController> controller() const;
    // A controller that has shown the case with that face stored.
    std::unique_ptr<GMRotationCalibrationController> shown(const FaceData &face) const;
    void walkToLastStep(GMRotationCalibrationController &controller) const;
    // How a drag on the canvas ends: with the frame after its release drawn, or with the release
    // still waiting for the next frame, which a press that follows at once reaches together with it.
    enum class Release { Drawn, Queued };
    // A mouse drag over the canvas between two scene points, a frame drawn after every step but a
    // queued release.
    void dragOnCanvas(const Vector2 &from, const Vector2 &to, Release release = Release::Drawn);
    // The select tool's frame on the shown scene; null without one.
    std::shared_ptr<TransformManip> shownFrame() const;
    // Walks the wizard to its end, each step's outline moved (as a drag of its frame does) so that
    // its points centre on the step's place; with a lip given, the lip outline's points are then
    // dragged onto it, about the step's place. The fitted points by type, in the scene.
    QMap<int, QList<QPointF>> fitWizard(GMRotationCalibrationController &controller,
                                        const QMap<int, QPointF> &centres,
                                        const QList<QPointF> &outerLip = {}) const;

    DesignPage m_page;
};

void TestRotationCalibration::initTestCase()
{
    QVERIFY(m_page.open());
    // The frame's handles, as the application registers them: only drawn handles can be grabbed.
    QVERIFY(CaseScenePhotos::registerHandleImages());
    QVERIFY(registerImageTextures({{109, QStringLiteral(":/Manip/rotateHandle.png")},
                                   {112, QStringLiteral(":/Manip/scale_cp.png")}}));
}

void TestRotationCalibration::cleanupTestCase()
{
    m_page.close();
}

void TestRotationCalibration::init()
{
    QVERIFY(m_page.startCase());
}

void TestRotationCalibration::cleanup()
{
    if (m_page.activeCase())
        QVERIFY(m_page.endCase());
}

std::unique_ptr<GMRotationCalibrationController> TestRotationCalibration::controller() const
{
    auto controller = std::make_unique<GMRotationCalibrationController>();
    controller->setAppController(QVariant::fromValue(m_page.application()));
    controller->setRenderItem(QVariant::fromValue(m_page.canvas()));
    return controller;
}

std::unique_ptr<GMRotationCalibrationController> TestRotationCalibration::shown(const FaceData &face) const
{
    m_page.activeCase()->setFrontalFaceData(face);
    std::unique_ptr<GMRotationCalibrationController> page = controller();
    page->initSceneContent();
    page->viewDidAppear();
    return page;
}

void TestRotationCalibration::walkToLastStep(GMRotationCalibrationController &controller) const
{
    for (int step = 0; step < 3; ++step)
        controller.requestNextWizardStep();
}

void TestRotationCalibration::dragOnCanvas(const Vector2 &from, const Vector2 &to, Release release)
{
    VellumItem *canvas = m_page.canvas();
    const auto at = [canvas](const Vector2 &point) { return canvas->mapSceneToItem(QPointF(point.x, point.y)); };
    const QPointF start = at(from);
    const QPointF end = at(to);
    canvas->onPressed(float(start.x()), float(start.y()), Qt::LeftButton);
    m_page.window().frame();
    constexpr int Steps = 5;
    for (int step = 1; step <= Steps; ++step) {
        const QPointF point = start + (end - start) * step / Steps;
        canvas->onPositionChanged(float(point.x()), float(point.y()), Qt::LeftButton);
        m_page.window().frame();
    }
    canvas->onReleased(float(end.x()), float(end.y()), Qt::LeftButton);
    if (release == Release::Drawn)
        m_page.window().frame();
}

std::shared_ptr<TransformManip> TestRotationCalibration::shownFrame() const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    const SceneElement::List &manipulators = scene->activeContentLayer()->manipLayer()->children();
    return manipulators.isEmpty() ? nullptr : std::dynamic_pointer_cast<TransformManip>(manipulators.constFirst());
}

QMap<int, QList<QPointF>> TestRotationCalibration::fitWizard(GMRotationCalibrationController &controller,
                                                             const QMap<int, QPointF> &centres,
                                                             const QList<QPointF> &outerLip) const
{
    QMap<int, QList<QPointF>> fitted;
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    for (int step = 0; step < 4 && controller.wizardActive(); ++step) {
        const int type = controller.currentWizardStep().value(QStringLiteral("type")).toInt();
        {
            const SceneLock lock(scene);
            Stroke &stroke = *controller.featureStrokes().value(type);
            const QPointF move = centres.value(type) - boxOf(scenePoints(stroke)).center();
            stroke.translateBy(Vector2(float(move.x()), float(move.y())));
            if (type == FaceFeature::MouthOuter && !outerLip.isEmpty()) {
                if (stroke.path()->points().size() != outerLip.size())
                    return {};
                stroke.worldTransform();
                for (int i = 0; i < outerLip.size(); ++i) {
                    const QPointF onLip = centres.value(type) + outerLip.at(i);
                    stroke.setPathPoint(i, stroke.mapFromScene(Vector2(float(onLip.x()), float(onLip.y()))));
                }
            }
            fitted.insert(type, scenePoints(stroke));
        }
        controller.requestNextWizardStep();
    }
    return fitted;
}

void TestRotationCalibration::storedLandmarksDrawOutlines()
{
    const std::unique_ptr<GMRotationCalibrationController> page = shown(storedFace());

    QVERIFY(!page->wizardActive());
    QVERIFY(page->currentWizardStep().isEmpty());
    const auto strokes = page->featureStrokes();
    QCOMPARE(strokes.keys(), QList<int>({FaceFeature::Jawline, FaceFeature::LeftEye, FaceFeature::RightEye,
                                         FaceFeature::MouthOuter}));
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    const std::shared_ptr<DesignLayer> design = scene->activeContentLayer()->designLayers().constFirst();
    for (auto it = strokes.cbegin(); it != strokes.cend(); ++it) {
        const Stroke &stroke = *it.value();
        QCOMPARE(stroke.brushQColor(), QColor(64, 224, 208, 255));
        QCOMPARE(stroke.path()->isClosed(), it.key() != FaceFeature::Jawline);
        QVERIFY(stroke.parent() == design);
    }
    // The outlines sit where the landmarks are, around the photo's centre.
    const Vector2 first = strokes.value(FaceFeature::LeftEye)->path()->points().constFirst();
    QCOMPARE(QPointF(first.x, first.y), QPointF(740, 500) - PhotoCentre);
}

void TestRotationCalibration::loadedLandmarksLevelThePhoto_data()
{
    QTest::addColumn<QVariant>("storedRotation");
    QTest::addColumn<QVariant>("storedMidline");
    QTest::newRow("from the eyes and the jaw") << QVariant() << QVariant();
    QTest::newRow("as stored") << QVariant(3.5f) << QVariant(-20.0f);
}

void TestRotationCalibration::loadedLandmarksLevelThePhoto()
{
    QFETCH(QVariant, storedRotation);
    QFETCH(QVariant, storedMidline);
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = m_page.activeCase()->calibrationInfo();
    if (storedRotation.isValid())
        calibration->setMainPhotoRotation(storedRotation.toFloat());
    if (storedMidline.isValid())
        calibration->setMidlineX(storedMidline.toFloat());
    // The right eye (type 6) sits lower than the left one: the eye line is tilted.
    FaceData face = storedFace();
    QMap<int, FaceFeature> features;
    for (int index = 0; index < face.featureCount(); ++index)
        features.insert(face.featureTypeAt(index), face.featureAt(index));
    features.insert(FaceFeature::RightEye, eye(FaceFeature::RightEye, 1200, 540));
    face.setFeatures(features);
    const std::unique_ptr<GMRotationCalibrationController> page = shown(face);

    const float computed = page->computedAngle();
    QVERIFY(qAbs(computed) > 1.0f);
    const float expected = storedRotation.isValid() ? storedRotation.toFloat() : computed;
    // The page turns the photo to the face's angle only for a case without a levelling of its own.
    QCOMPARE(page->hasStoredRotation(), storedRotation.isValid());
    QVERIFY2(qAbs(page->photoRotation() - expected) < 1e-3f,
             qPrintable(QStringLiteral("%1 instead of %2").arg(page->photoRotation()).arg(expected)));
    // The jaw's centre lies 50 right of the photo's.
    const float midline = storedMidline.isValid() ? storedMidline.toFloat() : 50.0f;
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    QCOMPARE(guideOf(scene, FacialMidlineKey)->linePosition(), midline);
}

void TestRotationCalibration::opacityActsOnTheOutlines()
{
    const std::unique_ptr<GMRotationCalibrationController> page = shown(storedFace());
    QCOMPARE(page->featureStrokesOpacity(), 1.0f);

    QSignalSpy changed(page.get(), &GMRotationCalibrationController::featureStrokesOpacityChanged);
    page->setFeatureStrokesOpacity(0.5f);
    QCOMPARE(changed.size(), 1);
    for (const std::shared_ptr<Stroke> &stroke : page->featureStrokes())
        QCOMPARE(stroke->brushColor().a, 127);
    QCOMPARE(page->featureStrokesOpacity(), 127.0f / 255.0f);
}

void TestRotationCalibration::faceGuidesFollowTheFace_data()
{
    QTest::addColumn<QList<int>>("leftOut");
    QTest::addColumn<QVariantMap>("storedGuides");
    QTest::addColumn<GuidePositions>("expected");

    // Eyes around x 800 and 1200 at y 500, mouth corners at (880, 900) and (1120, 900); all
    // shown 1000 left and 650 up.
    QTest::newRow("from the face") << QList<int>() << QVariantMap()
                                   << GuidePositions{{GMCaseSceneBuilder::LeftEyeGuideKey, 140.0f},
                                                       {GMCaseSceneBuilder::RightEyeGuideKey, -140.0f},
                                                       {GMCaseSceneBuilder::PupilsGuideKey, -150.0f},
                                                       {GMCaseSceneBuilder::LipCommissureGuideKey, 250.0f}};
    QTest::newRow("outer lip alone") << QList<int>{FaceFeature::MouthInner} << QVariantMap()
                                     << GuidePositions{{GMCaseSceneBuilder::LipCommissureGuideKey, 250.0f}};
    QTest::newRow("stored pupils") << QList<int>() << QVariantMap{{QStringLiteral("21"), 350.0}}
                                   << GuidePositions{{GMCaseSceneBuilder::PupilsGuideKey, 350.0f},
                                                       {GMCaseSceneBuilder::LeftEyeGuideKey, 140.0f}};
}

void TestRotationCalibration::faceGuidesFollowTheFace()
{
    QFETCH(QList<int>, leftOut);
    QFETCH(QVariantMap, storedGuides);
    QFETCH(GuidePositions, expected);

    for (auto it = storedGuides.cbegin(); it != storedGuides.cend(); ++it)
        m_page.activeCase()->calibrationInfo()->setExtraGuide(it.key(), it.value());
    const std::unique_ptr<GMRotationCalibrationController> page = shown(storedFace(leftOut));

    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const std::shared_ptr<GuideLine> guide = guideOf(scene, it.key());
        QVERIFY(guide);
        QCOMPARE(guide->linePosition(), it.value());
        QVERIFY(guide->isActive());
    }
}

void TestRotationCalibration::showingAgainKeepsOnlyTheNewScene()
{
    const std::unique_ptr<GMRotationCalibrationController> page = shown(storedFace());
    page->initSceneContent();

    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    QCOMPARE(page->faceGuides().size(), 4);
    for (const std::shared_ptr<GuideLine> &guide : page->faceGuides())
        QCOMPARE(guide->scene(), scene.get());
    QCOMPARE(page->featureStrokes().size(), 4);
    for (const std::shared_ptr<Stroke> &stroke : page->featureStrokes())
        QCOMPARE(stroke->scene(), scene.get());
}

void TestRotationCalibration::withoutLandmarksTheWizardStartsWithTheJaw_data()
{
    QTest::addColumn<bool>("storedLandmarks");
    QTest::newRow("none stored") << false;
    // Both eyes load, but they show no whole face: no outline is drawn from them.
    QTest::newRow("no whole face") << true;
}

void TestRotationCalibration::withoutLandmarksTheWizardStartsWithTheJaw()
{
    QFETCH(bool, storedLandmarks);
    QVERIFY(CaseScenePhotos::writePhoto(m_page.activeCase()->localCasePhotoPath(RequiredFrontal), QSize(3000, 2000),
                                        QColor(150, 100, 80)));
    const std::unique_ptr<GMRotationCalibrationController> page = shown(storedLandmarks ? storedFace({}, true)
                                                                                        : FaceData());

    QVERIFY(page->wizardActive());
    QCOMPARE(page->currentWizardStep().value(QStringLiteral("index")).toInt(), 0);
    QCOMPARE(page->featureStrokes().keys(), QList<int>{FaceFeature::Jawline});
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    const std::shared_ptr<Stroke> jaw = page->featureStrokes().value(FaceFeature::Jawline);
    QCOMPARE(pathExtent(*jaw), QRectF(QPointF(0, 0), QPointF(1485, 1257.5)));
    QVERIFY(!jaw->path()->isClosed());
    QCOMPARE(scene->selection(), SceneElement::List{jaw});
    QVERIFY(jaw->position().x < 0 && jaw->position().y < 0);
}

void TestRotationCalibration::skippingDropsTheStepOutline()
{
    const std::unique_ptr<GMRotationCalibrationController> page = shown(FaceData());
    page->requestNextWizardStep();
    QCOMPARE(page->currentWizardStep().value(QStringLiteral("type")).toInt(), int(FaceFeature::LeftEye));
    const std::shared_ptr<Stroke> eyeOutline = page->featureStrokes().value(FaceFeature::LeftEye);
    QVERIFY(eyeOutline && eyeOutline->path()->isClosed());

    page->skipWizardStep();
    QCOMPARE(page->currentWizardStep().value(QStringLiteral("index")).toInt(), 2);
    QVERIFY(!page->featureStrokes().contains(FaceFeature::LeftEye));
    QVERIFY(!eyeOutline->parent());

    // The outer lip cannot be left out.
    page->requestNextWizardStep();
    QVERIFY(!page->currentWizardStep().value(QStringLiteral("canSkip")).toBool());
    page->skipWizardStep();
    QCOMPARE(page->currentWizardStep().value(QStringLiteral("index")).toInt(), 3);
    QVERIFY(page->featureStrokes().contains(FaceFeature::MouthOuter));
}

void TestRotationCalibration::undoLeavesTheOutlineEditable_data()
{
    QTest::addColumn<bool>("redone");
    QTest::newRow("undone") << false;
    QTest::newRow("undone and redone") << true;
}

// The eye outline's box dragged flat by its top edge, then Ctrl+Z (and Ctrl+Y): the outline the
// step fits keeps its frame, and the user goes on fitting it.
void TestRotationCalibration::undoLeavesTheOutlineEditable()
{
    QFETCH(bool, redone);
    const std::unique_ptr<GMRotationCalibrationController> page = shown(FaceData());
    page->requestNextWizardStep();
    const std::shared_ptr<Stroke> eyeOutline = page->featureStrokes().value(FaceFeature::LeftEye);
    QVERIFY(eyeOutline);
    // Close enough for the frame to show its edge handles.
    VellumItem *canvas = m_page.canvas();
    const SceneView &camera = canvas->drawContext()->activeRenderPanel()->view();
    QTRY_VERIFY((m_page.window().frame(), !camera.isZooming() && !camera.isMoving()));
    canvas->zoomRelative(0.4f, false);
    m_page.window().frame();
    std::shared_ptr<TransformManip> frame = shownFrame();
    QVERIFY(frame);
    const float fittedHeight = eyeOutline->path()->boundingBox().offset.y;

    const Vector2 bottom = frame->handles().at(5)->position();
    dragOnCanvas(frame->handles().at(1)->position(), bottom + Vector2(0, 2 * fittedHeight));
    QVERIFY(eyeOutline->path()->boundingBox().offset.y < fittedHeight / 2);
    page->undo();
    if (redone)
        page->redo();
    m_page.window().frame();

    const std::shared_ptr<Scene> scene = m_page.shownScene();
    QCOMPARE(scene->selection(), SceneElement::List{eyeOutline});
    frame = shownFrame();
    QVERIFY(frame && frame->hasTarget(eyeOutline));
    QVERIFY(frame->isActive());
    // Around the outline as it now stands.
    const AABB shownBox = eyeOutline->boundingBox();
    QVERIFY(Vector2::distance(frame->corner(0), shownBox.center - shownBox.offset) < 0.01f);
    QVERIFY(Vector2::distance(frame->corner(2), shownBox.center + shownBox.offset) < 0.01f);

    // The outline's left end drawn out: it widens, one more step in the history.
    const int steps = scene->undoStack()->index();
    const Vector2 leftEnd = frame->handles().at(7)->position();
    dragOnCanvas(leftEnd, leftEnd - Vector2(shownBox.offset.x, 0));
    QVERIFY(eyeOutline->boundingBox().offset.x > shownBox.offset.x * 1.2f);
    QCOMPARE(scene->undoStack()->index(), steps + 1);
}

void TestRotationCalibration::edgeHandleOverTheOutlineTakesThePress_data()
{
    QTest::addColumn<int>("wizardStep");
    // A handle of the frame dragged first, whose release the canvas meets in the frame of the
    // press that follows; -1 for none.
    QTest::addColumn<int>("earlierGrip");
    QTest::addColumn<QPointF>("earlierDrag");
    QTest::addColumn<int>("grip");
    QTest::addColumn<QPointF>("drag");
    // How far the drag moves the left, top, right and bottom edges of the outline's box.
    QTest::addColumn<QMarginsF>("edgeShifts");

    // The jaw's lowest point lies under the middle handle of its frame's bottom edge.
    QTest::newRow("bottom edge handle on the jaw")
        << 0 << -1 << QPointF() << 5 << QPointF(0, -40) << QMarginsF(0, 0, 0, -40);
    // The corner of a smiling lip lies under the middle handle of its frame's right edge.
    QTest::newRow("right edge handle on the lip")
        << 3 << -1 << QPointF() << 3 << QPointF(40, 0) << QMarginsF(0, 0, 40, 0);
    // A press on the jaw's lower left, clear of every handle, moves all of it.
    QTest::newRow("jaw away from the handles")
        << 0 << -1 << QPointF() << -1 << QPointF(0, -40) << QMarginsF(0, -40, 0, -40);
    // The right edge drawn in carries the bottom handle, and the jaw's lowest point, half as far
    // left: further than a handle reaches from where it stood.
    QTest::newRow("jaw's bottom handle pressed as its right edge is let go")
        << 0 << 3 << QPointF(-120, 0) << 5 << QPointF(0, -40) << QMarginsF(0, 0, 0, -40);
    // The bottom edge drawn down carries the right handle, and the lip's corner, half as far down.
    QTest::newRow("lip's right handle pressed as its bottom edge is let go")
        << 3 << 5 << QPointF(0, 80) << 3 << QPointF(40, 0) << QMarginsF(0, 0, 40, 0);
}

void TestRotationCalibration::edgeHandleOverTheOutlineTakesThePress()
{
    QFETCH(int, wizardStep);
    QFETCH(int, earlierGrip);
    QFETCH(QPointF, earlierDrag);
    QFETCH(int, grip);
    QFETCH(QPointF, drag);
    QFETCH(QMarginsF, edgeShifts);
    const std::unique_ptr<GMRotationCalibrationController> page = shown(FaceData());
    for (int step = 0; step < wizardStep; ++step)
        page->requestNextWizardStep();
    const int type = page->currentWizardStep().value(QStringLiteral("type")).toInt();
    const std::shared_ptr<Stroke> outline = page->featureStrokes().value(type);
    QVERIFY(outline);
    if (type == FaceFeature::MouthOuter) {
        const SceneLock lock(m_page.shownScene());
        for (int i = 0; i < SmilingOuterLip.size(); ++i)
            outline->setPathPoint(i, Vector2(float(SmilingOuterLip.at(i).x()), float(SmilingOuterLip.at(i).y())));
    }
    const SceneView &camera = m_page.canvas()->drawContext()->activeRenderPanel()->view();
    QTRY_VERIFY((m_page.window().frame(), !camera.isZooming() && !camera.isMoving()));
    const std::shared_ptr<TransformManip> frame = shownFrame();
    QVERIFY(frame && frame->hasTarget(outline));
    frame->fitToTargets();
    m_page.window().frame();
    if (earlierGrip >= 0) {
        const Vector2 at = frame->handles().at(earlierGrip)->position();
        dragOnCanvas(at, at + Vector2(float(earlierDrag.x()), float(earlierDrag.y())), Release::Queued);
    }

    const QList<QPointF> points = scenePoints(*outline);
    const auto pointAt = [&points](qsizetype i) { return Vector2(float(points.at(i).x()), float(points.at(i).y())); };
    const auto distanceToOutline = [&](const Vector2 &at) {
        float nearest = std::numeric_limits<float>::max();
        for (qsizetype i = 1; i < points.size(); ++i)
            nearest = std::min(nearest, Vector2::distanceToSegment(pointAt(i - 1), pointAt(i), at));
        return nearest;
    };
    Vector2 from = pointAt(6);
    if (grip >= 0) {
        const std::shared_ptr<ControlPointVersioned> handle = frame->handles().at(grip);
        // The frame hides its handles while one is dragged, until the canvas meets its release.
        QVERIFY(handle->isActive() || earlierGrip >= 0);
        from = handle->position();
        QVERIFY2(distanceToOutline(from) < handle->localBounds().offset.y / 2, "the outline runs under the handle");
    } else {
        for (const std::shared_ptr<ControlPointVersioned> &handle : frame->handles())
            QVERIFY(Vector2::distance(handle->position(), from) > 4 * handle->localBounds().offset.x);
    }
    const QRectF before = boxOf(points);
    dragOnCanvas(from, from + Vector2(float(drag.x()), float(drag.y())));

    const QRectF after = boxOf(scenePoints(*outline));
    const QRectF expected =
        before.adjusted(edgeShifts.left(), edgeShifts.top(), edgeShifts.right(), edgeShifts.bottom());
    const QMarginsF error(after.left() - expected.left(), after.top() - expected.top(),
                          after.right() - expected.right(), after.bottom() - expected.bottom());
    QVERIFY2(qAbs(error.left()) < 0.5 && qAbs(error.top()) < 0.5 && qAbs(error.right()) < 0.5
                 && qAbs(error.bottom()) < 0.5,
             qPrintable(QDebug::toString(after) + QStringLiteral(" instead of ") + QDebug::toString(expected)));
}

void TestRotationCalibration::finishingTheWizardOrdersTheEyes()
{
    const std::unique_ptr<GMRotationCalibrationController> page = shown(FaceData());
    walkToLastStep(*page);
    {
        // The user fitted the first eye outline on the eye further right.
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        page->featureStrokes().value(FaceFeature::LeftEye)->translateBy(Vector2(600, 0));
    }
    QSignalSpy activeChanged(page.get(), &GMRotationCalibrationController::wizardActiveChanged);
    page->requestNextWizardStep();

    QVERIFY(!page->wizardActive());
    QCOMPARE(activeChanged.size(), 1);
    QVERIFY(page->currentWizardStep().isEmpty());
    const FaceData &face = page->featureDetectorController()->faceData();
    QCOMPARE(face.featureCount(), 4);
    QVERIFY(face.feature(FaceFeature::LeftEye).center().x() < face.feature(FaceFeature::RightEye).center().x());
    QCOMPARE(face.feature(FaceFeature::LeftEye).type(), int(FaceFeature::LeftEye));
    QVERIFY(m_page.shownScene()->selection().isEmpty());
}

void TestRotationCalibration::angleSteps_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<float>("change");
    QTest::newRow("up") << true << 0.01f;
    QTest::newRow("down") << false << -0.01f;
}

void TestRotationCalibration::angleSteps()
{
    QFETCH(bool, up);
    QFETCH(float, change);
    const std::unique_ptr<GMRotationCalibrationController> page = shown(storedFace());
    page->setPhotoAngle(2.0f);
    QSignalSpy changed(page.get(), &GMRotationCalibrationController::rotationChanged);

    up ? page->stepUpAngle() : page->stepDownAngle();
    QCOMPARE(changed.size(), 1);
    QVERIFY(qAbs(page->photoRotation() - (2.0f + change)) < 1e-4f);
}

void TestRotationCalibration::savingWritesTheCalibration()
{
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = m_page.activeCase()->calibrationInfo();
    calibration->setBaseOrientation(1, m_page.activeCase()->localCasePhotoPath(RequiredFrontal));
    const std::unique_ptr<GMRotationCalibrationController> page = shown(storedFace());
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    {
        const SceneLock lock(scene);
        scene->activeContentLayer()->primaryPhoto()->setAngle(std::numbers::pi_v<float> / 2.0f + 0.1f);
        guideOf(scene, FacialMidlineKey)->setPosition(Vector2(12, 0));
    }
    page->saveData();

    QVERIFY(qAbs(calibration->mainPhotoRotation() - 5.7296f) < 1e-3f);
    QVERIFY(calibration->isMidlineSet());
    QCOMPARE(calibration->midlineX(), 12.0f);
    const SceneLock lock(scene);
    for (const int key : {18, 19, 20, 21}) {
        QVERIFY(calibration->extraGuide(QString::number(key)).isValid());
        QCOMPARE(calibration->extraGuide(QString::number(key)).toFloat(), guideOf(scene, key)->linePosition());
    }
}

void TestRotationCalibration::fittedOutlinesAreKeptWithTheCase_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<double>("eyeTilt");

    QTest::newRow("level eyes") << QSize(2000, 1300) << 0.0;
    // The wizard's end levels the photo, and the outlines turn with it; an odd size puts the
    // photo's centre between two pixels.
    QTest::newRow("tilted eyes, odd size") << QSize(2001, 1301) << 40.0;
}

void TestRotationCalibration::fittedOutlinesAreKeptWithTheCase()
{
    QFETCH(QSize, photoSize);
    QFETCH(double, eyeTilt);
    QVERIFY(CaseScenePhotos::writePhoto(m_page.activeCase()->localCasePhotoPath(RequiredFrontal), photoSize,
                                        QColor(150, 100, 80)));
    const QMap<int, QPointF> centres = fittedCentres(photoSize, eyeTilt);
    std::unique_ptr<GMRotationCalibrationController> first = shown(FaceData());
    const QMap<int, QList<QPointF>> fitted = fitWizard(*first, centres);
    QVERIFY(!first->wizardActive());
    QCOMPARE(fitted.size(), 4);
    // Next.
    first->saveData();
    first.reset();

    // The case keeps the outlines in the photo's pixels, as it keeps landmarks found on the photo.
    const FaceData &stored = m_page.activeCase()->frontalFaceData();
    QCOMPARE(stored.featureCount(), 4);
    const QPointF photoCentre(photoSize.width() / 2.0, photoSize.height() / 2.0);
    for (auto it = centres.cbegin(); it != centres.cend(); ++it) {
        // Whole pixels: within half a pixel of each point, and half a pixel more where the photo's
        // centre lies between two pixels.
        const QPointF centre = stored.feature(it.key()).center();
        const QPointF expected = it.value() + photoCentre;
        QVERIFY2(qAbs(centre.x() - expected.x()) <= 1.0 && qAbs(centre.y() - expected.y()) <= 1.0,
                 qPrintable(QStringLiteral("feature %1 at %2, %3").arg(it.key()).arg(centre.x()).arg(centre.y())));
    }

    // The page shown again draws them where they were fitted, with no wizard.
    const std::unique_ptr<GMRotationCalibrationController> second = controller();
    second->initSceneContent();
    second->viewDidAppear();
    QVERIFY(!second->wizardActive());
    QCOMPARE(second->featureStrokes().keys(), fitted.keys());
    const SceneLock lock(m_page.shownScene());
    for (auto it = fitted.cbegin(); it != fitted.cend(); ++it) {
        const Path::Points &shown = second->featureStrokes().value(it.key())->path()->points();
        QCOMPARE(shown.size(), it.value().size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QPointF point(shown.at(i).x, shown.at(i).y);
            // Kept in whole pixels.
            QVERIFY2(qAbs(point.x() - it.value().at(i).x()) <= 0.501 && qAbs(point.y() - it.value().at(i).y()) <= 0.501,
                     qPrintable(QStringLiteral("feature %1, point %2").arg(it.key()).arg(i)));
        }
    }
}

void TestRotationCalibration::fittedFaceSetsUpTheDesignPage_data()
{
    QTest::addColumn<QString>("leaving");

    QTest::newRow("stays on the page") << QString();
    // The design is stored while the guide still moves onto the lips.
    QTest::newRow("next during the set-up") << QStringLiteral("next");
    QTest::newRow("quit during the set-up") << QStringLiteral("quit");
}

void TestRotationCalibration::fittedFaceSetsUpTheDesignPage()
{
    QFETCH(QString, leaving);
    // A photo the size of a phone's, which the wizard's outlines scale to.
    const QSize photoSize(1200, 800);
    QVERIFY(CaseScenePhotos::writePhoto(m_page.activeCase()->localCasePhotoPath(RequiredFrontal), photoSize,
                                        QColor(150, 100, 80)));
    std::unique_ptr<GMRotationCalibrationController> setup = shown(FaceData());
    // The lip outline fitted to a smiling mouth: the default smile's curve lifts the teeth behind
    // the canines, as the upper lip of a smile does.
    const QMap<int, QList<QPointF>> fitted = fitWizard(*setup, fittedCentres(photoSize, 0), SmilingOuterLip);
    QCOMPARE(fitted.value(FaceFeature::MouthOuter).size(), SmilingOuterLip.size());
    setup->saveData();
    setup.reset();

    const std::unique_ptr<GMDesignController> design = m_page.controller();
    QSignalSpy smileShown(design.get(), &GMViewControllerBase::importedStrokesReady);
    QVERIFY(DesignPage::show(*design));
    // As the page answers a new variation.
    design->applyFaceFeaturesSetup();
    const QPointer<QSequentialAnimationGroup> setupRun = design->faceSetupAnimations().value(0);
    QVERIFY(setupRun);
    // Left during the set-up, the guide stays where it is until the design is stored, however
    // long a loaded machine takes to get there.
    if (!leaving.isEmpty())
        setupRun->pause();
    QVERIFY(DesignPage::smileShown(smileShown));

    std::shared_ptr<Scene> scene;
    GMCaseFile::DeserializeResult stored;
    if (leaving.isEmpty()) {
        // The guide moves onto the lips while the canvas draws.
        QTRY_VERIFY_WITH_TIMEOUT((m_page.window().frame(), setupRun->state() == QAbstractAnimation::Stopped), 10000);
        // The next frame lays the guide out on the lips, and the teeth follow it.
        m_page.window().frame();
        QCoreApplication::sendPostedEvents();
        scene = m_page.shownScene();
    } else {
        const QString sceneId = m_page.activeCase()->activeSceneId();
        if (leaving == QLatin1String("next")) {
            design->saveData();
        } else {
            design->flushSceneToCase();
            QVERIFY(documentcontrollertest::finished(m_page.documents()->finalShutdownSave()));
        }
        QVERIFY(QTest::qWaitFor([this] { return m_page.settled(); }, 10000));
        stored = GMCaseFile::deserializeScene(QStringLiteral("c_pbin"), m_page.storedScene(sceneId));
        QVERIFY2(!stored.scene.isEmpty(), qPrintable(stored.error));
        scene = stored.scene.scene;
    }

    // The default smile stands in the fitted lips: its box in theirs, and every point of every
    // tooth inside the outer lip.
    const SceneLock lock(scene);
    QList<QPointF> teeth;
    for (const SceneElement::Pointer &child : scene->activeContentLayer()->designLayers().constFirst()->children()) {
        if (const auto tooth = std::dynamic_pointer_cast<Stroke>(child); tooth && tooth->path()->isClosed())
            teeth.append(scenePoints(*tooth));
    }
    QVERIFY(!teeth.isEmpty());
    const QRectF smile = boxOf(teeth);
    const QRectF lips = boxOf(fitted.value(FaceFeature::MouthOuter));
    QVERIFY2(lips.contains(smile), qPrintable(QStringLiteral("smile (%1, %2) to (%3, %4), lips (%5, %6) to (%7, %8)")
                                                  .arg(smile.left()).arg(smile.top()).arg(smile.right()).arg(smile.bottom())
                                                  .arg(lips.left()).arg(lips.top()).arg(lips.right()).arg(lips.bottom())));
    const QPolygonF outerLip(fitted.value(FaceFeature::MouthOuter));
    for (const QPointF &point : std::as_const(teeth)) {
        QVERIFY2(outerLip.containsPoint(point, Qt::OddEvenFill),
                 qPrintable(QStringLiteral("a tooth reaches (%1, %2) outside the lip").arg(point.x()).arg(point.y())));
    }
}

void TestRotationCalibration::leavingKeepsOnlyAPlacedFace_data()
{
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<bool>("quit");

    QTest::newRow("quit after fitting") << true << true;
    QTest::newRow("left after fitting") << true << false;
    // The templates and the page's default rotation and guides are nobody's choice: kept, they
    // would stand in for the face on the next visit.
    QTest::newRow("quit during the wizard") << false << true;
    QTest::newRow("left during the wizard") << false << false;
}

void TestRotationCalibration::leavingKeepsOnlyAPlacedFace()
{
    QFETCH(bool, fitted);
    QFETCH(bool, quit);
    const std::unique_ptr<GMRotationCalibrationController> page = shown(FaceData());
    if (fitted) {
        fitWizard(*page, fittedCentres(QSize(2000, 1300), 0));
        page->setPhotoAngle(3.5f);
    }

    if (quit) {
        QVERIFY(m_page.quit(*page));
    } else {
        // The drawer or Back; then the program ends.
        page->viewWillDisappear();
        QVERIFY(m_page.quit(*page));
    }

    // The program started again.
    const std::unique_ptr<GMCaseFile> stored = m_page.storedCase();
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = stored->calibrationInfo();
    QCOMPARE(calibration->isMainPhotoRotationSet(), fitted);
    QCOMPARE(calibration->isMidlineSet(), fitted);
    QCOMPARE(calibration->extraGuide(QString::number(GMCaseSceneBuilder::PupilsGuideKey)).isValid(), fitted);
    QCOMPARE(stored->frontalFaceData().featureCount(), fitted ? 4 : 0);
    if (fitted)
        QVERIFY(qAbs(calibration->mainPhotoRotation() - 3.5f) < 1e-3f);
}

void TestRotationCalibration::withoutAnOpenCaseNothingLoads()
{
    QVERIFY(m_page.endCase());
    const std::unique_ptr<GMRotationCalibrationController> page = controller();
    page->initSceneContent();
    page->requestNextWizardStep();

    QVERIFY(!m_page.shownScene());
    QVERIFY(!page->wizardActive());
    QCOMPARE(page->photoRotation(), 0.0f);
}

QTEST_MAIN(TestRotationCalibration)
#include "tst_rotationcalibration.moc"
