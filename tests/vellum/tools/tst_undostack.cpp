/*
 * Checks the undo history: which commands run, which are dropped or merged, where the index ends
 * up, when indexChanged() is sent and which position counts as clean. Recording commands write
 * their calls to a log list, and watchIndex() collects the index at every signal, so the tests
 * compare both sequences exactly. The index names the newest command that is done, and -1 means
 * that nothing is. An open macro at the index takes in further pushes and is stepped through from
 * the inside; after endMacro() it is a single step. Tests usually build a history first, then
 * clear the log or connect the watcher, so the setup does not show up in the results.
 */
#include "RecordingCommand.h"
#include "tools/UndoMacroCommand.h"
#include "tools/UndoStack.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <utility>

using LibVellum::UndoStack;

namespace {

// Pushes one command per letter of `labels`, none of them merging.
void pushCommands(UndoStack &stack, QStringList *log, const QString &labels)
{
    for (const QChar label : labels)
        stack.push(RecordingCommand::create(log, QString(label)));
}

// Changes the command through the shared pointer the stack hands out, which is why a const stack
// is enough. The index must name a recording command: for a macro the cast gives null, and the
// call would go through it.
void setMerging(const UndoStack &stack, int index, bool merging)
{
    std::dynamic_pointer_cast<RecordingCommand>(stack.command(index))->setMerging(merging);
}

// Appends the index to `seen` at every indexChanged(), so a test sees both how often the signal
// came and that the index had already moved when it came.
void watchIndex(UndoStack &stack, QList<int> *seen)
{
    // The stack is also the context object, so the connection ends with it. `seen` is held as a
    // bare pointer and must outlive the stack, hence its declaration before the stack in the
    // tests.
    QObject::connect(&stack, &UndoStack::indexChanged, &stack,
                     [&stack, seen] { seen->append(stack.index()); });
}

} // namespace

// Slots ending in `_data` supply the rows for the slot with the same name. The rows give the
// expected log, index and signals as literal values, so a change in the order of steps inside the
// stack shows up as a failing row.
class TestUndoStack : public QObject
{
    Q_OBJECT

private slots:
    void newStackHasNothingToStep();
    void pushExecutesOnceAndAppends();
    void pushAfterUndo_data();
    void pushAfterUndo();
    void setIndexClampsAndRunsCommandsBetween_data();
    void setIndexClampsAndRunsCommandsBetween();
    void undoAndRedoStepOneCommand();

    void macroIsOneStep();
    void anonymousMacroGathersFollowingPushes();
    void undoInsideOpenMacroStepsThroughIt();
    void emptyOpenMacroIsUndoneWhole();
    void nestedMacrosNeedOneEndEach();
    void endMacroClosesNewestCommand();
    void endMacroDropsStepsUndoneInsideIt();

    void clearReleasesWithoutUndoing();
    void cleanState_data();
    void cleanState();

    void callerMistakesAreIgnored();
};

void TestUndoStack::newStackHasNothingToStep()
{
    QList<int> seen;
    UndoStack stack;
    watchIndex(stack, &seen);
    QVERIFY(!stack.canUndo());
    QVERIFY(!stack.canRedo());
    QVERIFY(stack.isClean());
    QCOMPARE(stack.index(), -1);
    QCOMPARE(stack.count(), 0);

    stack.undo();
    stack.redo();
    // The top of an empty history is -1, so a target of 3 is clamped to where the index already
    // is: nothing moves and no signal is sent.
    stack.setIndex(3);
    stack.endMacro();
    QCOMPARE(stack.index(), -1);
    QVERIFY(seen.isEmpty());
}

void TestUndoStack::pushExecutesOnceAndAppends()
{
    // Commands log their release when they are destroyed, so the log must be declared before the
    // stack that owns them.
    QStringList log;
    QList<int> seen;
    UndoStack stack;
    watchIndex(stack, &seen);
    pushCommands(stack, &log, "ABC");

    // Each command is executed before the command at the index is offered to absorb it.
    QCOMPARE(log, QStringList({"redo A", "redo B", "offer B to A", "redo C", "offer C to B"}));
    QCOMPARE(stack.index(), 2);
    QCOMPARE(stack.count(), 3);
    QCOMPARE(seen, QList<int>({0, 1, 2}));
    QVERIFY(stack.canUndo());
    QVERIFY(!stack.canRedo());
    // The clean position is still the initial -1, while the index is now 2.
    QVERIFY(!stack.isClean());
}

void TestUndoStack::pushAfterUndo_data()
{
    QTest::addColumn<int>("undos");
    QTest::addColumn<bool>("merging");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("canRedo");
    QTest::addColumn<QList<int>>("seen");

    // The history holds A, B and C; after the undos every command answers an offer with
    // `merging`, then D is pushed.
    QTest::newRow("at the top, refused")
        << 0 << false << QStringList({"redo D", "offer D to C"}) << 3 << 4 << false
        << QList<int>({3});
    // The index stays at 2 and there was no redo tail to lose, so nothing visible to a listener
    // has changed and no signal is expected.
    QTest::newRow("at the top, merged")
        << 0 << true << QStringList({"redo D", "offer D to C", "release D"}) << 2 << 3 << false
        << QList<int>();
    // Two undos leave the index at 0, on A. C and B are released before D is offered to A, the
    // reverse of an open macro, which makes the offer first and drops its undone commands only
    // after a refusal. D then lands at index 1.
    QTest::newRow("undone tail dropped newest first")
        << 2 << false << QStringList({"redo D", "release C", "release B", "offer D to A"}) << 1
        << 2 << false << QList<int>({1});
    // An edit leaves nothing to redo, also when the command at the index absorbs it; the index
    // stays, and its signal tells that redo is gone.
    QTest::newRow("merged after an undo, the undone tail still goes")
        << 1 << true << QStringList({"redo D", "release C", "offer D to B", "release D"}) << 1 << 2
        << false << QList<int>({1});
    // At index -1 no command is done, so D is not offered to anything although the undone ones
    // would accept it. The whole old history goes and D becomes index 0.
    QTest::newRow("everything undone, nothing to merge with")
        << 3 << true << QStringList({"redo D", "release C", "release B", "release A"}) << 0 << 1
        << false << QList<int>({0});
}

void TestUndoStack::pushAfterUndo()
{
    QFETCH(int, undos);
    QFETCH(bool, merging);
    QFETCH(QStringList, expectedLog);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(bool, canRedo);
    QFETCH(QList<int>, seen);

    QStringList log;
    QList<int> indexes;
    UndoStack stack;
    pushCommands(stack, &log, "ABC");
    for (int i = 0; i < undos; ++i)
        stack.undo();
    // Merging is switched on only now, because commands that merged from the start would absorb
    // each other while the history is built. The loop runs to count(), so the undone commands get
    // the setting too.
    for (int i = 0; i < stack.count(); ++i)
        setMerging(stack, i, merging);
    log.clear();
    // Connected after the setup, so `seen` holds only the signals of the single push below.
    watchIndex(stack, &indexes);

    stack.push(RecordingCommand::create(&log, "D"));
    QCOMPARE(log, expectedLog);
    QCOMPARE(stack.index(), index);
    QCOMPARE(stack.count(), count);
    QCOMPARE(stack.canRedo(), canRedo);
    QCOMPARE(indexes, seen);
}

void TestUndoStack::setIndexClampsAndRunsCommandsBetween_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<int>("index");

    // The history holds A to E.
    QTest::newRow("forward, clamped") << 0 << 100
        << QStringList({"redo B", "redo C", "redo D", "redo E"}) << 4;
    QTest::newRow("backward, clamped") << 4 << -7
        << QStringList({"undo E", "undo D", "undo C", "undo B", "undo A"}) << -1;
    // The target command itself stays done: going from 3 to 1 undoes D (index 3) and C (index 2)
    // and stops with B done. Going forward from -1 to 1 likewise redoes indexes 0 and 1.
    QTest::newRow("backward") << 3 << 1 << QStringList({"undo D", "undo C"}) << 1;
    QTest::newRow("forward from nothing done") << -1 << 1 << QStringList({"redo A", "redo B"})
                                               << 1;
    QTest::newRow("same index") << 2 << 2 << QStringList() << 2;
    // 5 is clamped to 4, the last index, which equals the start, so this counts as no move at all.
    QTest::newRow("past the top") << 4 << 5 << QStringList() << 4;
    QTest::newRow("below the bottom") << -1 << -5 << QStringList() << -1;
}

void TestUndoStack::setIndexClampsAndRunsCommandsBetween()
{
    QFETCH(int, start);
    QFETCH(int, target);
    QFETCH(QStringList, expectedLog);
    QFETCH(int, index);

    QStringList log;
    QList<int> seen;
    UndoStack stack;
    pushCommands(stack, &log, "ABCDE");
    // The starting point is reached with the function under test, so its result is checked before
    // the log is cleared and the real move begins.
    stack.setIndex(start);
    QCOMPARE(stack.index(), start);
    log.clear();
    watchIndex(stack, &seen);

    stack.setIndex(target);
    QCOMPARE(log, expectedLog);
    QCOMPARE(stack.index(), index);
    // One signal for the whole move, none when nothing moved.
    QCOMPARE(seen, index == start ? QList<int>() : QList<int>({index}));
}

void TestUndoStack::undoAndRedoStepOneCommand()
{
    QStringList log;
    QList<int> seen;
    UndoStack stack;
    pushCommands(stack, &log, "AB");
    log.clear();
    watchIndex(stack, &seen);

    stack.undo();
    QVERIFY(stack.canRedo());
    stack.undo();
    QVERIFY(!stack.canUndo());
    // One undo more than there are commands: it must add neither a log entry nor a signal.
    stack.undo();
    QCOMPARE(log, QStringList({"undo B", "undo A"}));
    QCOMPARE(seen, QList<int>({0, -1}));

    stack.redo();
    stack.redo();
    QVERIFY(!stack.canRedo());
    stack.redo();
    QCOMPARE(log, QStringList({"undo B", "undo A", "redo A", "redo B"}));
    QCOMPARE(seen, QList<int>({0, -1, 0, 1}));
}

void TestUndoStack::macroIsOneStep()
{
    QStringList log;
    QList<int> seen;
    UndoStack stack;
    watchIndex(stack, &seen);
    // The macro is on the stack as soon as it begins, still empty, and this accounts for the only
    // signal of the gesture, with index 0.
    stack.beginMacro("Drag vertex");
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.command(0)->name(), QString("Drag vertex"));
    QVERIFY(stack.command(0)->isOpen());
    // The gesture has undone nothing: there is nothing to redo while it runs.
    QVERIFY(!stack.canRedo());

    // These pushes go into the open macro. Each command is still executed at once and offered to
    // the one before it, but count and index of the stack stay as they are.
    pushCommands(stack, &log, "ABC");
    QCOMPARE(log, QStringList({"redo A", "redo B", "offer B to A", "redo C", "offer C to B"}));
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.index(), 0);
    QCOMPARE(seen, QList<int>({0}));
    QVERIFY(!stack.canRedo());

    stack.endMacro();
    QVERIFY(!stack.command(0)->isOpen());
    QVERIFY(!stack.canRedo());

    log.clear();
    // The macro is closed now, so one undo runs all three commands backwards and moves the index
    // by one.
    stack.undo();
    QCOMPARE(log, QStringList({"undo C", "undo B", "undo A"}));
    QCOMPARE(stack.index(), -1);
    stack.redo();
    QCOMPARE(log, QStringList({"undo C", "undo B", "undo A", "redo A", "redo B", "redo C"}));
    QCOMPARE(seen, QList<int>({0, -1, 0}));
}

void TestUndoStack::anonymousMacroGathersFollowingPushes()
{
    QStringList log;
    UndoStack stack;
    // A is executed right away and the macro around it stays open, so B and C join it until
    // endMacro(). The result is one step with the name "anonymous".
    stack.pushInAnonymousMacro(RecordingCommand::create(&log, "A"));
    pushCommands(stack, &log, "BC");
    stack.endMacro();

    QCOMPARE(log, QStringList({"redo A", "redo B", "offer B to A", "redo C", "offer C to B"}));
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.command(0)->name(), QString("anonymous"));

    log.clear();
    stack.undo();
    QCOMPARE(log, QStringList({"undo C", "undo B", "undo A"}));
    QCOMPARE(stack.index(), -1);
}

void TestUndoStack::undoInsideOpenMacroStepsThroughIt()
{
    QStringList log;
    QList<int> seen;
    UndoStack stack;
    stack.beginMacro("stroke");
    pushCommands(stack, &log, "ABC");
    log.clear();
    watchIndex(stack, &seen);

    // The index stays on the macro until its first command is undone, then drops silently.
    stack.undo();
    stack.undo();
    QCOMPARE(stack.index(), 0);
    QVERIFY(stack.canUndo());
    // A is the last command still done inside the macro, so undoing it also takes the index from 0
    // to -1, without a signal.
    stack.undo();
    QCOMPARE(log, QStringList({"undo C", "undo B", "undo A"}));
    QCOMPARE(stack.index(), -1);
    QVERIFY(seen.isEmpty());
    QVERIFY(stack.canRedo());

    // Redo walks into the macro again one command at a time.
    log.clear();
    stack.redo();
    QCOMPARE(stack.index(), 0);
    // Going from -1 back to 0 is signalled, unlike the drop before it. The second redo moves only
    // inside the macro and adds no signal.
    QCOMPARE(seen, QList<int>({0}));
    stack.redo();
    QCOMPARE(log, QStringList({"redo A", "redo B"}));
    QCOMPARE(seen, QList<int>({0}));
    QVERIFY(stack.canRedo());

    // A push inside the macro replaces what was left undone in it.
    log.clear();
    pushCommands(stack, &log, "D");
    // Inside the macro the offer comes before the undone C is released. The index stays at 0
    // throughout, so no signal follows.
    QCOMPARE(log, QStringList({"redo D", "offer D to B", "release C"}));
    QCOMPARE(stack.count(), 1);
    QCOMPARE(seen, QList<int>({0}));
    // Nothing is left to redo, and the open macro at the index offers no step.
    QVERIFY(!stack.canRedo());
    log.clear();
    stack.redo();
    QVERIFY(log.isEmpty());

    stack.endMacro();
    log.clear();
    stack.undo();
    // C was replaced while the macro was open, so the closed macro holds A, B and D.
    QCOMPARE(log, QStringList({"undo D", "undo B", "undo A"}));
}

void TestUndoStack::emptyOpenMacroIsUndoneWhole()
{
    QStringList log;
    QList<int> seen;
    UndoStack stack;
    stack.beginMacro("stroke");
    watchIndex(stack, &seen);

    // There is no command inside to step back over, so the undo takes the macro itself, and this
    // time the move to -1 is signalled.
    stack.undo();
    QCOMPARE(stack.index(), -1);
    QCOMPARE(seen, QList<int>({-1}));

    // With nothing done the next push replaces the whole history, the open macro included.
    pushCommands(stack, &log, "A");
    QCOMPARE(stack.count(), 1);
    QVERIFY(!stack.command(0)->isOpen());
    QCOMPARE(log, QStringList({"redo A"}));
}

void TestUndoStack::nestedMacrosNeedOneEndEach()
{
    QStringList log;
    UndoStack stack;
    stack.beginMacro("outer");
    pushCommands(stack, &log, "A");
    stack.beginMacro("inner");
    pushCommands(stack, &log, "BC");
    QCOMPARE(stack.count(), 1);
    // The outer macro counts its placeholder, A and the inner macro. B and C belong to the inner
    // one and do not show here.
    QCOMPARE(stack.command(0)->childCount(), 3);

    stack.endMacro();
    QVERIFY(stack.command(0)->isOpen());
    pushCommands(stack, &log, "D");
    QCOMPARE(stack.command(0)->childCount(), 4);

    // Inside the open outer macro the closed inner one is a single step.
    log.clear();
    stack.undo();
    // The second undo covers both C and B, because the inner macro is closed and runs as a whole
    // even though the outer one is still stepped.
    stack.undo();
    QCOMPARE(log, QStringList({"undo D", "undo C", "undo B"}));
    stack.redo();
    stack.redo();
    QCOMPARE(log, QStringList({"undo D", "undo C", "undo B", "redo B", "redo C", "redo D"}));

    stack.endMacro();
    QVERIFY(!stack.command(0)->isOpen());
    // One end too many: the newest command is already closed, so the call changes nothing.
    stack.endMacro();
    QCOMPARE(stack.count(), 1);

    log.clear();
    stack.undo();
    QCOMPARE(log, QStringList({"undo D", "undo C", "undo B", "undo A"}));
    QCOMPARE(stack.index(), -1);
}

void TestUndoStack::endMacroClosesNewestCommand()
{
    QStringList log;
    UndoStack stack;
    stack.beginMacro("stroke");
    pushCommands(stack, &log, "A");
    // A was the only command in the macro, so undoing it leaves nothing done and the index falls
    // to -1 while the macro is still open.
    stack.undo();
    QCOMPARE(stack.index(), -1);

    // The macro is no longer at the index, but it is the newest command.
    stack.endMacro();
    QVERIFY(!stack.command(0)->isOpen());

    log.clear();
    // A was undone before the macro was closed and can still be redone. A macro that is wholly
    // undone keeps its commands when it ends; only one that is partly done loses its undone steps.
    stack.redo();
    QCOMPARE(log, QStringList({"redo A"}));
    QCOMPARE(stack.index(), 0);
}

void TestUndoStack::clearReleasesWithoutUndoing()
{
    QStringList log;
    QList<int> seen;
    UndoStack stack;
    pushCommands(stack, &log, "ABC");
    stack.undo();
    // The index is 1 and C is undone, so clear() has to release commands on both sides of the
    // index and move the clean position from 1 back to -1.
    stack.setClean();
    log.clear();
    watchIndex(stack, &seen);

    stack.clear();
    // Sorted because the order in which clear() releases commands is not part of what is tested.
    // What counts is that there is no "undo" entry.
    log.sort();
    QCOMPARE(log, QStringList({"release A", "release B", "release C"}));
    // The index went from 1 to -1 without a signal, so a listener does not learn of clear()
    // through indexChanged().
    QVERIFY(seen.isEmpty());
    QCOMPARE(stack.count(), 0);
    QCOMPARE(stack.index(), -1);
    QVERIFY(stack.isClean());
    QVERIFY(!stack.canUndo());
    QVERIFY(!stack.canRedo());
}

void TestUndoStack::cleanState_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QList<int>>("cleanAt");

    // Script steps: "push" a command; "merging" makes the command at the index absorb the next
    // push; "undo", "redo", "clean" (setClean), "begin" and "end" a macro, "anon" pushes a
    // command in an anonymous macro, "clear". `cleanAt` lists the indexes that answer clean
    // when the finished history is walked from -1 to its top.
    QTest::newRow("new history") << QStringList() << true << QList<int>({-1});
    // Four pushes put the saved position at 3 and two undos move the index to 1, so the stack is
    // not clean now but will be at 3.
    QTest::newRow("away from the saved position")
        << QStringList({"push", "push", "push", "push", "clean", "undo", "undo"}) << false
        << QList<int>({3});
    QTest::newRow("back at the saved position")
        << QStringList({"push", "push", "push", "push", "clean", "undo", "undo", "redo", "redo"})
        << true << QList<int>({3});
    // Saved at 2, then back to 0, where the next push drops indexes 1 and 2. The last push brings
    // the index to 2 again, but another command sits there, so comparing numbers alone would
    // wrongly report clean.
    QTest::newRow("saved position dropped with the redo tail")
        << QStringList({"push", "push", "push", "clean", "undo", "undo", "push", "push"})
        << false << QList<int>();
    QTest::newRow("saved position dropped with the whole history")
        << QStringList({"push", "push", "clean", "undo", "undo", "push"}) << false
        << QList<int>();
    // The saved position 0 lies below the dropped tail and survives; the new command takes index
    // 1.
    QTest::newRow("redo tail above the saved position dropped")
        << QStringList({"push", "push", "push", "undo", "undo", "clean", "push"}) << false
        << QList<int>({0});
    // Everything undone is the same scene as an empty history.
    QTest::newRow("saved empty scene survives a new branch")
        << QStringList({"push", "undo", "clean", "push"}) << false << QList<int>({-1});
    // The index stays at 0, but the command there now includes the absorbed one, so no position
    // gives the saved scene any more.
    QTest::newRow("merged into the saved command")
        << QStringList({"push", "clean", "merging", "push"}) << false << QList<int>();
    QTest::newRow("merged into the saved command below a redo tail")
        << QStringList({"push", "push", "undo", "clean", "merging", "push"}) << false
        << QList<int>();
    // The merge changes the command at index 1, and undoing that still leads back to the saved
    // scene at 0.
    QTest::newRow("merged above the saved position")
        << QStringList({"push", "clean", "push", "merging", "push"}) << false << QList<int>({0});
    // Both pushes go into the macro at index 0, so the saved scene lies halfway through it, where
    // no index can reach it once the macro is closed.
    QTest::newRow("pushed into the saved open macro")
        << QStringList({"begin", "push", "clean", "push", "end"}) << false << QList<int>();
    // Undo and redo inside an open macro change the scene without moving the index.
    QTest::newRow("stepped back inside the saved open macro")
        << QStringList({"begin", "push", "push", "clean", "undo", "end"}) << false << QList<int>();
    QTest::newRow("stepped forward inside the saved open macro")
        << QStringList({"begin", "push", "push", "undo", "clean", "redo", "end"}) << false
        << QList<int>();
    QTest::newRow("pushed into an open macro above the saved position")
        << QStringList({"push", "clean", "anon", "push", "end"}) << false << QList<int>({0});
    // The first saved position is lost in the merge; the second "clean" step marks index 0 afresh
    // with the merged command in it.
    QTest::newRow("saved again after a merge")
        << QStringList({"push", "clean", "merging", "push", "clean"}) << true << QList<int>({0});
    QTest::newRow("cleared after the saved position was dropped")
        << QStringList({"push", "push", "clean", "undo", "undo", "push", "clear"}) << true
        << QList<int>({-1});
}

void TestUndoStack::cleanState()
{
    QFETCH(QStringList, script);
    QFETCH(bool, clean);
    QFETCH(QList<int>, cleanAt);

    QStringList log;
    UndoStack stack;
    for (const QString &step : std::as_const(script)) {
        if (step == "push")
            pushCommands(stack, &log, "X");
        else if (step == "merging")
            setMerging(stack, stack.index(), true);
        else if (step == "undo")
            stack.undo();
        else if (step == "redo")
            stack.redo();
        else if (step == "clean")
            stack.setClean();
        else if (step == "begin")
            stack.beginMacro("macro");
        else if (step == "end")
            stack.endMacro();
        else if (step == "anon")
            stack.pushInAnonymousMacro(RecordingCommand::create(&log, "X"));
        else if (step == "clear")
            stack.clear();
        else
            QFAIL(qPrintable("unknown script step " + step));
    }
    // Checked before the walk below, since the walk moves the index.
    QCOMPARE(stack.isClean(), clean);

    QList<int> found;
    // The first pass goes to -1 and undoes everything; the later ones redo one command each. The
    // scripts end every macro they begin, so a macro is one step here too.
    for (int i = -1; i < stack.count(); ++i) {
        stack.setIndex(i);
        if (stack.isClean())
            found.append(i);
    }
    QCOMPARE(found, cleanAt);
}

void TestUndoStack::callerMistakesAreIgnored()
{
    QStringList log;
    QList<int> seen;
    UndoStack stack;
    pushCommands(stack, &log, "A");
    watchIndex(stack, &seen);

    // The expected warning has to be announced before the call that causes it, and the test fails
    // if it does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^UndoStack: null command"));
    stack.push(nullptr);
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.index(), 0);
    QVERIFY(seen.isEmpty());

    // The space after the number keeps the pattern from also accepting a warning about command 10.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^UndoStack: no command 1 "));
    QVERIFY(!stack.command(1));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^UndoStack: no command -1 "));
    QVERIFY(!stack.command(-1));
}

void TestUndoStack::endMacroDropsStepsUndoneInsideIt()
{
    QStringList log;
    UndoStack stack;
    stack.beginMacro("stroke");
    pushCommands(stack, &log, "AB");
    stack.undo(); // B undone, the macro still counts as done
    QCOMPARE(stack.index(), 0);
    stack.endMacro();

    // Undoing the closed macro must not undo B a second time.
    log.clear();
    // Closing dropped B, which was already undone, so A is the only command left for this undo and
    // for the redo after it.
    stack.undo();
    QCOMPARE(log, QStringList({"undo A"}));
    QCOMPARE(stack.index(), -1);

    log.clear();
    stack.redo();
    QCOMPARE(log, QStringList({"redo A"}));
}

// The stack is tested without any GUI, so a core application is enough for this main().
QTEST_GUILESS_MAIN(TestUndoStack)

#include "tst_undostack.moc"
