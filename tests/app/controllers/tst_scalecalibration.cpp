/*
 * Checks that one scale measure written through a controller agrees wherever it lands: in the case
 * file, the scene, the controller's own properties and the measure tool's caliper. The page and
 * its canvas are opened once for the run, while init and cleanup put a new case and controller
 * around each test. The tools therefore carry their state from test to test, and init and cleanup
 * have to put it back. The scene is read under its lock, and the save is waited for with a time
 * limit.
 */
#include "DesignPageFixture.h"

#include "controllers/GMViewControllerBase.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "scene/ScaleCaliper.h"
#include "tools/ScaleCalibrationTool.h"
#include "tools/ToolManager.h"

using namespace LibVellum;
using designpagetest::DesignPage;

// The scale calibration that the design page's controller takes from the view controller base,
// on a new case of the application's document controller: the measure it stores, the scene's millimetres per unit, the save, and the scale
// points and length it reads back for the page.
class TestScaleCalibration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void applyCalibration_data();
    void applyCalibration();
    void scaleValuesWithoutCalibration_data();
    void scaleValuesWithoutCalibration();
    void measureToolHandlesWinWhileActive();
    void writingTheLengthStoresItWithoutSaving();

private:
    ScaleCalibrationTool *measureTool() const;
    float sceneScale() const;

    DesignPage m_page;
    // Made in init and dropped in cleanup before its case ends; declared after the page, so it is
    // destroyed before it as well.
    std::unique_ptr<GMDesignController> m_controller;
};

void TestScaleCalibration::initTestCase()
{
    QVERIFY(m_page.open());
}

void TestScaleCalibration::cleanupTestCase()
{
    m_page.close();
}

void TestScaleCalibration::init()
{
    QVERIFY(m_page.startCase());
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    QVERIFY(QTest::qWaitFor([this] { return m_page.settled(); }, 10000));
    // The canvas and its tools outlive each test: the caliper starts at its own length.
    measureTool()->setCaliperLength(1.0);
}

void TestScaleCalibration::cleanup()
{
    // The measure tool is left first: while it is active its handles stand in for the stored scale
    // points, and the next test would read them.
    m_page.canvas()->toolManager()->activateToolAt(ToolManager::SelectRow);
    m_controller.reset();
    QVERIFY(QTest::qWaitFor([this] { return m_page.settled(); }, 10000));
    QVERIFY(m_page.endCase());
}

ScaleCalibrationTool *TestScaleCalibration::measureTool() const
{
    return qobject_cast<ScaleCalibrationTool *>(m_page.canvas()->toolManager()->toolAt(ToolManager::MeasureRow).get());
}

// Returns a copy, so the lock lasts only for the read and the caller holds none afterwards.
float TestScaleCalibration::sceneScale() const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    return scene->measurementScale();
}

void TestScaleCalibration::applyCalibration_data()
{
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<bool>("scaled");

    // 10 mm over a line of 200 units gives 10 / 200 = 0.05 mm per unit, expected in the scene and
    // in the caliper.
    QTest::newRow("200 units for 10 mm") << QPointF(0, 0) << QPointF(200, 0) << true;
    // A line without length gives no millimetres per unit (10 / 0): the measure is still stored,
    // but the scene keeps its scale and the caliper its factor of 1.
    QTest::newRow("ends on one another") << QPointF(50, 20) << QPointF(50, 20) << false;
}

void TestScaleCalibration::applyCalibration()
{
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(bool, scaled);
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    QVERIFY(!caseFile->isScaleCalibrationSet());
    const float scaleBefore = sceneScale();
    const auto deviceScale = [this] {
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        return scene->contentScaleFactor();
    };
    const float deviceScaleBefore = deviceScale();
    // The spies must stand before the call, because the first two are counted right after it with
    // no event loop in between.
    QSignalSpy signalled(m_controller.get(), &GMViewControllerBase::scaleCalibrationChanged);
    QSignalSpy dirty(caseFile.get(), &GMCaseFile::scaleCalibrationChanged);
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);

    m_controller->applyCalibration(p1, p2, 10.0f);

    QCOMPARE(signalled.size(), 1);
    QVERIFY(dirty.size() >= 1);
    QVERIFY(caseFile->isScaleCalibrationSet());
    const GMCaseCalibrationInfo::ScaleMeasure measure = caseFile->calibrationInfo()->scaleCalibrationMeasure(0);
    QCOMPARE(measure.line, QLineF(p1, p2));
    QCOMPARE(measure.distMM, 10.0f);
    QCOMPARE(m_controller->scaleDistanceMM(), 10.0f);
    QCOMPARE(m_controller->scaleP1(), p1);
    QCOMPARE(m_controller->scaleP2(), p2);
    QCOMPARE(sceneScale(), scaled ? 0.05f : scaleBefore);
    // The scene keeps the device scale it was made for.
    QCOMPARE(deviceScale(), deviceScaleBefore);
    // The save may end after the call has returned. The condition looks at what the spy has
    // recorded, so a save that ended earlier counts too.
    QVERIFY(QTest::qWaitFor([&saved] { return !saved.isEmpty(); }, 10000));

    // The measure tool hands its length to the caliper it makes on activation.
    m_page.canvas()->toolManager()->activateToolAt(ToolManager::MeasureRow);
    QVERIFY(measureTool()->caliper());
    QCOMPARE(float(measureTool()->caliper()->lengthFactor()), scaled ? 0.05f : 1.0f);
}

void TestScaleCalibration::scaleValuesWithoutCalibration_data()
{
    QTest::addColumn<bool>("withCase");
    QTest::addColumn<float>("distance");

    QTest::newRow("no case") << false << 1.0f;
    QTest::newRow("new case") << true << GMCaseCalibrationInfo::defaultScaleMeasure().distMM;
}

void TestScaleCalibration::scaleValuesWithoutCalibration()
{
    QFETCH(bool, withCase);
    QFETCH(float, distance);
    // A controller that was never given a case. It answers 1 mm, where a new case answers with the
    // length of the default measure; the points are the same in both rows, 200 units apart around
    // the origin.
    GMViewControllerBase caseless;
    GMViewControllerBase &controller = withCase ? *m_controller : caseless;

    QCOMPARE(controller.scaleDistanceMM(), distance);
    QCOMPARE(controller.scaleP1(), QPointF(-100, 0));
    QCOMPARE(controller.scaleP2(), QPointF(100, 0));
}

void TestScaleCalibration::measureToolHandlesWinWhileActive()
{
    m_controller->applyCalibration(QPointF(0, 0), QPointF(200, 0), 10.0f);
    // Set before the tool is activated, and different from the stored ends in every coordinate, so
    // each answer shows which source it came from.
    measureTool()->setDefaultHandlePositions(Vector2(-30, 40), Vector2(30, 45));

    m_page.canvas()->toolManager()->activateToolAt(ToolManager::MeasureRow);
    QCOMPARE(m_controller->scaleP1(), QPointF(-30, 40));
    QCOMPARE(m_controller->scaleP2(), QPointF(30, 45));

    // With the tool left, the stored ends come back: activating it has not overwritten the
    // measure.
    m_page.canvas()->toolManager()->activateToolAt(ToolManager::SelectRow);
    QCOMPARE(m_controller->scaleP1(), QPointF(0, 0));
    QCOMPARE(m_controller->scaleP2(), QPointF(200, 0));
}

void TestScaleCalibration::writingTheLengthStoresItWithoutSaving()
{
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    const QLineF line = caseFile->calibrationInfo()->scaleCalibrationMeasure(0).line;
    QSignalSpy signalled(m_controller.get(), &GMViewControllerBase::scaleCalibrationChanged);

    // Goes through the meta-object to the property's writer. A name that is no declared property
    // would only make a dynamic one, and the signal count below would stay 0.
    m_controller->setProperty("scaleDistanceMM", 12.5f);

    QCOMPARE(signalled.size(), 1);
    QCOMPARE(m_controller->scaleDistanceMM(), 12.5f);
    QCOMPARE(caseFile->calibrationInfo()->scaleCalibrationMeasure(0).line, line);
    QVERIFY(caseFile->isScaleCalibrationSet());
    QVERIFY(!caseFile->isSavingInProgress());
}

QTEST_MAIN(TestScaleCalibration)
#include "tst_scalecalibration.moc"
