/*
 * Lines up the retracted photo with the frontal one by a line drawn on each. Step 0 shows the
 * retracted photo alone and its line is stored as the secondary match line; step 1 shows both
 * photos and its line is stored as the primary one. initSceneContent builds the step's scene and
 * keeps the secondary line's angle, centre and length. Each move of the line in step 1 then runs
 * computeSecondaryPhotoTransform, which places the retracted photo from the difference between the
 * two lines. The secondary line must be stored before step 1's scene is built, or the match uses
 * older values.
 */
#include "controllers/GMRetractedMatchController.h"

#include "GMLogging.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "documents/GMFeatureDetectorController.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include "render/VellumItem.h"
#include "scene/CalibrationLine.h"
#include "scene/ContentLayer.h"
#include "scene/Math.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <cmath>
#include <numbers>

using namespace LibVellum;

namespace {

// A stored line on the retracted photo this short gives no usable scale.
constexpr float ShortestMatchLine = 1e-5f;

QLineF lineOf(const CalibrationLine &line)
{
    const Vector2 start = line.startPoint();
    const Vector2 end = line.endPoint();
    return {start.x, start.y, end.x, end.y};
}

} // namespace

GMRetractedMatchController::GMRetractedMatchController(QObject *parent) : GMViewControllerBase(parent)
{
}

GMRetractedMatchController::~GMRetractedMatchController() = default;

void GMRetractedMatchController::setStep(int step)
{
    if (step == m_step)
        return;
    // saveData picks where to store a line by the current step, so a line that is to be kept must
    // be saved before the step changes. The scene is rebuilt before stepChanged, so listeners find
    // the new step's scene.
    m_step = step;
    initSceneContent();
    Q_EMIT stepChanged();
}

bool GMRetractedMatchController::canZoom() const
{
    return true;
}

VellumItem *GMRetractedMatchController::canvas() const
{
    return renderItem().value<VellumItem *>();
}

std::shared_ptr<Scene> GMRetractedMatchController::shownScene() const
{
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return nullptr;
    return item->drawContext()->activeRenderPanel()->scene();
}

// Takes the first calibration line of the active layer, or null when there is no layer or no line.
// Callers that work on the shown scene hold its lock meanwhile.
std::shared_ptr<CalibrationLine> GMRetractedMatchController::calibrationLineOf(const Scene &scene)
{
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    if (!layer)
        return nullptr;
    const SceneElement::List lines = layer->childrenOfType(CalibrationLineType);
    return lines.isEmpty() ? nullptr : std::static_pointer_cast<CalibrationLine>(lines.constFirst());
}

void GMRetractedMatchController::initSceneContent()
{
    Meshing::ResetGlobal();
    featureDetectorController()->processActiveCase(true);

    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile || !canvas()) {
        qCWarning(lcGmr) << "No open case or canvas to match the retracted photo on";
        return;
    }
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = caseFile->calibrationInfo();
    const GMCaseSceneBuilder builder(calibration);
    const QString frontalPath = caseFile->localCasePhotoPath(RequiredFrontal);
    const QString retractedPath = caseFile->localCasePhotoPath(RequiredRetracted);
    const QRectF mouth = mouthBounds();

    // Only step 1 is the match; any other value builds the retracted photo's own scene.
    const bool matching = m_step == 1;
    const std::shared_ptr<Scene> scene = matching ? builder.buildRetractedMatchScene(frontalPath, retractedPath)
                                                  : builder.buildRetractedScene(retractedPath);
    const QLineF storedLine = matching ? calibration->primaryMatchLine() : calibration->secondaryMatchLine();
    std::shared_ptr<CalibrationLine> line = calibrationLineOf(*scene);
    // Without a stored line the user starts from a level one across the mouth at half its height:
    // a mouth from x 100 to 300 and y 200 to 260 gives (100, 230) to (300, 230). A stored line is
    // left as the builder set it.
    if (line && !GMCaseCalibrationInfo::isLineSet(storedLine)) {
        line->setStartPoint(Vector2(float(mouth.left()), float(mouth.center().y())));
        line->setEndPoint(Vector2(float(mouth.right()), float(mouth.center().y())));
    }
    if (matching) {
        if (const std::shared_ptr<Sprite> retracted = scene->activeContentLayer()->secondaryPhoto()) {
            retracted->setActive(true, true);
            // The photo follows the line and is not selectable.
            retracted->setSelectable(false, true);
        }
    }

    SynchronizingScene shown{scene};
    initViewWithScene(shown, 0);
    zoomFitToView();

    // Kept as the reference for the match, and read again on each build so that a newly stored
    // line counts. A line from (100, 200) to (300, 200) gives angle 0, centre (200, 200) and
    // length 200.
    const QLineF secondary = calibration->secondaryMatchLine();
    const float x1 = float(secondary.x1());
    const float y1 = float(secondary.y1());
    const float x2 = float(secondary.x2());
    const float y2 = float(secondary.y2());
    m_secondaryLineAngle = std::atan2(y2 - y1, x2 - x1);
    m_secondaryLineCentre = QPointF((x1 + x2) * 0.5f, (y1 + y2) * 0.5f);
    m_secondaryLineLength = std::hypot(x2 - x1, y2 - y1);

    if (matching && line) {
        // Connected only after the line has its starting points, so setting them does not run the
        // match. In step 0 there is no second photo to move.
        connect(line.get(), &CalibrationLine::signalControlPointMoved, this,
                &GMRetractedMatchController::computeSecondaryPhotoTransform, Qt::UniqueConnection);
    }
}

void GMRetractedMatchController::computeSecondaryPhotoTransform()
{
    const std::shared_ptr<Scene> scene = shownScene();
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!scene || !caseFile)
        return;
    // The scale divides by the stored line's length.
    if (!(m_secondaryLineLength > ShortestMatchLine)) {
        qCWarning(lcGmr) << "The retracted photo's match line is too short to match by:" << m_secondaryLineLength;
        return;
    }
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    const std::shared_ptr<Sprite> retracted = layer ? layer->secondaryPhoto() : nullptr;
    const std::shared_ptr<CalibrationLine> line = calibrationLineOf(*scene);
    if (!retracted || !line)
        return;

    // Worked example: with a stored line of length 200 at angle 0, a drawn line from (50, 100) to
    // (50, 200) gives a quarter turn, scale 100 / 200 = 0.5 and centre (50, 150).
    const Vector2 start = line->startPoint();
    const Vector2 end = line->endPoint();
    const float lineAngle = std::atan2(end.y - start.y, end.x - start.x);
    const float scale = line->length() / m_secondaryLineLength;
    const Vector2 centre = (start + end) * 0.5f;
    // Each angle from atan2 lies within half a turn of zero, but their difference can come close
    // to a full turn: 170 degrees less -170 is 340. It is wrapped before use.
    const float rotation = Math::wrapAngle(lineAngle - m_secondaryLineAngle);

    const std::shared_ptr<GMCaseCalibrationInfo> calibration = caseFile->calibrationInfo();
    const int quarterTurns = calibration->baseOrientation(caseFile->localCasePhotoPath(RequiredRetracted));
    const float baseAngle = float(quarterTurns * std::numbers::pi / 2.0);
    // The stored anchor is free of the photo's quarter turns, as the scene builder expects.
    Vector2 anchor(float(m_secondaryLineCentre.x()), float(m_secondaryLineCentre.y()));
    anchor.rotate(-baseAngle);

    // Anchoring the photo at the middle of its own line and positioning that point at the middle
    // of the drawn line makes the turn and the scale happen about the match.
    retracted->setAnchor(anchor);
    retracted->setPosition(centre);
    retracted->setAngle(baseAngle + rotation);
    retracted->setScale(Vector2(scale, scale));

    // Stored in degrees and without the photo's quarter turns, which the calibration keeps as the
    // base orientation; the sprite's angle is in radians and includes them.
    calibration->setSecondaryRotation(float(rotation * 180.0 / std::numbers::pi));
    calibration->setSecondaryAnchorPos(m_secondaryLineCentre);
    calibration->setSecondaryPos(QPointF(centre.x, centre.y));
    calibration->setSecondaryScale(scale);
}

void GMRetractedMatchController::setSecondaryPhotoAlpha(const QVariant &alpha)
{
    const std::shared_ptr<Scene> scene = shownScene();
    if (!scene)
        return;
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    const std::shared_ptr<Sprite> retracted = layer ? layer->secondaryPhoto() : nullptr;
    if (!retracted)
        return;
    // Alpha has to lie between 0 and 1, as nothing clamps it before the cast to eight bits; 0.5
    // gives 127. All four channels take the same value, so the colour fades along with the
    // opacity.
    const auto value = quint8(int(alpha.toDouble() * 255.0));
    retracted->setColor(Color4ub(value, value, value, value));
}

void GMRetractedMatchController::saveData()
{
    const std::shared_ptr<Scene> scene = shownScene();
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    // Other steps have no stored line to write to.
    if (!scene || !caseFile || (m_step != 0 && m_step != 1))
        return;
    QLineF shown;
    {
        // The line is copied under the lock, which is released before the case is written.
        const SceneLock lock(scene);
        const std::shared_ptr<CalibrationLine> line = calibrationLineOf(*scene);
        if (!line)
            return;
        shown = lineOf(*line);
    }
    // Both getters return references, so the assignment below changes the calibration itself.
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = caseFile->calibrationInfo();
    (m_step == 0 ? calibration->secondaryMatchLine() : calibration->primaryMatchLine()) = shown;
    // A match redone later is written only when the case knows its calibration changed.
    caseFile->setCalibrationDirty();
}

void GMRetractedMatchController::flushSceneToCase()
{
    saveData();
}

// Does nothing and does not call the base class's handler.
void GMRetractedMatchController::viewDidAppear()
{
}
