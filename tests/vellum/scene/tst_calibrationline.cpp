/*
 * Checks how a calibration line keeps its two end points, its drawn path and its two drag handles
 * in step. A change reaches the other parts in two stages: the end point changes at once, and the
 * next frame brings the path or the handles up to date. Dragging a handle is announced by a
 * signal, while setting a point from code is not. Each test puts a line into a scene of its own,
 * and all share one GL context that lives from initTestCase() to cleanupTestCase().
 */
#include "../tools/MeasureFixture.h"

#include "scene/CalibrationLine.h"
#include "scene/Layer.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// Adds a line to the measures layer under the scene lock, as the tree is being changed. The call
// to invalidate() is what gives the line its handles and path points; it needs the measure
// textures registered in initTestCase().
std::shared_ptr<CalibrationLine> addLine(MeasureScene &s)
{
    auto line = std::make_shared<CalibrationLine>(TextureRegistry::instance()->texture(110, 0));
    const SceneLock lock(s.scene);
    s.content->measuresLayer()->addChild(line);
    line->invalidate();
    return line;
}

} // namespace

class TestCalibrationLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void newLineSpansSixHundred();
    void handleDragIsAnnouncedAndThePathFollowsAtTheNextFrame();
    void setPointsMoveTheHandlesAtTheNextFrameSilently();
    void invalidateReplacesTheHandles();

private:
    SceneGlFixture m_gl;
};

void TestCalibrationLine::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(registerMeasureTextures());
}

void TestCalibrationLine::cleanupTestCase()
{
    m_gl.destroy();
}

void TestCalibrationLine::newLineSpansSixHundred()
{
    MeasureScene s;
    const auto line = addLine(s);
    QCOMPARE(line->length(), 600.0f);
    QCOMPARE(line->path()->points(), (QList<Vector2>{{-300, 0}, {300, 0}}));
    COMPARE_NEAR(line->startHandle()->position(), Vector2(-300, 0));
    COMPARE_NEAR(line->endHandle()->position(), Vector2(300, 0));
    QCOMPARE(line->startHandle()->userData(), 0);
    QCOMPARE(line->endHandle()->userData(), 1);
    QVERIFY(!line->isSelectable());
    QVERIFY(!line->startHandle()->isSelectable());
    QVERIFY(!line->tracksModifications());

    // Never invalidated, so it has its length of 600 but neither path points nor handles yet.
    const CalibrationLine stored;
    QCOMPARE(stored.length(), 600.0f);
    QCOMPARE(stored.path()->pointCount(), 0);
    QVERIFY(!stored.startHandle());
}

void TestCalibrationLine::handleDragIsAnnouncedAndThePathFollowsAtTheNextFrame()
{
    MeasureScene s;
    const auto line = addLine(s);
    s.frame();
    QSignalSpy moved(line.get(), &CalibrationLine::signalControlPointMoved);

    // The entries are steps, not positions: from (300, 0) the handle goes to (200, 20) and then to
    // (100, 50), with one signal for each step.
    s.drag(*line->endHandle(), {{-100, 20}, {-100, 30}});
    QCOMPARE(moved.count(), 2);
    QCOMPARE(moved.constLast().at(0).toPointF(), QPointF(100, 50));
    COMPARE_NEAR(line->endPoint(), Vector2(100, 50));
    COMPARE_NEAR(line->path()->pointAt(1), Vector2(300, 0));

    s.frame();
    // A second frame must change nothing more and send no further signal.
    s.frame();
    COMPARE_NEAR(line->path()->pointAt(1), Vector2(100, 50));
    COMPARE_NEAR(line->endHandle()->position(), Vector2(100, 50));
    COMPARE_NEAR(line->startPoint(), Vector2(-300, 0));
    QCOMPARE(moved.count(), 2);
}

void TestCalibrationLine::setPointsMoveTheHandlesAtTheNextFrameSilently()
{
    MeasureScene s;
    const auto line = addLine(s);
    s.frame();
    QSignalSpy moved(line.get(), &CalibrationLine::signalControlPointMoved);

    line->setStartPoint({-120, 40});
    line->setEndPoint({80, -10});
    // The setters store the points only; until a frame has run, the handle stays where it was.
    COMPARE_NEAR(line->startHandle()->position(), Vector2(-300, 0));
    s.frame();
    COMPARE_NEAR(line->startHandle()->position(), Vector2(-120, 40));
    COMPARE_NEAR(line->endHandle()->position(), Vector2(80, -10));
    QCOMPARE(line->path()->points(), (QList<Vector2>{{-120, 40}, {80, -10}}));
    QCOMPARE(moved.count(), 0);
}

void TestCalibrationLine::invalidateReplacesTheHandles()
{
    MeasureScene s;
    const auto line = addLine(s);
    // No frame follows, so the present end handle is still at its old place. The new handle must
    // therefore take its position from the stored point.
    line->setEndPoint({10, 10});
    const auto formerStart = line->startHandle();
    const auto formerEnd = line->endHandle();
    QSignalSpy moved(line.get(), &CalibrationLine::signalControlPointMoved);

    line->invalidate();
    QVERIFY(line->startHandle() != formerStart);
    QVERIFY(line->endHandle() != formerEnd);
    // Still two: the former handles leave the line when the new ones come in.
    QCOMPARE(line->children().size(), 2);
    QVERIFY(!formerStart->parent());
    COMPARE_NEAR(line->endHandle()->position(), Vector2(10, 10));
    COMPARE_NEAR(line->startPoint(), Vector2(-300, 0));
    QCOMPARE(moved.count(), 0);
}

QTEST_MAIN(TestCalibrationLine)
#include "tst_calibrationline.moc"
