/*
 * Pushes path-editing commands onto an undo stack and checks what they do to a stroke, what undo
 * restores and which manipulators are refreshed. Pushing a command also runs it, so the stroke is
 * checked straight after the push. Commands name their stroke by element id, apart from the
 * position move, which is given the stroke itself; a stroke that has left the scene is not
 * changed. After an edit, an editor or frame in the manipulator layer follows if it belongs to the
 * edited stroke.
 */
#include "EditingScene.h"
#include "../scene/VectorCompare.h"

#include "scene/ControlPointVersioned.h"
#include "scene/Layer.h"
#include "tools/AddPathPointCommand.h"
#include "tools/DeleteVertexCommand.h"
#include "tools/MoveVertexCommand.h"
#include "tools/PathMoveCommand.h"
#include "tools/StrokeEditManip.h"
#include "tools/TransformManip.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

class TestPathCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void movesOfOneVertexMerge();
    void movesOfDifferentVerticesStaySeparate();
    void deleteVertexUndoesExactly();
    void addPathPointInsertsOrAppends_data();
    void addPathPointInsertsOrAppends();
    void droppedAppendUndoesNothing();
    void pathMoveMovesThePositionNotThePoints();
    void missingStrokeChangesNothing();
    void refreshRebuildsOnlyTheStrokesOwnEditor();
    void refreshFitsAFrameOnlyForItsTargets_data();
    void refreshFitsAFrameOnlyForItsTargets();
};

void TestPathCommands::movesOfOneVertexMerge()
{
    EditingScene s;
    const auto stroke = s.addStroke({{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}});
    s.undoStack()->push(std::make_shared<MoveVertexCommand>(s.handle(), stroke->elementId(), 3, Vector2(1, 0)));
    // Same stroke and same vertex, so this move is folded into the first: (1, 0) + (2, 1) = (3,
    // 1), which takes vertex 3 from (5, 15) to (8, 16).
    s.undoStack()->push(std::make_shared<MoveVertexCommand>(s.handle(), stroke->elementId(), 3, Vector2(2, 1)));
    QCOMPARE(s.undoStack()->count(), 1);
    const auto merged = std::dynamic_pointer_cast<MoveVertexCommand>(s.undoStack()->command(0));
    QVERIFY(merged);
    QCOMPARE(merged->name(), QStringLiteral("MoveVertex"));
    COMPARE_NEAR(merged->delta(), Vector2(3, 1));
    COMPARE_NEAR(stroke->path()->pointAt(3), Vector2(8, 16));

    // One undo takes back both moves, since the stack holds a single command.
    s.undoStack()->undo();
    COMPARE_NEAR(stroke->path()->pointAt(3), Vector2(5, 15));
}

void TestPathCommands::movesOfDifferentVerticesStaySeparate()
{
    EditingScene s;
    const auto stroke = s.addStroke({{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}});
    s.undoStack()->push(std::make_shared<MoveVertexCommand>(s.handle(), stroke->elementId(), 3, Vector2(1, 0)));
    // A different vertex is enough to stop the merge, though the stroke and the delta are the
    // same.
    s.undoStack()->push(std::make_shared<MoveVertexCommand>(s.handle(), stroke->elementId(), 4, Vector2(1, 0)));
    QCOMPARE(s.undoStack()->count(), 2);
}

void TestPathCommands::deleteVertexUndoesExactly()
{
    EditingScene s;
    const auto stroke = s.addStroke({{1.5f, 2.5f}, {10, 0}, {10, 10}});
    // Index 0 is the edge case: undo has to put the point back in front of the others, not at the
    // end.
    auto command = std::make_shared<DeleteVertexCommand>(s.handle(), stroke->elementId(), 0);
    QCOMPARE(command->name(), QStringLiteral("DeleteVertex"));
    s.undoStack()->push(command);
    QCOMPARE(stroke->path()->pointCount(), 2);
    s.undoStack()->undo();
    QCOMPARE(stroke->path()->pointCount(), 3);
    COMPARE_VECTOR_EXACT(stroke->path()->pointAt(0), Vector2(1.5f, 2.5f));
    COMPARE_VECTOR_EXACT(stroke->path()->pointAt(1), Vector2(10, 0));
}

void TestPathCommands::addPathPointInsertsOrAppends_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expectedIndex");
    QTest::newRow("index inside the path inserts before that point") << 1 << 1;
    QTest::newRow("index equal to the count appends") << 3 << 3;
}

void TestPathCommands::addPathPointInsertsOrAppends()
{
    QFETCH(int, index);
    QFETCH(int, expectedIndex);
    EditingScene s;
    const auto stroke = s.addStroke({{0, 0}, {10, 0}, {10, 10}}, false);
    // The stroke sits elsewhere in the scene: the point is given in scene coordinates.
    stroke->setPosition({100, 50});
    stroke->worldTransform();
    // The command turns (130, 80) into the stroke's own coordinates by taking off its position
    // (100, 50), which gives (30, 30).
    s.undoStack()->push(std::make_shared<AddPathPointCommand>(s.handle(), stroke->elementId(),
                                                              index, Vector2(130, 80)));
    QCOMPARE(stroke->path()->pointCount(), 4);
    COMPARE_NEAR(stroke->path()->pointAt(expectedIndex), Vector2(30, 30));

    s.undoStack()->undo();
    QCOMPARE(stroke->path()->pointCount(), 3);
    // In the insert row the new point had pushed (10, 0) to index 2; undo brings it back to 1.
    COMPARE_NEAR(stroke->path()->pointAt(1), Vector2(10, 0));
}

void TestPathCommands::droppedAppendUndoesNothing()
{
    EditingScene s;
    const auto stroke = s.addStroke({{0, 0}, {10, 0}, {10, 10}}, false);
    stroke->setBrushRadius(20.0f);
    // The new point lies about 0.7 from the last one, (10, 10), well within the brush radius of
    // 20, and the append is dropped. Undo must then remove nothing, or it would take away a point
    // that was there before.
    s.undoStack()->push(std::make_shared<AddPathPointCommand>(s.handle(), stroke->elementId(), 3,
                                                              Vector2(10.5f, 10.5f)));
    QCOMPARE(stroke->path()->pointCount(), 3);
    s.undoStack()->undo();
    QCOMPARE(stroke->path()->pointCount(), 3);
}

void TestPathCommands::pathMoveMovesThePositionNotThePoints()
{
    EditingScene s;
    const auto stroke = s.addBox(0, 0, 10, 10);
    s.undoStack()->push(std::make_shared<PathMoveCommand>(s.handle(), stroke, Vector2(10, 4)));
    COMPARE_VECTOR_EXACT(stroke->position(), Vector2(10, 4));
    // Points are relative to the position, so corner 2 keeps its value (10, 10) although it now
    // lies at (20, 14) in the scene.
    COMPARE_VECTOR_EXACT(stroke->path()->pointAt(2), Vector2(10, 10));
    s.undoStack()->undo();
    COMPARE_VECTOR_EXACT(stroke->position(), Vector2(0, 0));
}

void TestPathCommands::missingStrokeChangesNothing()
{
    EditingScene s;
    const auto stroke = s.addBox(0, 0, 10, 10);
    const ElementId id = stroke->elementId();
    s.undoStack()->push(std::make_shared<MoveVertexCommand>(s.handle(), id, 1, Vector2(5, 5)));
    // The test's own pointer keeps the stroke alive after it leaves the design, so its points can
    // still be read.
    s.design->removeChild(stroke);
    s.undoStack()->undo();
    // Undo finds no stroke under the id, so the point stays where the move put it: (10, 0) + (5,
    // 5) = (15, 5).
    COMPARE_NEAR(stroke->path()->pointAt(1), Vector2(15, 5));
    s.undoStack()->push(std::make_shared<DeleteVertexCommand>(s.handle(), id, 0));
    s.undoStack()->push(std::make_shared<AddPathPointCommand>(s.handle(), id, 0, Vector2(1, 1)));
    QCOMPARE(stroke->path()->pointCount(), 4);
}

void TestPathCommands::refreshRebuildsOnlyTheStrokesOwnEditor()
{
    EditingScene s;
    const auto edited = s.addBox(0, 0, 10, 10);
    const auto other = s.addBox(20, 0, 30, 10);
    const auto editor = std::make_shared<StrokeEditManip>(other->elementId(), s.context);
    s.content->manipLayer()->addChild(editor);
    editor->rebuildControlPoints();
    QCOMPARE(editor->vertexHandles().size(), 4);

    s.undoStack()->push(std::make_shared<AddPathPointCommand>(s.handle(), edited->elementId(), 1,
                                                              Vector2(5, -5)));
    QCOMPARE(editor->vertexHandles().size(), 4);

    s.undoStack()->push(std::make_shared<AddPathPointCommand>(s.handle(), other->elementId(), 1,
                                                              Vector2(25, -5)));
    // The inserted point gives the editor a fifth handle, which takes index 1 in path order,
    // between the old first and second corners.
    QCOMPARE(editor->vertexHandles().size(), 5);
    COMPARE_NEAR(editor->vertexHandles().at(1)->position(), Vector2(25, -5));
}

void TestPathCommands::refreshFitsAFrameOnlyForItsTargets_data()
{
    QTest::addColumn<bool>("editTarget");
    QTest::newRow("the edited stroke is a target") << true;
    QTest::newRow("the edited stroke is not a target") << false;
}

void TestPathCommands::refreshFitsAFrameOnlyForItsTargets()
{
    QFETCH(bool, editTarget);
    EditingScene s;
    const auto target = s.addBox(0, 0, 10, 10);
    const auto other = s.addBox(20, 0, 30, 10);
    const auto frame = std::make_shared<TransformManip>(SceneElement::List{target}, nullptr);
    s.content->manipLayer()->addChild(frame);
    frame->invalidate();
    // The spy starts after the first invalidate, so it counts just the refits caused by the
    // command.
    QSignalSpy refits(frame.get(), &TransformManip::interactionUpdated);

    const auto edited = editTarget ? target : other;
    // For the target, vertex 2 moves from (10, 10) to (15, 15) and the frame must grow with it.
    // Editing the other box emits nothing and leaves the frame's corner at (10, 10).
    s.undoStack()->push(std::make_shared<MoveVertexCommand>(s.handle(), edited->elementId(), 2,
                                                            Vector2(5, 5)));
    QCOMPARE(refits.count(), editTarget ? 1 : 0);
    COMPARE_NEAR(frame->corner(2), editTarget ? Vector2(15, 15) : Vector2(10, 10));
}

QTEST_MAIN(TestPathCommands)
#include "tst_pathcommands.moc"
