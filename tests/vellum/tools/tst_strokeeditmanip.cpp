/*
 * Tests StrokeEditManip, which lays handles over a stroke's points and turns drags and button
 * clicks into undoable commands. Mouse or touch events go to a handle, the handle's drag opens a
 * macro, and its moves push commands that change the stroke; the editor's handles then follow the
 * stroke. Much of the file checks that this macro is closed however the drag ends, and that it
 * nests in a macro already held open by a tool. Positions are checked after layOut() where the
 * layout places the item, as it does for the move handle and the buttons.
 */
#include "EditingScene.h"
#include "../scene/VectorCompare.h"

#include "render/TouchPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Layer.h"
#include "tools/AddPathPointCommand.h"
#include "tools/ManipButton.h"
#include "tools/MoveVertexCommand.h"
#include "tools/PathMoveCommand.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"
#include "tools/UndoMacroCommand.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// A stroke edited by a manipulator in the manipulator layer, as the select tool sets them up.
struct EditorFixture
{
    // The editor is given the stroke's element id and the context, not the stroke itself. It joins
    // the manipulator layer before its handles are built, and the closing layOut() gives the move
    // handle a position that drag() can press on.
    explicit EditorFixture(const QList<Vector2> &points)
    {
        stroke = editing.addStroke(points);
        editor = std::make_shared<StrokeEditManip>(stroke->elementId(), editing.context);
        editing.content->manipLayer()->addChild(editor);
        editor->invalidate();
        editor->rebuildControlPoints();
        layOut();
    }

    // Runs the per-frame update by hand. Call it after changing the zoom, moving the stroke or
    // showing a button, and before reading positions that depend on those.
    void layOut() { editor->Update(editing.panel, editing.context.get()); }

    // Steps are offsets from the previous pointer position, not scene points. {2, 0}, {2, 0}, {1,
    // 0} moves the pointer by 5 in total.
    void drag(const std::shared_ptr<ControlPointVersioned> &handle, const QList<Vector2> &steps)
    {
        // Tracked apart from the handle, which moves during the drag; adding steps to the handle's
        // own position would mix the two.
        Vector2 at = handle->position();
        handle->handleMouse(editing.mouse(MouseInputEvent::Press, at), &manager);
        for (const Vector2 &step : steps) {
            at += step;
            handle->handleMouse(editing.mouse(MouseInputEvent::Move, at), &manager);
        }
        handle->handleMouse(editing.mouse(MouseInputEvent::Release, at), &manager);
    }

    // Presses at the button's current position, so the button must have been laid out first.
    void click(ManipButton &button)
    {
        button.handleMouse(editing.mouse(MouseInputEvent::Press, button.position()), &manager);
        button.handleMouse(editing.mouse(MouseInputEvent::Release, button.position()), &manager);
    }

    UndoStack *undoStack() const { return editing.undoStack(); }

    // Declared first because manager is initialised from editing.context. Members are destroyed in
    // reverse order, so the scene goes last.
    EditingScene editing;
    ToolManager manager{editing.context};
    std::shared_ptr<Stroke> stroke;
    std::shared_ptr<StrokeEditManip> editor;
};

// Lopsided on purpose: no point is the mirror image of another, so a symmetry step visibly changes
// the path. The points span x 100 to 140 and y -2 to 22, the box that the expected positions are
// derived from.
const QList<Vector2> Hexagon{{100, 0}, {110, 5}, {115, 20}, {140, 22}, {135, 4}, {125, -2}};

} // namespace

class TestStrokeEditManip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialisationBuildsHandlesAndButtons();
    void vertexDragIsOneMacroWithOneCommand();
    void moveHandleMovesThePositionNotThePoints();
    void symmetryMirrorsTheFirstHalfInOneStep();
    void symmetryWithoutPartnersRecordsAnEmptyStep();
    void handlesFollowOrAreRebuilt();
    void acceptButtonShowsAndRelays();
    void layoutPushesNothing();
    void cancelledDragClosesItsMacro();
    void droppedManipulatorClosesItsMacro();
    void dragsInsideAToolMacroUndoAndRedo();
    void undoInsideARunningDragRedoes();
    void dragGoesOnAfterItsStepsWereUndone();
};

void TestStrokeEditManip::initialisationBuildsHandlesAndButtons()
{
    EditorFixture f(Hexagon);
    QVERIFY(f.editor->isInitialized());
    QCOMPARE(f.editor->vertexHandles().size(), 6);
    for (int i = 0; i < 6; ++i) {
        // userData() holds the index of the point the handle edits; the move handle uses -1
        // because it stands for no point.
        QCOMPARE(f.editor->vertexHandles().at(i)->userData(), i);
        COMPARE_NEAR(f.editor->vertexHandles().at(i)->position(), Hexagon.at(i));
    }
    QVERIFY(f.editor->moveHandle());
    QCOMPARE(f.editor->moveHandle()->userData(), -1);
    QVERIFY(!f.editor->moveHandle()->allowsMagnifier());
    // 40 pixels below the box, which spans x 100..140 and y -2..22, at zoom 1.
    COMPARE_NEAR(f.editor->moveHandle()->position(), Vector2(120, 62));
    QVERIFY(f.editor->acceptButton());
    QVERIFY(!f.editor->isSelectable());
    QVERIFY(!f.editor->tracksModifications());

    const auto disabled = std::make_shared<StrokeEditManip>(f.stroke->elementId(), f.editing.context);
    // Both options are set before invalidate(), so the manipulator is initialised with them.
    disabled->setMoveHandleEnabled(false);
    disabled->setOrangeAcceptButton();
    disabled->invalidate();
    QVERIFY(!disabled->moveHandle());
    QCOMPARE(disabled->acceptButton()->uncheckedTexturePath(), QStringLiteral(":/Manip/manipButtonOrange.png"));
}

void TestStrokeEditManip::vertexDragIsOneMacroWithOneCommand()
{
    EditorFixture f(Hexagon);
    f.drag(f.editor->vertexHandles().at(2), {{2, 0}, {2, 0}, {1, 0}});
    // The three steps add up to 5 in x, from 115 to 120.
    COMPARE_NEAR(f.stroke->path()->pointAt(2), Vector2(120, 20));
    QCOMPARE(f.undoStack()->count(), 1);
    // The stack holds one entry for the whole drag; the cast shows that it is a macro and not a
    // bare command.
    const auto macro = std::dynamic_pointer_cast<UndoMacroCommand>(f.undoStack()->command(0));
    QVERIFY(macro);
    QCOMPARE(macro->name(), QStringLiteral("Move point"));
    QVERIFY(!macro->isOpen());
    // The placeholder and one merged vertex move.
    QCOMPARE(macro->childCount(), 2);

    f.undoStack()->undo();
    COMPARE_NEAR(f.stroke->path()->pointAt(2), Vector2(115, 20));
    // The handle has to follow the stroke on undo as well, or it would stay behind at the dragged
    // place.
    COMPARE_NEAR(f.editor->vertexHandles().at(2)->position(), Vector2(115, 20));
    f.undoStack()->redo();
    COMPARE_NEAR(f.stroke->path()->pointAt(2), Vector2(120, 20));
}

void TestStrokeEditManip::moveHandleMovesThePositionNotThePoints()
{
    EditorFixture f(Hexagon);
    f.drag(f.editor->moveHandle(), {{4, 1}, {6, 3}});
    // The two steps add up to (10, 4), which goes into the stroke's position. The path's own
    // points are compared exactly because they must not be rewritten at all.
    COMPARE_NEAR(f.stroke->position(), Vector2(10, 4));
    COMPARE_VECTOR_EXACT(f.stroke->path()->pointAt(0), Hexagon.at(0));
    QCOMPARE(f.undoStack()->count(), 1);
    QCOMPARE(f.undoStack()->command(0)->name(), QStringLiteral("Move point"));
    // The vertex handles lie in scene coordinates, so the first one is at (100, 0) + (10, 4).
    COMPARE_NEAR(f.editor->vertexHandles().at(0)->position(), Vector2(110, 4));
    // The move handle is placed by the layout: the shifted box puts it at (120 + 10, 62 + 4).
    f.layOut();
    COMPARE_NEAR(f.editor->moveHandle()->position(), Vector2(130, 66));

    f.undoStack()->undo();
    COMPARE_NEAR(f.stroke->position(), Vector2(0, 0));
}

void TestStrokeEditManip::symmetryMirrorsTheFirstHalfInOneStep()
{
    EditorFixture f(Hexagon);
    f.editor->setSymmetryButtonShown(true);
    // The symmetry button needs a layout after it is shown, since click() presses at its position.
    f.layOut();
    QVERIFY(f.editor->symmetryButton());
    f.click(*f.editor->symmetryButton());

    // The box spans x 100..140: the axis is x = 120, also with the manipulator outside any
    // content layer's own children.
    QCOMPARE(f.undoStack()->count(), 1);
    QCOMPARE(f.undoStack()->command(0)->name(), QStringLiteral("Symmetry Enabled"));
    // Point i is paired with point 5 - i, and the first half is overwritten from the second.
    // Mirroring x about 120 gives 240 - x: point 0 takes (125, -2) and becomes (115, -2), while
    // point 5 stays exactly as it was.
    for (int i = 0; i < 3; ++i) {
        const Vector2 partner = Hexagon.at(5 - i);
        COMPARE_NEAR(f.stroke->path()->pointAt(i), Vector2(240 - partner.x, partner.y));
        COMPARE_VECTOR_EXACT(f.stroke->path()->pointAt(5 - i), partner);
    }
    // The mesh batch the symmetry opened is closed again: path edits signal as before.
    QVERIFY(!f.stroke->arePathSignalsDeferred());
    QSignalSpy modified(f.stroke.get(), &Stroke::strokePathModified);
    const Vector2 mirrored = f.stroke->path()->pointAt(0);
    f.stroke->setPathPoint(0, {0, 0});
    QCOMPARE(modified.count(), 1);
    // The probing edit went past the undo stack. Without putting the point back, undo would start
    // from a path that the symmetry step never produced.
    f.stroke->setPathPoint(0, mirrored);

    f.undoStack()->undo();
    for (int i = 0; i < 6; ++i)
        COMPARE_NEAR(f.stroke->path()->pointAt(i), Hexagon.at(i));
}

void TestStrokeEditManip::symmetryWithoutPartnersRecordsAnEmptyStep()
{
    EditingScene editing;
    // Three points, of which the symmetry step moves none.
    const auto stroke = editing.addStroke({{0, 0}, {10, 0}, {5, 10}});
    const auto editor = std::make_shared<StrokeEditManip>(stroke->elementId(), editing.context);
    editing.content->manipLayer()->addChild(editor);
    editor->invalidate();
    editor->setSymmetryButtonShown(true);
    // Called by name through the meta-object, with no button laid out or clicked. If the name did
    // not resolve, no step would be recorded and the next check would fail.
    QMetaObject::invokeMethod(editor.get(), "symmetryClicked");
    QCOMPARE(editing.undoStack()->count(), 1);
    // The step is recorded although nothing moved; its one child is the macro's placeholder.
    QCOMPARE(editing.undoStack()->command(0)->childCount(), 1);
    COMPARE_VECTOR_EXACT(stroke->path()->pointAt(0), Vector2(0, 0));

    editor->setSymmetryButtonShown(false);
    // Hiding drops the symmetry button altogether, whereas the accept button stays and merely
    // turns inactive.
    QVERIFY(!editor->symmetryButton());
}

void TestStrokeEditManip::handlesFollowOrAreRebuilt()
{
    EditorFixture f(Hexagon);
    const auto firstHandle = f.editor->vertexHandles().at(0);
    f.undoStack()->push(std::make_shared<MoveVertexCommand>(f.editing.handle(), f.stroke->elementId(), 0, Vector2(3, 3)));
    // Moving a point keeps the handle objects and just shifts them. Replacing them here would pull
    // the handle from under a drag that is pushing this same command.
    QCOMPARE(f.editor->vertexHandles().at(0), firstHandle);
    COMPARE_NEAR(firstHandle->position(), Vector2(103, 3));

    f.undoStack()->push(std::make_shared<AddPathPointCommand>(f.editing.handle(), f.stroke->elementId(), 1, Vector2(105, 1)));
    // A new point changes the numbering, so the handles are rebuilt and renumbered. The old ones
    // must leave the children too, or they would stay in the scene with stale indices.
    QCOMPARE(f.editor->vertexHandles().size(), 7);
    QVERIFY(f.editor->vertexHandles().at(0) != firstHandle);
    QVERIFY(!f.editor->children().contains(firstHandle));
    for (int i = 0; i < 7; ++i)
        QCOMPARE(f.editor->vertexHandles().at(i)->userData(), i);
    COMPARE_NEAR(f.editor->vertexHandles().at(1)->position(), Vector2(105, 1));
    // The two pushes are all there is: rebuilding the handles records nothing.
    QCOMPARE(f.undoStack()->count(), 2);
}

void TestStrokeEditManip::acceptButtonShowsAndRelays()
{
    EditorFixture f(Hexagon);
    const auto button = f.editor->acceptButton();
    QVERIFY(!button->isActive());
    f.editor->setAcceptButtonShown(true);
    f.layOut();
    QVERIFY(button->isActive());
    // Level with the move handle, 40 below the box, but at the right edge of the box instead of
    // its middle.
    COMPARE_NEAR(button->position(), Vector2(140, 62));
    QSignalSpy accepted(f.editor.get(), &StrokeEditManip::accepted);
    f.click(*button);
    QCOMPARE(accepted.count(), 1);
    f.editor->setAcceptButtonShown(false);
    f.layOut();
    QVERIFY(!button->isActive());
}

void TestStrokeEditManip::layoutPushesNothing()
{
    EditorFixture f(Hexagon);
    // The stroke moves by a command outside the manipulator's drags, then the view zooms.
    f.stroke->setPosition({7, -3});
    f.stroke->worldTransform();
    for (float zoom : {0.5f, 1.0f, 2.5f, 0.25f}) {
        f.editing.setZoom(zoom);
        f.editor->rebuildControlPoints();
        f.layOut();
        // The box's lower middle, (120, 22), moved by (7, -3) is (127, 19). The gap of 40 pixels
        // becomes 40 * zoom scene units: y is 39 at zoom 0.5 and 119 at zoom 2.5.
        COMPARE_NEAR(f.editor->moveHandle()->position(), Vector2(127, 19 + 40 * zoom));
    }
    // Placing handles goes through the same handle objects as dragging them. A layout mistaken for
    // a drag would show up here as a step, or below as a moved stroke.
    QCOMPARE(f.undoStack()->count(), 0);
    COMPARE_VECTOR_EXACT(f.stroke->position(), Vector2(7, -3));
    for (int i = 0; i < 6; ++i)
        COMPARE_VECTOR_EXACT(f.stroke->path()->pointAt(i), Hexagon.at(i));
    COMPARE_NEAR(f.editor->vertexHandles().at(3)->position(), Vector2(147, 19));
}

void TestStrokeEditManip::cancelledDragClosesItsMacro()
{
    EditorFixture f(Hexagon);
    const auto handle = f.editor->vertexHandles().at(1);
    TouchPoint touch;
    // The same id runs through all three states, so they belong to one touch.
    touch.id = 4;
    touch.drawContext = f.editing.context;
    touch.position = handle->position();
    touch.state = TouchPoint::Began;
    handle->handleTouch(touch, &f.manager);
    touch.position += Vector2(3, 0);
    touch.state = TouchPoint::Moved;
    handle->handleTouch(touch, &f.manager);
    touch.state = TouchPoint::Cancelled;
    handle->handleTouch(touch, &f.manager);

    QVERIFY(!f.undoStack()->command(0)->isOpen());
    // A command pushed after the cancel must become a second step. With the macro still open it
    // would be swallowed and the count would stay at 1.
    f.undoStack()->push(std::make_shared<MoveVertexCommand>(f.editing.handle(), f.stroke->elementId(), 4, Vector2(1, 1)));
    QCOMPARE(f.undoStack()->count(), 2);
}

void TestStrokeEditManip::droppedManipulatorClosesItsMacro()
{
    EditorFixture f(Hexagon);
    // This reference keeps the handle alive after its editor is gone; the editor itself is
    // released below.
    const auto handle = f.editor->vertexHandles().at(1);
    handle->handleMouse(f.editing.mouse(MouseInputEvent::Press, handle->position()), &f.manager);
    handle->handleMouse(f.editing.mouse(MouseInputEvent::Move, handle->position() + Vector2(2, 0)), &f.manager);
    // The layer and the fixture both hold the editor, so both references have to go before it is
    // destroyed. No release event ever arrives, and the macro must be closed all the same.
    f.editing.content->manipLayer()->removeChild(f.editor);
    f.editor.reset();
    QVERIFY(!f.undoStack()->command(0)->isOpen());
}

void TestStrokeEditManip::dragsInsideAToolMacroUndoAndRedo()
{
    // A drawing tool holds its macro open while the user drags two handles.
    EditorFixture f(Hexagon);
    f.undoStack()->beginMacro(QStringLiteral("anonymous"));
    f.drag(f.editor->vertexHandles().at(0), {{0, 5}});
    f.drag(f.editor->vertexHandles().at(3), {{5, 0}, {5, 0}});
    // Both drags open macros of their own, but these nest in the tool's macro, so the stack still
    // shows a single step.
    QCOMPARE(f.undoStack()->count(), 1);

    // While the outer macro is open, undo takes back just its latest child: point 3 returns from
    // 150 to 140, and the first drag's change to point 0 stays.
    f.undoStack()->undo();
    COMPARE_NEAR(f.stroke->path()->pointAt(3), Vector2(140, 22));
    COMPARE_NEAR(f.stroke->path()->pointAt(0), Vector2(100, 5));
    f.undoStack()->redo();
    COMPARE_NEAR(f.stroke->path()->pointAt(3), Vector2(150, 22));
    f.undoStack()->endMacro();
    QVERIFY(!f.undoStack()->command(0)->isOpen());

    // Once the outer macro is closed it is undone as a whole, both drags together.
    f.undoStack()->undo();
    COMPARE_NEAR(f.stroke->path()->pointAt(0), Vector2(100, 0));
    COMPARE_NEAR(f.stroke->path()->pointAt(3), Vector2(140, 22));
    QVERIFY(!f.undoStack()->canUndo());
    f.undoStack()->redo();
    COMPARE_NEAR(f.stroke->path()->pointAt(0), Vector2(100, 5));
    COMPARE_NEAR(f.stroke->path()->pointAt(3), Vector2(150, 22));
}

void TestStrokeEditManip::undoInsideARunningDragRedoes()
{
    // Each step of a move-handle drag is a command of its own inside the drag's open macro,
    // which sits inside the tool's open macro.
    EditorFixture f(Hexagon);
    f.undoStack()->beginMacro(QStringLiteral("anonymous"));
    const auto handle = f.editor->moveHandle();
    Vector2 at = handle->position();
    handle->handleMouse(f.editing.mouse(MouseInputEvent::Press, at), &f.manager);
    for (const Vector2 &step : {Vector2(4, 0), Vector2(0, 3)}) {
        at += step;
        handle->handleMouse(f.editing.mouse(MouseInputEvent::Move, at), &f.manager);
    }
    COMPARE_NEAR(f.stroke->position(), Vector2(4, 3));

    // Undo reaches through both open macros to the last move and removes (0, 3), leaving (4, 0).
    // Move-handle steps do not merge as vertex moves do, so a step can be undone in the middle of
    // the drag.
    f.undoStack()->undo();
    COMPARE_NEAR(f.stroke->position(), Vector2(4, 0));
    QVERIFY(f.undoStack()->canRedo());
    f.undoStack()->redo();
    COMPARE_NEAR(f.stroke->position(), Vector2(4, 3));

    // The release closes the drag's macro and endMacro() the tool's, from the inside out.
    handle->handleMouse(f.editing.mouse(MouseInputEvent::Release, at), &f.manager);
    f.undoStack()->endMacro();
    QCOMPARE(f.undoStack()->count(), 1);
    QVERIFY(!f.undoStack()->command(0)->isOpen());
    f.undoStack()->undo();
    COMPARE_NEAR(f.stroke->position(), Vector2(0, 0));
    f.undoStack()->redo();
    COMPARE_NEAR(f.stroke->position(), Vector2(4, 3));
}

void TestStrokeEditManip::dragGoesOnAfterItsStepsWereUndone()
{
    // Undo while a vertex drag runs takes back its only (merged) step; the drag then goes on.
    EditorFixture f(Hexagon);
    f.undoStack()->beginMacro(QStringLiteral("anonymous"));
    // An earlier command in the tool's macro, which the undo during the drag must not touch: point
    // 5 goes from (125, -2) to (125, -5) and is still there at the end.
    f.undoStack()->push(std::make_shared<MoveVertexCommand>(f.editing.handle(), f.stroke->elementId(), 5, Vector2(0, -3)));
    const auto handle = f.editor->vertexHandles().at(2);
    Vector2 at = handle->position();
    handle->handleMouse(f.editing.mouse(MouseInputEvent::Press, at), &f.manager);
    at += Vector2(4, 0);
    handle->handleMouse(f.editing.mouse(MouseInputEvent::Move, at), &f.manager);
    f.undoStack()->undo();
    COMPARE_NEAR(f.stroke->path()->pointAt(2), Vector2(115, 20));
    // The pointer carries on from where it was, not from the drag's start. The handle adds the
    // distance since the previous event, so the undone (4, 0) does not come back and point 2 ends
    // at (115, 22).
    at += Vector2(0, 2);
    handle->handleMouse(f.editing.mouse(MouseInputEvent::Move, at), &f.manager);
    handle->handleMouse(f.editing.mouse(MouseInputEvent::Release, at), &f.manager);

    // The drag closed its own macro; the tool's is still open and gathers the next command.
    QVERIFY(f.undoStack()->command(0)->isOpen());
    f.undoStack()->push(std::make_shared<MoveVertexCommand>(f.editing.handle(), f.stroke->elementId(), 4, Vector2(1, 0)));
    f.undoStack()->endMacro();
    // The early command, the drag and the late command were all gathered into one step.
    QCOMPARE(f.undoStack()->count(), 1);
    QVERIFY(!f.undoStack()->command(0)->isOpen());
    COMPARE_NEAR(f.stroke->path()->pointAt(2), Vector2(115, 22));
    COMPARE_NEAR(f.stroke->path()->pointAt(5), Vector2(125, -5));

    // One undo must restore all six points, including those changed before and after the
    // interrupted drag.
    f.undoStack()->undo();
    for (int i = 0; i < 6; ++i)
        COMPARE_NEAR(f.stroke->path()->pointAt(i), Hexagon.at(i));
    QVERIFY(!f.undoStack()->canUndo());
}

QTEST_MAIN(TestStrokeEditManip)
#include "tst_strokeeditmanip.moc"
