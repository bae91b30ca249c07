/*
 * Parent and child talk over the child's standard streams: the child prints a ready line, the
 * parent answers with one byte, and the child later prints a done line with its time in
 * microseconds. Both ways of running a child end in the same private run, which either lets it
 * finish or kills it after a delay counted from that byte. The outcome is then read from the exit
 * status together with the done line.
 */
#include "KillHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr char readyLine[] = "kill-harness: ready\n";
constexpr char doneLine[] = "kill-harness: done ";
constexpr int childTimeoutMs = 60000;

qint64 reportedMicroseconds(const QByteArray &output)
{
    const qsizetype at = output.indexOf(doneLine);
    if (at < 0)
        return -1;
    // The array's size counts its closing zero byte, hence the minus one.
    const qsizetype begin = at + qsizetype(sizeof(doneLine) - 1);
    const qsizetype end = output.indexOf('\n', begin);
    bool ok = false;
    const qint64 value = output.mid(begin, end < 0 ? -1 : end - begin).toLongLong(&ok);
    return ok ? value : -1;
}

} // namespace

KillHarness::KillHarness(const QProcessEnvironment &environment, quint32 seed)
    : m_environment(environment)
    , m_seed(seed)
    , m_random(seed)
{
}

quint32 KillHarness::chosenSeed()
{
    bool isNumber = false;
    const quint32 seed = qEnvironmentVariable("GLIMORA_KILL_SEED").toUInt(&isNumber);
    return isNumber ? seed : QRandomGenerator::global()->generate();
}

quint32 KillHarness::seed() const
{
    return m_seed;
}

KillHarness::Run KillHarness::runToEnd(const QStringList &childArguments) const
{
    return run(childArguments, -1);
}

KillHarness::Run KillHarness::runAndKill(const QStringList &childArguments,
                                         qint64 spreadMicroseconds)
{
    // At least 1, so that bounded() has a range to draw from; a spread of 5000 gives 0 to 4999.
    // Each draw advances m_random, so a series repeats only with the same seed and the same order
    // of calls.
    const quint64 spread = quint64(qMax<qint64>(1, spreadMicroseconds));
    return run(childArguments, qint64(m_random.bounded(spread)));
}

KillHarness::Run KillHarness::run(const QStringList &childArguments,
                                  qint64 killAfterMicroseconds) const
{
    Run result;
    QProcess child;
    child.setProcessEnvironment(m_environment);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--child")} + childArguments);

    QByteArray output;
    // Started once and shared by the wait for readiness and the wait for the end.
    const QDeadlineTimer deadline(childTimeoutMs);
    child.waitForStarted(childTimeoutMs);
    // Output is gathered across reads because the ready line may arrive in pieces.
    while (!output.contains(readyLine) && child.state() == QProcess::Running
           && !deadline.hasExpired()) {
        child.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        output += child.readAllStandardOutput();
    }
    result.started = output.contains(readyLine);
    if (result.started) {
        child.write("g");
        child.waitForBytesWritten();
        if (killAfterMicroseconds >= 0) {
            // Not a wait for anything: the delay is the chosen moment of the kill.
            std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicroseconds));
            child.kill();
        }
    } else {
        child.kill();
    }
    child.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())));

    output += child.readAllStandardOutput();
    result.standardOutput = output;
    result.standardError = child.readAllStandardError();
    result.workMicroseconds = reportedMicroseconds(output);
    // A child killed after it had reported its work counts as not killed. One that never became
    // ready and was killed for it has killed set but started unset.
    result.killed = child.exitStatus() == QProcess::CrashExit && result.workMicroseconds < 0;
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return result;
}

void KillHarness::childWaitForStart()
{
    std::fputs(readyLine, stdout);
    // Output to a pipe is buffered, so without the flush both sides would wait for each other.
    std::fflush(stdout);
    std::fgetc(stdin);
}

void KillHarness::childReportDone(qint64 workMicroseconds)
{
    std::printf("%s%lld\n", doneLine, static_cast<long long>(workMicroseconds));
    std::fflush(stdout);
}
