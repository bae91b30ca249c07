/*
 * Hands out one shared mutex per folder, found through a registry of weak pointers.
 */
#include "GMBundleLock.h"

#include <QDir>
#include <QHash>

std::shared_ptr<QMutex> GMBundleLock::forFolder(const QString &folderPath)
{
    static QMutex registryMutex;
    static QHash<QString, std::weak_ptr<QMutex>> registry;

    const QString key = QDir::cleanPath(QDir(folderPath).absolutePath());
    const QMutexLocker locker(&registryMutex);
    if (std::shared_ptr<QMutex> mutex = registry.value(key).lock())
        return mutex;

    // Expired entries are dropped before a new one is added, so unused folders do not pile up.
    registry.removeIf([](const auto &entry) { return entry.value().expired(); });
    auto mutex = std::make_shared<QMutex>();
    registry.insert(key, mutex);
    return mutex;
}
