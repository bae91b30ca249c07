#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

// The cloud writes of a case that the cloud has not confirmed yet, kept in "outbox.jsonl" of the
// case's cache folder so that they can be replayed after a restart or a network failure. Every
// change rewrites the whole file, one compact JSON object per line. Used on the GUI thread only.
class SyncOutbox
{
public:
    // Stored as an int; these numbers belong to the outbox alone.
    enum class EntryKind : int {
        StoragePut = 0,
        StorageDelete = 1,
        SceneSet = 2,
    };

    struct Entry
    {
        QString id;
        EntryKind kind = EntryKind::StoragePut;
        // Relative to the cache folder, for the storage kinds; read from a file, so whoever
        // turns it into a file path must keep it inside the folder.
        QString path;
        QUuid sceneId;
        // Raw SHA-256 of the scene content the edit was based on, or empty.
        QByteArray baseContentHash;
    };

    explicit SyncOutbox(const QString &cacheFolder);

    QString filePath() const;
    const QList<Entry> &entries() const;

    // Replaces the list with the file's lines; a missing file is an empty outbox. False only when
    // the file exists but cannot be read.
    bool load();
    // Failures are logged; the list in memory is kept either way.
    void save();

    // Each replaces the pending entry for the same path (or scene) and appends the new one.
    void enqueuePut(const QString &path);
    void enqueueDelete(const QString &path);
    void enqueueScene(const QUuid &sceneId, const QByteArray &baseContentHash);

    // Each removes the first match and saves only when it removed one.
    void removeById(const QString &id);
    void removeScene(const QUuid &sceneId);
    void removePath(const QString &path);

    int indexOfScene(const QUuid &sceneId) const;
    int indexOfPath(const QString &path) const;

private:
    void enqueueStorage(EntryKind kind, const QString &path);
    void removeAt(int index);

    QString m_filePath;
    QList<Entry> m_entries;
};
