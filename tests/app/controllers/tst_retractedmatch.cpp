/*
 * Drives a GMRetractedMatchController on a new case and checks the match it derives from two
 * lines, one on the retracted photo and one on the frontal photo. Step 0 shows the retracted photo
 * with its line, step 1 lays that photo over the frontal one and fits it as the frontal line's
 * handles move. Results are read back from the sprite in the shown scene, from the case's
 * calibration, from a scene built later and from the case stored on quitting. A test that starts
 * at step 1 puts the retracted line into the calibration first if it needs a fit.
 */
#include "DesignPageFixture.h"

#include "controllers/GMRetractedMatchController.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "scene/CalibrationLine.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/Sprite.h"

#include <cmath>
#include <numbers>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// An absolute bound shared by scene units, scale factors, radians and degrees; it absorbs the
// rounding of scene values held as float and compared with double.
constexpr double Tolerance = 1e-3;

bool nearPoint(const Vector2 &actual, const QPointF &expected)
{
    return std::abs(double(actual.x) - expected.x()) < Tolerance && std::abs(double(actual.y) - expected.y()) < Tolerance;
}

bool nearPoint(const QPointF &actual, const QPointF &expected)
{
    return std::abs(actual.x() - expected.x()) < Tolerance && std::abs(actual.y() - expected.y()) < Tolerance;
}

// Gives null when the layer holds no line, which show() turns into a failure; the tests
// dereference the result without a check only after show() has succeeded.
std::shared_ptr<CalibrationLine> calibrationLineOf(const std::shared_ptr<Scene> &scene)
{
    const SceneLock lock(scene);
    const SceneElement::List lines = scene->activeContentLayer()->childrenOfType(CalibrationLineType);
    return lines.isEmpty() ? nullptr : std::static_pointer_cast<CalibrationLine>(lines.constFirst());
}

std::shared_ptr<Sprite> retractedPhotoOf(const std::shared_ptr<Scene> &scene)
{
    const SceneLock lock(scene);
    return scene->activeContentLayer()->secondaryPhoto();
}

// Widens the float ends to double. The lines used here have whole coordinates, which float holds
// exactly, so the result can be compared with QCOMPARE without a tolerance.
QLineF lineOf(const CalibrationLine &line)
{
    return {line.startPoint().x, line.startPoint().y, line.endPoint().x, line.endPoint().y};
}

// Drags both handles of the line, one after the other, as the user does.
void dragLine(CalibrationLine &line, const QLineF &to)
{
    // Between the two calls the line runs from the new start to the old end, so a match that
    // follows the handles passes through that state; the checks look only at the result after the
    // second move.
    line.startHandle()->setPosition(Vector2(float(to.x1()), float(to.y1())));
    line.endHandle()->setPosition(Vector2(float(to.x2()), float(to.y2())));
}

} // namespace

// The page that lays the retracted photo over the frontal one, on a new case of the application's
// document controller shown in a real canvas.
class TestRetractedMatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lineStartsFromTheCalibration_data();
    void lineStartsFromTheCalibration();
    void draggingMatchesTheRetractedPhoto_data();
    void draggingMatchesTheRetractedPhoto();
    void shortRetractedLineChangesNothing_data();
    void shortRetractedLineChangesNothing();
    void rewritingTheStepChangesNothing();
    void alphaFadesTheRetractedPhoto_data();
    void alphaFadesTheRetractedPhoto();
    void savingStoresTheShownLine_data();
    void savingStoresTheShownLine();
    void quittingKeepsTheMatch_data();
    void quittingKeepsTheMatch();
    void withoutCaseNothingChanges();

private:
    // The page's first steps at that step; false when no scene was shown.
    bool show(int step);
    // Asks for the active case on each call, so it follows the case that init() starts anew; it
    // needs a case to be open.
    std::shared_ptr<GMCaseCalibrationInfo> calibration() const { return m_page.activeCase()->calibrationInfo(); }

    // Declared before the controller, so that the controller is destroyed first should it still
    // exist when the test object goes.
    DesignPage m_page;
    std::unique_ptr<GMRetractedMatchController> m_controller;
};

void TestRetractedMatch::initTestCase()
{
    QVERIFY(m_page.open());
}

void TestRetractedMatch::cleanupTestCase()
{
    m_page.close();
}

// Runs before every data row as well, so each row starts with a calibration that holds no line and
// no match from the row before.
void TestRetractedMatch::init()
{
    QVERIFY(m_page.startCase());
    m_controller = std::make_unique<GMRetractedMatchController>();
    m_controller->setAppController(QVariant::fromValue(m_page.application()));
    m_controller->setRenderItem(QVariant::fromValue(m_page.canvas()));
}

void TestRetractedMatch::cleanup()
{
    // The controller goes before the case it works on is ended.
    m_controller.reset();
    QVERIFY(m_page.endCase());
}

// Meant to be called with step 0 only while the controller is still at its first step: writing the
// step it already has builds no scene, so that case goes through initSceneContent() instead.
bool TestRetractedMatch::show(int step)
{
    if (step != 0)
        m_controller->setStep(step);
    else
        m_controller->initSceneContent();
    m_controller->viewDidAppear();
    return m_page.shownScene() && calibrationLineOf(m_page.shownScene());
}

// The default line worked through: pixel (0, 255) becomes (0 - 1000, 255 - 650) = (-1000, -395) in
// the scene, and half the opening's width of 20 to either side gives x from -1010 to -990.
void TestRetractedMatch::lineStartsFromTheCalibration_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QLineF>("stored");
    QTest::addColumn<QLineF>("shown");

    // The fixture's outer lips span 80 × 30 around (0, 255) in the pixels of the 2000 × 1300
    // frontal photo, which the scene centres on the origin; the mouth's opening is the middle
    // 20 × 15 of that box.
    const QLineF acrossTheMouth(-1010, -395, -990, -395);
    // Slanted and far from the mouth, so a stored line that was ignored in favour of the default
    // would show.
    const QLineF stored(30, 40, 130, 60);
    QTest::newRow("retracted photo, no line") << 0 << QLineF() << acrossTheMouth;
    QTest::newRow("frontal photo, no line") << 1 << QLineF() << acrossTheMouth;
    QTest::newRow("retracted photo, stored line") << 0 << stored << stored;
    QTest::newRow("frontal photo, stored line") << 1 << stored << stored;
}

void TestRetractedMatch::lineStartsFromTheCalibration()
{
    QFETCH(int, step);
    QFETCH(QLineF, stored);
    QFETCH(QLineF, shown);

    (step == 0 ? calibration()->secondaryMatchLine() : calibration()->primaryMatchLine()) = stored;
    // The stored line must be in the calibration before this call, which builds the scene that
    // shows it.
    QVERIFY(show(step));
    QCOMPARE(lineOf(*calibrationLineOf(m_page.shownScene())), shown);

    // The match step shows the retracted photo over the frontal one, the first step it alone.
    const SceneLock lock(m_page.shownScene());
    const std::shared_ptr<ContentLayer> layer = m_page.shownScene()->activeContentLayer();
    QVERIFY(layer->secondaryPhoto());
    QCOMPARE(bool(layer->primaryPhoto()), step == 1);
}

// Scale is the frontal length over the retracted one, rotation the difference of their directions,
// position the middle of the frontal line and anchor the middle of the retracted one. In the
// second row the directions are -90 and 180 degrees; their difference of 270 is expected as -90,
// so rotations are brought into the half turn either side of zero.
void TestRetractedMatch::draggingMatchesTheRetractedPhoto_data()
{
    QTest::addColumn<QLineF>("retractedLine");
    QTest::addColumn<QLineF>("frontalLine");
    QTest::addColumn<int>("quarterTurns");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("spriteAnchor");

    // Length 100 becomes 200, so the scale is 2; the direction goes from 0 to 90 degrees. The
    // middles are (50, 0) on the retracted photo and (10, 110) on the frontal one.
    QTest::newRow("turned a quarter") << QLineF(0, 0, 100, 0) << QLineF(10, 10, 10, 210) << 0 << 90.0 << 2.0
                                      << QPointF(10, 110) << QPointF(50, 0) << QPointF(50, 0);
    // Three quarters turn the other way round.
    QTest::newRow("turned three quarters") << QLineF(0, 100, 0, 0) << QLineF(10, 10, -190, 10) << 0 << -90.0 << 2.0
                                           << QPointF(-90, 10) << QPointF(0, 50) << QPointF(0, 50);
    // 50 over 200 gives 0.25, a scale below one, with both lines pointing the same way.
    QTest::newRow("shrunk, not turned") << QLineF(20, 30, 220, 30) << QLineF(0, 5, 50, 5) << 0 << 0.0 << 0.25
                                        << QPointF(25, 5) << QPointF(120, 30) << QPointF(120, 30);
    // A photo stored a quarter turn round: the anchor in the scene loses that turn, the stored
    // one keeps it.
    QTest::newRow("photo in a quarter turn") << QLineF(0, 0, 100, 0) << QLineF(10, 10, 10, 210) << 1 << 90.0 << 2.0
                                             << QPointF(10, 110) << QPointF(50, 0) << QPointF(0, -50);
}

void TestRetractedMatch::draggingMatchesTheRetractedPhoto()
{
    QFETCH(QLineF, retractedLine);
    QFETCH(QLineF, frontalLine);
    QFETCH(int, quarterTurns);
    QFETCH(double, rotation);
    QFETCH(double, scale);
    QFETCH(QPointF, position);
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, spriteAnchor);

    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    // Set before the first scene is built, since the sprite's angle and anchor depend on the
    // photo's own turn.
    calibration()->setBaseOrientation(quarterTurns, caseFile->localCasePhotoPath(RequiredRetracted));

    // The line placed on the retracted photo and accepted, then matched on the frontal photo.
    QVERIFY(show(0));
    dragLine(*calibrationLineOf(m_page.shownScene()), retractedLine);
    // Stores the retracted line; the next step builds a new scene and takes the line from the
    // calibration, not from the old scene.
    m_controller->saveData();
    QVERIFY(show(1));
    dragLine(*calibrationLineOf(m_page.shownScene()), frontalLine);

    // The sprite's angle is in radians and includes the photo's own turn, while the calibration
    // keeps degrees without it. In the last row the sprite stands at 90 + 90 = 180 degrees and the
    // calibration holds 90.
    const double baseAngle = quarterTurns * std::numbers::pi / 2.0;
    const std::shared_ptr<Sprite> retracted = retractedPhotoOf(m_page.shownScene());
    QVERIFY(std::abs(double(retracted->angle()) - (baseAngle + rotation * std::numbers::pi / 180.0)) < Tolerance);
    QVERIFY(std::abs(double(retracted->scale().x) - scale) < Tolerance);
    QVERIFY(std::abs(double(retracted->scale().y) - scale) < Tolerance);
    QVERIFY(nearPoint(retracted->position(), position));
    QVERIFY(nearPoint(retracted->anchor(), spriteAnchor));

    // No saveData() follows the second drag: moving the handles alone has to write the match into
    // the calibration.
    QVERIFY(std::abs(double(calibration()->secondaryRotation()) - rotation) < Tolerance);
    QVERIFY(std::abs(double(calibration()->secondaryScale()) - scale) < Tolerance);
    QVERIFY(nearPoint(calibration()->secondaryPos(), position));
    QVERIFY(nearPoint(calibration()->secondaryAnchorPos(), anchor));

    // Every later scene lays the retracted photo where the match put it.
    const GMCaseSceneBuilder builder(calibration());
    const std::shared_ptr<Scene> later = builder.buildDesignScene(caseFile->localCasePhotoPath(RequiredFrontal),
                                                                  caseFile->localCasePhotoPath(RequiredRetracted),
                                                                  false);
    const std::shared_ptr<Sprite> placed = retractedPhotoOf(later);
    QVERIFY(std::abs(placed->angle() - retracted->angle()) < Tolerance);
    QVERIFY(std::abs(placed->scale().x - retracted->scale().x) < Tolerance);
    QVERIFY(nearPoint(placed->position(), QPointF(retracted->position().x, retracted->position().y)));
    QVERIFY(nearPoint(placed->anchor(), QPointF(retracted->anchor().x, retracted->anchor().y)));
}

// The second row is 4e-6 long, so comparing with zero would not catch it: fitting it to the
// frontal line of 200 would give a scale of fifty million.
void TestRetractedMatch::shortRetractedLineChangesNothing_data()
{
    QTest::addColumn<QLineF>("retractedLine");

    QTest::newRow("no length") << QLineF(40, 20, 40, 20);
    QTest::newRow("shorter than the least") << QLineF(1e-6, 1e-6, 5e-6, 1e-6);
}

void TestRetractedMatch::shortRetractedLineChangesNothing()
{
    QFETCH(QLineF, retractedLine);

    // Written straight into the calibration, as if the first step had been accepted with this
    // line.
    calibration()->secondaryMatchLine() = retractedLine;
    QVERIFY(show(1));
    const std::shared_ptr<Sprite> retracted = retractedPhotoOf(m_page.shownScene());
    const Vector2 scaleBefore = retracted->scale();
    const Vector2 positionBefore = retracted->position();

    dragLine(*calibrationLineOf(m_page.shownScene()), QLineF(10, 10, 10, 210));

    QCOMPARE(retracted->scale().x, scaleBefore.x);
    QVERIFY(nearPoint(retracted->position(), QPointF(positionBefore.x, positionBefore.y)));
    // Scale 1, no rotation and the origin are what a case holds before any match, so nothing was
    // written either.
    QCOMPARE(calibration()->secondaryScale(), 1.0f);
    QCOMPARE(calibration()->secondaryRotation(), 0.0f);
    QCOMPARE(calibration()->secondaryPos(), QPointF());
}

void TestRetractedMatch::rewritingTheStepChangesNothing()
{
    QVERIFY(show(1));
    // Holding the old scene keeps it alive, so a newly built one cannot reuse its address and pass
    // for it in the pointer comparisons below.
    const std::shared_ptr<Scene> shown = m_page.shownScene();
    // Created after show(), so the change from step 0 to step 1 is not counted.
    QSignalSpy changed(m_controller.get(), &GMRetractedMatchController::stepChanged);

    m_controller->setStep(1);

    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_page.shownScene(), shown);

    m_controller->setStep(0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_controller->step(), 0);
    QVERIFY(m_page.shownScene() != shown);
}

void TestRetractedMatch::alphaFadesTheRetractedPhoto_data()
{
    QTest::addColumn<QVariant>("alpha");
    QTest::addColumn<int>("byte");

    // 0.5 × 255 is 127.5, and the fraction is dropped rather than rounded up to 128.
    QTest::newRow("half") << QVariant(0.5) << 127;
    QTest::newRow("opaque") << QVariant(1.0) << 255;
    QTest::newRow("hidden") << QVariant(0.0) << 0;
}

void TestRetractedMatch::alphaFadesTheRetractedPhoto()
{
    QFETCH(QVariant, alpha);
    QFETCH(int, byte);

    QVERIFY(show(1));
    m_controller->setSecondaryPhotoAlpha(alpha);

    const std::shared_ptr<Sprite> retracted = retractedPhotoOf(m_page.shownScene());
    // All four channels carry the same value, as white does once its colour is multiplied by its
    // alpha; fading alpha alone would fail here.
    const auto value = quint8(byte);
    QCOMPARE(retracted->color(), Color4ub(value, value, value, value));
    QCOMPARE(retracted->displayedColor(), Color4ub(value, value, value, value));
}

void TestRetractedMatch::savingStoresTheShownLine_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("retractedStored");
    QTest::addColumn<bool>("frontalStored");

    QTest::newRow("retracted photo") << 0 << true << false;
    QTest::newRow("frontal photo") << 1 << false << true;
    // A step beyond the two still has to show a scene with a line, or show() fails, but saving
    // must store that line nowhere.
    QTest::newRow("no such step") << 2 << false << false;
}

void TestRetractedMatch::savingStoresTheShownLine()
{
    QFETCH(int, step);
    QFETCH(bool, retractedStored);
    QFETCH(bool, frontalStored);

    const QLineF placed(15, 25, 115, 45);
    QVERIFY(show(step));
    dragLine(*calibrationLineOf(m_page.shownScene()), placed);
    // Created after the drag, so that only the signal from saveData() is counted.
    QSignalSpy calibrationChanged(m_page.activeCase().get(), &GMCaseFile::scaleCalibrationChanged);

    m_controller->saveData();

    // The line of the other step must stay empty, so a save that wrote both lines would fail.
    QCOMPARE(calibration()->secondaryMatchLine(), retractedStored ? placed : QLineF());
    QCOMPARE(calibration()->primaryMatchLine(), frontalStored ? placed : QLineF());
    // A match redone later must reach the case's next save.
    QCOMPARE(calibrationChanged.count(), retractedStored || frontalStored ? 1 : 0);
}

void TestRetractedMatch::quittingKeepsTheMatch_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("line on the retracted photo") << 0;
    QTest::newRow("matching on the frontal photo") << 1;
}

// Neither branch calls saveData(): quitting itself has to bring the shown line into the stored
// case.
void TestRetractedMatch::quittingKeepsTheMatch()
{
    QFETCH(int, step);
    const QLineF retractedLine(0, 0, 100, 0);
    const QLineF frontalLine(10, 10, 10, 210);
    if (step == 1) {
        // The match needs a retracted line to fit from; without it the drag below would leave
        // scale and rotation unchanged.
        calibration()->secondaryMatchLine() = retractedLine;
        QVERIFY(show(1));
        dragLine(*calibrationLineOf(m_page.shownScene()), frontalLine);
    } else {
        QVERIFY(show(0));
        dragLine(*calibrationLineOf(m_page.shownScene()), retractedLine);
    }

    QVERIFY(m_page.quit(*m_controller));

    // The program started again.
    const std::unique_ptr<GMCaseFile> stored = m_page.storedCase();
    // Read from the stored case rather than from calibration(), whose object in memory would hold
    // the values even if nothing had been written.
    const std::shared_ptr<GMCaseCalibrationInfo> kept = stored->calibrationInfo();
    QCOMPARE(kept->secondaryMatchLine(), retractedLine);
    // The lines are 100 and 200 long and a quarter turn apart, hence 2 and 90; at step 0 no
    // frontal line exists yet, so there is no match to check.
    if (step == 1) {
        QCOMPARE(kept->primaryMatchLine(), frontalLine);
        QVERIFY(std::abs(double(kept->secondaryScale()) - 2.0) < Tolerance);
        QVERIFY(std::abs(double(kept->secondaryRotation()) - 90.0) < Tolerance);
    }
}

// A page shown before a case is open leaves the canvas as it is.
void TestRetractedMatch::withoutCaseNothingChanges()
{
    QVERIFY(show(1));
    const std::shared_ptr<Scene> shown = m_page.shownScene();
    const QLineF line = lineOf(*calibrationLineOf(shown));
    // Given the canvas but no application controller, so it can reach the shown scene but has no
    // case to read from or write to.
    GMRetractedMatchController caseless;
    caseless.setRenderItem(QVariant::fromValue(m_page.canvas()));

    caseless.setStep(1);
    caseless.computeSecondaryPhotoTransform();
    caseless.saveData();

    QCOMPARE(m_page.shownScene(), shown);
    // Still empty although the canvas shows a line: showing the default line does not store it,
    // and the caseless save must not either.
    QCOMPARE(calibration()->primaryMatchLine(), QLineF());
    QCOMPARE(calibration()->secondaryScale(), 1.0f);
    QCOMPARE(lineOf(*calibrationLineOf(shown)), line);
}

QTEST_MAIN(TestRetractedMatch)
#include "tst_retractedmatch.moc"
