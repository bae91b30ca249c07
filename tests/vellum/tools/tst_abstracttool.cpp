/*
 * Checks how a tool hands incoming events to its handlers, and how tools and context actions
 * number, create and announce themselves. The event tests each build a ProbeTool on a local log,
 * feed it one kind of event and compare the whole log with the expected lines, so an extra call
 * fails as surely as a missing one. No fixture state is shared between the slots. The tools get no
 * draw context, and no scene or window is needed.
 */
#include "ProbeTool.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "tools/AbstractTool.h"
#include "tools/ToolContextAction.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

// The touch lists travel in a test table, whose column types must be known to the meta-type
// system. The macro specialises a template and so stands at global scope.
Q_DECLARE_METATYPE(LibVellum::TouchPoint)

namespace {

// Sets just the two values that ProbeTool writes for a touch; the others keep their defaults.
TouchPoint touch(int id, int state)
{
    TouchPoint point;
    point.id = id;
    point.state = state;
    return point;
}

MouseInputEvent mouse(int action)
{
    MouseInputEvent::Record record;
    // This fixed point is the "20,40" in the expected mouse lines.
    record.position = Vector2(20.0f, 40.0f);
    record.action = action;
    return MouseInputEvent(record);
}

} // namespace

// Qt Test runs a slot ending in _data to fill the table for the slot of the same name, which then
// runs once per row.
class TestAbstractTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idsRunConsecutively();
    void contextActionsAreMadeOnce_data();
    void contextActionsAreMadeOnce();
    void touchListSplitsByState_data();
    void touchListSplitsByState();
    void mouseRecordsReachTheirHandler_data();
    void mouseRecordsReachTheirHandler();
    void gestureStatesReachTheirHandler_data();
    void gestureStatesReachTheirHandler();
    void settersAlwaysAnnounce();
    void toggledNeedsAToggleableAction();
    void actionConstructors();
};

// Ids are compared with each other, not with fixed numbers, so the result does not depend on how
// many were handed out before. Nothing else may be created between the two halves of a pair.
void TestAbstractTool::idsRunConsecutively()
{
    QStringList log;
    const ProbeTool first(&log, QStringLiteral("A"));
    const ProbeTool second(&log, QStringLiteral("B"));
    QCOMPARE(second.toolId(), first.toolId() + 1);

    const ToolContextAction one(QStringLiteral("One"));
    const ToolContextAction two(QStringLiteral("Two"), false, QStringLiteral("icon"));
    QCOMPARE(two.id(), one.id() + 1);
}

void TestAbstractTool::contextActionsAreMadeOnce_data()
{
    QTest::addColumn<QStringList>("names");
    // The row that tells a "made" state from a "not empty" check: an empty list after creation
    // must not lead to a second creation.
    QTest::newRow("no action") << QStringList();
    QTest::newRow("two actions") << QStringList{QStringLiteral("Mirror"), QStringLiteral("Angle Snap")};
}

void TestAbstractTool::contextActionsAreMadeOnce()
{
    QFETCH(QStringList, names);
    QStringList log;
    ProbeTool tool(&log, QStringLiteral("Probe"));
    tool.actionNames = names;

    const AbstractTool::ContextActionList &first = tool.contextActions();
    const AbstractTool::ContextActionList &second = tool.contextActions();

    // Checked after both calls, so one line means that the second call made nothing.
    QCOMPARE(log, QStringList{QStringLiteral("createContextActions Probe")});
    // The same address: the list is returned by reference, not built anew for each caller.
    QCOMPARE(&first, &second);
    QCOMPARE(int(first.size()), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(first.at(size_t(i))->name(), names.at(i));
}

void TestAbstractTool::touchListSplitsByState_data()
{
    QTest::addColumn<TouchPointList>("touches");
    QTest::addColumn<QStringList>("calls");

    // Calls are ordered by state, while touches within one call keep their list order: 1 ended, 2
    // began, 3 ended gives began with 2, then ended with 1 and 3.
    QTest::newRow("ended, began, ended")
        << TouchPointList{touch(1, TouchPoint::Ended), touch(2, TouchPoint::Began), touch(3, TouchPoint::Ended)}
        << QStringList{QStringLiteral("touchesBegan Probe 2:0"), QStringLiteral("touchesEnded Probe 1:2,3:2")};
    // The input runs backwards, so the expected order cannot come from the list itself.
    QTest::newRow("every state, last first")
        << TouchPointList{touch(4, TouchPoint::Cancelled), touch(3, TouchPoint::Ended),
                          touch(2, TouchPoint::Moved), touch(1, TouchPoint::Began)}
        << QStringList{QStringLiteral("touchesBegan Probe 1:0"), QStringLiteral("touchesMoved Probe 2:1"),
                       QStringLiteral("touchesEnded Probe 3:2"), QStringLiteral("touchesCancelled Probe 4:3")};
    // A state without a handler drops the touch, and no handler is called with an empty list.
    QTest::newRow("unknown state") << TouchPointList{touch(1, 9)} << QStringList();
    QTest::newRow("empty") << TouchPointList() << QStringList();
}

void TestAbstractTool::touchListSplitsByState()
{
    QFETCH(TouchPointList, touches);
    QFETCH(QStringList, calls);
    QStringList log;
    ProbeTool tool(&log, QStringLiteral("Probe"));

    tool.handleTouchEvent(touches);

    QCOMPARE(log, calls);
}

void TestAbstractTool::mouseRecordsReachTheirHandler_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("calls");
    // The actions are plain numbers, so renumbering the event's constants would fail here.
    QTest::newRow("press") << 0 << QStringList{QStringLiteral("mousePressed Probe 20,40")};
    QTest::newRow("move") << 1 << QStringList{QStringLiteral("mouseMoved Probe 20,40")};
    QTest::newRow("release") << 2 << QStringList{QStringLiteral("mouseReleased Probe 20,40")};
    QTest::newRow("other") << 3 << QStringList{QStringLiteral("mouseOtherAction Probe 20,40")};
    // An unknown action is dropped; it does not fall through to mouseOtherAction.
    QTest::newRow("unknown") << 7 << QStringList();
}

void TestAbstractTool::mouseRecordsReachTheirHandler()
{
    QFETCH(int, action);
    QFETCH(QStringList, calls);
    QStringList log;
    ProbeTool tool(&log, QStringLiteral("Probe"));

    tool.handleMouseEvent(mouse(action));

    QCOMPARE(log, calls);
}

void TestAbstractTool::gestureStatesReachTheirHandler_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("handler");
    // The numbers 0 to 4 are the values of Qt::GestureState; 5 lies just past them.
    QTest::newRow("none") << 0 << QStringLiteral("gestureNone");
    QTest::newRow("started") << 1 << QStringLiteral("gestureStarted");
    QTest::newRow("updated") << 2 << QStringLiteral("gestureUpdated");
    QTest::newRow("finished") << 3 << QStringLiteral("gestureFinished");
    QTest::newRow("canceled") << 4 << QStringLiteral("gestureCanceled");
    QTest::newRow("unknown") << 5 << QString();
}

void TestAbstractTool::gestureStatesReachTheirHandler()
{
    QFETCH(int, state);
    QFETCH(QString, handler);
    QStringList log;
    ProbeTool tool(&log, QStringLiteral("Probe"));
    // No context and no position are given, hence the "at 0,0" in the expected line.
    GestureEvent event(Qt::TapAndHoldGesture, {});
    event.setState(state);

    // The handler's answer comes back, whatever it is.
    for (const bool consume : {false, true}) {
        log.clear();
        tool.consumeGestures = consume;
        // For state 5 no handler runs, so the answer must stay false even while consumeGestures is
        // true.
        QCOMPARE(tool.handleGestureEvent(event), consume && !handler.isEmpty());
        QCOMPARE(log, handler.isEmpty() ? QStringList() : QStringList{handler + QStringLiteral(" Probe type 2 at 0,0")});
    }
}

// The setters signal on each call, not on each change, so listeners must cope with repeated
// values.
void TestAbstractTool::settersAlwaysAnnounce()
{
    QStringList log;
    ProbeTool tool(&log, QStringLiteral("Probe"));
    QSignalSpy icon(&tool, &AbstractTool::iconNameChanged);
    tool.setIconName(QStringLiteral("Curve"));
    // The same name again still counts as a second announcement.
    tool.setIconName(QStringLiteral("Curve"));
    QCOMPARE(icon.count(), 2);
    QCOMPARE(tool.iconName(), QStringLiteral("Curve"));

    ToolContextAction action(QStringLiteral("Mirror"));
    QSignalSpy enabled(&action, &ToolContextAction::enabledChanged);
    QSignalSpy toggled(&action, &ToolContextAction::toggledChanged);
    // A new action is already enabled, so this call changes nothing and yet must signal.
    action.setEnabled(true);
    action.setEnabled(false);
    action.setToggled(false);
    QCOMPARE(enabled.count(), 2);
    // The first index picks the emission, the second its argument.
    QCOMPARE(enabled.at(0).at(0).toBool(), true);
    QCOMPARE(enabled.at(1).at(0).toBool(), false);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
    QVERIFY(!action.isEnabled());
}

// The toggled value is stored even while the action cannot be toggled, but isToggled() reports it
// only once setToggleable(true) has been called. Here true is set first, reads as false, and shows
// up after the switch without being set again.
void TestAbstractTool::toggledNeedsAToggleableAction()
{
    ToolContextAction action(QStringLiteral("Angle Snap"));
    action.setToggled(true);
    QVERIFY(!action.isToggled());
    action.setToggleable(true);
    QVERIFY(action.isToggled());
    action.setToggled(false);
    QVERIFY(!action.isToggled());
}

void TestAbstractTool::actionConstructors()
{
    const ToolContextAction plain(QStringLiteral("Delete"));
    QVERIFY(plain.isEnabled());
    QVERIFY(plain.iconName().isEmpty());
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(plain.exclusiveGroup(), qint16(-1));
    QVERIFY(!plain.isToggleable());

    // The second argument is the enabled state, the third the icon name.
    const ToolContextAction full(QStringLiteral("Mirror"), false, QStringLiteral("mirror"));
    QCOMPARE(full.name(), QStringLiteral("Mirror"));
    QVERIFY(!full.isEnabled());
    QCOMPARE(full.iconName(), QStringLiteral("mirror"));
}

// A core application is enough, as nothing here opens a window. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAbstractTool)
#include "tst_abstracttool.moc"
