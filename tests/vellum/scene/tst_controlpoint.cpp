/*
 * Drives draggable handles with mouse, touch and long-press input and checks where they end up,
 * what they tell their parent and which signals they emit. Many cases use HandleFixture, which
 * puts a ControlPointVersioned under an Owner that records its callbacks; the later ones also
 * drive RulerDimensionControlPoint and ControlPoint. Input goes straight to the handle's own
 * handlers, with a ToolManager passed along for the magnifier. Whether the magnifier is open is
 * read through a static of ToolManager, so a test has to end with it closed.
 */
#include "../tools/EditingScene.h"
#include "VectorCompare.h"

#include "render/GestureEvent.h"
#include "render/TouchPoint.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/ControlPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/RulerDimensionControlPoint.h"
#include "tools/ToolManager.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// A parent that writes down what its handles tell it.
class Owner : public SceneElement
{
public:
    int elementType() const override { return 1000; }
    AABB localBounds() const override { return {}; }
    void updateGeometry() override {}
    // Only counts: the reporting handle is ignored, which is enough while an Owner has a single
    // child.
    void childControlPointDragStarted(const Pointer &) override { ++dragStarts; }
    void childControlPointMoved(const Pointer &, const Vector2 &position) override
    {
        moves.append(position);
    }

    int dragStarts = 0;
    QList<Vector2> moves;
};

// Members are built in the order they are declared, so editing has to stay above manager, whose
// initializer reads editing.context.
struct HandleFixture
{
    HandleFixture()
    {
        owner = std::make_shared<Owner>();
        handle = std::make_shared<ControlPointVersioned>(7);
        owner->addChild(handle);
        handle->setPosition({10, 10});
        // The handle is already a child when it is placed at (10, 10), and that placement notifies
        // the owner. Clearing the list lets each test count from zero.
        owner->moves.clear();
    }

    // Takes a scene point and converts it with the panel's current view, so a test that changes
    // the zoom has to do so before it builds its touches.
    TouchPoint touch(int id, int state, const Vector2 &scenePoint) const
    {
        TouchPoint point;
        point.id = id;
        point.state = state;
        point.position = editing.panel->view().sceneToView(scenePoint);
        point.drawContext = editing.context;
        return point;
    }

    EditingScene editing;
    ToolManager manager{editing.context};
    // The handle's link to its parent does not keep the parent alive, so the fixture holds the
    // owner for as long as the handle is tested.
    std::shared_ptr<Owner> owner;
    std::shared_ptr<ControlPointVersioned> handle;
};

GestureEvent longPress(int state)
{
    GestureEvent event(Qt::TapAndHoldGesture, {});
    event.setState(state);
    return event;
}

} // namespace

// Qt Test runs the private slots as tests, except that a _data slot fills the rows for the test it
// is named after and cleanup runs after each test or row.
class TestControlPoint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void constructionDefaults();
    void negligibleMovesNotifyNobody_data();
    void negligibleMovesNotifyNobody();
    void placementsNotifyTheParent();
    void setPositionIfMovedSkipsTinyMoves();
    void mouseDragNotifiesAndSignals();
    void touchFromAnotherPointerIsIgnored();
    void magnifierDampsTheDrag_data();
    void magnifierDampsTheDrag();
    void longPressOpensTheLoupeOnlyWhenAllowed_data();
    void longPressOpensTheLoupeOnlyWhenAllowed();
    void cancelledDragsAreAnnounced_data();
    void cancelledDragsAreAnnounced();
    void goneParentStillLetsTheHandleMove();
    void rescalingToTheZoomNeverModifies();
    void rulerHandlesKeepTheirOwnersScale();
    void earlierHandleDragsWithoutTellingItsParent();
    void earlierHandleTakesInputRegardless();
    void convertedEarlierHandleKeepsItsState();
};

// Runs after every row, so a loupe left open is reported against the test that opened it and not
// against a later one.
void TestControlPoint::cleanup()
{
    QVERIFY(!ToolManager::isMagnifierOpen());
}

void TestControlPoint::constructionDefaults()
{
    const ControlPointVersioned handle(4);
    QCOMPARE(handle.userData(), 4);
    // -1 stands for no pointer holding the handle; 0 cannot, since it is the id a mouse drag uses.
    QCOMPARE(handle.activePointer(), -1);
    QVERIFY(handle.allowsMagnifier());
    QVERIFY(!handle.isSelectable());
    QVERIFY(handle.acceptsInput());
    QCOMPARE(handle.elementType(), int(ControlPointType));
}

void TestControlPoint::negligibleMovesNotifyNobody_data()
{
    QTest::addColumn<int>("kind");
    // The test moves by (0.002, 0.002): 0.000004 + 0.000004 = 0.000008 is below the limit of
    // 0.00001, although the length itself, about 0.0028, is far above it.
    QTest::newRow("translate by a vector of squared length below 1e-5") << 0;
    QTest::newRow("place less than 1e-5 away") << 1;
    QTest::newRow("the same angle") << 2;
}

void TestControlPoint::negligibleMovesNotifyNobody()
{
    QFETCH(int, kind);
    HandleFixture f;
    // Building the fixture has already placed the handle, so the flag is cleared first; otherwise
    // the last check could not tell an old change from a new one.
    f.handle->clearModified();
    if (kind == 0)
        f.handle->translateBy({0.002f, 0.002f});
    else if (kind == 1)
        f.handle->setPosition({10.000005f, 10.0f});
    else
        f.handle->setAngle(f.handle->angle());
    QVERIFY(f.owner->moves.isEmpty());
    // Compared exactly, because a negligible move must be dropped altogether and not applied in
    // silence. Otherwise many tiny moves could shift the handle without the parent hearing of it.
    COMPARE_VECTOR_EXACT(f.handle->position(), Vector2(10, 10));
    QVERIFY(!f.handle->isModified());
}

void TestControlPoint::placementsNotifyTheParent()
{
    HandleFixture f;
    // The squared length is 0.0001, ten times the limit that the negligible moves stay under, so
    // this one counts.
    f.handle->translateBy({0.01f, 0.0f});
    f.handle->setPosition({20, 5});
    f.handle->setAngle(0.5f);
    QCOMPARE(f.owner->moves.size(), 3);
    COMPARE_NEAR(f.owner->moves.at(0), Vector2(10.01f, 10));
    // The third entry comes from setAngle: turning the handle also notifies the parent, with the
    // position it already had.
    COMPARE_NEAR(f.owner->moves.at(2), Vector2(20, 5));
}

void TestControlPoint::setPositionIfMovedSkipsTinyMoves()
{
    HandleFixture f;
    // Both coordinates differ by about one millionth, which counts as not moved.
    f.handle->setPositionIfMoved({10.000001f, 10.000001f});
    QVERIFY(f.owner->moves.isEmpty());
    f.handle->setPositionIfMoved({11, 10});
    QCOMPARE(f.owner->moves.size(), 1);
}

// Follows one whole drag: the press takes the pointer and announces the start, the move shifts the
// handle, and the release frees the pointer and announces the end.
void TestControlPoint::mouseDragNotifiesAndSignals()
{
    HandleFixture f;
    QSignalSpy started(f.handle.get(), &ControlPointVersioned::controlPointMoveStarted);
    QSignalSpy finished(f.handle.get(), &ControlPointVersioned::controlPointMoveFinished);
    // Pressed one unit off the handle's position on both axes, so the move below shows whether
    // that offset is kept.
    QVERIFY(f.handle->handleMouse(f.editing.mouse(MouseInputEvent::Press, {11, 11}), &f.manager));
    QCOMPARE(f.handle->activePointer(), 0);
    QCOMPARE(f.owner->dragStarts, 1);
    QCOMPARE(started.count(), 1);
    QVERIFY(f.handle->handleMouse(f.editing.mouse(MouseInputEvent::Move, {14, 7}), &f.manager));
    // The handle follows the pointer's travel and does not jump to it: from (11, 11) to (14, 7) is
    // (3, -4), and (10, 10) plus that is (13, 6).
    COMPARE_NEAR(f.handle->position(), Vector2(13, 6));
    // Only the move is reported as a move; the press reached the owner through
    // childControlPointDragStarted alone.
    QCOMPARE(f.owner->moves.size(), 1);
    QVERIFY(f.handle->handleMouse(f.editing.mouse(MouseInputEvent::Release, {14, 7}), &f.manager));
    QCOMPARE(f.handle->activePointer(), -1);
    QCOMPARE(finished.count(), 1);
    // With no drag under way the handlers return false, so the event is left unhandled.
    QVERIFY(!f.handle->handleMouse(f.editing.mouse(MouseInputEvent::Move, {20, 20}), &f.manager));
    QVERIFY(!f.handle->handleMouse(f.editing.mouse(MouseInputEvent::Cancel, {20, 20}), &f.manager));
}

// The first touch to begin owns the drag until it ends. Moves and ends from other ids return false
// and change neither the position nor the owner of the drag.
void TestControlPoint::touchFromAnotherPointerIsIgnored()
{
    HandleFixture f;
    QSignalSpy finished(f.handle.get(), &ControlPointVersioned::controlPointMoveFinished);
    QVERIFY(f.handle->handleTouch(f.touch(5, TouchPoint::Began, {10, 10}), &f.manager));
    QVERIFY(!f.handle->handleTouch(f.touch(6, TouchPoint::Moved, {30, 30}), &f.manager));
    COMPARE_VECTOR_EXACT(f.handle->position(), Vector2(10, 10));
    QVERIFY(!f.handle->handleTouch(f.touch(6, TouchPoint::Ended, {30, 30}), &f.manager));
    // Pointer 6 lifting must not finish the drag that pointer 5 still holds.
    QCOMPARE(f.handle->activePointer(), 5);
    QVERIFY(f.handle->handleTouch(f.touch(5, TouchPoint::Moved, {12, 10}), &f.manager));
    COMPARE_NEAR(f.handle->position(), Vector2(12, 10));
    QVERIFY(f.handle->handleTouch(f.touch(5, TouchPoint::Ended, {12, 10}), &f.manager));
    QCOMPARE(finished.count(), 1);
}

void TestControlPoint::magnifierDampsTheDrag_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("moved");
    // The finger travels 10 scene units in both rows, so the expected distance is 10 times the
    // factor: 10 * 0.25 = 2.5 here and 10 * 2 = 20 below.
    QTest::newRow("zoom 0.2: factor 0.25") << 0.2f << 2.5f;
    QTest::newRow("zoom 4: factor 2") << 4.0f << 20.0f;
}

void TestControlPoint::magnifierDampsTheDrag()
{
    QFETCH(float, zoom);
    QFETCH(float, moved);
    HandleFixture f;
    // Comes before the touches, because touch() converts scene points with the zoom in force at
    // that moment.
    f.editing.setZoom(zoom);
    QVERIFY(f.handle->handleTouch(f.touch(1, TouchPoint::Began, {10, 10}), &f.manager));
    // Opened by hand once the drag has begun, so the move that follows is scaled by the
    // magnifier's factor without a long press being involved.
    f.manager.activateMagnifier(f.handle->position());
    QVERIFY(ToolManager::isMagnifierOpen());
    QVERIFY(f.handle->handleTouch(f.touch(1, TouchPoint::Moved, {20, 10}), &f.manager));
    COMPARE_NEAR(f.handle->position(), Vector2(10 + moved, 10));
    QVERIFY(f.handle->handleTouch(f.touch(1, TouchPoint::Ended, {20, 10}), &f.manager));
    // Ending the touch closes the magnifier too, even though the handle did not open it.
    QVERIFY(!ToolManager::isMagnifierOpen());
}

void TestControlPoint::longPressOpensTheLoupeOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("allowed") << true;
    QTest::newRow("not allowed") << false;
}

// The permission governs only the loupe. The long press is handled and signalled in both rows, and
// finishing it succeeds even when no loupe was opened.
void TestControlPoint::longPressOpensTheLoupeOnlyWhenAllowed()
{
    QFETCH(bool, allowed);
    HandleFixture f;
    f.handle->setAllowMagnifier(allowed);
    QSignalSpy longPressed(f.handle.get(), &ControlPointVersioned::controlPointLongPressed);
    QVERIFY(f.handle->handleGesture(longPress(Qt::GestureStarted), &f.manager));
    QCOMPARE(longPressed.count(), 1);
    QCOMPARE(ToolManager::isMagnifierOpen(), allowed);
    QVERIFY(f.handle->handleGesture(longPress(Qt::GestureFinished), &f.manager));
    QVERIFY(!ToolManager::isMagnifierOpen());
}

void TestControlPoint::cancelledDragsAreAnnounced_data()
{
    QTest::addColumn<bool>("byGesture");
    QTest::newRow("cancelled touch") << false;
    QTest::newRow("cancelled long press") << true;
}

// Starts a drag and a long press on the same handle, then cancels through one of the two. Either
// way must end both: pointer freed, loupe closed, one cancelled signal and no finished signal.
void TestControlPoint::cancelledDragsAreAnnounced()
{
    QFETCH(bool, byGesture);
    HandleFixture f;
    QSignalSpy finished(f.handle.get(), &ControlPointVersioned::controlPointMoveFinished);
    QSignalSpy cancelled(f.handle.get(), &ControlPointVersioned::controlPointMoveCancelled);
    QVERIFY(f.handle->handleTouch(f.touch(3, TouchPoint::Began, {10, 10}), &f.manager));
    QVERIFY(f.handle->handleGesture(longPress(Qt::GestureStarted), &f.manager));
    if (byGesture)
        QVERIFY(f.handle->handleGesture(longPress(Qt::GestureCanceled), &f.manager));
    else
        QVERIFY(f.handle->handleTouch(f.touch(3, TouchPoint::Cancelled, {10, 10}), &f.manager));
    QCOMPARE(f.handle->activePointer(), -1);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!ToolManager::isMagnifierOpen());
    // A second cancel ends no drag.
    f.handle->cancelInteraction();
    QCOMPARE(cancelled.count(), 1);
}

void TestControlPoint::goneParentStillLetsTheHandleMove()
{
    auto handle = std::make_shared<ControlPointVersioned>(1);
    {
        auto owner = std::make_shared<Owner>();
        owner->addChild(handle);
    }
    // The owner died with the inner scope, and the handle reports no parent instead of keeping it
    // alive or pointing at freed memory.
    QVERIFY(!handle->parent());
    EditingScene editing;
    ToolManager manager(editing.context);
    QSignalSpy started(handle.get(), &ControlPointVersioned::controlPointMoveStarted);
    QVERIFY(handle->handleMouse(editing.mouse(MouseInputEvent::Press, {0, 0}), &manager));
    QVERIFY(handle->handleMouse(editing.mouse(MouseInputEvent::Move, {3, 4}), &manager));
    // The handle was never placed, so it starts at the origin and the travel of (3, 4) is also its
    // final position.
    COMPARE_NEAR(handle->position(), Vector2(3, 4));
    QCOMPARE(started.count(), 1);
}

// Update sets the handle's scale to the zoom. That follows the view and is no edit, so zooming
// alone must not mark anything as modified.
void TestControlPoint::rescalingToTheZoomNeverModifies()
{
    HandleFixture f;
    f.handle->clearModified();
    for (float zoom : {0.5f, 2.0f, 3.0f}) {
        f.editing.setZoom(zoom);
        f.handle->Update(f.editing.panel, f.editing.context.get());
        QCOMPARE(f.handle->scale().x, zoom);
        QVERIFY(!f.handle->isModified());
    }
}

void TestControlPoint::rulerHandlesKeepTheirOwnersScale()
{
    EditingScene editing;
    editing.setZoom(3.0f);
    RulerDimensionControlPoint handle(2);
    handle.setUniformScale(0.5f);
    handle.Update(editing.panel, editing.context.get());
    // Update leaves the scale at 0.5 with a zoom of 3, where the other two handle types would take
    // on the zoom.
    COMPARE_VECTOR_EXACT(handle.scale(), Vector2(0.5f, 0.5f));
    QCOMPARE(handle.userData(), 2);
    QVERIFY(handle.allowsMagnifier());
    QVERIFY(handle.acceptsInput());
}

// ControlPoint keeps a snapshot of its parent stroke's path, taken at the press. A drag moves the
// handle and leaves the stroke's own path alone.
void TestControlPoint::earlierHandleDragsWithoutTellingItsParent()
{
    EditingScene editing;
    ToolManager manager(editing.context);
    const auto stroke = editing.addStroke({{0, 0}, {10, 0}, {10, 10}}, true);
    auto handle = std::make_shared<ControlPoint>();
    stroke->addChild(handle);
    QSignalSpy started(handle.get(), &ControlPoint::controlPointMoveStarted);
    QSignalSpy finished(handle.get(), &ControlPoint::controlPointMoveFinished);
    const quint32 strokeRevision = stroke->path()->revision();

    for (int drag = 1; drag <= 2; ++drag) {
        QVERIFY(handle->handleMouse(editing.mouse(MouseInputEvent::Press, {0, 0}), &manager));
        // Each press takes one new snapshot and moves and releases take none, so the revision
        // equals the number of the drag.
        QCOMPARE(handle->snapshotRevision(), drag);
        QVERIFY(handle->handleMouse(editing.mouse(MouseInputEvent::Move, {4, 3}), &manager));
        QVERIFY(handle->handleMouse(editing.mouse(MouseInputEvent::Release, {4, 3}), &manager));
    }
    // Both drags travel (4, 3) from the same press point and add up to (8, 6), since the travel is
    // added to wherever the handle stands.
    COMPARE_NEAR(handle->position(), Vector2(8, 6));
    QCOMPARE(handle->snapshotPath().pointCount(), 3);
    COMPARE_VECTOR_EXACT(handle->snapshotPath().pointAt(1), Vector2(10, 0));
    QVERIFY(handle->snapshotClosed());
    // The stroke never heard of the moves: its outline is untouched.
    QCOMPARE(stroke->path()->revision(), strokeRevision);
    // A drag of this type emits the finished signal but not the started one, so a listener cannot
    // rely on getting them in pairs.
    QCOMPARE(started.count(), 0);
    QCOMPARE(finished.count(), 2);
}

// acceptsInput() is false here, yet handleTouch does not consult it: a touch passed in directly
// still takes and frees the pointer.
void TestControlPoint::earlierHandleTakesInputRegardless()
{
    EditingScene editing;
    ToolManager manager(editing.context);
    ControlPoint handle;
    QVERIFY(!handle.acceptsInput());
    TouchPoint touch;
    touch.id = 4;
    touch.state = TouchPoint::Began;
    touch.position = editing.panel->view().sceneToView({0, 0});
    touch.drawContext = editing.context;
    QVERIFY(handle.handleTouch(touch, &manager));
    QCOMPARE(handle.activePointer(), 4);
    touch.state = TouchPoint::Cancelled;
    QVERIFY(handle.handleTouch(touch, &manager));
    QCOMPARE(handle.activePointer(), -1);

    editing.setZoom(2.0f);
    handle.Update(editing.panel, editing.context.get());
    QCOMPARE(handle.scale().x, 2.0f);
}

// Converting a ControlPoint must carry its settings over. The values differ from one another, so a
// skipped or swapped field shows up in the comparisons.
void TestControlPoint::convertedEarlierHandleKeepsItsState()
{
    ControlPoint earlier;
    earlier.setUserData(9);
    earlier.setAllowMagnifier(false);
    // Null pixels give a texture with a size but no image, and the handle's width 6 and height 4
    // are expected to follow from it.
    earlier.setTexture(Texture2D::fromPixels(GL_RGBA, nullptr, 6, 4, FilterLinear,
                                             WrapClampToEdge));
    earlier.setActive(false, true);
    earlier.setInheritParentTransform(false);
    earlier.setDrawSpace(DeviceSpace);
    earlier.setScale({2, 3});
    earlier.setAnchor({1, 2});
    earlier.setPosition({5, -7});
    earlier.setAngle(0.25f);

    const ControlPointVersioned handle(earlier);
    QCOMPARE(handle.userData(), 9);
    QVERIFY(!handle.allowsMagnifier());
    QCOMPARE(handle.texture(), earlier.texture());
    QCOMPARE(handle.width(), 6);
    QCOMPARE(handle.height(), 4);
    QVERIFY(!handle.isActive());
    QVERIFY(!handle.inheritsParentTransform());
    QCOMPARE(handle.drawSpace(), int(DeviceSpace));
    COMPARE_VECTOR_EXACT(handle.scale(), Vector2(2, 3));
    COMPARE_VECTOR_EXACT(handle.position(), Vector2(5, -7));
    COMPARE_VECTOR_EXACT(handle.anchor(), Vector2(1, 2));
    QCOMPARE(handle.angle(), 0.25f);
    QVERIFY(!handle.isSelectable());
    // No drag was under way on the earlier handle, and the converted one starts without a pointer
    // as well.
    QCOMPARE(handle.activePointer(), -1);
}

QTEST_MAIN(TestControlPoint)
#include "tst_controlpoint.moc"
