#pragma once

#include "firebase/future.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>

class SyncOutbox;

namespace firebase {
namespace firestore {
class DocumentSnapshot;
class Firestore;
} // namespace firestore
namespace storage {
class Storage;
} // namespace storage
} // namespace firebase

// Brings the local cache folder of a cloud case up to date by replaying the case's change log
// from the last sequence number applied on this computer. Lives on the GUI thread; cloud
// completions arrive on the cloud's threads and hand their results back to it.
class CaseAssetSynchronizer : public QObject
{
    Q_OBJECT

public:
    struct CaseChangeRecord
    {
        // Relative to the case folder; read from the cloud, so it is outside input.
        QString path;
        qint32 sequence = 0;
        QDateTime timestamp;
        QString operation;
    };

    explicit CaseAssetSynchronizer(QObject *parent = nullptr);
    ~CaseAssetSynchronizer() override;

    void setLocalFolder(const QString &folder);
    void setRemoteBasePath(const QString &path);
    // The last component of the local folder.
    QString caseId() const;

    // Starts a run that replays the changes after lastSequenceId (-1: the case was never
    // synchronised here) and ends in syncFinished or syncFailed. False when nothing was started:
    // while shutting down, without both folders, or when the local folder does not exist.
    bool beginSync(qint64 lastSequenceId);

    // The per-case file that records the last applied sequence number.
    static QString lastSeqMarkerPath(const QString &galleryRoot, const QString &caseId);
    // -1 when the marker is missing, unreadable or not a number.
    static qint64 readLastSeq(const QString &galleryRoot, const QString &caseId);
    static void writeLastSeq(const QString &galleryRoot, const QString &caseId, qint64 sequence);

    // One record per path: an upload followed by a delete leaves nothing, a delete followed by
    // an upload leaves the upload, ordered by sequence. records come in ascending sequence.
    static QList<CaseChangeRecord> compressChanges(const QList<CaseChangeRecord> &records);
    // Joins with one "/", dropping trailing separators of base and leading ones of relative.
    static QString joinPath(const QString &base, const QString &relative);

public slots:
    // Ends the current run without a signal; transfers in flight run out unheard.
    void cancelSync();

signals:
    void syncStarted();
    void syncFinished(const QString &caseId, qint64 lastSequenceId);
    void syncFailed(const QString &errorMessage);
    void syncProgress(int progress, int total);

private:
    struct RunState;
    class Ticket;

    Ticket currentTicket();
    bool isRunActive() const;
    void releasePending();
    void queryFileChanges();
    void processChanges(const QList<CaseChangeRecord> &records);
    void applyChangeRecord(const CaseChangeRecord &record);
    bool hasPendingLocalChange(const QString &relative) const;
    void startDownload(const QString &relative, const QString &localPath, const QString &remotePath, bool scene);
    void hydrateSceneFromFirestore(const QString &relative, const QString &localPath);
    void tombstoneMissingFile(const QString &relative);
    void recordTransferFailure(const QString &message);
    void transferSettled();
    void finishSync();

    QString m_localFolder;
    QString m_caseId;
    firebase::storage::Storage *m_storage = nullptr;
    firebase::firestore::Firestore *m_firestore = nullptr;
    QString m_remoteBasePath;
    qint64 m_lastSequenceId = -1;
    QList<firebase::Future<std::size_t>> m_pendingDownloads;
    QList<firebase::Future<firebase::firestore::DocumentSnapshot>> m_pendingSceneReads;
    qint32 m_highestSequence = -1;
    // Transfers of the run whose outcome has been handed back to this thread.
    int m_settledTransfers = 0;
    int m_failedTransfers = 0;
    QString m_firstError;
    // Guards the pending lists and the transfer counts.
    mutable QMutex m_mutex;
    // The run's cancelled flag and generation, shared with the completions in flight so that
    // they can test them on the cloud's threads after this object is gone.
    const std::shared_ptr<RunState> m_run;
    // The case's unsent local changes, loaded once per replay; they win over the cloud's.
    std::unique_ptr<SyncOutbox> m_outbox;
};
