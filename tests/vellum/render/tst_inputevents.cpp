#include "render/GestureEvent.h"
#include "render/InputEvent.h"
#include "render/LongTapEvent.h"
#include "render/MouseInputEvent.h"
#include "render/PinchGestureEvent.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <vector>

using namespace LibVellum;

namespace {

// Draw contexts and scene elements are only declared here, so stand-ins share the lifetime of an
// int through the aliasing constructor: the pointer stays null, ownership and expiry are real.
std::shared_ptr<DrawContext> makeContext()
{
    return std::shared_ptr<DrawContext>(std::make_shared<int>(0), static_cast<DrawContext *>(nullptr));
}

std::shared_ptr<SceneElement> makeElement()
{
    return std::shared_ptr<SceneElement>(std::make_shared<int>(0), static_cast<SceneElement *>(nullptr));
}

// Whether a reference points at the live object owned by `owner`.
template<typename T, typename Ref>
bool refersTo(const Ref &ref, const std::shared_ptr<T> &owner)
{
    return owner.use_count() > 0 && !ref.owner_before(owner) && !owner.owner_before(ref);
}

// Receives long taps the way a scene does: from the event loop, locking the target late.
class LongTapReceiver : public QObject
{
public:
    bool event(QEvent *event) override
    {
        // The type check is what makes the static_cast below valid; other events go to QObject,
        // which handles them as usual.
        if (event->type() != LongTapEvent::EventType)
            return QObject::event(event);
        targets.push_back(static_cast<LongTapEvent *>(event)->target());
        return true;
    }

    // Holds weak copies in arrival order. They outlive the events, and recording an element does
    // not extend its life.
    std::vector<std::weak_ptr<SceneElement>> targets;
};

} // namespace

class TestInputEvents : public QObject
{
    Q_OBJECT

private slots:
    void mouseRecordDefaults();
    void mouseEventCopiesRecord();
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row.
    void gestureStartsEmpty_data();
    void gestureStartsEmpty();
    void gesturePositionSetsFlag();
    void gestureKeepsTargetAlive();
    void pinchIsScaleOneGesture();
    void queuedRecordsAreReadByKind();

    void longTapHasUserTypeAndNoTarget();
    void longTapTargetIsWeak();
    void longTapArrivesThroughEventLoop();
};

void TestInputEvents::mouseRecordDefaults()
{
    const MouseInputEvent event{MouseInputEvent::Record{}};
    QCOMPARE(event.kind(), 3);
    QCOMPARE(event.position.x, 0.0f);
    QCOMPARE(event.position.y, 0.0f);
    QCOMPARE(event.secondPoint.x, 0.0f);
    QCOMPARE(event.secondPoint.y, 0.0f);
    // Pressure is the one numeric default checked here that is not zero.
    QCOMPARE(event.pressure, 1.0f);
    QCOMPARE(event.action, 0); // press
    QCOMPARE(event.button, 0);
    QVERIFY(event.source().expired());
    QVERIFY(event.drawContext.expired());
}

void TestInputEvents::mouseEventCopiesRecord()
{
    std::shared_ptr<DrawContext> context = makeContext();
    const std::shared_ptr<DrawContext> otherContext = makeContext();

    MouseInputEvent::Record record;
    record.position = Vector2(20, 40);
    record.secondPoint = Vector2(3, 4);
    record.pressure = 0.5f;
    record.action = MouseInputEvent::Release;
    record.button = Qt::MiddleButton;
    record.drawContext = context;

    const MouseInputEvent event(record);
    // Together with the literal 3 in the defaults test, this pins both the enumerator and its
    // number.
    QCOMPARE(event.kind(), int(InputEvent::Mouse));
    QCOMPARE(event.position.x, 20.0f);
    QCOMPARE(event.position.y, 40.0f);
    QCOMPARE(event.secondPoint.x, 3.0f);
    QCOMPARE(event.secondPoint.y, 4.0f);
    QCOMPARE(event.pressure, 0.5f);
    QCOMPARE(event.action, 2);
    QCOMPARE(event.button, 4);

    // The base's source and the copy the tools read are the same context.
    QVERIFY(refersTo(event.source(), context));
    QVERIFY(refersTo(event.drawContext, context));
    QVERIFY(!refersTo(event.source(), otherContext));

    // A queued record does not keep its canvas's context alive.
    context.reset();
    // The local record is still in scope with its own drawContext, so expiry here shows that the
    // record holds the context weakly too, not just the event.
    QVERIFY(event.source().expired());
    QVERIFY(event.drawContext.expired());
}

void TestInputEvents::gestureStartsEmpty_data()
{
    QTest::addColumn<int>("gestureType");

    // The column is an int, so the Qt enumerators are cast; the rows pass 1, 2 and 3.
    QTest::newRow("tap") << int(Qt::TapGesture);
    QTest::newRow("tap and hold") << int(Qt::TapAndHoldGesture);
    QTest::newRow("pan") << int(Qt::PanGesture);
}

void TestInputEvents::gestureStartsEmpty()
{
    QFETCH(int, gestureType);

    const std::shared_ptr<DrawContext> context = makeContext();
    const GestureEvent event(gestureType, context);
    QCOMPARE(event.kind(), 2);
    QCOMPARE(event.gestureType(), gestureType);
    QCOMPARE(event.state(), 0);
    QCOMPARE(event.pointCount(), 0);
    QCOMPARE(event.position().x, 0.0f);
    QCOMPARE(event.position().y, 0.0f);
    QVERIFY(!event.hasPosition());
    QVERIFY(!event.target());
    QVERIFY(refersTo(event.source(), context));
}

void TestInputEvents::gesturePositionSetsFlag()
{
    GestureEvent event(Qt::TapAndHoldGesture, makeContext());

    // The top-left corner is a real position: the flag is not derived from the value.
    event.setPosition(Vector2(0, 0));
    QVERIFY(event.hasPosition());

    event.setPosition(Vector2(20, 40));
    QVERIFY(event.hasPosition());
    QCOMPARE(event.position().x, 20.0f);
    QCOMPARE(event.position().y, 40.0f);

    event.setState(Qt::GestureUpdated);
    QCOMPARE(event.state(), 2);
    QCOMPARE(event.gestureType(), int(Qt::TapAndHoldGesture));
}

void TestInputEvents::gestureKeepsTargetAlive()
{
    GestureEvent event(Qt::TapAndHoldGesture, makeContext());
    std::shared_ptr<SceneElement> element = makeElement();
    // Observes the element without counting as an owner, so once the local pointer is reset only
    // the event can be keeping it alive.
    const std::weak_ptr<SceneElement> watch = element;

    event.setTarget(element);
    element.reset();
    // The tool manager may drop the hit element while the gesture is still being handled.
    QVERIFY(!watch.expired());
    QVERIFY(refersTo(event.target(), watch.lock()));

    // Setting null drops the event's reference. It was the last one, as the lock() temporary above
    // is already gone, so the element expires at once.
    event.setTarget(nullptr);
    QVERIFY(watch.expired());
}

void TestInputEvents::pinchIsScaleOneGesture()
{
    const std::shared_ptr<DrawContext> context = makeContext();
    const PinchGestureEvent pinch(context);
    QCOMPARE(pinch.kind(), 2);
    // The literal pins the number and the next line ties it to Qt's enumerator, so a change to
    // either shows up.
    QCOMPARE(pinch.gestureType(), 4);
    QCOMPARE(pinch.gestureType(), int(Qt::PinchGesture));
    QCOMPARE(pinch.scale, 1.0f);
    QCOMPARE(pinch.state(), 0);
    QVERIFY(!pinch.hasPosition());
    QVERIFY(!pinch.target());
    QVERIFY(refersTo(pinch.source(), context));
}

void TestInputEvents::queuedRecordsAreReadByKind()
{
    // The canvas's queue holds base pointers; a consumer picks the derived type from kind.
    const std::shared_ptr<DrawContext> context = makeContext();
    std::vector<std::shared_ptr<InputEvent>> queue;

    MouseInputEvent::Record press;
    press.position = Vector2(20, 40);
    press.button = Qt::LeftButton;
    press.drawContext = context;
    queue.push_back(std::make_shared<MouseInputEvent>(press));

    // Kept as the derived type so the gesture setters stay reachable; the queue then shares this
    // same object.
    auto hold = std::make_shared<GestureEvent>(Qt::TapAndHoldGesture, context);
    hold->setState(Qt::GestureStarted);
    hold->setPosition(Vector2(30, 50));
    queue.push_back(hold);

    auto pinch = std::make_shared<PinchGestureEvent>(context);
    pinch->setState(Qt::GestureUpdated);
    pinch->setPosition(Vector2(7, 8));
    pinch->scale = 1.5f;
    queue.push_back(pinch);

    QStringList seen;
    for (const std::shared_ptr<InputEvent> &event : queue) {
        // The source is read through the base, before any cast, so it must work for each kind.
        QVERIFY(refersTo(event->source(), context));
        switch (event->kind()) {
        case InputEvent::Mouse: {
            const auto &mouse = static_cast<const MouseInputEvent &>(*event);
            // Each arg() call fills the lowest-numbered marker left, so the order of calls
            // matters. Whole floats print without decimals: 20.0f becomes "20".
            seen << QStringLiteral("mouse %1 %2,%3 button %4")
                        .arg(mouse.action).arg(mouse.position.x).arg(mouse.position.y).arg(mouse.button);
            break;
        }
        case InputEvent::Gesture: {
            const auto &gesture = static_cast<const GestureEvent &>(*event);
            QString line = QStringLiteral("gesture %1 state %2 at %3,%4")
                               .arg(gesture.gestureType()).arg(gesture.state())
                               .arg(gesture.position().x).arg(gesture.position().y);
            // A pinch has the same kind as other gestures, so a second check on the gesture type
            // is needed before the cast. Casting the hold event this way would read a scale it
            // does not have.
            if (gesture.gestureType() == Qt::PinchGesture)
                line += QStringLiteral(" scale %1").arg(static_cast<const PinchGestureEvent &>(gesture).scale);
            seen << line;
            break;
        }
        default:
            QFAIL("unexpected kind");
        }
    }

    // One comparison covers order and content. The hold is type 2 in state 1 (started) and gets no
    // scale; the pinch is type 4 in state 2 (updated) and ends with its scale.
    const QStringList expected = {
        QStringLiteral("mouse 0 20,40 button 1"),
        QStringLiteral("gesture 2 state 1 at 30,50"),
        QStringLiteral("gesture 4 state 2 at 7,8 scale 1.5"),
    };
    QCOMPARE(seen, expected);
}

void TestInputEvents::longTapHasUserTypeAndNoTarget()
{
    const LongTapEvent event;
    // 1000 is QEvent::User, the first value Qt leaves to applications.
    QCOMPARE(int(event.type()), 1000);
    QCOMPARE(event.type(), QEvent::User);
    QVERIFY(event.target().expired());
}

void TestInputEvents::longTapTargetIsWeak()
{
    LongTapEvent event;
    std::shared_ptr<SceneElement> element = makeElement();
    event.setTarget(element);
    QVERIFY(refersTo(event.target(), element));

    // A posted long tap must not keep a deleted measurement alive.
    element.reset();
    QVERIFY(event.target().expired());
    QVERIFY(!event.target().lock());
}

void TestInputEvents::longTapArrivesThroughEventLoop()
{
    LongTapReceiver receiver;
    const std::shared_ptr<SceneElement> kept = makeElement();
    std::shared_ptr<SceneElement> dropped = makeElement();

    // Allocated with new because postEvent takes ownership and Qt deletes the event after
    // delivery. It must not be deleted or touched here once posted.
    auto *first = new LongTapEvent;
    first->setTarget(kept);
    auto *second = new LongTapEvent;
    second->setTarget(dropped);
    QCoreApplication::postEvent(&receiver, first);
    QCoreApplication::postEvent(&receiver, second);

    // Nothing is delivered while the poster is still running.
    QVERIFY(receiver.targets.empty());

    // An element deleted before delivery arrives as an expired target for the handler to ignore.
    dropped.reset();
    // Delivers synchronously, limited to this receiver and event type. Events of equal priority
    // arrive in posting order, so index 0 below is the kept element and index 1 the dropped one.
    QCoreApplication::sendPostedEvents(&receiver, LongTapEvent::EventType);

    QCOMPARE(receiver.targets.size(), size_t(2));
    QVERIFY(refersTo(receiver.targets[0], kept));
    QVERIFY(receiver.targets[1].expired());
}

// Creates a QCoreApplication without a GUI, which posting and delivering events relies on, then
// runs the private slots in declaration order.
QTEST_GUILESS_MAIN(TestInputEvents)
#include "tst_inputevents.moc"
