/*
 * Runs real child processes, mostly through /bin/sh, to check how ElevatedProcess starts them,
 * waits for them and reports their exit codes. A start hands back a StartResult, and the tests
 * expect it to hold either a process with error code 0 or no process and a Windows error code. The
 * data-driven tests take their rows from the slot of the same name ending in _data, which Qt Test
 * calls first.
 */
#include "ElevatedProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using WindowsLayer::ElevatedProcess;

class TestElevatedProcess : public QObject
{
    Q_OBJECT

private slots:
    void finishedProcessGivesItsExitCode_data();
    void finishedProcessGivesItsExitCode();
    void waitRunsOutOnARunningProcess();
    void failedStartGivesWindowsErrorCode_data();
    void failedStartGivesWindowsErrorCode();
};

void TestElevatedProcess::finishedProcessGivesItsExitCode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("success") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 0")} << 0;
    QTest::newRow("failure") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 3")} << 3;
}

void TestElevatedProcess::finishedProcessGivesItsExitCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    ElevatedProcess::StartResult started =
        ElevatedProcess::startHidden(QStringLiteral("/bin/sh"), arguments);
    // QVERIFY leaves the function on failure, so the lines below do not dereference a null
    // process.
    QVERIFY(started.process);
    QCOMPARE(started.errorCode, 0u);
    QCOMPARE(started.process->waitForExit(60000), ElevatedProcess::WaitResult::Finished);
    QCOMPARE(started.process->exitCode(), exitCode);
    // A second wait on an ended process answers at once.
    QCOMPARE(started.process->waitForExit(0), ElevatedProcess::WaitResult::Finished);
}

void TestElevatedProcess::waitRunsOutOnARunningProcess()
{
    // Reads its standard input, which stays open: it ends only when the handle is closed.
    ElevatedProcess::StartResult started = ElevatedProcess::startHidden(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line")});
    QVERIFY(started.process);
    QCOMPARE(started.process->waitForExit(20), ElevatedProcess::WaitResult::TimedOut);
    // While the shell still blocks in its read there is no exit code; -1 keeps that state apart
    // from 0, which would look like success.
    QCOMPARE(started.process->exitCode(), -1);
}

void TestElevatedProcess::failedStartGivesWindowsErrorCode_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<uint>("errorCode");

    // This row names a full path and the next a bare command; both must end in the same error
    // code.
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/Uninstall.exe")
                                  << uint(ElevatedProcess::ErrorFileNotFound);
    QTest::newRow("missing command") << QStringLiteral("glimora-no-such-program")
                                     << uint(ElevatedProcess::ErrorFileNotFound);
    // An empty program stands for a plain file made by the test.
    QTest::newRow("not executable") << QString()
                                    << uint(ElevatedProcess::ErrorAccessDenied);
}

void TestElevatedProcess::failedStartGivesWindowsErrorCode()
{
    QFETCH(QString, program);
    QFETCH(uint, errorCode);

    // Declared outside the block below because the directory is deleted with this object, and the
    // file in it must still exist when the start is tried.
    QTemporaryDir dir;
    if (program.isEmpty()) {
        program = dir.filePath(QStringLiteral("Uninstall.exe"));
        QFile file(program);
        // Opening creates the file without execute permission, hence the expected access error.
        // The file is closed at the end of this block, before the start.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program");
    }

    ElevatedProcess::StartResult started =
        ElevatedProcess::startHidden(program, {QStringLiteral("/S")});
    QVERIFY(!started.process);
    QCOMPARE(started.errorCode, errorCode);
}

QTEST_GUILESS_MAIN(TestElevatedProcess)
#include "tst_elevatedprocess.moc"
