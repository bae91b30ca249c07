#include "localcloud/FileStore.h"

#include "localcloud/Store.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QUrl>

namespace localcloud {

namespace {

// Objects end in this suffix; folder names never hold a dot, so the two never collide.
const QString objectSuffix = QStringLiteral(".object");
const QString defaultContentType = QStringLiteral("application/octet-stream");

QString encodeSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment, {}, "."));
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
                                  " content_type TEXT NOT NULL)"));
    });
}

QString FileStore::normalize(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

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

QString FileStore::filePath(const QString &path) const
{
    QStringList names;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        names.append(encodeSegment(segment));
    return m_root + QLatin1Char('/') + names.join(QLatin1Char('/')) + objectSuffix;
}

std::optional<FileStore::Object> FileStore::object(const QString &path) const
{
    const QFileInfo file(filePath(path));
    if (path.isEmpty() || !file.isFile())
        return std::nullopt;
    Object found{path, defaultContentType, file.size()};
    m_store.run([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("SELECT content_type FROM stored_files WHERE path = ?"));
        query.addBindValue(path);
        if (query.exec() && query.next())
            found.contentType = query.value(0).toString();
    });
    return found;
}

bool FileStore::write(const QString &path, const QByteArray &data, const QString &contentType)
{
    const std::unique_ptr<QSaveFile> file = beginWrite(path);
    return file && file->write(data) == data.size() && finishWrite(path, *file, contentType);
}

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
    // The content type is recorded first: a file that never got committed leaves only a
    // harmless row, while a committed file always has its type.
    const bool recorded = m_store.commit([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO stored_files (path, content_type) VALUES (?, ?)"));
        query.addBindValue(path);
        query.addBindValue(contentType.isEmpty() ? defaultContentType : contentType);
        return query.exec();
    });
    if (!recorded) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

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

int FileStore::removeTree(const QString &path)
{
    if (path.isEmpty())
        return 0;
    int removed = remove(path) ? 1 : 0;
    const QString objectFile = filePath(path);
    QDir folder(objectFile.left(objectFile.size() - objectSuffix.size()));
    QDirIterator objects(folder.path(), {QLatin1Char('*') + objectSuffix}, QDir::Files, QDirIterator::Subdirectories);
    while (objects.hasNext()) {
        objects.next();
        ++removed;
    }
    folder.removeRecursively();
    m_store.commit([&](QSqlDatabase &database) {
        QSqlQuery query(database);
        const QString prefix = path + QLatin1Char('/');
        query.prepare(QStringLiteral("DELETE FROM stored_files WHERE substr(path, 1, length(?)) = ?"));
        query.addBindValue(prefix);
        query.addBindValue(prefix);
        return query.exec();
    });
    return removed;
}

} // namespace localcloud
