/*
 * Stands in for a handful of Windows calls and lets tests see or set their effects. Messages, the
 * foreground count and the program folders are process-wide; the two lists have a mutex each and
 * the count is atomic, so threads may use them together. The lists are handed out as copies.
 */
#include "WindowsSystem.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>

#include <pwd.h>
#include <unistd.h>

namespace WindowsLayer {

namespace {

struct ShownMessages
{
    QMutex mutex;
    QStringList messages;
};

ShownMessages &shownMessages()
{
    static ShownMessages shown;
    return shown;
}

std::atomic<int> foregroundPermissions{0};

struct ProgramFiles
{
    QMutex mutex;
    QStringList folders{QStringLiteral("/opt"), QStringLiteral("/usr/local")};
};

ProgramFiles &programFiles()
{
    static ProgramFiles files;
    return files;
}

} // namespace

void showCriticalMessage(const QString &title, const QString &text)
{
    const QString message = title + QStringLiteral(": ") + text;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    ShownMessages &shown = shownMessages();
    QMutexLocker locker(&shown.mutex);
    shown.messages.append(message);
}

QStringList shownCriticalMessages()
{
    ShownMessages &shown = shownMessages();
    QMutexLocker locker(&shown.mutex);
    return shown.messages;
}

void clearShownCriticalMessages()
{
    ShownMessages &shown = shownMessages();
    QMutexLocker locker(&shown.mutex);
    shown.messages.clear();
}

void allowAnyProcessToSetForeground()
{
    foregroundPermissions.fetch_add(1);
}

int allowAnyProcessToSetForegroundCount()
{
    return foregroundPermissions.load();
}

QString executableFilePath()
{
    // The link is resolved to the real file; canonicalFilePath gives an empty string when the
    // target doesn't exist.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QStringList programFilesFolders()
{
    ProgramFiles &files = programFiles();
    QMutexLocker locker(&files.mutex);
    return files.folders;
}

void setProgramFilesFolders(const QStringList &folders)
{
    ProgramFiles &files = programFiles();
    QMutexLocker locker(&files.mutex);
    files.folders = folders;
}

void fillUserNameFromLogin()
{
    if (!qEnvironmentVariableIsEmpty("USERNAME"))
        return;
    // getpwuid_r with a buffer of the size the system suggests; the login name of the user the
    // process runs as, which a terminal-less start still has.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, and then 16384 bytes are used.
    QByteArray buffer(size > 0 ? int(size) : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd *found = nullptr;
    // A user without an entry gives 0 as well, but leaves found null, so both are tested. USERNAME
    // then stays as it was.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found
        && found->pw_name && *found->pw_name) {
        // pw_name points into buffer, so the name is used while buffer lives.
        qputenv("USERNAME", QByteArray(found->pw_name));
    }
}

} // namespace WindowsLayer
