/*
 * Keeps the process-wide folder strings behind one mutex, and the QML engine pointer and id
 * counter in atomics. Single-folder accessors go through read() and write(), which select the
 * field by member pointer. Operations that span several folders take the same lock once around all
 * of them, so no caller can slip in between.
 */
#include "render/LibraryGlobals.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace LibVellum {

namespace {

struct Folders
{
    QMutex mutex;
    QString dataRoot;
    QString cache;
    QString caseFolder;
    QString fallbackCaseFolder;
    QString applicationDataFolder;
};

// Built on the first call, which C++ makes thread-safe, so a setter works even during static
// initialisation.
Folders &folders()
{
    static Folders instance;
    return instance;
}

QString read(const QString Folders::*field)
{
    Folders &f = folders();
    const QMutexLocker locker(&f.mutex);
    // The copy is made before the locker is destroyed, so the caller's string is independent of
    // later writes.
    return f.*field;
}

void write(QString Folders::*field, const QString &value)
{
    Folders &f = folders();
    const QMutexLocker locker(&f.mutex);
    f.*field = value;
}

std::atomic<QQmlEngine *> s_qmlEngine{nullptr};
std::atomic<quint32> s_elementIdCounter{1};

} // namespace

QString dataRootPath()
{
    return read(&Folders::dataRoot);
}

void setDataRootPath(const QString &path)
{
    write(&Folders::dataRoot, path);
}

bool setDefaultDataRootPath(const QString &folder)
{
    Folders &f = folders();
    // QMutex is not recursive: calling read() or write() while this lock is held would deadlock.
    const QMutexLocker locker(&f.mutex);
    if (!f.dataRoot.isEmpty())
        return false;
    f.dataRoot = folder;
    f.cache = folder + QStringLiteral("/cache");
    return true;
}

QString cachePath()
{
    return read(&Folders::cache);
}

void setCachePath(const QString &path)
{
    write(&Folders::cache, path);
}

QString caseFolder()
{
    return read(&Folders::caseFolder);
}

void setCaseFolder(const QString &folder)
{
    write(&Folders::caseFolder, folder);
}

QString fallbackCaseFolder()
{
    return read(&Folders::fallbackCaseFolder);
}

void setFallbackCaseFolder(const QString &folder)
{
    write(&Folders::fallbackCaseFolder, folder);
}

QString applicationDataFolder()
{
    return read(&Folders::applicationDataFolder);
}

void setApplicationDataFolder(const QString &folder)
{
    write(&Folders::applicationDataFolder, folder);
}

CaseFolders caseFolders()
{
    Folders &f = folders();
    const QMutexLocker locker(&f.mutex);
    return {f.dataRoot, f.caseFolder, f.fallbackCaseFolder};
}

QQmlEngine *qmlEngine()
{
    return s_qmlEngine.load();
}

void setQmlEngine(QQmlEngine *engine)
{
    s_qmlEngine.store(engine);
}

quint32 nextElementId()
{
    // fetch_add answers the old value: a counter at 1 gives id 2 and then holds 2, the last id
    // handed out.
    return s_elementIdCounter.fetch_add(1) + 1;
}

quint32 elementIdCounter()
{
    return s_elementIdCounter.load();
}

void setElementIdCounter(quint32 value)
{
    quint32 current = s_elementIdCounter.load();
    // A failed exchange reloads current, so the test runs again on the fresh value. With the
    // counter at 10 and value 50, the next id is 51; value 5 changes nothing.
    while (current < value && !s_elementIdCounter.compare_exchange_weak(current, value)) {
    }
}

} // namespace LibVellum
