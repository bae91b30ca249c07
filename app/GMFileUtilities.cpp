/*
 * Copies, moves, removes, writes and unpacks files, and settles which data folder the application
 * uses. migrateLocalDataFolder ties the folder helpers together: it builds both paths, lists what
 * must stay, copies the rest with copyFolder, deletes the copied part with removeFolderExcept and
 * passes the chosen folder to LibVellum, where applicationDataFolder reads it back. The copy and
 * the removal must get the same kept list, or files would be deleted without a copy.
 * extractZipInside walks its archive twice, first to check, then to write.
 */
#include "GMFileUtilities.h"

#include "GMLogging.h"
#include "render/LibraryGlobals.h"
#include "scene/Sprite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// The last two components of a location, joined with "/": the organisation and application
// names in normal use.
QString lastTwoComponents(const QString &location)
{
    // value() gives empty text for an index out of range, so a short path does no harm:
    // "/data/Org/App" gives "Org/App" and "/App" gives "/App".
    const QStringList parts = QDir::cleanPath(location).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QStringLiteral("%1/%2").arg(parts.value(parts.size() - 2), parts.value(parts.size() - 1));
}

QString homeSubFolder(const QString &windowsFolder, QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + windowsFolder
           + lastTwoComponents(QStandardPaths::standardLocations(location).value(0));
}

bool isInside(const QString &path, const QString &folder)
{
    // The added slash keeps siblings apart: "/a/bc" starts with "/a/b" but does not lie inside it.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// True when path is a kept entry or a folder above one, so that deleting path whole would take the
// entry along.
bool leadsToKept(const QString &path, const QStringList &kept)
{
    for (const QString &keptPath : kept) {
        if (isInside(keptPath, path))
            return true;
    }
    return false;
}

// copyFolderRecursively, leaving out the entries listed in kept (clean absolute paths).
bool copyFolder(const QString &source, const QString &target, bool overwrite, const QStringList &kept)
{
    if (kept.contains(QDir::cleanPath(source)))
        return true;
    const QString sourceFolder = source + QLatin1Char('/');
    const QString targetFolder = target + QLatin1Char('/');
    // The target folder must exist already, since only its sub-folders are created further down. A
    // source that does not exist lists no entries and counts as copied.
    const QDir sourceDir(sourceFolder);

    const QStringList files = sourceDir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QString &name : files) {
        const QString from = sourceFolder + name;
        if (kept.contains(QDir::cleanPath(from)))
            continue;
        const QString to = targetFolder + name;
        if (QFile::exists(to)) {
            if (!overwrite)
                continue;
            // QFile::copy refuses an existing target, so the old file has to go first.
            if (!QFile::remove(to) || !QFile::copy(from, to))
                return false;
        } else if (!QFile::copy(from, to)) {
            return false;
        }
    }

    const QStringList folders =
        sourceDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QString &name : folders) {
        const QString from = sourceFolder + name;
        if (kept.contains(QDir::cleanPath(from)))
            continue;
        const QString to = targetFolder + name;
        if (!QDir().mkpath(to) || !copyFolder(from, to, overwrite, kept))
            return false;
    }
    return true;
}

// Removes folder with everything in it except the kept entries and the folders leading to them.
void removeFolderExcept(const QString &folder, const QStringList &kept)
{
    const QString path = QDir::cleanPath(folder);
    if (kept.contains(path))
        return;
    // Nothing below is kept, so the whole tree can go at once. With an empty kept list this
    // already happens for the top folder.
    if (!leadsToKept(path, kept)) {
        QDir(path).removeRecursively();
        return;
    }
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                     | QDir::NoDotAndDotDot,
                                 QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString entryPath = QDir::cleanPath(entry.absoluteFilePath());
        if (kept.contains(entryPath))
            continue;
        // A link to a folder is deleted as a link; descending into it could delete files that live
        // elsewhere.
        if (entry.isDir() && !entry.isSymLink())
            removeFolderExcept(entryPath, kept);
        else
            QFile::remove(entryPath);
    }
}

// What the migration leaves in the local folder: on Windows Qt's cache location lies inside it,
// with the analytics queue files named after it beside it; moving them would lose the saved
// queue at every start.
QStringList entriesKeptInPlace(const QString &localFolder)
{
    const QString cache =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    if (cache.isEmpty() || !isInside(cache, localFolder))
        return {};
    // No separator is added: for a cache folder "/d/cache" the queue files are
    // "/d/cacheevents.qmp" and "/d/cacheprofiles.qmp".
    return {cache, cache + QStringLiteral("events.qmp"), cache + QStringLiteral("profiles.qmp")};
}

} // namespace

quint16 readJpegExifOrientation(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg"))
        return 0;
    return quint16(LibVellum::Sprite::readExifOrientation(path));
}

// Both paths should be absolute, since QDir::rename resolves a relative name against dir, which is
// source itself here.
bool renamePath(const QString &source, const QString &target)
{
    QDir dir(source);
    return dir.rename(source, target);
}

QString setUnreadableFileAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".unreadable");
    // QFile::rename does not replace an existing file, so an older one set aside must go first;
    // when there is none, the failed removal does not matter.
    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
        qCWarning(lcGmr) << "Cannot set the unreadable file" << path << "aside";
        return {};
    }
    qCWarning(lcGmr) << "Unreadable file set aside as" << aside;
    return aside;
}

bool writeDeviceToFile(const QString &path, QIODevice *device)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcGmr) << "Could not open" << path << "for writing:" << file.errorString();
        return false;
    }
    // Opening has already emptied the file, so device must not be reading from this same path. The
    // whole content is held in memory at once.
    const QByteArray bytes = device->readAll();
    // A full disk shows in the write, in the flush of what was buffered or in the close.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qCWarning(lcGmr) << "Writing" << path << "failed:" << file.errorString();
        return false;
    }
    return true;
}

namespace {

// Where an archive entry lands below root (a cleaned absolute path); empty when the name is
// absolute or leads anywhere but strictly inside root.
QString archiveEntryTarget(const QString &root, const QString &name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return {};
    // With the root "/r", "a/../b" becomes "/r/b" and is accepted; "../x" becomes "/x" and "."
    // becomes "/r", and both of these give an empty answer.
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
    return target.startsWith(root + QLatin1Char('/')) ? target : QString();
}

// Copies the archive's current entry into the file at target.
bool extractCurrentEntry(QuaZip &zip, const QString &target)
{
    // Reads the entry that zip currently stands on, so the caller has to move the position.
    QuaZipFile entry(&zip);
    QFile file(target);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !entry.open(QIODevice::ReadOnly)
        || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk;
    // An empty chunk means the end or a read error; the zip error tested after closing tells them
    // apart.
    while (!(chunk = entry.read(64 * 1024)).isEmpty()) {
        if (file.write(chunk) != chunk.size())
            return false;
    }
    // Closing the entry checks its CRC.
    entry.close();
    return entry.getZipError() == UNZ_OK && file.flush();
}

} // namespace

bool extractZipInside(const QString &archivePath, const QString &targetFolder)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip)) {
        qCWarning(lcGmr) << "Cannot open the archive" << archivePath;
        return false;
    }
    const QString root = QDir::cleanPath(QDir(targetFolder).absolutePath());

    // Every entry is checked before the first one is written.
    QStringList targets;
    QuaZipFileInfo64 info;
    // goToNextFile also answers false on an error, which the check of getZipError after the loop
    // separates from the normal end.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!zip.getCurrentFileInfo(&info))
            return false;
        const QString target = archiveEntryTarget(root, info.name);
        if (target.isEmpty() || info.isSymbolicLink()) {
            qCWarning(lcGmr) << "Refusing the archive" << archivePath << "for its entry" << info.name;
            return false;
        }
        // cleanPath drops the trailing slash that marks a folder entry; it is put back so that the
        // second pass can tell folders from files.
        targets.append(info.name.endsWith(QLatin1Char('/')) ? target + QLatin1Char('/') : target);
    }
    if (zip.getZipError() != UNZ_OK)
        return false;

    qsizetype index = 0;
    // The archive gives its entries in the same order again, so index pairs each entry with the
    // target checked for it.
    for (bool more = zip.goToFirstFile(); more && index < targets.size(); more = zip.goToNextFile(), ++index) {
        const QString &target = targets.at(index);
        const bool written =
            target.endsWith(QLatin1Char('/')) ? QDir().mkpath(target) : extractCurrentEntry(zip, target);
        if (!written) {
            qCWarning(lcGmr) << "Cannot unpack" << target << "from the archive" << archivePath;
            return false;
        }
    }
    return index == targets.size() && zip.getZipError() == UNZ_OK;
}

bool copyFolderRecursively(const QString &source, const QString &target, bool overwrite)
{
    return copyFolder(source, target, overwrite, {});
}

QString localAppDataFolder()
{
    return homeSubFolder(QStringLiteral("/AppData/Local/"), QStandardPaths::AppLocalDataLocation);
}

QString roamingAppDataFolder()
{
    return homeSubFolder(QStringLiteral("/AppData/Roaming/"), QStandardPaths::AppDataLocation);
}

bool migrateLocalDataFolder()
{
    const QString localFolder = QDir::cleanPath(localAppDataFolder());
    const QString roamingFolder = roamingAppDataFolder();
    // copyFolder does not create its top target, so the roaming folder must exist before the copy.
    QDir().mkpath(roamingFolder);

    if (!QFileInfo::exists(localFolder)) {
        LibVellum::setApplicationDataFolder(roamingFolder);
        return true;
    }

    qCDebug(lcGmr) << "Local data folder exists, needs migrating...";
    const QStringList kept = entriesKeptInPlace(localFolder);
    // Overwriting is on, so a local file replaces a roaming file of the same name. The local
    // content is removed only after a complete copy; on failure the local folder stays whole and
    // in use.
    if (copyFolder(localFolder, roamingFolder, true, kept)) {
        removeFolderExcept(localFolder, kept);
        LibVellum::setApplicationDataFolder(roamingFolder);
        return true;
    }

    qCDebug(lcGmr) << "Error copying data into roaming folder";
    LibVellum::setApplicationDataFolder(localFolder);
    return false;
}

QString applicationDataFolder()
{
    return LibVellum::applicationDataFolder();
}
