#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace WindowsLayer {

// A program started through the shell with administrator rights and a hidden window, kept by
// its process handle so that the caller can wait for it. Here it is an ordinary child process
// without elevation.
class ElevatedProcess
{
public:
    enum class WaitResult { Finished, TimedOut };

    // Windows error codes a failed start reports.
    static constexpr quint32 ErrorFileNotFound = 2;
    static constexpr quint32 ErrorAccessDenied = 5;

    // Either a running process or the Windows error code of the failed start.
    struct StartResult
    {
        std::unique_ptr<ElevatedProcess> process;
        quint32 errorCode = 0;
    };

    static StartResult startHidden(const QString &program, const QStringList &arguments);

    // Closing the handle of a process that still runs ends the process here.
    ~ElevatedProcess();
    ElevatedProcess(const ElevatedProcess &) = delete;
    ElevatedProcess &operator=(const ElevatedProcess &) = delete;

    // Blocks for at most msecs.
    WaitResult waitForExit(int msecs);
    // The exit code once the process has finished; -1 before.
    int exitCode() const;

private:
    explicit ElevatedProcess(std::unique_ptr<QProcess> process);

    std::unique_ptr<QProcess> m_process;
};

} // namespace WindowsLayer
