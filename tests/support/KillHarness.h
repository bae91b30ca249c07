#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStringList>

// Stops a child process with SIGKILL in the middle of one piece of work, to show that whatever
// the work leaves behind is still readable. The child is this test program started with
// "--child" and the scenario's arguments. It calls childWaitForStart() when everything before
// the work is done, does the work once, then childReportDone() with the work's length. The
// parent measures that length with runToEnd() and then kills children at seeded random moments
// spread over it with runAndKill().
class KillHarness
{
public:
    struct Run
    {
        bool started = false;
        // Killed before it reported its work done.
        bool killed = false;
        // The length of the work the child reported; -1 when it did not report.
        qint64 workMicroseconds = -1;
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    KillHarness(const QProcessEnvironment &environment, quint32 seed);

    // The seed GLIMORA_KILL_SEED names, so that a failed series can be repeated; a random one
    // when it names none.
    static quint32 chosenSeed();

    quint32 seed() const;

    // Runs the child's work to its end.
    Run runToEnd(const QStringList &childArguments) const;
    // Starts the child's work and kills the child after a random delay below the given spread,
    // unless it has ended by then.
    Run runAndKill(const QStringList &childArguments, qint64 spreadMicroseconds);

    // Child side: announces that the child is ready and blocks until the parent lets it start.
    static void childWaitForStart();
    // Child side: reports the end of the work and its length.
    static void childReportDone(qint64 workMicroseconds);

private:
    Run run(const QStringList &childArguments, qint64 killAfterMicroseconds) const;

    QProcessEnvironment m_environment;
    quint32 m_seed;
    QRandomGenerator m_random;
};
