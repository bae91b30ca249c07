#pragma once

#include "localcloud/DocumentWrite.h"

#include <QString>

#include <optional>
#include <vector>

class QSqlDatabase;

namespace localcloud {

// The backend's tables of documents and of writes that devices have queued but the backend
// has not applied yet. Every call runs on the store's thread inside the caller's transaction.
class DocumentTable
{
public:
    struct Document
    {
        QString path;
        firebase::firestore::MapFieldValue fields;
        qint64 version = 0;
    };

    struct Pending
    {
        qint64 id = 0;
        int device = 0;
        DocumentWrite write;
    };

    static bool create(QSqlDatabase &database);
    static std::optional<std::vector<Document>> documents(QSqlDatabase &database);
    // Stores the document, or removes it when fields is empty.
    static bool put(QSqlDatabase &database, const QString &path,
                    const std::optional<firebase::firestore::MapFieldValue> &fields, qint64 version);

    static std::optional<std::vector<Pending>> pending(QSqlDatabase &database);
    // The new row's id, or 0 on failure.
    static qint64 addPending(QSqlDatabase &database, int device, const DocumentWrite &write);
    static bool removePending(QSqlDatabase &database, qint64 id);
};

} // namespace localcloud
