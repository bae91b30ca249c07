#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

class QJsonArray;

// The cases this computer asked the cloud to delete and the cloud has not deleted yet, each with
// the gallery entry it had. They are kept in a file of their own, so that a deletion asked for
// offline, or just before the program ended, is carried out at a later start, and a case the
// cloud refuses to delete can be listed again as it was. Used on the GUI thread only.
class PendingCloudDeletes
{
public:
    // Reads the file; a missing one, or one that cannot be opened, holds none. A file that does
    // not hold a whole list is set aside, and the entries whole before its damage are kept and
    // written anew; one that cannot be set aside is left as it is, the list then kept in memory
    // only. An empty path keeps the list in memory only.
    explicit PendingCloudDeletes(const QString &filePath);

    QStringList caseIds() const;
    // Each change is written to the file at once; the file goes with the last case.
    void add(const QString &caseId, const QJsonObject &entry);
    // The entry of the case, which is no longer pending; empty when it was not.
    QJsonObject take(const QString &caseId);

private:
    void read(const QJsonArray &entries);
    void store() const;

    // Empty while the list is kept in memory only.
    QString m_filePath;
    // By case id with braces.
    QMap<QString, QJsonObject> m_entries;
};
