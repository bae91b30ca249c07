/*
 * Runs the design controller against a real page and scene and checks two jobs: calibrating the
 * scene's scale with a caliper, and moving the guides and teeth onto a detected face. Each test
 * starts on a fresh case, builds a controller, shows a variation, then calls the controller or
 * emits a scene object's signal and reads the result back from the scene, the measure tool or
 * signal spies. The helpers at the top build face landmarks and find scene objects by key. The
 * controller has to go before its case ends, and changes to the scene's children are made under a
 * SceneLock. The last tests follow the whole path from a stored face to drawn pixels and tooth
 * outlines.
 */
#include "DesignPageFixture.h"
#include "ViewControllerFixture.h"

#include "controllers/models/GuideListModel.h"
#include "documents/GMFeatureDetectorController.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "render/RenderTask.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/ScaleCaliper.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/ManipButton.h"
#include "tools/ScaleCalibrationTool.h"
#include "tools/ToolManager.h"

#include <QDir>
#include <QPainter>
#include <QPolygonF>
#include <QSequentialAnimationGroup>

using namespace LibVellum;
using designpagetest::DesignPage;
using viewcontrollertest::near;

namespace {

// Pixel tests take a colour that is not near this one as something drawn over the photo, so it
// must stay distinct from the colours of guides and teeth.
const QColor FrontalSkin(150, 100, 80);
// The child key under which the tests look up the measure tool's caliper in the measures layer.
constexpr qint32 CaliperKey = 9;

// The order of the points matters: the expected values below depend on points at fixed positions
// in the list.
FaceFeature landmarks(int type, const std::vector<QPointF> &points)
{
    FaceFeature feature;
    feature.setType(type);
    feature.setPoints(points);
    return feature;
}

// Lips 200 wide around (0, 250): the points at positions 2 and 6 lie at y 232 and 268 of a box
// 36 high, which puts the guide's base at 268.
FaceFeature lips(int type)
{
    return landmarks(type, {{-100, 250}, {-50, 235}, {0, 232}, {50, 235}, {100, 250}, {50, 265}, {0, 268}, {-50, 265}});
}

// A nose base whose point at position 3 lies at x.
FaceFeature noseBase(int x)
{
    // The cast on x is needed because an int variable may not narrow to double inside braces; the
    // other x values are already double through their literals.
    return landmarks(FaceFeature::NoseBase,
                     {{x - 30.0, 150}, {x - 15.0, 155}, {x - 5.0, 158}, {double(x), 160}, {x + 15.0, 155}});
}

// Features are keyed by type, so a second feature of the same type replaces the first. The face
// counts as present even when the list has no lips or no nose, which lets a test leave out one
// feature at a time.
FaceData faceOf(const QList<FaceFeature> &features)
{
    QMap<int, FaceFeature> byType;
    for (const FaceFeature &feature : features)
        byType.insert(feature.type(), feature);
    FaceData face;
    face.setFeatures(byType);
    face.setHasFace(true);
    return face;
}

std::shared_ptr<ContentLayer> activeLayer(const std::shared_ptr<Scene> &scene)
{
    return scene->activeContentLayer();
}

// Gives null when the child under the key is not a ProportionGuide.
std::shared_ptr<ProportionGuide> proportionGuideOf(const std::shared_ptr<Scene> &scene)
{
    return std::dynamic_pointer_cast<ProportionGuide>(
        activeLayer(scene)->guidesLayer()->findChildByKey(GuidesLayer::ProportionGuideKey));
}

std::shared_ptr<GuideLine> midlineOf(const std::shared_ptr<Scene> &scene)
{
    return std::dynamic_pointer_cast<GuideLine>(
        activeLayer(scene)->guidesLayer()->findChildByKey(GuidesLayer::MidlineGuideKey));
}

// The caliper lives in the measures layer, not in the guides layer. Look it up again after a
// change of mode instead of keeping an earlier pointer.
std::shared_ptr<ScaleCaliper> caliperOf(const std::shared_ptr<Scene> &scene)
{
    return std::dynamic_pointer_cast<ScaleCaliper>(activeLayer(scene)->measuresLayer()->findChildByKey(CaliperKey));
}

// A tooth outline (closed) or a free line (open) in the scene's design layer.
std::shared_ptr<Stroke> addStroke(const std::shared_ptr<Scene> &scene, const QString &toothTag, bool closed)
{
    auto stroke = std::make_shared<Stroke>();
    // The corners make a rectangle 10 wide and 8 high around (0, 280), for example (-5, 276) at
    // the first corner.
    for (const Vector2 &corner : {Vector2(-5, -4), Vector2(5, -4), Vector2(5, 4), Vector2(-5, 4)})
        stroke->path()->append(Vector2(0, 280) + corner);
    stroke->path()->setClosed(closed);
    // Full opacity is the starting point for the locking test, which tells locked teeth from
    // unlocked ones by alpha.
    stroke->setBrushColor(Color4ub(255, 255, 255, 255));
    if (!toothTag.isEmpty())
        stroke->setUserTag(toothTag);
    // The stroke is completely set up before it joins the scene, so the lock needs to cover just
    // the insertion. The layer list must not be empty, as constFirst() requires an element.
    const SceneLock lock(scene);
    activeLayer(scene)->designLayers().constFirst()->addChild(stroke);
    return stroke;
}

// Runs the face set-up's animations to their end.
void finishFaceSetup(const GMDesignController &controller)
{
    // Jumps each group to its last moment instead of waiting for it, so the tests read final
    // positions without running the event loop. The QPointer is null for a group that has been
    // destroyed meanwhile, hence the check.
    for (const QPointer<QSequentialAnimationGroup> &group : controller.faceSetupAnimations()) {
        if (group)
            group->setCurrentTime(group->totalDuration());
    }
}

// Each coordinate may differ by less than 0.001, which absorbs the rounding between the float
// scene vectors and the double points.
bool nearPoint(const Vector2 &actual, const QPointF &expected)
{
    return std::abs(double(actual.x) - expected.x()) < 1e-3 && std::abs(double(actual.y) - expected.y()) < 1e-3;
}

} // namespace

// The design page's scale calibration and the set-up that moves its guides onto the face, on a
// new case of the application's document controller.
class TestDesignCalibration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the first two once per run, and init() and cleanup() around each test
    // function, once for every data row. Rows therefore don't share a case or a controller.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // per row.
    void calibrationModePlacesTheCaliper_data();
    void calibrationModePlacesTheCaliper();
    void calibrationModeNeedsTheMeasureTool();
    void calibrationEndsWithTheMeasureTool_data();
    void calibrationEndsWithTheMeasureTool();
    void calibrationFramesTheMouth();
    void calibrationWithoutFaceFramesTheGuide();
    void applyingTheCalibrationScale_data();
    void applyingTheCalibrationScale();
    void faceSetupMovesTheGuides_data();
    void faceSetupMovesTheGuides();
    void secondSetupReplacesTheFirst();
    void faceSetupEndsWithTheController();
    void lockingTheGuideLocksTheUpperTeeth();
    void firstAcceptanceFitsTheToothTextures();
    void acceptedGuideCarriesTheTeeth();
    void newCaseShowsTheGuidesOnTheFace();
    void defaultSmileFollowsTheFaceOnAnyPhoto();

private:
    // Shows the case's default variation with face on the frontal photo.
    bool showWithFace(const FaceData &face);
    ScaleCalibrationTool *measureTool() const;

    // Declared before the controller, so that it is destroyed after it: members are destroyed in
    // reverse order.
    DesignPage m_page;
    // Null until a test creates it, and again after cleanup().
    std::unique_ptr<GMDesignController> m_controller;
};

void TestDesignCalibration::initTestCase()
{
    // Set before the page opens, so that debug output of the gmr category is on during opening
    // too.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
    QVERIFY(m_page.open());
}

void TestDesignCalibration::cleanupTestCase()
{
    m_page.close();
}

void TestDesignCalibration::init()
{
    // A failure here makes Qt Test skip the test function, so the tests can rely on an active
    // case.
    QVERIFY(m_page.startCase());
}

void TestDesignCalibration::cleanup()
{
    // The controller works on the case, so it goes first. Resetting is harmless when a test has
    // already dropped it.
    m_controller.reset();
    QVERIFY(m_page.endCase());
}

// Creates the controller, shows the variation without its default smile, so that tests add the
// strokes they need themselves, and then hands over the face. Because the face arrives after the
// scene is shown, these tests see the effect of explicit calls, not of a face stored in the case.
bool TestDesignCalibration::showWithFace(const FaceData &face)
{
    m_controller = m_page.controller();
    if (!m_page.showWithoutDefaultSmile(*m_controller))
        return false;
    m_controller->featureDetectorController()->setFaceData(face);
    return true;
}

// Returns a plain pointer that owns nothing, or null if the tool in the measure row is of another
// type. Fetch it again rather than storing it across tests.
ScaleCalibrationTool *TestDesignCalibration::measureTool() const
{
    return qobject_cast<ScaleCalibrationTool *>(m_page.canvas()->toolManager()->toolAt(ToolManager::MeasureRow).get());
}

void TestDesignCalibration::calibrationModePlacesTheCaliper_data()
{
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");

    // The measure of the case, or a quarter and three quarters across the mouth's opening at half
    // its height: the outer lips' box is 200 × 36 around (0, 250), its opening 50 × 18.
    QTest::newRow("calibrated case") << true << QPointF(100, 50) << QPointF(160, 130);
    // The opening is a quarter of the lips' width and half their height: 200 / 4 = 50, so it runs
    // from x -25 to 25. A quarter across is -25 + 12.5 = -12.5, three quarters is 12.5, both at y
    // 250.
    QTest::newRow("case without calibration") << false << QPointF(-12.5, 250) << QPointF(12.5, 250);
}

// Switches the mode on and off again and follows three things through both changes: the tool's own
// mode, the caliper's add button, and whether the controller passes on the caliper's moves.
void TestDesignCalibration::calibrationModePlacesTheCaliper()
{
    QFETCH(bool, calibrated);
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);

    const std::shared_ptr<GMCaseCalibrationInfo> calibration = m_page.activeCase()->calibrationInfo();
    // The measure is stored in both rows and just the flag differs. The second row thus proves
    // that the flag, not the presence of a measure, decides where the caliper starts.
    calibration->setScaleCalibrationMeasure({QLineF(100, 50, 160, 130), 20.0f}, 0);
    calibration->setIsCalibrationSet(calibrated);
    QVERIFY(showWithFace(faceOf({lips(FaceFeature::MouthOuter)})));
    // Switched off beforehand, so that finding the layer active later shows it has been turned on
    // in between.
    m_controller->setMeasuresLayerActive(false);
    m_controller->setActiveToolByIndex(ToolManager::MeasureRow);
    ScaleCalibrationTool *tool = measureTool();
    QVERIFY(tool);
    // Created after the tool is chosen, so that the counts below start from zero at the change of
    // mode.
    QSignalSpy modeChanged(m_controller.get(), &GMDesignController::scaleCalibrationModeChanged);
    QSignalSpy moved(m_controller.get(), &GMDesignController::caliperMoved);

    // Goes through the property system, as the page's bindings do. setProperty() returns true for
    // a declared property, so this also guards its name.
    QVERIFY(m_controller->setProperty("scaleCalibrationMode", true));
    QVERIFY(m_controller->scaleCalibrationMode());
    QCOMPARE(modeChanged.size(), 1);
    QCOMPARE(tool->caliperMode(), int(ScaleCalibrationTool::ScaleMode));
    QVERIFY(m_controller->measuresLayerActive());
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    std::shared_ptr<ScaleCaliper> caliper = caliperOf(scene);
    QVERIFY(caliper);
    QVERIFY2(nearPoint(tool->firstScalePoint(), first) && nearPoint(tool->secondScalePoint(), second),
             qPrintable(QStringLiteral("(%1, %2) (%3, %4)")
                            .arg(tool->firstScalePoint().x)
                            .arg(tool->firstScalePoint().y)
                            .arg(tool->secondScalePoint().x)
                            .arg(tool->secondScalePoint().y)));
    // A calibrating caliper has no add button and tells the page where its handles are.
    QVERIFY(!caliper->addButton()->isActive());
    // Emitting the caliper's signal stands in for a user dragging the handles; the controller has
    // to repeat both points in the same order.
    Q_EMIT caliper->handlesMoved(QPointF(1, 2), QPointF(3, 4));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).at(0).toPointF(), QPointF(1, 2));
    QCOMPARE(moved.at(0).at(1).toPointF(), QPointF(3, 4));

    // Measuring again: the ruler's button is back and its moves are the page's no longer.
    m_controller->setScaleCalibrationMode(false);
    QVERIFY(!m_controller->scaleCalibrationMode());
    QCOMPARE(modeChanged.size(), 2);
    QCOMPARE(tool->caliperMode(), int(ScaleCalibrationTool::RulerMode));
    // Looked up afresh, as the change of mode need not keep the same caliper object.
    caliper = caliperOf(scene);
    QVERIFY(caliper);
    QVERIFY(caliper->addButton()->isActive());
    Q_EMIT caliper->handlesMoved(QPointF(5, 6), QPointF(7, 8));
    // Still 1, the count from the calibrating phase: the move just emitted has not been passed on.
    QCOMPARE(moved.size(), 1);
}

// With another tool active the request is refused, yet the change signal is still emitted once. A
// control that has already switched itself on can then read the value back as false.
void TestDesignCalibration::calibrationModeNeedsTheMeasureTool()
{
    QVERIFY(showWithFace(faceOf({lips(FaceFeature::MouthOuter)})));
    m_controller->setActiveToolByIndex(ToolManager::ShapeRow);
    QSignalSpy modeChanged(m_controller.get(), &GMDesignController::scaleCalibrationModeChanged);
    m_controller->setScaleCalibrationMode(true);
    QVERIFY(!m_controller->scaleCalibrationMode());
    QCOMPARE(modeChanged.size(), 1);
}

void TestDesignCalibration::calibrationEndsWithTheMeasureTool_data()
{
    // The step names the action the test body takes; a name it doesn't recognise falls through to
    // the read-only branch.
    QTest::addColumn<QString>("step");

    QTest::newRow("another tool chosen") << QStringLiteral("tool");
    QTest::newRow("another design shown") << QStringLiteral("design");
    QTest::newRow("page made read-only") << QStringLiteral("read-only");
}

// The page shows its length controls while the controller calibrates: whatever takes the measure
// tool away ends the calibration, and tells the page so.
void TestDesignCalibration::calibrationEndsWithTheMeasureTool()
{
    QFETCH(QString, step);

    // Two variations are needed because the design row switches from the first to the second; the
    // other rows stay on the first.
    const QStringList ids = m_page.showVariations(m_controller, 2);
    QCOMPARE(ids.size(), 2);
    m_controller->setActiveToolByIndex(ToolManager::MeasureRow);
    m_controller->setScaleCalibrationMode(true);
    QVERIFY(m_controller->scaleCalibrationMode());
    // Created once calibration is on, so that the signal for switching it on is not counted as the
    // one for its end.
    QSignalSpy modeChanged(m_controller.get(), &GMDesignController::scaleCalibrationModeChanged);

    if (step == QLatin1String("tool")) {
        m_controller->setActiveToolByIndex(ToolManager::SelectRow);
    } else if (step == QLatin1String("design")) {
        m_controller->setCurrentVariation(1);
        // The switch does not finish within the call. QTRY_COMPARE keeps the event loop running
        // until the second variation's scene is current, or fails on a timeout.
        QTRY_COMPARE(m_controller->currentSceneId(), ids.at(1));
    } else {
        m_controller->setReadOnly(true);
    }
    QVERIFY(!m_controller->scaleCalibrationMode());
    // Asks for at least one signal rather than exactly one, since the three ways of ending need
    // not emit equally often.
    QVERIFY(!modeChanged.isEmpty());
}

// The request carries half the frame's size, its centre and a factor. The lips' box is 200 × 40
// around (200, 420); a half size of 150 × 120 gives a frame from x 50 to 350 and y 300 to 540,
// which holds the mouth with room around it.
void TestDesignCalibration::calibrationFramesTheMouth()
{
    // Inner lips spanning x 100..300 and y 400..440.
    const FaceFeature mouth =
        landmarks(FaceFeature::MouthInner, {{100, 420}, {200, 400}, {300, 420}, {200, 440}});
    QVERIFY(showWithFace(faceOf({mouth})));
    QVERIFY(m_controller->featureDetectorController()->hasValidFaceData());
    m_controller->setActiveToolByIndex(ToolManager::MeasureRow);
    QSignalSpy requested(m_controller.get(), &GMDesignController::requestScaleCalibration);
    m_controller->requestCalibrateScale();
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toSize(), QSize(150, 120));
    QCOMPARE(requested.at(0).at(1).toPointF(), QPointF(200, 420));
    QCOMPARE(requested.at(0).at(2).toFloat(), 1.0f);
    // The request also enters calibration mode by itself; the test never sets the mode.
    QVERIFY(m_controller->scaleCalibrationMode());
}

// Covers the two fallbacks in turn: no face but a guide, then neither face nor guide.
void TestDesignCalibration::calibrationWithoutFaceFramesTheGuide()
{
    QVERIFY(showWithFace(FaceData()));
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    m_controller->setActiveToolByIndex(ToolManager::MeasureRow);
    QSignalSpy requested(m_controller.get(), &GMDesignController::requestScaleCalibration);

    // Without a face the frame holds the proportion guide.
    const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(scene);
    // The guide is held by a shared pointer, so it can still be named for removal from its layer
    // further down.
    QVERIFY(guide);
    m_controller->requestCalibrateScale();
    QCOMPARE(requested.size(), 1);
    const QPointF center = requested.at(0).at(1).toPointF();
    // One unit of play allows for rounding of the frame's centre.
    QVERIFY(qAbs(center.x() - double(guide->midlineBasePosition().x)) <= 1.0);
    // The size is half the frame, so the rectangle starts one half size before the centre and is
    // two half sizes wide and high.
    const QSize half = requested.at(0).at(0).toSize();
    const QRectF frame(center.x() - half.width(), center.y() - half.height(), 2 * half.width(), 2 * half.height());
    for (const Vector2 &point : {guide->leftEndPosition(), guide->rightEndPosition(), guide->midlineBasePosition()})
        QVERIFY2(frame.contains(QPointF(point.x, point.y)), qPrintable(QStringLiteral("%1 %2").arg(point.x).arg(point.y)));

    {
        const SceneLock lock(scene);
        activeLayer(scene)->guidesLayer()->removeChild(guide);
    }
    // Leaving the mode first makes the last check meaningful: the mode can then be on just because
    // the second request turned it on.
    m_controller->setScaleCalibrationMode(false);
    m_controller->requestCalibrateScale();
    // Still 1: with nothing to frame, no request reaches the page, although calibration starts all
    // the same.
    QCOMPARE(requested.size(), 1);
    QVERIFY(m_controller->scaleCalibrationMode());
}

void TestDesignCalibration::applyingTheCalibrationScale_data()
{
    QTest::addColumn<QLineF>("line");
    // The line from (100, 50) to (160, 130) spans 60 by 80 and so is 100 long. With a real length
    // of 20 the scale is 20 / 100 = 0.2.
    QTest::addColumn<float>("scale");

    // 0 keeps the scene's scale.
    QTest::newRow("measured") << QLineF(100, 50, 160, 130) << 0.2f;
    // Both ends coincide, so the length is 0 and no ratio can be formed from it.
    QTest::newRow("line too short") << QLineF(100, 50, 100, 50) << 0.0f;
}

// Applies a stored measure and checks the three places that must agree afterwards: the scene's
// scale, a caliper already lying in the measures layer, and the measure tool's starting points.
void TestDesignCalibration::applyingTheCalibrationScale()
{
    QFETCH(QLineF, line);
    QFETCH(float, scale);

    QVERIFY(showWithFace(FaceData()));
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const float before = scene->measurementScale();
    // If the scene started at 0.2, the measured row would pass without anything being applied.
    QVERIFY(!qFuzzyCompare(before, 0.2f));
    // A caliper of the measures layer that is not the tool's.
    m_controller->setActiveToolByIndex(ToolManager::MeasureRow);
    const std::shared_ptr<ScaleCaliper> caliper = measureTool()->caliper();
    QVERIFY(caliper);
    // Choosing another tool takes the caliper away from the measure tool, while the shared pointer
    // keeps it alive. Added to the layer by hand, it plays a measurement left there earlier.
    m_controller->setActiveToolByIndex(ToolManager::SelectRow);
    {
        const SceneLock lock(scene);
        activeLayer(scene)->measuresLayer()->addChild(caliper);
    }

    m_page.activeCase()->calibrationInfo()->setScaleCalibrationMeasure({line, 20.0f}, 0);
    const float caliperLength = float(caliper->lengthFactor());
    m_controller->applyCalibrationScale();
    QCOMPARE(scene->measurementScale(), scale > 0 ? scale : before);
    // The caliper's factor has to follow the scene's scale, or its displayed length would disagree
    // with the new calibration. In the row with the short line it keeps its old factor.
    QCOMPARE(float(caliper->lengthFactor()), scale > 0 ? scale : caliperLength);
    // The measure tool's next caliper starts on the measure.
    QVERIFY(nearPoint(measureTool()->firstScalePoint(), line.p1()));
    // Holds for the short line too: both points then lie at (100, 50), even though the scale was
    // left alone.
    QVERIFY(nearPoint(measureTool()->secondScalePoint(), line.p2()));
}

void TestDesignCalibration::faceSetupMovesTheGuides_data()
{
    // The lips' feature type, -1 for none.
    QTest::addColumn<int>("lipType");
    QTest::addColumn<bool>("nose");
    // Checked just in the rows with lips. Without them the guide must keep its former width, so
    // the 0 in that row is a filler.
    QTest::addColumn<float>("centralWidth");

    // W = |500 − 510| × 1.25; without a nose, the reference lies 200 × 0.6 × 0.5 × 0.3 = 18 off.
    QTest::newRow("nose base at 510") << int(FaceFeature::MouthInner) << true << 12.5f;
    // With the reference 18 away from the midline, the width is 18 × 1.25 = 22.5.
    QTest::newRow("outer lips, no nose") << int(FaceFeature::MouthOuter) << false << 22.5f;
    QTest::newRow("no lips") << -1 << true << 0.0f;
}

// Starts the set-up, jumps to the end of its animation and compares the guides with the face. The
// midline follows the calibration's x in every row, while the proportion guide moves just when
// there are lips to place it on.
void TestDesignCalibration::faceSetupMovesTheGuides()
{
    QFETCH(int, lipType);
    QFETCH(bool, nose);
    QFETCH(float, centralWidth);

    QList<FaceFeature> features;
    if (lipType >= 0)
        features.append(lips(lipType));
    if (nose)
        features.append(noseBase(510));
    const bool guideMoves = lipType >= 0;
    const FaceData face = faceOf(features);
    // Set before the scene is shown, so the value is in place when the set-up reads it.
    m_page.activeCase()->calibrationInfo()->setMidlineX(500);
    QVERIFY(showWithFace(face));
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(scene);
    const std::shared_ptr<GuideLine> midline = midlineOf(scene);
    QVERIFY(guide && midline);
    // Remembered before the set-up, for the row in which the guide has to stay where it is.
    const float base = guide->midlineBasePos();
    const float width = guide->centralWidth();

    m_controller->applyFaceFeaturesSetup();
    QCOMPARE(m_controller->faceSetupAnimations().size(), 1);
    // Checked before the jump to the end: the guides are to move by an animation, not at once.
    QCOMPARE(m_controller->faceSetupAnimations().constFirst()->state(), QAbstractAnimation::Running);
    finishFaceSetup(*m_controller);

    QCOMPARE(midline->linePosition(), 500.0f);
    if (guideMoves) {
        QCOMPARE(guide->midlineBasePos(), 268.0f);
        QVERIFY2(qAbs(guide->centralWidth() - centralWidth) < 1e-3f,
                 qPrintable(QString::number(guide->centralWidth())));
        // The guide's length value is its central width divided by 0.8: 12.5 / 0.8 = 15.625 in the
        // first row and 22.5 / 0.8 = 28.125 in the second.
        QVERIFY2(qAbs(guide->guideLengthValue() - centralWidth / 0.8f) < 1e-3f,
                 qPrintable(QString::number(guide->guideLengthValue())));
    } else {
        QCOMPARE(guide->midlineBasePos(), base);
        QCOMPARE(guide->centralWidth(), width);
    }
}

// Two set-ups running together would pull the same guides in different directions, so the second
// call has to leave a single group in the list and get rid of the earlier one.
void TestDesignCalibration::secondSetupReplacesTheFirst()
{
    QVERIFY(showWithFace(faceOf({lips(FaceFeature::MouthInner)})));
    m_controller->applyFaceFeaturesSetup();
    // value(0) gives a null pointer for an empty list, so a missing animation fails the next check
    // instead of crashing.
    const QPointer<QSequentialAnimationGroup> first = m_controller->faceSetupAnimations().value(0);
    QVERIFY(first);
    m_controller->applyFaceFeaturesSetup();
    QCOMPARE(m_controller->faceSetupAnimations().size(), 1);
    QVERIFY(m_controller->faceSetupAnimations().constFirst() != first);
    // The test runs no event loop here, so pending deferred deletions are delivered by hand.
    // Without this the first group could still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(m_controller->faceSetupAnimations().constFirst());
}

void TestDesignCalibration::faceSetupEndsWithTheController()
{
    QVERIFY(showWithFace(faceOf({lips(FaceFeature::MouthInner), noseBase(70)})));
    m_controller->applyFaceFeaturesSetup();
    const QPointer<QSequentialAnimationGroup> setup = m_controller->faceSetupAnimations().value(0);
    QVERIFY(setup);
    // The group has to be running at this point, otherwise the test would not cover a controller
    // that goes in the middle of a movement.
    QCOMPARE(setup->state(), QAbstractAnimation::Running);

    // The page goes while the guides are still moving: nothing may go on moving them, least of
    // all while the closing case's save serializes the scene.
    m_controller.reset();
    // Checked with no events processed in between: the group must be destroyed together with the
    // controller, since a deferred deletion would leave it alive here.
    QVERIFY(setup.isNull());
}

// Plays the guide's lock and unlock by emitting its signal, and checks which strokes follow. A
// stroke locks when it is closed, has a tag and belongs to the upper quadrants; the list holds a
// counterexample for each condition.
void TestDesignCalibration::lockingTheGuideLocksTheUpperTeeth()
{
    QVERIFY(showWithFace(FaceData()));
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    struct Tooth
    {
        QString tag;
        bool closed;
        bool locks;
    };
    // Quadrants 1 and 2 lock with the guide; a first character that is no digit counts as 0.
    const QList<Tooth> teeth{{"11", true, true},  {"28", true, true},   {"x5", true, true},
                             {"31", true, false}, {"48", true, false},  {"", true, false},
                             {"21", false, false}};
    // Kept in the same order as the teeth, so that one index finds a stroke and its expectation.
    QList<std::shared_ptr<Stroke>> strokes;
    for (const Tooth &tooth : teeth)
        strokes.append(addStroke(scene, tooth.tag, tooth.closed));
    QSignalSpy unlinked(m_controller.get(), &GMViewControllerBase::guideUnlinkedChanged);
    QSignalSpy designShown(m_controller.get(), &GMViewControllerBase::designLayersActiveChanged);
    const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(scene);
    // A locked stroke is drawn translucent and cannot be selected.
    const auto isLocked = [](const Stroke &stroke) {
        return !stroke.isSelectable() && stroke.brushColor().a == 128;
    };
    // Not simply the opposite of isLocked: a stroke with just one of the two properties changed
    // fails both.
    const auto isUnlocked = [](const Stroke &stroke) {
        return stroke.isSelectable() && stroke.brushColor().a == 255;
    };

    // The first phase runs with the guides still visible.
    Q_EMIT guide->lockedChanged(true);
    for (qsizetype i = 0; i < teeth.size(); ++i) {
        QVERIFY2(teeth.at(i).locks ? isLocked(*strokes.at(i)) : isUnlocked(*strokes.at(i)),
                 qPrintable(teeth.at(i).tag));
    }
    QCOMPARE(unlinked.size(), 1);
    // Locking leaves the design layers' visibility alone; the spy stays empty until the second
    // phase.
    QCOMPARE(designShown.size(), 0);

    // Hidden guides: showing the design layers does not lock the teeth for guide editing.
    m_controller->setGuidesLayerActive(false);
    Q_EMIT guide->lockedChanged(false);
    // Goes over the whole list, so the strokes that never locked are also checked for being left
    // untouched.
    for (const std::shared_ptr<Stroke> &stroke : std::as_const(strokes))
        QVERIFY2(isUnlocked(*stroke), qPrintable(stroke->toothTag()));
    QCOMPARE(designShown.size(), 1);
    QVERIFY(m_controller->designLayersActive());
    // The spy was not cleared, so this is one signal for the lock and one for the unlock.
    QCOMPARE(unlinked.size(), 2);
}

// Teeth follow the proportion guide once the user has accepted it: the acceptance fits them into
// its sections, and a later move of the midline the guide is linked to carries them along.
void TestDesignCalibration::acceptedGuideCarriesTheTeeth()
{
    QVERIFY(showWithFace(FaceData()));
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const std::shared_ptr<Stroke> central = addStroke(scene, QStringLiteral("11"), true);
    const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(scene);
    const std::shared_ptr<GuideLine> midline = midlineOf(scene);
    m_page.window().frame();
    // Maps the box's centre into the scene but takes the offset from the path as it is. The lock
    // is held while the path and the transform are read together.
    const auto outline = [&scene, &central] {
        const SceneLock lock(scene);
        const AABB box = central->path()->boundingBox();
        return AABB{true, central->mapToScene(box.center), box.offset};
    };
    // Compares the centre in both directions and the extent in x. The height is left out, so a
    // tooth may be taller or shorter than its section.
    const auto fills = [](const AABB &tooth, const AABB &section, float shift) {
        return std::abs(tooth.center.x - (section.center.x + shift)) < 1e-3f
            && std::abs(tooth.center.y - section.center.y) < 1e-3f
            && std::abs(tooth.offset.x - section.offset.x) < 1e-3f;
    };

    Q_EMIT guide->accepted();
    // Position 7 is the section that belongs to tooth 11. It is copied before the drag, so the
    // later comparison measures the shift from the old place.
    const AABB section = guide->sectionPositions().at(7);
    QVERIFY(fills(outline(), section, 0));

    // Unlocked in the guide list, the midline is dragged 40 to the right.
    auto *guides = qobject_cast<GuideListModel *>(m_controller->guideListModel().value<QObject *>());
    QVERIFY(guides);
    // Row 0 of the list is the midline; the next check confirms that the call has unlocked it.
    guides->setGuideProperties(0, true, false);
    QVERIFY(!midline->isLocked());
    {
        const SceneLock lock(scene);
        // Moves the handle relative to its present position, as a drag would. The frame drawn
        // afterwards lets the scene act on the move before the tooth is compared.
        midline->handle()->setPosition(midline->handle()->position() + Vector2(40, 0));
    }
    m_page.window().frame();
    QVERIFY(fills(outline(), section, 40));
}

// Accepting the guide for the first time queues one render task per closed tooth, and a second
// acceptance queues none. The tasks are recognised by the element ids they report.
void TestDesignCalibration::firstAcceptanceFitsTheToothTextures()
{
    QVERIFY(showWithFace(faceOf({lips(FaceFeature::MouthInner)})));
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    // Two closed teeth and one open line: the line must not get a task, so exactly two ids are
    // expected although three strokes were added.
    const QList<std::shared_ptr<Stroke>> teeth{addStroke(scene, QString(), true), addStroke(scene, QString(), true)};
    addStroke(scene, QString(), false);
    m_controller->applyFaceFeaturesSetup();
    const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(scene);
    // As the page does once the guide has arrived.
    QVERIFY(!guide->acceptButton()->isActive());
    m_controller->showProportionGuideAccept();
    QVERIFY(guide->acceptButton()->isActive());

    // The spy has to exist before the acceptance, so that no finished task is missed.
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);
    Q_EMIT guide->accepted();
    // The comma expression draws a frame at each attempt, because the tasks are run with the
    // frames. The inner parentheses keep the macro from reading the comma as a separator between
    // arguments.
    QTRY_VERIFY((m_page.window().frame(), done.size() >= 2));
    // Tasks queued later would have run by the next frame.
    m_page.window().frame();
    QList<int> fitted;
    for (const QList<QVariant> &report : std::as_const(done)) {
        const auto task = report.at(0).value<RenderTask>();
        QCOMPARE(task.type(), 3);
        fitted.append(task.elementId());
    }
    // The order in which tasks finish is not part of the contract, so both id lists are sorted
    // before they are compared.
    std::sort(fitted.begin(), fitted.end());
    QList<int> expected{int(teeth.at(0)->elementId()), int(teeth.at(1)->elementId())};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(fitted, expected);

    // Cleared so that the count below belongs to the second acceptance alone. The two frames give
    // any task it might queue the chance to run.
    done.clear();
    Q_EMIT guide->accepted();
    m_page.window().frame();
    m_page.window().frame();
    QCOMPARE(done.size(), 0);
}

// Takes the whole path with a face stored in the case before the controller exists, then looks at
// the drawn frame rather than at the guides' values.
void TestDesignCalibration::newCaseShowsTheGuidesOnTheFace()
{
    // The face as the case stores it, in the photo's pixels: eyes, lips around (0, 250) of the
    // photo's centre and a nose that makes the central incisors 50 wide.
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    // Together with the nose's reference point at x 70, this gives a central width of |30 − 70| ×
    // 1.25 = 50.
    caseFile->calibrationInfo()->setMidlineX(30);
    FaceData face = faceOf({landmarks(FaceFeature::RightEye, {{-240, -210}, {-160, -190}, {-200, -180}}),
                            landmarks(FaceFeature::LeftEye, {{160, -210}, {240, -190}, {200, -180}}),
                            lips(FaceFeature::MouthInner), noseBase(70)});
    // Shifts the landmarks from coordinates about the photo's centre to pixels from its corner,
    // the centre being at (1000, 650).
    face.translate(1000, 650);
    caseFile->setFrontalFaceData(face);
    m_controller = m_page.controller();
    // Both spies are set up before the page is shown, as the signals may come during that call.
    QSignalSpy created(m_controller.get(), &GMDesignController::newSceneCreated);
    QSignalSpy smileShown(m_controller.get(), &GMViewControllerBase::importedStrokesReady);
    QVERIFY(DesignPage::show(*m_controller));
    QCOMPARE(created.size(), 1);
    // As the page answers a new variation.
    m_controller->applyFaceFeaturesSetup();
    finishFaceSetup(*m_controller);
    // The new variation's default smile shows a moment after the scene.
    QVERIFY(DesignPage::smileShown(smileShown));

    const std::shared_ptr<Scene> scene = m_page.shownScene();
    // The photo's texture is loaded in tiles. Without waiting, an unloaded part would have another
    // colour than the skin and pass for something drawn.
    scene->activeContentLayer()->primaryPhoto()->tiledTexture()->coordinator()->waitForTiles();
    const QImage frame = m_page.window().settledFrame();
    QVERIFY(!frame.isNull());
    // Written to the temporary folder on each run, replacing the previous picture, so that a
    // failure can be looked at.
    const QString saved = QDir::temp().filePath(QStringLiteral("tst_designcalibration-facesetup.png"));
    QVERIFY(frame.save(saved));
    qInfo().noquote() << "The face set-up is saved as" << saved;

    const VellumItem *canvas = m_page.canvas();
    // Something drawn over the photo within three pixels of a scene point along step.
    const auto drawnAround = [&frame, canvas](const QPointF &scenePoint, const QPoint &step) {
        // Looks at seven pixels, from three before the point to three after it, so that a thin
        // line is found even when rounding or smoothing moves it a little. The step (1, 0)
        // searches across a vertical line.
        const QPoint centre = canvas->mapSceneToItem(scenePoint).toPoint();
        for (int i = -3; i <= 3; ++i) {
            if (!near(frame.pixelColor(centre + i * step), FrontalSkin))
                return true;
        }
        return false;
    };
    // The lower half of the photo; the midline moved to x 30; the guide above the lips, its
    // central section lines 50 to either side of the midline.
    const QPoint photo = canvas->mapSceneToItem(QPointF(-400, 450)).toPoint();
    // Makes sure that the photo shows with its plain colour. Otherwise the searches below would
    // report a drawing everywhere.
    QVERIFY2(near(frame.pixelColor(photo), FrontalSkin), qPrintable(frame.pixelColor(photo).name()));
    QVERIFY(drawnAround(QPointF(30, 450), QPoint(1, 0)));
    // No line may be left at x 0, so the midline has really moved and not been drawn a second
    // time.
    QVERIFY(!drawnAround(QPointF(0, 450), QPoint(1, 0)));
    QVERIFY(drawnAround(QPointF(80, 240), QPoint(1, 0)));
    // The section lines lie at 30 + 50 = 80 and 30 − 50 = -20.
    QVERIFY(drawnAround(QPointF(-20, 240), QPoint(1, 0)));
    // A point away from the guides, showing that the search does not find a drawing wherever it
    // looks.
    QVERIFY(!drawnAround(QPointF(250, 150), QPoint(1, 0)));
}

// A smiling face on a photo 1200 pixels wide, about the photo's centre: the midline at x 10, a
// nose base that makes the central incisors 30 wide, and the lips of a broad smile.
constexpr double SmileMidlineX = 10;
const QList<QPointF> SmileRightEye{{-110, -160}, {-60, -165}, {-85, -150}};
const QList<QPointF> SmileLeftEye{{80, -165}, {130, -160}, {105, -150}};
// The point at position 3 has x 34, so the central width is |10 − 34| × 1.25 = 30.
const QList<QPointF> SmileNoseBase{{-38, -60}, {-14, -56}, {10, -54}, {34, -56}, {58, -60}};
const QList<QPointF> SmileInnerLips{{-80, 75}, {-40, 58}, {10, 56}, {60, 58}, {100, 75}, {60, 95}, {10, 100}, {-40, 95}};
// The outer lips of a broad smile: the upper lip rises towards the corners of the mouth.
const QList<QPointF> SmileOuterLips{{-105, 20}, {-70, 8}, {-30, 28}, {10, 44},  {50, 28},   {90, 8},
                                    {125, 20},  {100, 85}, {55, 118}, {10, 126}, {-35, 118}, {-80, 85}};

// Scales about the origin, which for these landmarks is the photo's centre, so the face grows in
// place and keeps its proportions.
QList<QPointF> scaled(const QList<QPointF> &points, double factor)
{
    QList<QPointF> result;
    for (const QPointF &point : points)
        result.append(point * factor);
    return result;
}

// The same face drawn on photos 1200, 2400 and 6000 pixels wide gives the same default smile
// in proportion to the photo: the smile curve is made at the width the face gives the guide,
// not at the guide's first width, so its rise keeps its share of the smile's width; and every
// tooth stays inside the outer lip.
void TestDesignCalibration::defaultSmileFollowsTheFaceOnAnyPhoto()
{
    // The smile on the first photo by tooth tag, the reference for the wider ones.
    QMap<QString, QRectF> firstSmile;
    for (const int width : {1200, 2400, 6000}) {
        // init() has already started the case for the first width. Each later width needs its own,
        // and the change follows the order of cleanup(): the controller goes before the case.
        if (!firstSmile.isEmpty()) {
            m_controller.reset();
            QVERIFY(m_page.endCase());
            QVERIFY(m_page.startCase());
        }
        // The factors are 1, 2 and 5, on photos of 1200 × 800, 2400 × 1600 and 6000 × 4000.
        const double factor = width / 1200.0;
        const QSize size(width, width * 2 / 3);
        const QPointF photoCentre(size.width() / 2.0, size.height() / 2.0);
        // Stays in coordinates about the photo's centre, which are also the scene's, so the same
        // polygon serves for painting and for testing the teeth.
        const QPolygonF outerLips(scaled(SmileOuterLips, factor));
        const QPolygonF innerLips(scaled(SmileInnerLips, factor));

        const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
        QImage photo(size, QImage::Format_RGB32);
        photo.fill(FrontalSkin);
        {
            // The block ends the painter before the image is saved.
            QPainter painter(&photo);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(photoCentre);
            painter.setPen(Qt::NoPen);
            // The outer lips are painted first and the opening over them, as the inner polygon
            // lies within the outer one.
            painter.setBrush(QColor(170, 60, 70));
            painter.drawPolygon(outerLips);
            painter.setBrush(QColor(40, 20, 20));
            painter.drawPolygon(innerLips);
        }
        // Replaces the case's frontal photo before the controller is created, so the scene is
        // built from the picture of this width.
        QVERIFY(photo.save(caseFile->localCasePhotoPath(RequiredFrontal), "JPEG", 90));

        caseFile->calibrationInfo()->setMidlineX(float(SmileMidlineX * factor));
        const auto feature = [factor](int type, const QList<QPointF> &points) {
            const QList<QPointF> placed = scaled(points, factor);
            return landmarks(type, std::vector<QPointF>(placed.cbegin(), placed.cend()));
        };
        FaceData face = faceOf({feature(FaceFeature::RightEye, SmileRightEye), feature(FaceFeature::LeftEye, SmileLeftEye),
                                feature(FaceFeature::NoseBase, SmileNoseBase),
                                feature(FaceFeature::MouthInner, SmileInnerLips),
                                feature(FaceFeature::MouthOuter, SmileOuterLips)});
        // The case stores landmarks in pixels from the photo's corner: on the first photo this
        // adds (600, 400), and the midline's x 10 corresponds to pixel 610.
        face.translate(float(photoCentre.x()), float(photoCentre.y()));
        caseFile->setFrontalFaceData(face);

        m_controller = m_page.controller();
        QSignalSpy smileShown(m_controller.get(), &GMViewControllerBase::importedStrokesReady);
        QVERIFY(DesignPage::show(*m_controller));
        // The set-up is run to its end before waiting for the smile, so that the smile is made at
        // the width the face gives the guide.
        m_controller->applyFaceFeaturesSetup();
        finishFaceSetup(*m_controller);
        QVERIFY(DesignPage::smileShown(smileShown));

        const std::shared_ptr<Scene> scene = m_page.shownScene();
        // Held while the children and their paths are read, and released at the end of each pass,
        // before the next one drops the controller.
        const SceneLock lock(scene);
        QMap<QString, QRectF> smile;
        for (const SceneElement::Pointer &child : scene->activeContentLayer()->designLayers().constFirst()->children()) {
            auto *tooth = qobject_cast<Stroke *>(child.get());
            // Other elements and open lines in the layer are not teeth and would upset the count.
            if (!tooth || !tooth->path()->isClosed())
                continue;
            tooth->worldTransform();
            QPolygonF outline;
            for (const Vector2 &point : tooth->path()->points()) {
                const Vector2 inScene = tooth->mapToScene(point);
                outline.append(QPointF(inScene.x, inScene.y));
            }
            // Dividing by the photo's width makes the photos comparable. A left edge at 40 on the
            // first gives (40 − 10) / 1200 = 0.025, and the matching edge at 80 on the second
            // gives (80 − 20) / 2400 = 0.025.
            const QRectF box = outline.boundingRect();
            for (const QPointF &point : std::as_const(outline)) {
                // Tests each point of the path instead of the box, since the corners of a box may
                // lie outside the curved lip while the tooth itself is inside.
                QVERIFY2(outerLips.containsPoint(point, Qt::OddEvenFill),
                         qPrintable(QStringLiteral("tooth %1 reaches (%2, %3) outside the lips on the photo %4 wide")
                                        .arg(tooth->toothTag())
                                        .arg(point.x())
                                        .arg(point.y())
                                        .arg(width)));
            }
            // In shares of the photo's width, from the midline.
            smile.insert(tooth->toothTag(), QRectF((box.left() - SmileMidlineX * factor) / width, box.top() / width,
                                                   box.width() / width, box.height() / width));
        }
        // The map is keyed by tag, so two teeth with the same tag would count once and fail here.
        QCOMPARE(smile.size(), 12);
        // The first photo has nothing to be compared with, but its teeth have already passed the
        // lip test and the count.
        if (firstSmile.isEmpty()) {
            firstSmile = smile;
            continue;
        }
        for (auto tooth = smile.cbegin(); tooth != smile.cend(); ++tooth) {
            // A tag unknown on the first photo yields an empty rectangle and so a tolerance of 0,
            // which fails the check for any tooth that has a width.
            const QRectF first = firstSmile.value(tooth.key());
            const QRectF now = tooth.value();
            // Within 3 % of the tooth's own size.
            const double tolerance = 0.03 * first.width();
            // Position and width are measured against the tooth's width, the height against its
            // own. For a tooth 30 wide on the first photo the share is 0.025 and the tolerance
            // 0.00075, or 4.5 pixels on the photo 6000 wide.
            QVERIFY2(std::abs(now.left() - first.left()) <= tolerance && std::abs(now.top() - first.top()) <= tolerance
                         && std::abs(now.width() - first.width()) <= tolerance
                         && std::abs(now.height() - first.height()) <= 0.03 * first.height(),
                     qPrintable(QStringLiteral("tooth %1 on the photo %2 wide: (%3, %4, %5 x %6) of the width, "
                                               "(%7, %8, %9 x %10) on the first")
                                    .arg(tooth.key())
                                    .arg(width)
                                    .arg(now.left())
                                    .arg(now.top())
                                    .arg(now.width())
                                    .arg(now.height())
                                    .arg(first.left())
                                    .arg(first.top())
                                    .arg(first.width())
                                    .arg(first.height())));
        }
    }
}

// Supplies main() with the application object that the page needs. The include after it is
// required because a class with Q_OBJECT is declared in this source file rather than in a header.
QTEST_MAIN(TestDesignCalibration)
#include "tst_designcalibration.moc"
