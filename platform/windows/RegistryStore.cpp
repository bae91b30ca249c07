/*
 * Keeps registry values in an INI file and answers reads, writes and clears from it. Each call
 * locks the one shared StoreFiles, opens the settings file at the current path and closes it
 * again, so a changed path takes effect with the next call. Keys and names are turned into
 * lower-case settings paths by settingsGroup, which readers and writers must share to meet at the
 * same entry.
 */
#include "RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace WindowsLayer {

namespace {

const QString machineKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography");
const QString machineGuidName = QStringLiteral("MachineGuid");

struct StoreFiles
{
    // Guards both paths, and is held for the whole of a read or write, so that the path can't
    // change midway.
    QMutex mutex;
    QString storePath;
    QString machineIdPath = QStringLiteral("/etc/machine-id");
};

StoreFiles &storeFiles()
{
    static StoreFiles files;
    return files;
}

QString defaultStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/glimora-registry.ini");
}

// Called with the mutex held.
QString storePathOf(const StoreFiles &files)
{
    return files.storePath.isEmpty() ? defaultStorePath() : files.storePath;
}

// The settings path of a registry key: the view first, then the key's parts. Registry keys are
// case-insensitive, so the parts are stored in lower case.
QString settingsGroup(const QString &key, RegistryStore::View view)
{
    const QString viewName = view == RegistryStore::View::Registry64 ? QStringLiteral("64")
                                                                      : QStringLiteral("native");
    // Empty parts are skipped, so doubled or trailing backslashes name the same key.
    // "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography" in the 64-bit view becomes
    // "64/hkey_local_machine/software/microsoft/cryptography".
    const QStringList parts = key.toLower().split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return viewName + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// The system's machine id (32 hexadecimal digits) in the shape of a Windows machine GUID.
QString machineGuidFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The limit leaves room for 32 digits and a line end while bounding what is read from an
    // unexpected file.
    const QString id = QString::fromLatin1(file.readLine(64)).trimmed().toLower();
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    if (!hex32.match(id).hasMatch())
        return {};
    // Groups of 8, 4, 4, 4 and 12 digits: "0123456789abcdef0123456789abcdef" becomes
    // "01234567-89ab-cdef-0123-456789abcdef".
    return id.left(8) + QLatin1Char('-') + id.mid(8, 4) + QLatin1Char('-') + id.mid(12, 4)
           + QLatin1Char('-') + id.mid(16, 4) + QLatin1Char('-') + id.mid(20);
}

} // namespace

QString RegistryStore::readString(const QString &key, const QString &name, View view)
{
    StoreFiles &files = storeFiles();
    QMutexLocker locker(&files.mutex);
    QSettings store(storePathOf(files), QSettings::IniFormat);
    const QString value = store.value(settingsGroup(key, view) + QLatin1Char('/') + name.toLower())
                              .toString();
    // A stored value wins; the native view never falls back to the file.
    if (value.isEmpty() && view == View::Registry64
        && key.compare(machineKey, Qt::CaseInsensitive) == 0
        && name.compare(machineGuidName, Qt::CaseInsensitive) == 0) {
        return machineGuidFromFile(files.machineIdPath);
    }
    return value;
}

void RegistryStore::writeValue(const QString &key, const QString &name, const QVariant &value,
                               View view)
{
    StoreFiles &files = storeFiles();
    QMutexLocker locker(&files.mutex);
    QSettings store(storePathOf(files), QSettings::IniFormat);
    // The settings object is destroyed before the locker, so its changes are written out while the
    // mutex is still held.
    store.setValue(settingsGroup(key, view) + QLatin1Char('/') + name.toLower(), value);
}

void RegistryStore::clearKey(const QString &key, View view)
{
    StoreFiles &files = storeFiles();
    QMutexLocker locker(&files.mutex);
    QSettings store(storePathOf(files), QSettings::IniFormat);
    store.remove(settingsGroup(key, view));
}

QString RegistryStore::storeFilePath()
{
    StoreFiles &files = storeFiles();
    QMutexLocker locker(&files.mutex);
    return storePathOf(files);
}

void RegistryStore::setStoreFilePath(const QString &path)
{
    StoreFiles &files = storeFiles();
    QMutexLocker locker(&files.mutex);
    // An empty path brings back the default location.
    files.storePath = path;
}

QString RegistryStore::machineIdFilePath()
{
    StoreFiles &files = storeFiles();
    QMutexLocker locker(&files.mutex);
    return files.machineIdPath;
}

void RegistryStore::setMachineIdFilePath(const QString &path)
{
    StoreFiles &files = storeFiles();
    QMutexLocker locker(&files.mutex);
    // An empty path has no default here: the file then can't be opened and the fallback reads as
    // empty.
    files.machineIdPath = path;
}

} // namespace WindowsLayer
