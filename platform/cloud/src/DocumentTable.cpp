/*
 * Keeps documents and a queue of pending writes in two SQLite tables, with the field maps stored
 * as FieldCodec text. The methods work on the connection they are given and open no transaction of
 * their own, so a caller that needs several changes to stand or fall together must wrap them.
 * Failure is reported through the return value: false, nullopt or 0.
 */
#include "localcloud/DocumentTable.h"

#include "localcloud/FieldCodec.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcDocumentTable, "glimora.localcloud.store")

namespace localcloud {

bool DocumentTable::create(QSqlDatabase &database)
{
    QSqlQuery query(database);
    // The second statement runs only if the first succeeds, and running both again on an existing
    // database changes nothing. AUTOINCREMENT keeps the id of a removed write from being handed
    // out again.
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS documents (path TEXT PRIMARY KEY,"
                                     " fields TEXT NOT NULL, version INTEGER NOT NULL)"))
        && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pending_writes (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                     " device INTEGER NOT NULL, kind INTEGER NOT NULL, path TEXT NOT NULL,"
                                     " fields TEXT NOT NULL, author TEXT NOT NULL)"));
}

// An empty vector means there are no documents, while nullopt means the query itself failed. A row
// that cannot be decoded costs only that row.
std::optional<std::vector<DocumentTable::Document>> DocumentTable::documents(QSqlDatabase &database)
{
    std::vector<Document> result;
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT path, fields, version FROM documents"))) {
        qCWarning(lcDocumentTable) << "Cannot read the stored documents:" << query.lastError().text();
        return std::nullopt;
    }
    while (query.next()) {
        std::optional<firebase::firestore::MapFieldValue> fields = FieldCodec::decode(query.value(1).toByteArray());
        if (!fields) {
            qCWarning(lcDocumentTable) << "Skipping an unreadable stored document";
            continue;
        }
        result.push_back(Document{query.value(0).toString(), std::move(*fields), query.value(2).toLongLong()});
    }
    return result;
}

// No fields means delete, and the version is then ignored. An empty map is different: it is stored
// as an existing document without fields. Deleting a path that has no row still returns true.
bool DocumentTable::put(QSqlDatabase &database, const QString &path,
                        const std::optional<firebase::firestore::MapFieldValue> &fields, qint64 version)
{
    QSqlQuery query(database);
    if (!fields) {
        query.prepare(QStringLiteral("DELETE FROM documents WHERE path = ?"));
        query.addBindValue(path);
        return query.exec();
    }
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO documents (path, fields, version) VALUES (?, ?, ?)"));
    query.addBindValue(path);
    query.addBindValue(QString::fromUtf8(FieldCodec::encode(*fields)));
    query.addBindValue(version);
    return query.exec();
}

// Ordering by id returns the writes in the order they were queued.
std::optional<std::vector<DocumentTable::Pending>> DocumentTable::pending(QSqlDatabase &database)
{
    std::vector<Pending> result;
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT id, device, kind, path, fields, author FROM pending_writes ORDER BY id"))) {
        qCWarning(lcDocumentTable) << "Cannot read the queued writes:" << query.lastError().text();
        return std::nullopt;
    }
    while (query.next()) {
        std::optional<firebase::firestore::MapFieldValue> fields = FieldCodec::decode(query.value(4).toByteArray());
        const int kind = query.value(2).toInt();
        // Checked before the cast to the enum. Delete is taken as the highest kind, so a kind
        // added after it would be skipped here until this bound is moved.
        if (!fields || kind < 0 || kind > int(DocumentWrite::Kind::Delete))
            continue;
        result.push_back(Pending{query.value(0).toLongLong(), query.value(1).toInt(),
                                 DocumentWrite{DocumentWrite::Kind(kind), query.value(3).toString(), std::move(*fields),
                                               query.value(5).toString()}});
    }
    return result;
}

// Returns the id of the new row, or 0 on failure; SQLite starts these ids at 1, so 0 cannot be
// mistaken for a row.
qint64 DocumentTable::addPending(QSqlDatabase &database, int device, const DocumentWrite &write)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral("INSERT INTO pending_writes (device, kind, path, fields, author) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(device);
    // The enum's number is what is stored, so reordering the kinds would change the meaning of
    // writes already queued.
    query.addBindValue(int(write.kind));
    query.addBindValue(write.path);
    query.addBindValue(QString::fromUtf8(FieldCodec::encode(write.fields)));
    // A null text would bind as SQL NULL.
    query.addBindValue(write.author.isNull() ? QStringLiteral("") : write.author);
    if (!query.exec())
        return 0;
    return query.lastInsertId().toLongLong();
}

bool DocumentTable::removePending(QSqlDatabase &database, qint64 id)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral("DELETE FROM pending_writes WHERE id = ?"));
    query.addBindValue(id);
    return query.exec();
}

} // namespace localcloud
