/*
 * Feeds hand-made mouse, gesture and touch events to a ToolManager and checks who receives them: a
 * handle in the scene or the active tool. Handles and probe tools write to one shared log, so a
 * single comparison covers both the receiver and the order of calls. A handle that accepts a
 * press, a touch or a tap-and-hold start captures what follows, wherever the pointer goes, until
 * it ends or is cancelled. The tests cover how a capture starts, ends and gets lost. The return
 * value of processEvent() is checked too, as it tells whether anyone took the event.
 */
#include "../scene/SceneGlFixture.h"
#include "../scene/VectorCompare.h"
#include "ProbeTool.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/PinchGestureEvent.h"
#include "render/TouchListEvent.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"

#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

// Scene points of the two handles; the fresh camera maps view pixels one to one onto them.
const Vector2 HandleA(100.0f, 100.0f);
// Each handle reaches 30 to either side of its point, so A covers x from 70 to 130 and B from 270
// to 330, both at y 100. The empty point lies 300 below that line, well away from both.
const Vector2 HandleB(300.0f, 100.0f);
const Vector2 Empty(200.0f, 400.0f);

// A line through a point that takes input like a handle: it logs each handler it gets, with
// the pointer id for touches, and answers as the test says.
class InputHandle : public Stroke
{
public:
    // Takes the test's log by pointer, so handles and tools add to the same list.
    InputHandle(QStringList *log, QString name)
        : Stroke(Meshing::PolylineMeshing), m_log(log), m_name(std::move(name))
    {
    }

    // The answer of the handlers that go through record(). Tests flip it in the middle of a
    // sequence to accept the start and refuse the end.
    bool consume = true;
    // Kept apart from consume, so that a handle can take the start and the end of a gesture but
    // leave the steps between to the tool.
    bool consumeGestureUpdates = true;

    bool acceptsInput() const override { return true; }
    bool mousePressed(const MouseInputEvent &, ToolManager *) override { return record(QStringLiteral("mousePressed")); }
    bool mouseMoved(const MouseInputEvent &, ToolManager *) override { return record(QStringLiteral("mouseMoved")); }
    bool mouseReleased(const MouseInputEvent &, ToolManager *) override { return record(QStringLiteral("mouseReleased")); }
    bool touchBegan(const TouchPoint &t, ToolManager *) override { return record(QStringLiteral("touchBegan %1").arg(t.id)); }
    bool touchMoved(const TouchPoint &t, ToolManager *) override { return record(QStringLiteral("touchMoved %1").arg(t.id)); }
    bool touchEnded(const TouchPoint &t, ToolManager *) override { return record(QStringLiteral("touchEnded %1").arg(t.id)); }
    bool touchCancelled(const TouchPoint &t, ToolManager *) override { return record(QStringLiteral("touchCancelled %1").arg(t.id)); }
    bool gestureStarted(const GestureEvent &, ToolManager *) override { return record(QStringLiteral("gestureStarted")); }
    // Logs like the others but ignores what record() returns, since updates have their own switch.
    bool gestureUpdated(const GestureEvent &, ToolManager *) override
    {
        record(QStringLiteral("gestureUpdated"));
        return consumeGestureUpdates;
    }
    bool gestureFinished(const GestureEvent &, ToolManager *) override { return record(QStringLiteral("gestureFinished")); }
    bool cancelInteraction() override { return record(QStringLiteral("cancelInteraction")); }

private:
    // Writes the line before answering, so a refused event shows up in the log as well. The name
    // goes last: touch 1 on handle A gives "touchBegan 1 A".
    bool record(const QString &line)
    {
        m_log->append(line + QLatin1Char(' ') + m_name);
        return consume;
    }

    // Not owned: it points to the list of the test object, which has to outlive the handle.
    QStringList *m_log;
    QString m_name;
};

std::shared_ptr<MouseInputEvent> mouse(int action, const Vector2 &at)
{
    MouseInputEvent::Record record;
    record.position = at;
    record.action = action;
    return std::make_shared<MouseInputEvent>(record);
}

// A pinch needs its own event class, and the other gestures are told apart by their type number.
// The draw context is left empty, so the event carries nothing but type, state and position.
std::shared_ptr<GestureEvent> gesture(int type, int state, const Vector2 &at)
{
    auto event = type == Qt::PinchGesture ? std::make_shared<PinchGestureEvent>(std::weak_ptr<DrawContext>())
                                          : std::make_shared<GestureEvent>(type, std::weak_ptr<DrawContext>());
    event->setState(state);
    event->setPosition(at);
    return event;
}

// The id ties the touches of one finger together over several lists; the state says what that
// finger did.
TouchPoint touch(int id, int state, const Vector2 &at)
{
    TouchPoint point;
    point.id = id;
    point.state = state;
    point.position = at;
    return point;
}

std::shared_ptr<TouchListEvent> touches(const TouchPointList &points)
{
    return std::make_shared<TouchListEvent>(points, std::weak_ptr<DrawContext>());
}

} // namespace

// Before each test init() builds a fresh scene, context and manager with two probe tools; the GL
// context alone is shared by all tests.
class TestToolDispatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pressOnEmptySpotGoesToTheTool();
    void pressOnHandleIsCaptured_data();
    void pressOnHandleIsCaptured();
    void pressEndsAnEarlierMouseCapture_data();
    void pressEndsAnEarlierMouseCapture();
    void rawMouseToolSkipsTheHandles();
    void toolSwitchDropsTheMouseCapture();
    void tapAndHoldIsCapturedByItsHandle_data();
    void tapAndHoldIsCapturedByItsHandle();
    void refusedTapAndHoldGoesToTheTool();
    void deletedCaptureSpendsTheGesture();
    void dismissedMagnifierEndsTheGestureCapture();
    void touchListForgetsAGoneGestureCapture();
    void pinchTarget_data();
    void pinchTarget();
    void panGoesToTheTool();
    void touchesAreCapturedById();
    void newTouchEndsALostTouchOfItsId();
    void rawTouchesSkipTheHandles();

private:
    std::shared_ptr<InputHandle> addHandle(const QString &name, const Vector2 &at);
    // The cast holds because the manager gets its tools from ProbeTool's own factory. In the log
    // the tool of row 0 appears as Select and that of row 1 as Tooth.
    ProbeTool &tool(int row) const { return static_cast<ProbeTool &>(*m_manager->toolAt(row)); }
    bool process(const std::shared_ptr<InputEvent> &event) { return m_manager->processEvent(event); }

    SceneGlFixture m_gl;
    // Declared before the manager, so it is destroyed after it and the tools never hold a pointer
    // to a dead list.
    QStringList m_log;
    std::shared_ptr<DrawContext> m_context;
    std::shared_ptr<Scene> m_scene;
    SceneElement::Pointer m_layer;
    std::unique_ptr<ToolManager> m_manager;
};

void TestToolDispatch::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestToolDispatch::cleanupTestCase()
{
    m_gl.destroy();
}

// The scene goes into the render panel before the manager is built, and the first tool is
// activated before any event, so each test starts with a working scene and tool.
void TestToolDispatch::init()
{
    m_gl.begin();
    m_log.clear();
    m_context = std::make_shared<DrawContext>();
    m_scene = std::make_shared<Scene>();
    const auto content = m_scene->newContentLayer();
    m_scene->setActiveContentLayer(content);
    m_context->activeRenderPanel()->setScene(m_scene);
    m_layer = content->designLayers().constFirst();
    m_manager = std::make_unique<ToolManager>(m_context, ProbeTool::factory(&m_log, {100, 101}, m_context));
    QVERIFY(m_manager->activateToolAt(0));
    // Activating the tool may write to the log; clearing it lets the tests compare the whole log
    // and not just its end.
    m_log.clear();
}

void TestToolDispatch::cleanup()
{
    // The manager goes first, while the context and scene it works on still exist. The GL check
    // comes last, so it also covers errors raised during this teardown.
    m_manager.reset();
    m_layer.reset();
    m_scene.reset();
    m_context.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

std::shared_ptr<InputHandle> TestToolDispatch::addHandle(const QString &name, const Vector2 &at)
{
    auto handle = std::make_shared<InputHandle>(&m_log, name);
    handle->path()->append(at + Vector2(-30.0f, 0.0f));
    handle->path()->append(at + Vector2(30.0f, 0.0f));
    m_layer->addChild(handle);
    // No test here draws a frame, so resources and transform are brought up to date by hand before
    // events are aimed at the handle.
    handle->prepareResources(nullptr);
    handle->worldTransform();
    return handle;
}

void TestToolDispatch::pressOnEmptySpotGoesToTheTool()
{
    addHandle(QStringLiteral("A"), HandleA);
    QVERIFY(process(mouse(MouseInputEvent::Press, Empty)));
    // Moving over the handle changes nothing: who gets the drag was settled by the press on the
    // empty spot.
    QVERIFY(process(mouse(MouseInputEvent::Move, HandleA)));
    QVERIFY(process(mouse(MouseInputEvent::Release, HandleA)));
    QCOMPARE(m_log, (QStringList{QStringLiteral("mousePressed Select 200,400"),
                                 QStringLiteral("mouseMoved Select 100,100"),
                                 QStringLiteral("mouseReleased Select 100,100")}));
}

void TestToolDispatch::pressOnHandleIsCaptured_data()
{
    QTest::addColumn<bool>("consumeRelease");
    QTest::newRow("handle takes the release") << true;
    QTest::newRow("handle leaves the release") << false;
}

void TestToolDispatch::pressOnHandleIsCaptured()
{
    QFETCH(bool, consumeRelease);
    const auto handle = addHandle(QStringLiteral("A"), HandleA);

    QVERIFY(process(mouse(MouseInputEvent::Press, HandleA)));
    // The handle keeps the pointer wherever it goes.
    QVERIFY(process(mouse(MouseInputEvent::Move, Empty)));
    // Changed after the press, because a handle that refused the press would not be captured in
    // the first place.
    handle->consume = consumeRelease;
    QVERIFY(process(mouse(MouseInputEvent::Release, Empty)));
    QStringList expected{QStringLiteral("mousePressed A"), QStringLiteral("mouseMoved A"),
                         QStringLiteral("mouseReleased A")};
    // A release the handle leaves is passed on to the tool, after the handle has seen it. That is
    // why processEvent() returns true in both rows.
    if (!consumeRelease)
        expected.append(QStringLiteral("mouseReleased Select 200,400"));
    QCOMPARE(m_log, expected);

    // The capture ended with the release.
    m_log.clear();
    // Even a move right over the handle goes to the tool now, because a move by itself starts no
    // capture.
    QVERIFY(process(mouse(MouseInputEvent::Move, HandleA)));
    QCOMPARE(m_log, QStringList{QStringLiteral("mouseMoved Select 100,100")});
}

void TestToolDispatch::pressEndsAnEarlierMouseCapture_data()
{
    QTest::addColumn<Vector2>("pressAt");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("press on an empty spot")
        << Empty
        << QStringList{QStringLiteral("cancelInteraction A"),
                       QStringLiteral("mousePressed Select 200,400"),
                       QStringLiteral("mouseMoved Select 100,100"),
                       QStringLiteral("mouseReleased Select 100,100")};
    // The move and release that follow happen over A, yet B gets them, since B was pressed last.
    QTest::newRow("press on another handle")
        << HandleB
        << QStringList{QStringLiteral("cancelInteraction A"), QStringLiteral("mousePressed B"),
                       QStringLiteral("mouseMoved B"), QStringLiteral("mouseReleased B")};
}

void TestToolDispatch::pressEndsAnEarlierMouseCapture()
{
    QFETCH(Vector2, pressAt);
    QFETCH(QStringList, expected);
    addHandle(QStringLiteral("A"), HandleA);
    addHandle(QStringLiteral("B"), HandleB);
    // The release of this press never arrives (it happened outside the canvas).
    QVERIFY(process(mouse(MouseInputEvent::Press, HandleA)));
    m_log.clear();

    // The cancel must come before the new press is delivered, so that no two handles are in a drag
    // at once.
    QVERIFY(process(mouse(MouseInputEvent::Press, pressAt)));
    QVERIFY(process(mouse(MouseInputEvent::Move, HandleA)));
    QVERIFY(process(mouse(MouseInputEvent::Release, HandleA)));
    QCOMPARE(m_log, expected);
}

void TestToolDispatch::rawMouseToolSkipsTheHandles()
{
    addHandle(QStringLiteral("A"), HandleA);
    // A tool with this flag gets the raw mouse: the press lies right on the handle, and the
    // handle's log stays empty.
    tool(0).rawMouse = true;
    QVERIFY(process(mouse(MouseInputEvent::Press, HandleA)));
    QVERIFY(process(mouse(MouseInputEvent::Release, HandleA)));
    QCOMPARE(m_log, (QStringList{QStringLiteral("mousePressed Select 100,100"),
                                 QStringLiteral("mouseReleased Select 100,100")}));
}

void TestToolDispatch::toolSwitchDropsTheMouseCapture()
{
    addHandle(QStringLiteral("A"), HandleA);
    QVERIFY(process(mouse(MouseInputEvent::Press, HandleA)));
    m_log.clear();
    // The log is searched and not compared as a whole below, as the switch may make the tools
    // write lines of their own.
    QVERIFY(m_manager->activateToolAt(1));
    // The handle's drag is closed, not merely forgotten.
    QVERIFY2(m_log.contains(QStringLiteral("cancelInteraction A")), qPrintable(m_log.join(u'|')));
    m_log.clear();
    // The same button is still down, but the old capture must not return: the move goes to the new
    // tool.
    QVERIFY(process(mouse(MouseInputEvent::Move, HandleA)));
    QCOMPARE(m_log, QStringList{QStringLiteral("mouseMoved Tooth 100,100")});
}

void TestToolDispatch::tapAndHoldIsCapturedByItsHandle_data()
{
    QTest::addColumn<bool>("handleTakesUpdates");
    QTest::newRow("handle takes the updates") << true;
    QTest::newRow("handle leaves the updates") << false;
}

void TestToolDispatch::tapAndHoldIsCapturedByItsHandle()
{
    QFETCH(bool, handleTakesUpdates);
    const auto handle = addHandle(QStringLiteral("A"), HandleA);
    // Set before the start, since it affects the updates alone; the start and the finish are
    // accepted in both rows.
    handle->consumeGestureUpdates = handleTakesUpdates;

    QVERIFY(process(gesture(Qt::TapAndHoldGesture, Qt::GestureStarted, HandleA)));
    // An update the handle leaves goes on to the tool, which refuses it too by default, so the
    // result equals the handle's own answer.
    QCOMPARE(process(gesture(Qt::TapAndHoldGesture, Qt::GestureUpdated, Empty)), handleTakesUpdates);
    // A refused update does not end the capture: the finish still goes to the handle in both rows.
    QVERIFY(process(gesture(Qt::TapAndHoldGesture, Qt::GestureFinished, Empty)));
    QStringList expected{QStringLiteral("gestureStarted A"), QStringLiteral("gestureUpdated A")};
    if (!handleTakesUpdates)
        expected.append(QStringLiteral("gestureUpdated Select type 2 at 200,400"));
    expected.append(QStringLiteral("gestureFinished A"));
    QCOMPARE(m_log, expected);

    // Finished: the next gesture step is the tool's.
    m_log.clear();
    QVERIFY(!process(gesture(Qt::TapAndHoldGesture, Qt::GestureUpdated, HandleA)));
    QCOMPARE(m_log, QStringList{QStringLiteral("gestureUpdated Select type 2 at 100,100")});
}

void TestToolDispatch::refusedTapAndHoldGoesToTheTool()
{
    const auto handle = addHandle(QStringLiteral("A"), HandleA);
    // Refusing the start means no capture. The start is offered to the tool next, and the update
    // goes straight to the tool although it lies on the handle.
    handle->consume = false;
    QVERIFY(!process(gesture(Qt::TapAndHoldGesture, Qt::GestureStarted, HandleA)));
    QVERIFY(!process(gesture(Qt::TapAndHoldGesture, Qt::GestureUpdated, HandleA)));
    QCOMPARE(m_log, (QStringList{QStringLiteral("gestureStarted A"),
                                 QStringLiteral("gestureStarted Select type 2 at 100,100"),
                                 QStringLiteral("gestureUpdated Select type 2 at 100,100")}));
}

void TestToolDispatch::deletedCaptureSpendsTheGesture()
{
    const auto handle = addHandle(QStringLiteral("A"), HandleA);
    QVERIFY(process(gesture(Qt::TapAndHoldGesture, Qt::GestureStarted, HandleA)));
    // The local pointer still keeps the object alive, so the manager has to notice that the
    // element left the scene and cannot rely on the pointer going dead.
    m_layer->removeChild(handle);
    m_scene->unregisterElement(handle);
    m_log.clear();

    // The first step after the loss is swallowed: it counts as handled but reaches nobody, so the
    // tool does not get the middle of a gesture it never saw start. It also clears the capture, so
    // the next step goes to the tool.
    QVERIFY(process(gesture(Qt::TapAndHoldGesture, Qt::GestureUpdated, HandleA)));
    QVERIFY(m_log.isEmpty());
    QVERIFY(!process(gesture(Qt::TapAndHoldGesture, Qt::GestureUpdated, HandleA)));
    QCOMPARE(m_log, QStringList{QStringLiteral("gestureUpdated Select type 2 at 100,100")});
}

void TestToolDispatch::dismissedMagnifierEndsTheGestureCapture()
{
    addHandle(QStringLiteral("A"), HandleA);
    QVERIFY(process(gesture(Qt::TapAndHoldGesture, Qt::GestureStarted, HandleA)));
    // Stands in for the gesture's own finish. The log is cleared afterwards, because what happens
    // to the handle here is not the point of the test.
    m_manager->deactivateMagnifier();
    m_log.clear();
    // Goes to the tool although it lies on the handle, and returns false because the tool refuses
    // gestures by default.
    QVERIFY(!process(gesture(Qt::TapAndHoldGesture, Qt::GestureFinished, HandleA)));
    QCOMPARE(m_log, QStringList{QStringLiteral("gestureFinished Select type 2 at 100,100")});
}

void TestToolDispatch::touchListForgetsAGoneGestureCapture()
{
    const auto handle = addHandle(QStringLiteral("A"), HandleA);
    QVERIFY(process(gesture(Qt::TapAndHoldGesture, Qt::GestureStarted, HandleA)));
    m_layer->removeChild(handle);
    m_scene->unregisterElement(handle);
    // This touch belongs to no capture and lies on no handle, so nobody takes it. What counts is
    // its side effect: the manager drops the capture of the removed handle on the way.
    QVERIFY(!process(touches({touch(3, TouchPoint::Moved, Empty)})));
    m_log.clear();

    // Without the reset this step would be swallowed as the rest of a spent gesture.
    QVERIFY(!process(gesture(Qt::TapAndHoldGesture, Qt::GestureUpdated, HandleA)));
    QCOMPARE(m_log, QStringList{QStringLiteral("gestureUpdated Select type 2 at 100,100")});
}

// The rows vary the selection and the position on their own, since a pinch gets a target only when
// it lies over an element that is also selected.
void TestToolDispatch::pinchTarget_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<Vector2>("at");
    QTest::addColumn<bool>("targeted");
    QTest::newRow("over the selected element") << true << HandleA << true;
    QTest::newRow("elsewhere") << true << Empty << false;
    QTest::newRow("empty selection") << false << HandleA << false;
}

void TestToolDispatch::pinchTarget()
{
    QFETCH(bool, selected);
    QFETCH(Vector2, at);
    QFETCH(bool, targeted);
    const auto handle = addHandle(QStringLiteral("A"), HandleA);
    if (selected)
        m_scene->setSelection({handle});

    // Kept in a variable because the manager writes the target into the event, where it is read
    // after processing.
    const auto pinch = gesture(Qt::PinchGesture, Qt::GestureStarted, at);
    QVERIFY(!process(pinch));

    QCOMPARE(pinch->target(), targeted ? SceneElement::Pointer(handle) : SceneElement::Pointer());
    // The handle logs nothing even when it is the target: the pinch itself always goes to the
    // tool. The numbers print without decimals, so the first row expects "gestureStarted Select
    // type 4 at 100,100".
    QCOMPARE(m_log, QStringList{QStringLiteral("gestureStarted Select type 4 at %1,%2").arg(at.x).arg(at.y)});
}

void TestToolDispatch::panGoesToTheTool()
{
    addHandle(QStringLiteral("A"), HandleA);
    QVERIFY(!process(gesture(Qt::PanGesture, Qt::GestureStarted, HandleA)));
    // The first step returned false and this one returns true, so the result for a pan is the
    // tool's own answer; the handle below it is never asked.
    tool(0).consumeGestures = true;
    QVERIFY(process(gesture(Qt::PanGesture, Qt::GestureUpdated, HandleA)));
    QCOMPARE(m_log, (QStringList{QStringLiteral("gestureStarted Select type 3 at 100,100"),
                                 QStringLiteral("gestureUpdated Select type 3 at 100,100")}));
}

void TestToolDispatch::touchesAreCapturedById()
{
    addHandle(QStringLiteral("A"), HandleA);
    addHandle(QStringLiteral("B"), HandleB);

    // One list with three fingers: the first two each start a capture, the third lies on nothing.
    // As handles took part, the tool is not told about the list, not even about finger 3.
    QVERIFY(process(touches({touch(1, TouchPoint::Began, HandleA), touch(2, TouchPoint::Began, HandleB),
                             touch(3, TouchPoint::Began, Empty)})));
    // All three points now lie on the empty spot, so the id alone can tell which handle a touch
    // belongs to. Finger 1 ends its capture while that of finger 2 goes on.
    QVERIFY(process(touches({touch(1, TouchPoint::Ended, Empty), touch(2, TouchPoint::Moved, Empty),
                             touch(3, TouchPoint::Moved, Empty)})));
    QVERIFY(process(touches({touch(2, TouchPoint::Ended, Empty), touch(3, TouchPoint::Moved, Empty)})));
    // No capture is left: the rest is the tool's.
    QVERIFY(!process(touches({touch(3, TouchPoint::Ended, Empty)})));

    QCOMPARE(m_log, (QStringList{QStringLiteral("touchBegan 1 A"), QStringLiteral("touchBegan 2 B"),
                                 QStringLiteral("touchEnded 1 A"), QStringLiteral("touchMoved 2 B"),
                                 QStringLiteral("touchEnded 2 B"),
                                 QStringLiteral("touchesEnded Select 3:2")}));
}

void TestToolDispatch::newTouchEndsALostTouchOfItsId()
{
    addHandle(QStringLiteral("A"), HandleA);
    // The end of this touch never arrives.
    QVERIFY(process(touches({touch(1, TouchPoint::Began, HandleA)})));
    m_log.clear();

    // The same id begins again, so the old touch must be over: its handle is cancelled first, then
    // the tool gets the new one. Without that, the move after it would still go to A.
    QVERIFY(!process(touches({touch(1, TouchPoint::Began, Empty)})));
    QVERIFY(!process(touches({touch(1, TouchPoint::Moved, Empty)})));
    QCOMPARE(m_log, (QStringList{QStringLiteral("cancelInteraction A"),
                                 QStringLiteral("touchesBegan Select 1:0"),
                                 QStringLiteral("touchesMoved Select 1:1")}));
}

void TestToolDispatch::rawTouchesSkipTheHandles()
{
    addHandle(QStringLiteral("A"), HandleA);
    tool(0).rawTouches = true;
    // The whole list reaches the tool in one call, the finger on the handle included: "1:0,2:0" is
    // id and state of each, with 0 for Began.
    QVERIFY(!process(touches({touch(1, TouchPoint::Began, HandleA), touch(2, TouchPoint::Began, Empty)})));
    QCOMPARE(m_log, QStringList{QStringLiteral("touchesBegan Select 1:0,2:0")});
}

// As the class is declared in this source file, its moc output is included right after the
// generated main function.
QTEST_MAIN(TestToolDispatch)
#include "tst_tooldispatch.moc"
