/*
 * Builds one ProportionMeasurmentCaliper per test in a MeasureScene and checks its label, handles
 * and placement. The caliper takes a width and a height, and a frame of the scene turns them into
 * four side handles, a movement handle below them and a label with width over height in percent.
 * Drags go through the handles, as a user's would, and the results are read back after another
 * frame. The GL fixture is shared by all tests and has to exist before the scenes draw.
 */
#include "../tools/MeasureFixture.h"

#include "scene/BasicTextVersioned.h"
#include "scene/ProportionMeasurmentCaliper.h"

#include <QTest>

using namespace LibVellum;

namespace {

// The distances are the full width and height, not halves: {40, 60} puts the sides at x = ±20 and
// y = ±30. The geometry is set before the caliper joins the design. Adding and invalidating happen
// under the scene lock, which is released on return, before the caller runs a frame.
std::shared_ptr<ProportionMeasurmentCaliper> addCaliper(MeasureScene &s, const QList<float> &dists,
                                                        const Vector2 &position = {},
                                                        float angle = 0.0f)
{
    auto caliper = ProportionMeasurmentCaliper::create();
    caliper->setHandleDists(dists);
    caliper->setPosition(position);
    caliper->setAngle(angle);
    const SceneLock lock(s.scene);
    s.design->addChild(caliper);
    caliper->invalidate();
    return caliper;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestProportionCaliper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void labelShowsWidthOverHeight_data();
    void labelShowsWidthOverHeight();
    void sideHandlesResizeOneAxisAndTurn_data();
    void sideHandlesResizeOneAxisAndTurn();
    void movementHandleMovesEverything();
    void placementKeepsTheRatio_data();
    void placementKeepsTheRatio();

private:
    SceneGlFixture m_gl;
};

void TestProportionCaliper::initTestCase()
{
    // A QVERIFY that fails here keeps the tests from running at all, so none starts without a GL
    // context or the textures.
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(registerMeasureTextures());
}

void TestProportionCaliper::cleanupTestCase()
{
    m_gl.destroy();
}

// The text is the first distance over the second, rounded to whole percent: 70 / 100 gives 70% and
// 100 / 70 = 1.4286 gives 143%. A ratio of 0.4% rounds to 0, and a zero height or fewer than two
// distances give no ratio; these rows expect an empty text and aspect 0. The row names state half
// the distances.
void TestProportionCaliper::labelShowsWidthOverHeight_data()
{
    QTest::addColumn<QList<float>>("dists");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("aspect");

    QTest::newRow("35 x 50") << QList<float>{70, 100} << "70%" << 70;
    QTest::newRow("50 x 35") << QList<float>{100, 70} << "143%" << 143;
    QTest::newRow("rounds below 1") << QList<float>{0.4f, 100} << "" << 0;
    QTest::newRow("flat") << QList<float>{50, 0} << "" << 0;
    QTest::newRow("width only") << QList<float>{80} << "" << 0;
    QTest::newRow("no sizes") << QList<float>{} << "" << 0;
}

void TestProportionCaliper::labelShowsWidthOverHeight()
{
    QFETCH(QList<float>, dists);
    QFETCH(QString, text);
    QFETCH(int, aspect);

    MeasureScene s;
    const auto caliper = addCaliper(s, dists);
    // The label starts with a text of its own, which differs from every expected one, so the text
    // read after the frames must come from the layout.
    QCOMPARE(caliper->label()->textString(), QStringLiteral("80%"));
    s.frame();
    s.frame();
    QCOMPARE(caliper->label()->textString(), text);
    QCOMPARE(caliper->currentAspect(), aspect);
    // Without a text the label is tried again at every frame.
    QCOMPARE(caliper->isLabelDirty(), text.isEmpty());
    // The side handles have indices 0 to 3, and the movement handle's user data carries on with 4.
    QCOMPARE(caliper->handles().size(), 4);
    QCOMPARE(caliper->moveHandle()->userData(), 4);
}

// Sides count 0 left, 1 top, 2 right, 3 bottom, with y growing downwards. The opposite side stays
// fixed, so the centre moves by half the drag: right from 20 to 30 against -20 gives width 50 and
// centre 5.
void TestProportionCaliper::sideHandlesResizeOneAxisAndTurn_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<Vector2>("move");
    QTest::addColumn<Vector2>("centre");
    QTest::addColumn<float>("angle");
    QTest::addColumn<QList<float>>("dists");

    // A 40 x 60 rectangle at the origin: sides at x = -20, 20 and y = -30, 30.
    QTest::newRow("right outwards") << 2 << Vector2(10, 0) << Vector2(5, 0) << 0.0f
                                    << QList<float>{50, 60};
    QTest::newRow("left outwards") << 0 << Vector2(-6, 0) << Vector2(-3, 0) << 0.0f
                                   << QList<float>{46, 60};
    QTest::newRow("bottom down") << 3 << Vector2(0, 8) << Vector2(0, 4) << 0.0f
                                 << QList<float>{40, 68};
    // The top goes from (0, -30) to (10, -30) while the bottom stays at (0, 30). The line from top
    // to bottom is then (-10, 60): its length of about 60.8 is the new height, and its direction
    // less a quarter turn, about 9.5 degrees, is the angle.
    QTest::newRow("top sideways") << 1 << Vector2(10, 0) << Vector2(5, 0)
                                  << float(std::atan2(60.0, -10.0) - M_PI / 2)
                                  << QList<float>{40, float(std::hypot(10.0, 60.0))};
}

void TestProportionCaliper::sideHandlesResizeOneAxisAndTurn()
{
    QFETCH(int, side);
    QFETCH(Vector2, move);
    QFETCH(Vector2, centre);
    QFETCH(float, angle);
    QFETCH(QList<float>, dists);

    MeasureScene s;
    const auto caliper = addCaliper(s, {40, 60});
    s.frame();
    const auto handle = caliper->handles().at(side);
    const auto opposite = caliper->handles().at((side + 2) % 4);
    // Both positions are copied before the drag, since the handles themselves move.
    const Vector2 from = handle->position();
    const Vector2 fixed = opposite->position();

    s.drag(*handle, {move});
    s.frame();
    COMPARE_NEAR(handle->position(), from + move);
    COMPARE_NEAR(opposite->position(), fixed);
    COMPARE_NEAR(caliper->position(), centre);
    // An absolute tolerance, because three rows expect 0, where QCOMPARE's relative comparison of
    // floats is of no use.
    QVERIFY(std::fabs(caliper->angle() - angle) < 1e-5f);
    QCOMPARE(caliper->handleDists().size(), 2);
    QVERIFY(std::fabs(caliper->handleDists().at(0) - dists.at(0)) < 1e-4f);
    QVERIFY(std::fabs(caliper->handleDists().at(1) - dists.at(1)) < 1e-4f);
    // The path is in the caliper's own frame: this corner is half the width and height even in the
    // row that turns the rectangle.
    COMPARE_NEAR(caliper->path()->pointAt(1), Vector2(dists.at(0) / 2, dists.at(1) / 2));
}

void TestProportionCaliper::movementHandleMovesEverything()
{
    MeasureScene s;
    const auto caliper = addCaliper(s, {40, 60});
    s.frame();
    QList<Vector2> before;
    for (const auto &handle : caliper->handles())
        before << handle->position();
    const Vector2 moveFrom = caliper->moveHandle()->position();

    // The moves are steps that add up: (2, 1) and (3, 4) make (5, 5). The size is untouched, so
    // the label still shows 40 / 60, or 67%.
    s.drag(*caliper->moveHandle(), {{2, 1}, {3, 4}});
    s.frame();
    COMPARE_NEAR(caliper->position(), Vector2(5, 5));
    COMPARE_NEAR(caliper->moveHandle()->position(), moveFrom + Vector2(5, 5));
    for (int i = 0; i < 4; ++i)
        COMPARE_NEAR(caliper->handles().at(i)->position(), before.at(i) + Vector2(5, 5));
    QCOMPARE(caliper->label()->textString(), QStringLiteral("67%"));
}

void TestProportionCaliper::placementKeepsTheRatio_data()
{
    QTest::addColumn<Vector2>("position");
    QTest::addColumn<float>("angle");

    QTest::newRow("at the origin") << Vector2() << 0.0f;
    QTest::newRow("moved") << Vector2(50, 30) << 0.0f;
    QTest::newRow("turned") << Vector2() << float(M_PI / 6);
    QTest::newRow("moved and turned") << Vector2(50, 30) << float(2 * M_PI / 3);
}

void TestProportionCaliper::placementKeepsTheRatio()
{
    QFETCH(Vector2, position);
    QFETCH(float, angle);

    MeasureScene s;
    const auto caliper = addCaliper(s, {40, 60}, position, angle);
    s.frame();
    s.frame();
    QCOMPARE(caliper->label()->textString(), QStringLiteral("67%"));
    QCOMPARE(caliper->currentAspect(), 67);
    // The movement handle hangs below the turned rectangle's box in the scene.
    const float halfHeight = 20.0f * std::fabs(std::sin(angle)) + 30.0f * std::fabs(std::cos(angle));
    // The 130 go straight down in the scene and do not turn with the rectangle. At 30 degrees the
    // half height is 20 * 0.5 + 30 * 0.866 = 35.98, so the handle is 165.98 below the centre.
    COMPARE_NEAR(caliper->moveHandle()->position(), position + Vector2(0, halfHeight + 130));
}

// The test class is declared in this source file, so moc's output has to be included after it.
QTEST_MAIN(TestProportionCaliper)
#include "tst_proportioncaliper.moc"
