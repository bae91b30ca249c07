#pragma once

#include "PendingCloudDeletes.h"
#include "cloud/FbHandOver.h"

#include <QAbstractListModel>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>

class AsyncStorageWorker;
class FirebaseCaseGallery;
class GMCaseFile;
class GMCaseMetadata;
class QFileInfo;
class QImage;

// The gallery of the signed-in user's cases: one row per case, each a gallery entry. Its root
// folder is process-wide: the shell sets it at each session start, and case bundles, the gallery
// file and the per-case markers all live below it. The rows are kept in the gallery file, which
// is written on a thread of its own; loading checks each listed bundle on disk. The cloud's list
// of the user's cases is merged in each time it changes.
class CaseGalleryModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int cloudCount READ cloudCount NOTIFY countChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        IdRole = Qt::UserRole + 1,
        IsSampleCaseRole,
        FirstNameRole,
        LastNameRole,
        FullNameRole,
        ThumbnailRole,
        LastOpenedRole,
        LastSavedVersionRole,
        StorageTypeRole,
        IsAvailableLocallyRole,
        CreatedAtRole,
        IsSyncingRole,
        PreviewSourceRole,
    };
    Q_ENUM(Role)

    // Loads the gallery of the current root; the first time a root is used, the gallery of the
    // older shared layout is moved into it first.
    explicit CaseGalleryModel(QObject *parent = nullptr);
    // Waits for a running save and writes a save asked for meanwhile.
    ~CaseGalleryModel() override;

    // Empty until the first session starts. Safe to call from any thread.
    Q_INVOKABLE static QString rootPath();
    static void setRootPath(const QString &rootPath);
    // Whether a file or folder of that name exists below the gallery root.
    static bool bundleExists(const QString &caseIdText);
    static QString galleryFilePath();
    // The temporary file older versions saved through, read when the gallery file is missing or
    // unreadable; a save removes it.
    static QString galleryBackupFilePath();
    // The cases deleted everywhere that the cloud has not deleted yet.
    static QString pendingCloudDeletesFilePath();

    // Whether the case information of the bundle can be read. An unchanged case information
    // file is answered from its signature file (fromCache) without decoding it again.
    static bool validateBundle(const QString &caseIdText, bool *fromCache = nullptr);
    // Name, size and modification time of the file: what tells that it changed.
    static QString metadataSignature(const QFileInfo &file);
    static QString metadataCachePath(const QString &caseIdText);
    // Moves the bundle into the backup folder, replacing an older backup of the case.
    static bool moveBundleToBackup(const QString &caseIdText);
    // Moves the gallery and the bundles the older layout kept in the application data folder,
    // shared by every account, into the root. Bundles listed there for another owner stay.
    static void migrateSharedGallery();

    int count() const;
    int cloudCount() const;
    bool isReady() const;

    // The first entry of that case; null when the gallery has none.
    QPointer<GMCaseMetadata> caseMetadata(const QUuid &caseId) const;
    // Null for a row outside the list, or when the row's entry was deleted.
    QPointer<GMCaseMetadata> caseAt(int row) const;
    QModelIndex indexForCase(const QUuid &caseId) const;
    // Whether this computer holds changes of the case that the cloud lacks: uploads waiting in
    // its outbox, a case document with writes the server has not acknowledged that change more
    // than when the case was opened or written, or a case the server never confirmed. Such a
    // case cannot leave this computer alone without losing them. Sample cases and cases not on
    // this computer hold none.
    bool holdsChangesNotInCloud(const QUuid &caseId) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QString lastSavedVersion(const QUuid &caseId) const;

    // Stores and answers the case's picture address: the gallery's own for a case on this
    // computer, empty for a cloud case whose picture is asked from the cloud.
    QUrl thumbnailUrlForCase(const QPointer<GMCaseMetadata> &entry, const QString &caseIdText);

public slots:
    // Writes the gallery file. Asked while a save runs, it is written once that save reports.
    void save();
    QUuid newCase();
    // Refreshes the row of a case already listed, keeping its storage type; otherwise lists the
    // entry itself, leaving its parent as it is. Either way the case is marked locally available.
    void addImportedCase(GMCaseMetadata *meta);
    // Removes the case's bundle. The row goes too, except for a cloud case kept in the cloud,
    // which stays as a cloud-only row; a case that holds changes not in the cloud is not removed
    // from this computer alone, and caseDeleteFailed tells why. A case deleted everywhere is
    // deleted in the cloud once the cloud can be reached, at a later start if need be; one the
    // cloud refuses to delete comes back as a cloud-only row, and caseDeleteFailed tells why.
    void deleteCase(int index, bool removeFromCloud);
    void markCaseOpened(const QUuid &caseId);
    // Turns a local entry into a cloud entry once the whole case is in the cloud. Sample cases
    // are never stored in the cloud.
    void markCaseStoredInCloud(const QString &caseId);
    // Not written to the gallery file: availability is found anew at each load.
    void setCaseLocallyDownloaded(const QString &caseId, bool availableLocally);
    void setCaseLocallyDownloaded(const QString &caseId);
    // Kept for the gallery page, which calls them; they have no effect: the cloud list arrives by
    // itself, a case syncs in the background, and the document controller opens cases.
    void fetchCloudData();
    void syncCaseManually(const QString &caseId);
    void openCase(int index);
    // Writes the case's document in the cloud.
    void syncCaseMetaToCloud(const std::shared_ptr<GMCaseFile> &caseFile);
    // No cloud list or thumbnail reaches the gallery any more; the last cloud count stays.
    void stopCloudUpdates();
    // Stops the cloud updates and deletes the cloud side of the gallery.
    void teardownCloudGallery();
    // Takes the case's picture anew; views read it at their next look.
    void updateCaseThumbnailUrl(const QString &caseId);
    // Makes the photo thumbnails of the queued bundles anew, on the global thread pool.
    void processThumbnailGenerationAsync();

signals:
    void countChanged();
    void cloudCasesImported();
    void cloudCasesFetched();
    void caseRemovedFromCloud(int index);
    void caseDeleted(const QString &caseId);
    void caseDeletedElsewhere(const QString &caseId);
    void caseDeleteFailed(const QString &caseId, const QString &errorMessage);
    void isReadyChanged();

private slots:
    void saveWorkerDone();
    void saveWorkerFailed();
    // Merges one delivery of the cloud's case list: the entries are the cloud gallery's until
    // adopted as rows.
    void cloudCasesReady(const QList<QPointer<GMCaseMetadata>> &cloudCases, const QSet<QUuid> &confirmedIds,
                         bool fromServer);
    void thumbnailReadyForCase(const QString &caseId, const QImage &thumbnail);
    void cloudCaseDeleteConfirmed(const QString &caseId);
    void cloudCaseDeleteFailed(const QString &caseId, const QString &errorMessage);

protected:
    // Queues a local bundle for processThumbnailGenerationAsync.
    void queueThumbnailGeneration(const QString &caseIdText);

private:
    struct ThumbnailQueue;

    // Once, at the first cloud list: an unreadable bundle is moved aside, its case kept as a
    // cloud-only row when the cloud lists it and removed otherwise.
    void resolveUnreadableBundles(const QSet<QString> &cloudCaseIds);
    // Removes the rows of cases the server once confirmed and no longer lists, unless the cloud
    // configuration hides them. Answers whether any went.
    bool removeCasesDeletedElsewhere(const QSet<QUuid> &seenIds);
    void disconnectCloudGallery();
    // Removes the row; the model's entry goes later, as callers may still hold it.
    void dropRow(int row);
    void load();
    void appendLoadedEntry(const QVariantMap &entry);
    QJsonDocument galleryDocument() const;
    int rowOf(const QUuid &caseId) const;

    // Entries the model does not own may be deleted by their owner; their rows then read empty.
    QList<QPointer<GMCaseMetadata>> m_rows;
    QHash<QUuid, bool> m_availableLocally;
    // Bundles whose case information could not be read at load.
    QSet<QString> m_unreadableBundles;
    bool m_unreadableBundlesResolved = false;
    // By case id with braces; an empty address while the cloud's picture is on its way.
    QHash<QString, QUrl> m_thumbnailUrls;
    // Shared with the thumbnail task, which may outlive the model.
    const std::shared_ptr<ThumbnailQueue> m_thumbnailQueue;
    const FbHandOver m_handOver;
    QPointer<AsyncStorageWorker> m_saveWorker;
    bool m_saveRequested = false;
    bool m_isReady = false;
    QPointer<FirebaseCaseGallery> m_cloudGallery;
    // The cases of the latest cloud list that the cloud gallery does not count as confirmed: their
    // case document has writes the server has not acknowledged, beyond bookkeeping.
    QSet<QUuid> m_awaitingServer;
    // With their gallery entries: a case the cloud keeps is listed again as it was.
    PendingCloudDeletes m_cloudDeletes;
};
