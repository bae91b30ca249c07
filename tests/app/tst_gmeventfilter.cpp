/*
 * Sends made-up mouse, touch, wheel, key and gesture events to a real, exposed window and checks
 * what a GMEventFilter watching it reports, both through its getters and through the order of its
 * signals. Tests run with a fresh window and an enabled filter from init(), while one touch device
 * serves the whole run. SignalLog is emptied by take(), so a test reads the signals of one step at
 * a time, and a log made after the setup input leaves that input out. The window keeps its own
 * list of events, which shows that the filter passes on what it has seen.
 */
#include "../support/LogRecorder.h"
#include "GMEventFilter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>

#include <memory>
#include <utility>

namespace {

// A window that notes the mouse and touch input it receives, to show that the filter takes none
// of it. It takes the touches, as a window with a touch area does, so no mouse input is made
// from them.
class InputWindow : public QWindow
{
public:
    // Types in order of arrival. The list is not cleared, because init() makes a new window for
    // each test function and data row.
    QList<QEvent::Type> received;

protected:
    bool event(QEvent *event) override
    {
        // Presses, releases, moves and double clicks are all QMouseEvent. Wheel, key, expose and
        // resize events match neither cast, so they do not disturb the exact lists the tests
        // compare.
        if (dynamic_cast<QMouseEvent *>(event) || dynamic_cast<QTouchEvent *>(event))
            received.append(event->type());
        // The base class must still get the event: it is what calls touchEvent() below.
        return QWindow::event(event);
    }
    // QWindow ignores touches by default, and Qt may then make mouse events from an ignored touch.
    // Those would turn up in received and move the filter's mouse position.
    void touchEvent(QTouchEvent *event) override { event->accept(); }
};

// The filter's signals by name, in the order they came.
class SignalLog
{
public:
    // Connect before the step under test, since signals emitted earlier are not recorded.
    explicit SignalLog(GMEventFilter *filter)
    {
        record(filter, &GMEventFilter::enabledChanged, "enabledChanged");
        record(filter, &GMEventFilter::watchedObjectChanged, "watchedObjectChanged");
        record(filter, &GMEventFilter::activeMouseChanged, "activeMouseChanged");
        record(filter, &GMEventFilter::mousePosChanged, "mousePosChanged");
        record(filter, &GMEventFilter::activeTouchesChanged, "activeTouchesChanged");
        record(filter, &GMEventFilter::touchPointsChanged, "touchPointsChanged");
    }

    // The names since the last call.
    QStringList take() { return std::exchange(m_names, {}); }

private:
    template<typename Signal>
    void record(GMEventFilter *filter, Signal signal, const char *name)
    {
        // The context object ends the connection together with the log. The lambda holds this, and
        // in most tests the filter outlives the log until cleanup(), so a late signal would
        // otherwise write to a destroyed log. Only the pointer to the name is captured, which is
        // enough for string literals.
        QObject::connect(filter, signal, &m_context, [this, name] { m_names.append(QString::fromLatin1(name)); });
    }

    QObject m_context;
    QStringList m_names;
};

// What the filter emits when it drops its state while a button and a touch are down.
// mousePosChanged is not among them, because the last position is kept.
const QStringList resetSignals{QStringLiteral("activeMouseChanged"), QStringLiteral("activeTouchesChanged"),
                               QStringLiteral("touchPointsChanged")};
const QStringList touchSignals{QStringLiteral("activeTouchesChanged"), QStringLiteral("touchPointsChanged")};

// Wraps the points as QVariant values, so that the result compares element by element with
// touchPoints().
QVariantList points(std::initializer_list<QPointF> positions)
{
    QVariantList list;
    for (const QPointF &position : positions)
        list.append(position);
    return list;
}

} // namespace

class TestGMEventFilter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four itself: the TestCase pair once around the whole run, the other two
    // around each test function and each data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void mousePressMoveRelease();
    void touchesFollowTheirPoints();
    void touchEventWithoutPointsEndsTheTouches();
    void otherInputChangesNothing_data();
    void otherInputChangesNothing();
    void disablingDuringATouchForgetsIt();
    void watchedObjectWhileDisabled();
    void changingTheWatchedObject_data();
    void changingTheWatchedObject();
    void destroyedWatchedObjectIsLetGo();

private:
    void pressMouse(const QPoint &position);

    // Handed over by the test library, registered until deleted.
    std::unique_ptr<QPointingDevice> m_touchDevice;
    std::unique_ptr<InputWindow> m_window;
    std::unique_ptr<GMEventFilter> m_filter;
};

void TestGMEventFilter::initTestCase()
{
    // Debug lines of this category must be printed, since otherInputChangesNothing() compares the
    // logged lines exactly.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
    m_touchDevice.reset(QTest::createTouchDevice());
}

void TestGMEventFilter::init()
{
    m_window = std::make_unique<InputWindow>();
    m_window->resize(200, 150);
    m_window->show();
    // Input sent through the platform needs a window that is really on the screen, so wait for
    // that before any test starts.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_filter = std::make_unique<GMEventFilter>();
    m_filter->setWatchedObject(m_window.get());
    m_filter->setEnabled(true);
}

void TestGMEventFilter::cleanup()
{
    // The filter goes first, while the window it watches still exists. After
    // destroyedWatchedObjectIsLetGo() the window pointer is already null and the second reset does
    // nothing.
    m_filter.reset();
    m_window.reset();
}

void TestGMEventFilter::cleanupTestCase()
{
    m_touchDevice.reset();
}

// Leaves the button down: none of the callers releases it, so activeMouse() stays true until the
// filter resets it.
void TestGMEventFilter::pressMouse(const QPoint &position)
{
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, position);
}

void TestGMEventFilter::mousePressMoveRelease()
{
    // Sent straight to the window: through the platform, Qt puts a move before any press or
    // release away from the last position.
    const auto send = [this](QEvent::Type type, const QPointF &position, Qt::MouseButtons buttons) {
        // The position serves as both local and global position. The buttons argument is the state
        // after the event, so it is empty for the release.
        QMouseEvent event(type, position, position, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &event);
    };
    SignalLog log(m_filter.get());
    send(QEvent::MouseButtonPress, QPointF(10.4, 19.6), Qt::LeftButton);
    // On a press the active flag is announced before the position. The release below has it the
    // other way round, so a listener to the end of the press can already read the final position.
    QCOMPARE(log.take(), (QStringList{QStringLiteral("activeMouseChanged"), QStringLiteral("mousePosChanged")}));
    QVERIFY(m_filter->activeMouse());
    // The position is rounded, not cut off: (10.4, 19.6) gives (10, 20), where truncation would
    // give (10, 19).
    QCOMPARE(m_filter->mousePos(), QPoint(10, 20));

    send(QEvent::MouseMove, QPointF(30, 40), Qt::LeftButton);
    QCOMPARE(log.take(), QStringList{QStringLiteral("mousePosChanged")});
    QVERIFY(m_filter->activeMouse());
    QCOMPARE(m_filter->mousePos(), QPoint(30, 40));

    send(QEvent::MouseButtonRelease, QPointF(35, 45), Qt::NoButton);
    QCOMPARE(log.take(), (QStringList{QStringLiteral("mousePosChanged"), QStringLiteral("activeMouseChanged")}));
    QVERIFY(!m_filter->activeMouse());
    QCOMPARE(m_filter->mousePos(), QPoint(35, 45));

    // A move without a button still follows the pointer.
    QTest::mouseMove(m_window.get(), QPoint(50, 60));
    QCOMPARE(log.take(), QStringList{QStringLiteral("mousePosChanged")});
    QCOMPARE(m_filter->mousePos(), QPoint(50, 60));
    QVERIFY(!m_filter->activeMouse());

    // Four events were sent and four arrived, so the filter consumed none of them. The last one is
    // the move made through the platform.
    QCOMPARE(m_window->received, (QList<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseMove,
                                                      QEvent::MouseButtonRelease, QEvent::MouseMove}));
}

void TestGMEventFilter::touchesFollowTheirPoints()
{
    SignalLog log(m_filter.get());
    // The sequence is sent when the temporary object dies at the end of the statement, so the next
    // line already sees the result.
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).press(0, QPoint(10, 10)).press(1, QPoint(50, 60));
    QVERIFY(m_filter->activeTouches());
    QCOMPARE(m_filter->touchPoints(), points({QPointF(10, 10), QPointF(50, 60)}));
    // Two points pressed in one event give one pair of signals, not a pair per point.
    QCOMPARE(log.take(), touchSignals);

    // A point that did not move is still down. (Qt 6.4's test touch sequence loses the position
    // of a point marked stationary, so it is moved to where it is.)
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).move(0, QPoint(15, 12)).move(1, QPoint(50, 60));
    QCOMPARE(m_filter->touchPoints(), points({QPointF(15, 12), QPointF(50, 60)}));

    // A lifted point is left out while the other stays.
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).release(0, QPoint(15, 12)).move(1, QPoint(50, 60));
    QVERIFY(m_filter->activeTouches());
    QCOMPARE(m_filter->touchPoints(), points({QPointF(50, 60)}));

    // The end still carries the lifted point: no points, but the touches stay active.
    log.take();
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).release(1, QPoint(50, 60));
    QVERIFY(m_filter->activeTouches());
    QCOMPARE(m_filter->touchPoints(), QVariantList());
    // activeTouchesChanged comes here although activeTouches() is still true, so a listener must
    // read the value instead of toggling a state of its own.
    QCOMPARE(log.take(), touchSignals);

    QCOMPARE(m_window->received, (QList<QEvent::Type>{QEvent::TouchBegin, QEvent::TouchUpdate,
                                                      QEvent::TouchUpdate, QEvent::TouchEnd}));
}

// An event with an empty point list is what turns activeTouches() off. The cancel event is built
// without points, unlike the end event in the test above, which still carries the lifted one.
void TestGMEventFilter::touchEventWithoutPointsEndsTheTouches()
{
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).press(0, QPoint(10, 10));
    QVERIFY(m_filter->activeTouches());

    SignalLog log(m_filter.get());
    QTouchEvent cancel(QEvent::TouchCancel, m_touchDevice.get());
    QCoreApplication::sendEvent(m_window.get(), &cancel);
    QCOMPARE(log.take(), touchSignals);
    QVERIFY(!m_filter->activeTouches());
    QCOMPARE(m_filter->touchPoints(), QVariantList());
}

void TestGMEventFilter::otherInputChangesNothing_data()
{
    // Events cannot be copied as test data, so the rows hold shared pointers. The column type must
    // match exactly, which is why pointers to derived events are first converted to pointers to
    // QEvent.
    QTest::addColumn<std::shared_ptr<QEvent>>("event");
    QTest::addColumn<QStringList>("logged");

    const QPointF position(70, 80);
    QTest::newRow("double click") << std::shared_ptr<QEvent>(std::make_shared<QMouseEvent>(
        QEvent::MouseButtonDblClick, position, position, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier))
                                  << QStringList();
    QTest::newRow("wheel") << std::shared_ptr<QEvent>(std::make_shared<QWheelEvent>(
        position, position, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false))
                           << QStringList();
    QTest::newRow("key") << std::shared_ptr<QEvent>(std::make_shared<QKeyEvent>(QEvent::KeyPress, Qt::Key_A,
                                                                                Qt::NoModifier))
                         << QStringList();
    QTest::newRow("gesture") << std::make_shared<QEvent>(QEvent::Gesture)
                             << QStringList{QStringLiteral("Gesture event intercepted")};
}

void TestGMEventFilter::otherInputChangesNothing()
{
    QFETCH(std::shared_ptr<QEvent>, event);
    QFETCH(QStringList, logged);

    // A button and a touch are put down first, so that the state differs from the defaults and an
    // unwanted reset would show.
    pressMouse(QPoint(10, 20));
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).press(0, QPoint(30, 30));
    const bool activeMouse = m_filter->activeMouse();
    const QPoint mousePos = m_filter->mousePos();
    const QVariantList touchPoints = m_filter->touchPoints();

    SignalLog log(m_filter.get());
    const LogRecorder messages;
    // sendEvent() delivers at once and does not take the event over, so the row's shared pointer
    // stays its owner.
    QCoreApplication::sendEvent(m_window.get(), event.get());
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(messages.lines(), logged);
    QCOMPARE(m_filter->activeMouse(), activeMouse);
    QCOMPARE(m_filter->mousePos(), mousePos);
    QCOMPARE(m_filter->touchPoints(), touchPoints);
}

void TestGMEventFilter::disablingDuringATouchForgetsIt()
{
    pressMouse(QPoint(10, 20));
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).press(0, QPoint(30, 30));
    QVERIFY(m_filter->activeMouse());
    QVERIFY(m_filter->activeTouches());
    const QPoint mousePos = m_filter->mousePos();

    SignalLog log(m_filter.get());
    m_filter->setEnabled(false);
    // enabledChanged is missing from this list, so setEnabled() itself does not announce the
    // change.
    QCOMPARE(log.take(), resetSignals);
    QVERIFY(!m_filter->isEnabled());
    QVERIFY(!m_filter->activeMouse());
    QVERIFY(!m_filter->activeTouches());
    QCOMPARE(m_filter->touchPoints(), QVariantList());
    QCOMPARE(m_filter->mousePos(), mousePos);

    // The finger and the button are still down as far as Qt knows, but a disabled filter must
    // neither follow nor signal them.
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).move(0, QPoint(40, 40));
    QTest::mouseMove(m_window.get(), QPoint(90, 90));
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(m_filter->mousePos(), mousePos);
    QCOMPARE(m_filter->watchedObject(), m_window.get());

    // Enabled again, it follows the same window.
    m_filter->setEnabled(true);
    QTest::mouseMove(m_window.get(), QPoint(95, 96));
    QCOMPARE(m_filter->mousePos(), QPoint(95, 96));
    QVERIFY(!log.take().contains(QStringLiteral("enabledChanged")));
}

void TestGMEventFilter::watchedObjectWhileDisabled()
{
    // A filter starts out disabled. The one from init() watches the same window, but this log is
    // connected only to the local filter.
    GMEventFilter filter;
    SignalLog log(&filter);
    filter.setWatchedObject(m_window.get());
    QTest::mouseMove(m_window.get(), QPoint(30, 40));
    QCOMPARE(filter.mousePos(), QPoint());
    QCOMPARE(log.take(), QStringList());

    filter.setEnabled(true);
    QCOMPARE(log.take(), QStringList());
    // The position differs from the first move, so the value can only come from the move made
    // after enabling.
    QTest::mouseMove(m_window.get(), QPoint(31, 41));
    QCOMPARE(filter.mousePos(), QPoint(31, 41));
}

void TestGMEventFilter::changingTheWatchedObject_data()
{
    QTest::addColumn<bool>("toAnotherWindow");
    QTest::newRow("to none") << false;
    QTest::newRow("to another window") << true;
}

void TestGMEventFilter::changingTheWatchedObject()
{
    QFETCH(bool, toAnotherWindow);

    // In the second row this window is destroyed at the end of the function while m_filter still
    // watches it, before cleanup() deletes the filter.
    InputWindow other;
    other.resize(100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    pressMouse(QPoint(10, 20));
    QTest::touchEvent(m_window.get(), m_touchDevice.get()).press(0, QPoint(30, 30));
    SignalLog log(m_filter.get());
    m_filter->setWatchedObject(toAnotherWindow ? &other : nullptr);
    // The old window's state is dropped; the setter announces no change of its own.
    QCOMPARE(log.take(), resetSignals);
    QCOMPARE(m_filter->watchedObject(), toAnotherWindow ? &other : nullptr);
    QVERIFY(!m_filter->activeMouse());
    QCOMPARE(m_filter->touchPoints(), QVariantList());

    QTest::mouseMove(m_window.get(), QPoint(60, 70));
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(m_filter->mousePos(), QPoint(10, 20));

    QTest::mouseMove(&other, QPoint(5, 6));
    // With another window the filter follows it to (5, 6). Without one the position stays at (10,
    // 20), where the press on the old window left it.
    QCOMPARE(m_filter->mousePos(), toAnotherWindow ? QPoint(5, 6) : QPoint(10, 20));
}

// The window dies with a button down. The pointer must be null at once and the setters must cope
// with having no object. activeMouse() is read only after disabling, so the test does not settle
// when exactly it is cleared.
void TestGMEventFilter::destroyedWatchedObjectIsLetGo()
{
    pressMouse(QPoint(10, 20));
    m_window.reset();
    QCOMPARE(m_filter->watchedObject(), nullptr);
    // Nothing is left to remove the filter from.
    m_filter->setEnabled(false);
    m_filter->setEnabled(true);
    m_filter->setWatchedObject(nullptr);
    QVERIFY(!m_filter->activeMouse());
}

QTEST_MAIN(TestGMEventFilter)

#include "tst_gmeventfilter.moc"
