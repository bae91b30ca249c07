/*
 * Checks the frame round a selection of scene elements: how its handles scale, turn and move the
 * targets, how a finished drag becomes one undoable command, and how the frame stays out of the
 * saved document. Handles 0 to 7 run clockwise from the top-left corner, corners even and edges
 * odd; 8 rotates and 9 moves. FrameFixture sets up scene, manager, targets and frame and passes
 * mouse records straight to a handle. A press starts a drag, each move changes the targets at
 * once, and only the release pushes a command. Scene y grows downwards.
 */
#include "EditingScene.h"
#include "../scene/VectorCompare.h"

#include "render/TouchPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Layer.h"
#include "scene/Sprite.h"
#include "serialization/SceneSerializer.h"
#include "tools/ManipButton.h"
#include "tools/MoveVertexCommand.h"
#include "tools/SelectionBox.h"
#include "tools/ToolManager.h"
#include "tools/TransformManip.h"
#include "tools/TransformManipCommand.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <sstream>

using namespace LibVellum;

namespace {

// A frame in the manipulator layer around the given targets, as the select tool makes it.
struct FrameFixture
{
    // Takes a function instead of finished targets because they have to be created in the
    // fixture's own scene, which exists only once the members are built.
    explicit FrameFixture(const std::function<SceneElement::List(EditingScene &)> &makeTargets)
    {
        targets = makeTargets(editing);
        frame = std::make_shared<TransformManip>(targets, &manager);
        editing.content->manipLayer()->addChild(frame);
        // Lays the frame out round its targets. Until then it has no area, and the drags below
        // start from the handle positions this gives.
        frame->invalidate();
    }

    std::shared_ptr<ControlPointVersioned> handle(int index) const
    {
        return frame->handles().at(index);
    }

    // Presses the handle, moves it by each step and releases it.
    void drag(int index, const QList<Vector2> &steps, bool release = true)
    {
        // The steps are offsets in scene units that add up. The pointer position is tracked here
        // and not read back from the handle, because the handle may stop at the smallest size
        // while the pointer goes on. Passing false for release leaves the drag open.
        const auto h = handle(index);
        Vector2 at = h->position();
        h->handleMouse(editing.mouse(MouseInputEvent::Press, at), &manager);
        for (const Vector2 &step : steps) {
            at += step;
            h->handleMouse(editing.mouse(MouseInputEvent::Move, at), &manager);
        }
        if (release)
            h->handleMouse(editing.mouse(MouseInputEvent::Release, at), &manager);
    }

    // The cast is unchecked and fits only targets that are strokes; the sprite test reads targets
    // directly.
    std::shared_ptr<Stroke> stroke(int i) const { return std::static_pointer_cast<Stroke>(targets.at(i)); }
    UndoStack *undoStack() const { return editing.undoStack(); }

    // Has to stand before manager, whose initialiser reads editing.context.
    EditingScene editing;
    ToolManager manager{editing.context};
    SceneElement::List targets;
    std::shared_ptr<TransformManip> frame;
};

// The box is given by two opposite corners. Its 2:1 sides make the expected results of corner
// drags easy to work out.
SceneElement::List oneBox(EditingScene &s)
{
    return {s.addBox(0, 0, 40, 20)};
}

// Returns a list by value, so a result kept before a drag still holds the old points afterwards.
QList<Vector2> pointsOf(const Stroke &stroke)
{
    return stroke.path()->points();
}

// Clears the element itself and then everything below it, since a mark left on any descendant
// would matter to a test that starts from an unmodified scene.
void clearModifiedBelow(SceneElement &element)
{
    element.clearModified();
    for (const SceneElement::Pointer &child : element.children())
        clearModifiedBelow(*child);
}

} // namespace

class TestTransformManip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialisationFitsTheFrame();
    void cornerDragKeepsTheAspectRatio_data();
    void cornerDragKeepsTheAspectRatio();
    void edgeDragChangesOneDimension();
    void quarterTurnRotatesTheTargets();
    void dragIsOneCommandThatUndoesAndRedoesExactly();
    void dragHidesTheFrameUntilItEnds();
    void nonStrokeTargetsChangeTheirTransform();
    void edgeHandlesCanBeHidden();
    void moveAndRotateHandlesNeverMagnify();
    void degenerateBoxIsWidened();
    void collapsingDragStopsAtTheSmallestSize();
    void resizePastTheOppositeEdgeStops_data();
    void resizePastTheOppositeEdgeStops();
    void cancelledDragTakesTheChangeBack();
    void refitFrameStartsAfresh();
    void commandFollowsOnlyItsOwnFrame();
    void acceptButtonRelays();
    void selectionBoxDefaults();
    void frameIsNeverStored();
    void frameAreaIsKnownOnceLaidOut();
};

void TestTransformManip::initialisationFitsTheFrame()
{
    FrameFixture f(oneBox);
    QVERIFY(f.frame->isInitialized());
    // Four corners plus the first one repeated at index 4, which closes the outline.
    QCOMPARE(f.frame->path()->pointCount(), 5);
    QVERIFY(f.frame->path()->isClosed());
    COMPARE_NEAR(f.frame->corner(0), Vector2(0, 0));
    COMPARE_NEAR(f.frame->corner(1), Vector2(40, 0));
    COMPARE_NEAR(f.frame->corner(2), Vector2(40, 20));
    COMPARE_NEAR(f.frame->corner(3), Vector2(0, 20));
    COMPARE_NEAR(f.frame->path()->pointAt(4), Vector2(0, 0));
    QCOMPARE(f.frame->handles().size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(f.handle(i)->userData(), i);
    COMPARE_NEAR(f.handle(2)->position(), Vector2(40, 0));
    COMPARE_NEAR(f.handle(3)->position(), Vector2(40, 10));
    // 40 pixels at zoom 1 and content scale 2.
    COMPARE_NEAR(f.handle(8)->position(), Vector2(20, -80));
    // The move handle lies as far below the bottom edge as the rotate handle lies above the top
    // one: 20 + 80 = 100.
    COMPARE_NEAR(f.handle(9)->position(), Vector2(20, 100));
    QVERIFY(!f.frame->isSelectable());
    QVERIFY(!f.frame->acceptButton()->isActive());
    QCOMPARE(f.frame->elementType(), int(TransformManipType));
}

void TestTransformManip::cornerDragKeepsTheAspectRatio_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<Vector2>("topLeft");
    QTest::newRow("about the opposite corner") << quint32(0) << Vector2(0, 0);
    // Measured from the centre (20, 10), the pointer ends at (30, 10), which projects onto the
    // diagonal as (28, 14). The dragged corner is again (48, 24), and the opposite one moves out
    // by the same (8, 4) to (-8, -4).
    QTest::newRow("symmetric about the centre") << TransformManip::SymmetricCornersAndSides << Vector2(-8, -4);
}

void TestTransformManip::cornerDragKeepsTheAspectRatio()
{
    QFETCH(quint32, mask);
    QFETCH(Vector2, topLeft);
    FrameFixture f(oneBox);
    f.frame->setSymmetricHandleMask(mask);
    // The steps add up to (10, 0), a movement off the diagonal, so the result depends on the
    // projection.
    f.drag(4, {{4, 0}, {6, 0}});
    // Along the diagonal: (40, 20) + 10 projected onto (2, 1) gives (48, 24).
    COMPARE_NEAR(f.frame->corner(2), Vector2(48, 24));
    COMPARE_NEAR(f.frame->corner(0), topLeft);
    const QList<Vector2> points = pointsOf(*f.stroke(0));
    COMPARE_NEAR(points.at(2), Vector2(48, 24));
    COMPARE_NEAR(points.at(0), topLeft);
    const float width = points.at(1).x - points.at(0).x;
    const float height = points.at(3).y - points.at(0).y;
    // The ratio has to be 2 in both rows: 48 by 24 about the corner, 56 by 28 about the centre.
    QVERIFY(std::fabs(width / height - 2.0f) < 1e-3f);
}

void TestTransformManip::edgeDragChangesOneDimension()
{
    FrameFixture f(oneBox);
    // The right edge takes only the horizontal 10 of this step; the 5 downwards is dropped, so the
    // height stays 20.
    f.drag(3, {{10, 5}});
    COMPARE_NEAR(f.frame->corner(1), Vector2(50, 0));
    COMPARE_NEAR(f.frame->corner(2), Vector2(50, 20));
    COMPARE_NEAR(f.frame->corner(0), Vector2(0, 0));
    COMPARE_NEAR(f.stroke(0)->path()->pointAt(2), Vector2(50, 20));
    // The left side is the fixed one, so its points must not move.
    COMPARE_NEAR(f.stroke(0)->path()->pointAt(3), Vector2(0, 20));
}

void TestTransformManip::quarterTurnRotatesTheTargets()
{
    FrameFixture f(oneBox);
    const QList<Vector2> before = pointsOf(*f.stroke(0));
    // From above the centre (20, 10) round to its right: the top edge follows to the right.
    f.drag(8, {{90, 90}});
    const Vector2 centre(20, 10);
    const QList<Vector2> after = pointsOf(*f.stroke(0));
    for (int i = 0; i < before.size(); ++i) {
        const Vector2 r = before.at(i) - centre;
        // A quarter turn takes an offset (x, y) to (-y, x), clockwise on screen as y grows
        // downwards. Corner (0, 0) is (-20, -10) from the centre, which turns into (10, -20), so
        // it ends at (30, -10).
        COMPARE_NEAR(after.at(i), centre + Vector2(-r.y, r.x));
    }
    const auto command = std::dynamic_pointer_cast<TransformManipCommand>(f.undoStack()->command(0));
    QVERIFY(command);
    // Only the size of the angle is checked, not its sign.
    QVERIFY(std::fabs(std::fabs(command->rotationChange()) - float(M_PI / 2)) < 1e-4f);
    QVERIFY(std::fabs(std::fabs(f.frame->rotationTotal()) - float(M_PI / 2)) < 1e-4f);
    // The rotate handle stays outside the turned top edge.
    COMPARE_NEAR(f.handle(8)->position(), Vector2(110, 10));
}

void TestTransformManip::dragIsOneCommandThatUndoesAndRedoesExactly()
{
    // With two targets the frame spans both, from (0, 0) to (80, 40), and each drag has to change
    // them together.
    FrameFixture f([](EditingScene &s) {
        return SceneElement::List{s.addBox(0, 0, 40, 20), s.addBox(60, 10, 80, 40)};
    });
    const QList<Vector2> first = pointsOf(*f.stroke(0));
    const QList<Vector2> second = pointsOf(*f.stroke(1));
    QSignalSpy finished(f.frame.get(), &TransformManip::interactionFinished);
    f.drag(4, {{5, 3}, {5, 3}});
    f.drag(9, {{-7, 2}});
    QCOMPARE(finished.count(), 2);
    // The first drag had two moves, yet it counts as one command: the stack grows per release and
    // not per move.
    QCOMPARE(f.undoStack()->count(), 2);
    QCOMPARE(f.undoStack()->command(0)->name(), QStringLiteral("FreeTransform"));
    const QList<Vector2> draggedFirst = pointsOf(*f.stroke(0));
    const QList<Vector2> draggedFrame = f.frame->path()->points();

    f.undoStack()->undo();
    f.undoStack()->undo();
    // Both boxes have four points, so one index serves them both.
    for (int i = 0; i < first.size(); ++i) {
        COMPARE_NEAR(f.stroke(0)->path()->pointAt(i), first.at(i));
        COMPARE_NEAR(f.stroke(1)->path()->pointAt(i), second.at(i));
    }
    // Undo has to take the frame back along with its targets, or its handles would no longer fit
    // them.
    COMPARE_NEAR(f.frame->corner(0), Vector2(0, 0));
    COMPARE_NEAR(f.frame->corner(2), Vector2(80, 40));

    f.undoStack()->redo();
    f.undoStack()->redo();
    for (int i = 0; i < first.size(); ++i)
        COMPARE_NEAR(f.stroke(0)->path()->pointAt(i), draggedFirst.at(i));
    for (int i = 0; i < 5; ++i)
        COMPARE_NEAR(f.frame->path()->pointAt(i), draggedFrame.at(i));

    // A further drag records only its own movement.
    f.drag(9, {{3, 0}});
    // The point moves by (3, 0) alone. If the redone move of (-7, 2) were still part of the
    // frame's running total, it would be applied a second time here.
    COMPARE_NEAR(f.stroke(0)->path()->pointAt(0), draggedFirst.at(0) + Vector2(3, 0));
}

void TestTransformManip::dragHidesTheFrameUntilItEnds()
{
    FrameFixture f(oneBox);
    QSignalSpy started(f.frame.get(), &TransformManip::interactionStarted);
    QSignalSpy updated(f.frame.get(), &TransformManip::interactionUpdated);
    // The drag is left open, so the checks that follow see the state between press and release.
    f.drag(9, {{1, 0}, {1, 0}}, false);
    QCOMPARE(started.count(), 1);
    QCOMPARE(updated.count(), 2);
    QVERIFY(!f.frame->isActive());
    QVERIFY(!f.handle(0)->isActive());
    // The targets have already moved, but nothing can be undone until the drag ends.
    QCOMPARE(f.undoStack()->count(), 0);
    // The release goes to the handle that took the press. It has to be handled although the
    // handles are hidden at this moment, as it is what brings the frame back.
    f.handle(9)->handleMouse(f.editing.mouse(MouseInputEvent::Release, f.handle(9)->position()), &f.manager);
    QVERIFY(f.frame->isActive());
    QCOMPARE(f.undoStack()->count(), 1);
}

void TestTransformManip::nonStrokeTargetsChangeTheirTransform()
{
    FrameFixture f([](EditingScene &s) {
        auto sprite = std::make_shared<Sprite>();
        sprite->setSize(40, 20);
        sprite->setPosition({120, 60});
        s.design->addChild(sprite);
        return SceneElement::List{sprite};
    });
    const auto sprite = f.targets.at(0);
    // A sprite's position is its centre: 40 by 20 round (120, 60) puts the top-left corner at
    // (100, 50).
    COMPARE_NEAR(f.frame->corner(0), Vector2(100, 50));
    f.drag(4, {{10, 0}});
    // Scaled by 1.2 about the top-left corner (100, 50).
    COMPARE_NEAR(sprite->position(), Vector2(124, 62));
    // The pointer at (50, 20) from the fixed corner projects to (48, 24), and 48 / 40 = 1.2. The
    // centre goes from (20, 10) to (24, 12) off that corner, hence (124, 62).
    COMPARE_NEAR(sprite->scale(), Vector2(1.2f, 1.2f));
    // From above the centre (124, 62) to its right.
    f.drag(8, {{92, 92}});
    // The handle stood 80 above the top edge at y 50, at (124, -30). The step takes it to (216,
    // 62), level with the centre, which makes a quarter turn.
    QVERIFY(std::fabs(std::fabs(sprite->angle()) - float(M_PI / 2)) < 1e-3f);
    f.undoStack()->undo();
    f.undoStack()->undo();
    COMPARE_NEAR(sprite->position(), Vector2(120, 60));
    COMPARE_NEAR(sprite->scale(), Vector2(1, 1));
    QVERIFY(std::fabs(sprite->angle()) < 1e-5f);
}

void TestTransformManip::edgeHandlesCanBeHidden()
{
    FrameFixture f(oneBox);
    f.frame->setEdgeHandlesShown(false);
    f.frame->updateHandles();
    for (int i : {1, 3, 5, 7})
        QVERIFY(!f.handle(i)->isActive());
    // Hiding has to last: neither a drag, which hides and shows the whole frame, nor another
    // update of the handles may bring the edge handles back.
    f.drag(4, {{4, 2}});
    f.frame->updateHandles();
    for (int i : {1, 3, 5, 7})
        QVERIFY(!f.handle(i)->isActive());
    QVERIFY(f.handle(0)->isActive());
}

void TestTransformManip::moveAndRotateHandlesNeverMagnify()
{
    EditingScene editing;
    ToolManager manager(editing.context);
    // Both values are tried because the last two handles must refuse the magnifier even when the
    // others allow it.
    for (bool allow : {true, false}) {
        const auto frame = std::make_shared<TransformManip>(SceneElement::List{editing.addBox(0, 0, 10, 10)}, &manager);
        frame->setHandlesAllowMagnifier(allow);
        frame->invalidate();
        // Indices 0 to 7 are the scale handles, the only ones that follow the setting.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(frame->handles().at(i)->allowsMagnifier(), allow);
        QVERIFY(!frame->handles().at(TransformManip::RotateHandle)->allowsMagnifier());
        QVERIFY(!frame->handles().at(TransformManip::MoveHandle)->allowsMagnifier());
    }
}

void TestTransformManip::degenerateBoxIsWidened()
{
    FrameFixture f([](EditingScene &s) {
        return SceneElement::List{s.addStroke({{0, 5}, {40, 5}}, false)};
    });
    // The line has no height, so the frame is given a height of 1 round y 5, from 4.5 to 5.5. With
    // a height of 0, a scale factor of new over old height would be a division by zero.
    COMPARE_NEAR(f.frame->corner(0), Vector2(0, 4.5f));
    COMPARE_NEAR(f.frame->corner(2), Vector2(40, 5.5f));
    f.drag(4, {{10, 0}});
    f.drag(3, {{10, 0}});
    for (const Vector2 &p : pointsOf(*f.stroke(0)))
        QVERIFY(std::isfinite(p.x) && std::isfinite(p.y));
    // Two drags of 10 bring the right end close to 60; the first keeps the aspect ratio and so
    // falls slightly short. The bound of 55 leaves room for that, while the left end has to stay
    // at 0.
    QVERIFY(f.stroke(0)->path()->pointAt(1).x > 55.0f);
    QVERIFY(std::fabs(f.stroke(0)->path()->pointAt(0).x) < 1e-3f);
}

void TestTransformManip::collapsingDragStopsAtTheSmallestSize()
{
    FrameFixture f(oneBox);
    // The right edge dragged onto the left one stops a point pick's width (24 device pixels, 24
    // units at zoom 1) from it.
    f.drag(3, {{-40, 0}});
    // The pointer reaches x 0, but the edge stays 24 from the left side, so the width never
    // becomes 0 and later scaling still has a size to divide by.
    COMPARE_NEAR(f.frame->corner(1), Vector2(24, 0));
    COMPARE_NEAR(f.stroke(0)->path()->pointAt(1), Vector2(24, 0));
    for (const Vector2 &p : pointsOf(*f.stroke(0)))
        QVERIFY(std::isfinite(p.x) && std::isfinite(p.y));
    // The frame grows again once the pointer has come back to where it stopped.
    f.drag(3, {{-40, 0}, {50, 0}});
    // The pointer goes from 24 to -16 and back to 34, and the edge is at 34 again. The way past
    // the stop is not lost: counting the 50 from the stopped edge would give 74 instead.
    COMPARE_NEAR(f.stroke(0)->path()->pointAt(1), Vector2(34, 0));
}

// Every scale handle dragged far past the opposite side: the outline stops at the smallest size
// on the axes the handle shrinks (keeping its aspect ratio at a corner), never turns over, and
// keeps its place by the side (or, with the symmetric mask, the centre) that stays.
void TestTransformManip::resizePastTheOppositeEdgeStops_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QRectF>("expected");

    // The box is 120 by 60. At 2:1 the height reaches the limit of 24 first, which makes the width
    // 48, and with the bottom-right corner (120, 60) fixed the rest starts at (72, 36).
    QTest::newRow("top-left corner") << 0 << 0u << 1.0f << QRectF(72, 36, 48, 24);
    // An edge handle shrinks one axis only: the full width of 120 stays and the height stops at 24
    // above the fixed bottom edge.
    QTest::newRow("top edge") << 1 << 0u << 1.0f << QRectF(0, 36, 120, 24);
    QTest::newRow("top-right corner") << 2 << 0u << 1.0f << QRectF(0, 36, 48, 24);
    QTest::newRow("right edge") << 3 << 0u << 1.0f << QRectF(0, 0, 24, 60);
    QTest::newRow("bottom-right corner") << 4 << 0u << 1.0f << QRectF(0, 0, 48, 24);
    QTest::newRow("bottom edge") << 5 << 0u << 1.0f << QRectF(0, 0, 120, 24);
    QTest::newRow("bottom-left corner") << 6 << 0u << 1.0f << QRectF(72, 0, 48, 24);
    QTest::newRow("left edge") << 7 << 0u << 1.0f << QRectF(96, 0, 24, 60);
    // Here the centre (60, 30) stays, so 48 by 24 starts at (60 - 24, 30 - 12) = (36, 18).
    QTest::newRow("symmetric corner") << 0 << TransformManip::SymmetricCornersAndSides << 1.0f
                                      << QRectF(36, 18, 48, 24);
    QTest::newRow("symmetric edge") << 3 << TransformManip::SymmetricCornersAndSides << 1.0f
                                    << QRectF(48, 0, 24, 60);
    // At zoom 0.5 the 24 device pixels cover 12 scene units, so the height stops at 12 and the
    // width at 24.
    QTest::newRow("zoomed in") << 4 << 0u << 0.5f << QRectF(0, 0, 24, 12);
}

void TestTransformManip::resizePastTheOppositeEdgeStops()
{
    QFETCH(int, handle);
    QFETCH(quint32, mask);
    QFETCH(float, zoom);
    QFETCH(QRectF, expected);
    FrameFixture f([](EditingScene &s) { return SceneElement::List{s.addBox(0, 0, 120, 60)}; });
    f.editing.setZoom(zoom);
    f.frame->setSymmetricHandleMask(mask);
    // Leads from the handle to the centre of the box. The first step reaches the centre, the
    // second the opposite side and the third goes half a box beyond it.
    const Vector2 inward = Vector2(60, 30) - f.handle(handle)->position();
    // Checked before the drag as well, so that the same question afterwards shows that the drag
    // made the frame small.
    QVERIFY(!f.frame->isSmallOnScreen());

    f.drag(handle, {inward, inward, inward});
    QVERIFY(f.frame->isSmallOnScreen());

    const QList<Vector2> outline = pointsOf(*f.stroke(0));
    // Clockwise from the top left, the order in which the box was drawn. Comparing point by point
    // therefore also catches an outline that has turned over, which its bounds alone would not
    // show.
    const QList<Vector2> corners{Vector2(float(expected.left()), float(expected.top())),
                                 Vector2(float(expected.right()), float(expected.top())),
                                 Vector2(float(expected.right()), float(expected.bottom())),
                                 Vector2(float(expected.left()), float(expected.bottom()))};
    QCOMPARE(outline.size(), corners.size());
    for (int i = 0; i < corners.size(); ++i) {
        QVERIFY2(near(outline.at(i), corners.at(i), 0.01f),
                 qPrintable(QStringLiteral("point %1 at (%2, %3)").arg(i).arg(outline.at(i).x).arg(outline.at(i).y)));
    }
    // Stopping at the limit is still a change: the drag is recorded as one command.
    QCOMPARE(f.undoStack()->count(), 1);
}

void TestTransformManip::cancelledDragTakesTheChangeBack()
{
    FrameFixture f(oneBox);
    // A finished move comes first, so that cancelling has to return to this state and not to the
    // one the frame was created with.
    f.drag(9, {{5, 5}});
    const QList<Vector2> committed = pointsOf(*f.stroke(0));
    const auto h = f.handle(4);
    TouchPoint touch;
    touch.id = 2;
    touch.drawContext = f.editing.context;
    // Touch points carry view positions while handles have scene positions, so the handle's place
    // is converted first.
    touch.position = f.editing.panel->view().sceneToView(h->position());
    // This first delivery, before the state is set to Moved, starts the drag.
    h->handleTouch(touch, &f.manager);
    touch.state = TouchPoint::Moved;
    touch.position += Vector2(12, 6);
    h->handleTouch(touch, &f.manager);
    // Makes sure that the move has really changed the target, or there would be nothing for the
    // cancellation to take back.
    QVERIFY(f.stroke(0)->path()->pointAt(2).x > committed.at(2).x + 1);
    touch.state = TouchPoint::Cancelled;
    h->handleTouch(touch, &f.manager);

    QVERIFY(f.frame->isActive());
    // The one command is the earlier move; the cancelled drag leaves none.
    QCOMPARE(f.undoStack()->count(), 1);
    for (int i = 0; i < committed.size(); ++i)
        COMPARE_NEAR(f.stroke(0)->path()->pointAt(i), committed.at(i));
    COMPARE_NEAR(f.frame->corner(2), Vector2(45, 25));
    // A new drag has to build on the restored state, with nothing left over from the cancelled
    // scaling.
    f.drag(9, {{1, 0}});
    COMPARE_NEAR(f.stroke(0)->path()->pointAt(0), committed.at(0) + Vector2(1, 0));
}

void TestTransformManip::refitFrameStartsAfresh()
{
    FrameFixture f(oneBox);
    f.drag(4, {{10, 0}});
    // A path command on the target re-fits the frame around it.
    f.undoStack()->push(std::make_shared<MoveVertexCommand>(f.editing.handle(), f.stroke(0)->elementId(), 2, Vector2(2, 1)));
    // The first drag put this corner at (48, 24), and the vertex command moves it by (2, 1).
    COMPARE_NEAR(f.frame->corner(2), Vector2(50, 25));
    const QList<Vector2> before = pointsOf(*f.stroke(0));
    // Only this offset may show in the points. If the earlier scaling were still in the frame's
    // total, it would be applied again on top of the re-fitted shape.
    f.drag(9, {{3, -2}});
    for (int i = 0; i < before.size(); ++i)
        COMPARE_NEAR(f.stroke(0)->path()->pointAt(i), before.at(i) + Vector2(3, -2));
}

void TestTransformManip::commandFollowsOnlyItsOwnFrame()
{
    FrameFixture f(oneBox);
    f.drag(9, {{10, 0}});
    // The selection changes: the tool swaps the frame for one around another stroke.
    const auto other = f.editing.addBox(100, 0, 120, 10);
    const auto layer = f.editing.content->manipLayer();
    // The fixture still holds the old frame, so it stays alive although it is no longer in the
    // layer when its command is undone.
    layer->removeChild(f.frame);
    const auto next = std::make_shared<TransformManip>(SceneElement::List{other}, &f.manager);
    layer->addChild(next);
    next->invalidate();

    f.undoStack()->undo();
    COMPARE_NEAR(f.stroke(0)->path()->pointAt(0), Vector2(0, 0));
    // The undone command belongs to the other frame, so this one must not be shifted by the 10
    // that is taken back.
    COMPARE_NEAR(next->corner(0), Vector2(100, 0));
    next->handles().at(TransformManip::MoveHandle)->handleMouse(
        f.editing.mouse(MouseInputEvent::Press, next->handles().at(TransformManip::MoveHandle)->position()), &f.manager);
    next->handles().at(TransformManip::MoveHandle)->handleMouse(
        f.editing.mouse(MouseInputEvent::Move, next->handles().at(TransformManip::MoveHandle)->position() + Vector2(1, 0)), &f.manager);
    // The first corner starts at (100, 0) and moves by 1 alone, so undoing the other frame's
    // command left nothing behind in this one.
    COMPARE_NEAR(other->path()->pointAt(0), Vector2(101, 0));
}

void TestTransformManip::acceptButtonRelays()
{
    FrameFixture f(oneBox);
    f.frame->setAcceptButtonShown(true);
    f.frame->Update(f.editing.panel, f.editing.context.get());
    const auto button = f.frame->acceptButton();
    // The button is inactive by default; being shown and updated has made it active and given it a
    // place.
    QVERIFY(button->isActive());
    COMPARE_NEAR(button->position(), Vector2(40, 92));
    QSignalSpy accepted(f.frame.get(), &TransformManip::accepted);
    button->handleMouse(f.editing.mouse(MouseInputEvent::Press, button->position()), &f.manager);
    button->handleMouse(f.editing.mouse(MouseInputEvent::Release, button->position()), &f.manager);
    QCOMPARE(accepted.count(), 1);
    // Accepting only sends the signal; it is no change to the targets, so nothing is there to
    // undo.
    QCOMPARE(f.undoStack()->count(), 0);
}

void TestTransformManip::selectionBoxDefaults()
{
    const SelectionBox box;
    QCOMPARE(box.elementType(), int(SelectionBoxType));
    QVERIFY(!box.isActive());
    QVERIFY(!box.isSelectable());
    QVERIFY(!box.tracksModifications());
    QVERIFY(box.brushColor() == Color4ub(230, 230, 230, 160));
    QCOMPARE(box.brushRadius(), 1.0f);
}

// The frame is the editor's, not the user's: a scene saved while it is shown stores the targets
// as they are and no frame, and showing it is no change of the document.
void TestTransformManip::frameIsNeverStored()
{
    FrameFixture f(oneBox);
    QVERIFY(!f.frame->tracksModifications());
    const QList<Vector2> before = pointsOf(*f.stroke(0));
    f.drag(TransformManip::MoveHandle, {Vector2(15, 5)});
    // The frame has to be in the layer at the time of saving, or its absence from the loaded scene
    // would prove nothing.
    QVERIFY(f.editing.content->manipLayer()->children().contains(f.frame));

    std::ostringstream stream;
    QVERIFY(SceneSerializer::saveSceneBinary(f.editing.scene, stream));
    // Kept in a named string because the view passed to the loader does not own the bytes.
    const std::string bytes = stream.str();
    const std::shared_ptr<Scene> loaded = SceneSerializer::loadSceneBinary(std::string_view(bytes));
    QVERIFY(loaded);
    const std::shared_ptr<ContentLayer> content = loaded->contentLayerAt(0);
    QVERIFY(content->manipLayer()->children().isEmpty());
    const auto box = std::dynamic_pointer_cast<Stroke>(content->designLayers().constFirst()->children().constFirst());
    QVERIFY(box);
    QList<Vector2> moved;
    for (const Vector2 &point : before)
        moved.append(point + Vector2(15, 5));
    // The move is stored in the points themselves, so the loaded box has to show the dragged
    // outline and not the original one.
    QCOMPARE(pointsOf(*box), moved);

    // Fitting a new frame to a target of an unmodified scene leaves it unmodified.
    f.editing.content->manipLayer()->removeChild(f.frame);
    // The drag above has left its marks. They are cleared so that the scene starts unmodified,
    // otherwise the last check could not tell whether the new frame marked anything.
    clearModifiedBelow(*f.editing.content);
    QVERIFY(f.editing.scene->isUnmodified());
    const auto again = std::make_shared<TransformManip>(f.targets, &f.manager);
    f.editing.content->manipLayer()->addChild(again);
    // Fits the frame to its targets and places its handles, the step that might mark the scene as
    // modified.
    again->invalidate();
    QVERIFY(f.editing.scene->isUnmodified());
}

// Defines main and needs only the class declaration above, so a test body may still follow it.
QTEST_MAIN(TestTransformManip)
// A press may come before the frame's first layout: it has no area then.
void TestTransformManip::frameAreaIsKnownOnceLaidOut()
{
    EditingScene editing;
    ToolManager manager(editing.context);
    const auto frame = std::make_shared<TransformManip>(SceneElement::List{editing.addBox(0, 0, 40, 20)}, &manager);
    // The point is the middle of the target, so it is refused only because the frame has not been
    // laid out yet.
    QVERIFY(!frame->frameContains({20, 10}));
    frame->invalidate();
    QVERIFY(frame->frameContains({20, 10}));
    // The border counts as inside: the corner itself is accepted, while a point 1 unit beyond an
    // edge is not.
    QVERIFY(frame->frameContains({0, 0}));
    QVERIFY(!frame->frameContains({41, 10}));
    QVERIFY(!frame->frameContains({20, -1}));
}

#include "tst_transformmanip.moc"
