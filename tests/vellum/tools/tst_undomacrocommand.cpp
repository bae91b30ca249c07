/*
 * Checks how a command with children, and a macro that gathers commands while it is open, replay,
 * merge, close and add up their cost. Recording commands append entries such as "redo A", "offer B
 * to A" or "release B" to a string list the test owns, so the order of calls can be compared as
 * text. An open macro steps through its children one at a time and takes new commands at its
 * cursor, while a closed one runs as a whole. The tests clear the list between phases, so a
 * comparison covers the calls made since the last clear.
 */
#include "RecordingCommand.h"
#include "tools/UndoMacroCommand.h"

#include <QTest>

#include <memory>

using LibVellum::UndoCommand;
using LibVellum::UndoMacroCommand;

// Qt Test runs the private slots as test functions. A slot ending in `_data` is not a test itself
// but fills the table from which the slot of the same name is run once per row.
class TestUndoMacroCommand : public QObject
{
    Q_OBJECT

private slots:
    void compositeRunsChildrenInOrder();
    void costCountsNonNullChildren();
    void plainCommandAnswersForTheStack();

    void newMacroHasNothingToStep();
    void openMacroStepsOneCommandAtATime();
    void addCommandMergesOnlyAtCursor_data();
    void addCommandMergesOnlyAtCursor();
    void closedMacroRunsAllChildrenEachTime();
    void closeEndsInnermostOpenLevelFirst();
    void undoStepsThroughNestedOpenMacro();
};

void TestUndoMacroCommand::compositeRunsChildrenInOrder()
{
    // The log has to be declared before whatever holds the commands: a command still appends its
    // "release" entry when it is destroyed, and locals are destroyed in reverse order.
    QStringList log;
    UndoCommand composite;
    composite.addChild(RecordingCommand::create(&log, "A"));
    // A null child is stored and counted, which gives the 4 below, but redo and undo pass over it.
    composite.addChild(nullptr);
    composite.addChild(RecordingCommand::create(&log, "B"));
    composite.addChild(RecordingCommand::create(&log, "C"));
    QCOMPARE(composite.childCount(), 4);

    composite.redo();
    QCOMPARE(log, QStringList({"redo A", "redo B", "redo C"}));
    log.clear();
    composite.undo();
    QCOMPARE(log, QStringList({"undo C", "undo B", "undo A"}));
}

void TestUndoMacroCommand::costCountsNonNullChildren()
{
    QCOMPARE(UndoCommand().cost(), 96);

    auto composite = std::make_shared<UndoCommand>();
    composite->addChild(std::make_shared<UndoCommand>());
    composite->addChild(std::make_shared<UndoCommand>());
    composite->addChild(nullptr);
    // 96 for the command itself plus 96 for each of the two real children makes 288; the null
    // child adds nothing.
    QCOMPARE(composite->cost(), 288);

    UndoCommand outer;
    outer.addChild(composite);
    // Cost is recursive: the outer command adds its own 96 to the full 288 of its child, not just
    // 96 for one more entry.
    QCOMPARE(outer.cost(), 96 + 288);

    // The placeholder counts nothing; the cost follows what the macro holds when asked.
    UndoMacroCommand macro("drag");
    QCOMPARE(macro.cost(), 96);
    macro.addCommand(std::make_shared<UndoCommand>());
    QCOMPARE(macro.cost(), 192);
}

void TestUndoMacroCommand::plainCommandAnswersForTheStack()
{
    QStringList log;
    UndoCommand command("Edit");
    QCOMPARE(command.name(), QString("Edit"));
    command.setName("Other");
    QCOMPARE(command.name(), QString("Other"));
    QVERIFY(UndoCommand().name().isEmpty());

    // A command outside any macro reports both directions as possible, even though this one has
    // never run. Keeping track of what is done is left to its holder.
    QVERIFY(!command.isOpen());
    QVERIFY(command.canUndo());
    QVERIFY(command.canRedo());
    // Refusing keeps no reference: the offered command is gone with the caller's.
    QVERIFY(!command.mergeWith(RecordingCommand::create(&log, "B")));
    QCOMPARE(log, QStringList({"release B"}));
    command.close();
    QVERIFY(!command.isOpen());
}

void TestUndoMacroCommand::newMacroHasNothingToStep()
{
    UndoMacroCommand macro("drag");
    QCOMPARE(macro.name(), QString("drag"));
    QVERIFY(macro.isOpen());
    // The one entry is the placeholder in front of the first real command, so a macro's
    // childCount() is one more than the number of commands added to it.
    QCOMPARE(macro.childCount(), 1);
    QVERIFY(!macro.canUndo());
    QVERIFY(!macro.canRedo());

    // With the cursor on the placeholder both calls must leave the macro unchanged rather than
    // move the cursor out of range.
    macro.undo();
    macro.redo();
    QVERIFY(!macro.canUndo());
    QVERIFY(!macro.canRedo());
    QCOMPARE(macro.childCount(), 1);
}

void TestUndoMacroCommand::openMacroStepsOneCommandAtATime()
{
    QStringList log;
    const auto macro = std::make_shared<UndoMacroCommand>("drag");
    macro->addCommand(RecordingCommand::create(&log, "A"));
    macro->addCommand(RecordingCommand::create(&log, "B"));
    // Storing never executes: the stack has done that already.
    QCOMPARE(log, QStringList({"offer B to A"}));
    log.clear();

    macro->undo();
    QCOMPARE(log, QStringList({"undo B"}));
    QVERIFY(macro->canUndo());
    macro->undo();
    QCOMPARE(log, QStringList({"undo B", "undo A"}));
    QVERIFY(!macro->canUndo());
    // The cursor has reached the placeholder, so this third undo adds nothing to the log and A is
    // not undone twice.
    macro->undo();
    QCOMPARE(log, QStringList({"undo B", "undo A"}));

    QVERIFY(macro->canRedo());
    macro->redo();
    QCOMPARE(log, QStringList({"undo B", "undo A", "redo A"}));
    QVERIFY(macro->canUndo());
    QVERIFY(macro->canRedo());

    // B was left undone, so a new command replaces it.
    log.clear();
    macro->addCommand(RecordingCommand::create(&log, "C"));
    // A is at the cursor, so it gets the offer. B is released only after A has refused, and the
    // count of 3 is the placeholder, A and C.
    QCOMPARE(log, QStringList({"offer C to A", "release B"}));
    QCOMPARE(macro->childCount(), 3);

    // On the last entry a redo step has nothing to do, and the macro offers none.
    log.clear();
    QVERIFY(!macro->canRedo());
    macro->redo();
    QVERIFY(log.isEmpty());

    macro->undo();
    macro->undo();
    // The replaced B no longer takes part: the cursor goes from C straight to A.
    QCOMPARE(log, QStringList({"undo C", "undo A"}));
}

void TestUndoMacroCommand::addCommandMergesOnlyAtCursor_data()
{
    QTest::addColumn<int>("undoSteps");
    QTest::addColumn<bool>("merging");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<int>("childCount");

    // The macro holds A and B; the given number of undo steps runs before C is added, and then
    // every command in the macro answers an offer with `merging`.
    QTest::newRow("cursor on B, refused")
        << 0 << false << QStringList({"offer C to B"}) << 4;
    QTest::newRow("cursor on B, merged")
        << 0 << true << QStringList({"offer C to B", "release C"}) << 3;
    QTest::newRow("cursor on A, refused")
        << 1 << false << QStringList({"offer C to A", "release B"}) << 3;
    // A merge stops before the undone B is dropped.
    QTest::newRow("cursor on A, merged")
        << 1 << true << QStringList({"offer C to A", "release C"}) << 3;
    // The placeholder is never offered a command, so even with merging on there is no "offer"
    // entry. Both undone commands go, newest first, and the placeholder and C remain.
    QTest::newRow("cursor on placeholder")
        << 2 << true << QStringList({"release B", "release A"}) << 2;
}

void TestUndoMacroCommand::addCommandMergesOnlyAtCursor()
{
    QFETCH(int, undoSteps);
    QFETCH(bool, merging);
    QFETCH(QStringList, expectedLog);
    QFETCH(int, childCount);

    QStringList log;
    const auto macro = std::make_shared<UndoMacroCommand>("drag");
    auto first = RecordingCommand::create(&log, "A");
    // Only a weak reference is kept, since an owning one would keep A alive and the last row would
    // never see "release A".
    const std::weak_ptr<RecordingCommand> a = first;
    macro->addCommand(std::move(first));
    // B may get its answer now because nothing is offered to it before C. A must still refuse at
    // this point, or it would absorb B and the macro would hold one command too few.
    macro->addCommand(RecordingCommand::create(&log, "B", merging));
    for (int i = 0; i < undoSteps; ++i)
        macro->undo();
    // The lock succeeds because the macro still owns A; undone commands stay in it until the next
    // one is added.
    a.lock()->setMerging(merging);

    log.clear();
    macro->addCommand(RecordingCommand::create(&log, "C"));
    QCOMPARE(log, expectedLog);
    QCOMPARE(macro->childCount(), childCount);
}

void TestUndoMacroCommand::closedMacroRunsAllChildrenEachTime()
{
    QStringList log;
    const auto macro = std::make_shared<UndoMacroCommand>("drag");
    macro->addCommand(RecordingCommand::create(&log, "A"));
    macro->addCommand(RecordingCommand::create(&log, "B"));
    macro->addCommand(RecordingCommand::create(&log, "C"));
    macro->close();
    QVERIFY(!macro->isOpen());

    // The second round shows that a full undo and redo bring the macro back to its starting state.
    // Closed, it is either wholly done or wholly undone, so exactly one of canUndo() and canRedo()
    // holds.
    for (int round = 0; round < 2; ++round) {
        log.clear();
        macro->undo();
        QCOMPARE(log, QStringList({"undo C", "undo B", "undo A"}));
        QVERIFY(!macro->canUndo());
        QVERIFY(macro->canRedo());

        log.clear();
        macro->redo();
        QCOMPARE(log, QStringList({"redo A", "redo B", "redo C"}));
        QVERIFY(macro->canUndo());
        QVERIFY(!macro->canRedo());
    }
}

void TestUndoMacroCommand::closeEndsInnermostOpenLevelFirst()
{
    QStringList log;
    const auto outer = std::make_shared<UndoMacroCommand>("outer");
    const auto inner = std::make_shared<UndoMacroCommand>("inner");
    outer->addCommand(RecordingCommand::create(&log, "A"));
    outer->addCommand(inner);
    outer->addCommand(RecordingCommand::create(&log, "B"));
    outer->addCommand(RecordingCommand::create(&log, "C"));
    // The inner macro is open at the outer cursor, so B and C went into it. Outer holds its
    // placeholder, A and inner; inner holds its placeholder, B and C.
    QCOMPARE(outer->childCount(), 3);
    QCOMPARE(inner->childCount(), 3);

    outer->close();
    QVERIFY(!inner->isOpen());
    QVERIFY(outer->isOpen());

    // With inner closed, D becomes an entry of outer and inner's count stays at 3.
    outer->addCommand(RecordingCommand::create(&log, "D"));
    QCOMPARE(outer->childCount(), 4);
    QCOMPARE(inner->childCount(), 3);

    outer->close();
    QVERIFY(!outer->isOpen());

    log.clear();
    // Closed, outer undoes everything in one call, and the closed inner macro contributes C and B
    // in its place between D and A.
    outer->undo();
    QCOMPARE(log, QStringList({"undo D", "undo C", "undo B", "undo A"}));
}

void TestUndoMacroCommand::undoStepsThroughNestedOpenMacro()
{
    QStringList log;
    const auto outer = std::make_shared<UndoMacroCommand>("outer");
    const auto inner = std::make_shared<UndoMacroCommand>("inner");
    outer->addCommand(RecordingCommand::create(&log, "X"));
    outer->addCommand(inner);
    outer->addCommand(RecordingCommand::create(&log, "a"));
    outer->addCommand(RecordingCommand::create(&log, "b"));
    log.clear();

    outer->undo();
    QCOMPARE(log, QStringList({"undo b"}));
    outer->undo();
    QCOMPARE(log, QStringList({"undo b", "undo a"}));
    QVERIFY(!inner->canUndo());
    QVERIFY(outer->canUndo());
    // The emptied inner macro counts as undone: the next step goes on to X.
    outer->undo();
    QCOMPARE(log, QStringList({"undo b", "undo a", "undo X"}));
    QVERIFY(!outer->canUndo());

    log.clear();
    // The first redo runs X; the second enters the inner macro and runs just its first command.
    outer->redo();
    outer->redo();
    QCOMPARE(log, QStringList({"redo X", "redo a"}));
    // The step still undone lies inside the inner macro; once it is redone none is left.
    QVERIFY(outer->canRedo());
    outer->redo();
    QCOMPARE(log, QStringList({"redo X", "redo a", "redo b"}));
    QVERIFY(!outer->canRedo());

    // An open macro with nothing in it is one step that does nothing.
    const auto other = std::make_shared<UndoMacroCommand>("other");
    other->addCommand(RecordingCommand::create(&log, "Y"));
    other->addCommand(std::make_shared<UndoMacroCommand>("empty"));
    log.clear();
    other->undo();
    QVERIFY(log.isEmpty());
    // That undo used up the empty macro by moving the cursor past it, so Y is still waiting for a
    // step of its own.
    QVERIFY(other->canUndo());
    other->undo();
    QCOMPARE(log, QStringList({"undo Y"}));
}

// The tests need no GUI, so this main() creates only a core application. The test class is
// declared in a .cpp, which is why the generated moc code is included below.
QTEST_GUILESS_MAIN(TestUndoMacroCommand)

#include "tst_undomacrocommand.moc"
