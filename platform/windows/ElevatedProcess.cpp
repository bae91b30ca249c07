/*
 * Starts a child process and keeps it until the object goes. A caller gets either a running
 * process or an error code from startHidden, polls it with waitForExit and then reads exitCode.
 */
#include "ElevatedProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace WindowsLayer {

ElevatedProcess::StartResult ElevatedProcess::startHidden(const QString &program,
                                                          const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted()) {
        // Qt doesn't give a Windows code, so one is chosen by looking for the program: a path with
        // a slash is checked as it stands, a bare name along the search path. An existing file
        // that can't be executed gives 5, an unknown name 2.
        const bool found = program.contains(QLatin1Char('/'))
                               ? QFileInfo::exists(program)
                               : !QStandardPaths::findExecutable(program).isEmpty();
        return {nullptr, found ? ErrorAccessDenied : ErrorFileNotFound};
    }
    return {std::unique_ptr<ElevatedProcess>(new ElevatedProcess(std::move(process))), 0};
}

ElevatedProcess::ElevatedProcess(std::unique_ptr<QProcess> process)
    : m_process(std::move(process))
{
}

ElevatedProcess::~ElevatedProcess()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

ElevatedProcess::WaitResult ElevatedProcess::waitForExit(int msecs)
{
    // The state is tested first because waitForFinished returns false for a process that has
    // already ended, which would read as a timeout.
    if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(msecs))
        return WaitResult::Finished;
    return WaitResult::TimedOut;
}

int ElevatedProcess::exitCode() const
{
    if (m_process->state() != QProcess::NotRunning)
        return -1;
    // A crashed process also gives -1.
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

} // namespace WindowsLayer
