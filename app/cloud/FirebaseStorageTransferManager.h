#pragma once

#include "FbResult.h"

#include "firebase/storage.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>

#include <memory>

// Moves the bundle files of one cloud case between its local cache folder and its folder in
// cloud Storage. At most four transfers run at once, a path has at most one job (a later
// request takes over the earlier one's operation), failed transfers are retried, and the drain
// state tells callers when everything has been sent or has failed. Lives on the GUI thread.
class FirebaseStorageTransferManager : public QObject
{
    Q_OBJECT

public:
    enum DrainState { Idle = 0, Draining = 1, Stalled = 2 };
    Q_ENUM(DrainState)

    struct Job
    {
        // The operation of a job; only these numbers, never another list's.
        static constexpr int Upload = 0;
        static constexpr int Download = 1;
        static constexpr int Delete = 2;

        int mode = Upload;
        QString path;
        firebase::storage::StorageReference reference;
        firebase::storage::Controller controller;
        bool requeue = false;
        bool cancelled = false;
        int attempts = 0;
        QList<std::shared_ptr<QPromise<bool>>> waiters;
    };

    explicit FirebaseStorageTransferManager(firebase::storage::Storage *storage, QObject *parent = nullptr);
    ~FirebaseStorageTransferManager() override;

    bool setRoots(const QString &localRoot, const QString &remoteRoot);

    // Each future gives true when the transfer that finally ran for the path succeeded.
    QFuture<bool> upload(const QString &path);
    QFuture<bool> download(const QString &path);
    QFuture<bool> remove(const QString &path);

    void cancelAll();
    // Finishes when the manager stops draining or after timeoutMs, whichever comes first.
    QFuture<void> waitForIdle(int timeoutMs);

    // Whether a transfer of the path is queued or running.
    bool hasJob(const QString &path) const;
    DrainState state() const { return m_state; }
    bool hasError() const { return m_hasError; }
    QString lastError() const { return m_lastError; }

signals:
    void fileUploaded(const QString &path);
    void fileDownloaded(const QString &path);
    void fileDeleted(const QString &path);
    void taskFailed(const QString &path, const QString &error);
    void errorChanged();
    void stateChanged(FirebaseStorageTransferManager::DrainState state);

private:
    enum class Retry { Allowed, Never };

    QFuture<bool> enqueue(int mode, const QString &path);
    void pump();
    void start(const std::shared_ptr<Job> &job);
    void whenDone(QFuture<FbResult<void>> transfer, const QString &path, int mode);
    void failLater(const QString &path, const QString &message, Retry retry);
    void onJobFinished(const QString &path, bool success, const QString &message, int code,
                       Retry retry = Retry::Allowed);
    void updateDrainState();
    bool insideLocalRoot(const QString &localFile) const;

    static void resolve(Job &job, bool outcome);

    firebase::storage::Storage *const m_storage;
    QString m_localRoot;
    QString m_remoteRoot;
    bool m_rootsReady = false;
    bool m_lastFailed = false;
    bool m_hasError = false;
    QString m_lastError;
    DrainState m_state = Idle;
    QList<std::shared_ptr<Job>> m_queue;
    QHash<QString, std::shared_ptr<Job>> m_running;
};
