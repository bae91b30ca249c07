/*
 * Stores objects as files under one root folder and their content types in the stored_files table.
 * A write runs from beginWrite through the caller filling the QSaveFile to finishWrite, and
 * write() does all three. The file alone decides whether an object exists; the row only tells its
 * type, matched by modification time. Rows are keyed by the exact path text while filePath ignores
 * empty segments, so paths should be normalized before they get here.
 */
#include "localcloud/FileStore.h"

#include "localcloud/Store.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>

namespace localcloud {

namespace {

// Objects end in this suffix; folder names never hold a dot, so the two never collide.
const QString objectSuffix = QStringLiteral(".object");
// Stands in when no type was given and when the file on disk matches neither recorded version.
const QString defaultContentType = QStringLiteral("application/octet-stream");

// The dot is encoded on top of the usual characters: "b.txt" becomes "b%2Etxt" and ".." becomes
// "%2E%2E", an ordinary name instead of the parent folder.
QString encodeSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment, {}, "."));
}

// The modification time of a stored file in milliseconds, or -1 when there is none.
qint64 stampOf(const QString &file)
{
    const QFileInfo info(file);
    return info.isFile() ? info.lastModified().toMSecsSinceEpoch() : -1;
}

} // namespace

FileStore::FileStore(const QString &backendFolder, Store &store)
    : m_root(QDir(backendFolder).filePath(QStringLiteral("files")))
    , m_store(store)
{
    QDir().mkpath(m_root);
    m_store.run([](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS stored_files (path TEXT PRIMARY KEY,"
                                  " content_type TEXT NOT NULL, stamp INTEGER, previous_type TEXT,"
                                  " previous_stamp INTEGER)"));
        // Tables made before the stamps get them; where the columns exist this fails harmlessly.
        query.exec(QStringLiteral("ALTER TABLE stored_files ADD COLUMN stamp INTEGER"));
        query.exec(QStringLiteral("ALTER TABLE stored_files ADD COLUMN previous_type TEXT"));
        query.exec(QStringLiteral("ALTER TABLE stored_files ADD COLUMN previous_stamp INTEGER"));
    });
}

// Drops leading, trailing and doubled slashes: "/a//b/" becomes "a/b".
QString FileStore::normalize(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// Returns 0 when access is allowed, 6 when it needs a uid and none is given, and 7 when the uid is
// not entitled. Under gmr_cases the second segment must be the uid, so gmr_cases/u1/x is open to
// u1 only. Sample cases can be read by anyone and take no other access; paths outside these two
// folders are open.
int FileStore::accessError(const QString &path, const QString &uid, Access access)
{
    const QStringList segments = normalize(path).split(QLatin1Char('/'));
    const QString &top = segments.constFirst();
    if (top == QLatin1String("gmr_sample_cases") && access == Access::Read)
        return 0;
    if (top != QLatin1String("gmr_cases") && top != QLatin1String("gmr_sample_cases"))
        return 0;
    if (uid.isEmpty())
        return 6;
    if (top == QLatin1String("gmr_sample_cases") || segments.size() < 2 || segments.at(1) != uid)
        return 7;
    return 0;
}

// "a/b.txt" maps to a/b%2Etxt.object under the root.
QString FileStore::filePath(const QString &path) const
{
    QStringList names;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        names.append(encodeSegment(segment));
    return m_root + QLatin1Char('/') + names.join(QLatin1Char('/')) + objectSuffix;
}

// Without a row the defaults of Recorded are returned. A NULL stamp stays empty, marking a row
// from before stamps were kept, and a NULL previous stamp becomes -1, as stampOf gives for a
// missing file.
FileStore::Recorded FileStore::recorded(const QString &path) const
{
    Recorded row;
    m_store.run([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("SELECT content_type, stamp, previous_type, previous_stamp FROM stored_files"
                                     " WHERE path = ?"));
        query.addBindValue(path);
        if (!query.exec() || !query.next())
            return;
        row.contentType = query.value(0).toString();
        row.stamp = query.value(1).isNull() ? std::optional<qint64>() : query.value(1).toLongLong();
        row.previousType = query.value(2).toString();
        row.previousStamp = query.value(3).isNull() ? -1 : query.value(3).toLongLong();
    });
    return row;
}

// With stamp 2000 for image/png and previous stamp 1000 for image/jpeg, a file timed 2000 is png,
// one timed 1000 is jpeg, and any other gets the default. A row without a stamp has nothing to
// compare, so its type is taken as it is.
QString FileStore::Recorded::typeOf(qint64 fileStamp) const
{
    if (!stamp || *stamp == fileStamp)
        return contentType.isEmpty() ? defaultContentType : contentType;
    if (previousStamp == fileStamp && !previousType.isEmpty())
        return previousType;
    return defaultContentType;
}

std::optional<FileStore::Object> FileStore::object(const QString &path) const
{
    const QFileInfo file(filePath(path));
    if (path.isEmpty() || !file.isFile())
        return std::nullopt;
    return Object{path, recorded(path).typeOf(file.lastModified().toMSecsSinceEpoch()), file.size()};
}

bool FileStore::write(const QString &path, const QByteArray &data, const QString &contentType)
{
    const std::unique_ptr<QSaveFile> file = beginWrite(path);
    // After a short write the QSaveFile is destroyed uncommitted, which discards the new data and
    // leaves the old object in place.
    return file && file->write(data) == data.size() && finishWrite(path, *file, contentType);
}

// Returns null for an empty path or when the folder or file cannot be opened. The old object stays
// readable until finishWrite commits.
std::unique_ptr<QSaveFile> FileStore::beginWrite(const QString &path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString target = filePath(path);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return nullptr;
    auto file = std::make_unique<QSaveFile>(target);
    if (!file->open(QIODevice::WriteOnly))
        return nullptr;
    return file;
}

bool FileStore::finishWrite(const QString &path, QSaveFile &file, const QString &contentType)
{
    // The row is recorded before the file replaces the old one, and a process may die in
    // between. So each version of the file carries a modification time of its own, and the row
    // keeps the type of the version on disk next to the new one: whichever file is found
    // afterwards, old or new, is told by its time and shown with its own type.
    std::lock_guard lock(m_writeMutex);
    const Recorded before = recorded(path);
    const qint64 onDisk = stampOf(filePath(path));
    // One above every time already in use, even if the clock was set back: with the clock at 1000
    // and the file and its row at 1500, the new stamp is 1501.
    const qint64 stamp = std::max({QDateTime::currentMSecsSinceEpoch(), onDisk + 1, before.stamp.value_or(0) + 1,
                                   before.previousStamp + 1});
    // Flushing comes first because data written out later would move the modification time off the
    // stamp.
    if (!file.flush()
        || !file.setFileTime(QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC), QFileDevice::FileModificationTime)) {
        file.cancelWriting();
        return false;
    }
    const bool keptOld = onDisk >= 0;
    const bool written = m_store.commit([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO stored_files"
                                     " (path, content_type, stamp, previous_type, previous_stamp)"
                                     " VALUES (?, ?, ?, ?, ?)"));
        query.addBindValue(path);
        query.addBindValue(contentType.isEmpty() ? defaultContentType : contentType);
        query.addBindValue(stamp);
        // typeOf is asked about the file really on disk, since the row may describe a newer
        // version that never replaced it.
        query.addBindValue(keptOld ? before.typeOf(onDisk) : QVariant(QMetaType(QMetaType::QString)));
        query.addBindValue(keptOld ? QVariant(onDisk) : QVariant(QMetaType(QMetaType::LongLong)));
        return query.exec();
    });
    // Without the row the new file would have no matching type, so it is dropped and the old file
    // and row stay as a pair.
    if (!written) {
        file.cancelWriting();
        return false;
    }
    // If this fails, the old file is still recognized through previous_stamp.
    return file.commit();
}

// Returns false when there is no file to delete. A row left behind does not bring the object back,
// as object() looks for the file first.
bool FileStore::remove(const QString &path)
{
    if (path.isEmpty() || !QFile::remove(filePath(path)))
        return false;
    m_store.commit([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("DELETE FROM stored_files WHERE path = ?"));
        query.addBindValue(path);
        return query.exec();
    });
    return true;
}

// Removes the object at the path and everything below it, and returns the number of object files
// found.
int FileStore::removeTree(const QString &path)
{
    if (path.isEmpty())
        return 0;
    int removed = remove(path) ? 1 : 0;
    const QString objectFile = filePath(path);
    // The object a/b is the file a/b.object while its children lie in the folder a/b, so cutting
    // the suffix gives the folder.
    QDir folder(objectFile.left(objectFile.size() - objectSuffix.size()));
    // Counted before the removal, which reports only success or failure.
    QDirIterator objects(folder.path(), {QLatin1Char('*') + objectSuffix}, QDir::Files, QDirIterator::Subdirectories);
    while (objects.hasNext()) {
        objects.next();
        ++removed;
    }
    folder.removeRecursively();
    m_store.commit([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        const QString prefix = path + QLatin1Char('/');
        // Compares literal text because LIKE would treat the underscore in a path as a wildcard.
        // The slash ending the prefix keeps a/b from also matching a/bc.
        query.prepare(QStringLiteral("DELETE FROM stored_files WHERE substr(path, 1, length(?)) = ?"));
        query.addBindValue(prefix);
        query.addBindValue(prefix);
        return query.exec();
    });
    return removed;
}

} // namespace localcloud
