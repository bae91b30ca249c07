#pragma once

#include "FbResult.h"
#include "SyncOutbox.h"
#include "storage/GMAbstractCaseDataProvider.h"

#include "firebase/firestore.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <utility>

class FirebaseStorageTransferManager;
namespace firebase::storage {
class Storage;
}

// The storage of a case that lives in the cloud. The case information comes from the case
// document, with the case's cache folder below the gallery root as fall-back; scenes live in
// scene documents; the other bundle files are mirrored to cloud Storage through the outbox and
// the transfer manager, and every finished upload or deletion is numbered in the case's change
// log. Created without a parent and held by a std::shared_ptr; used on the GUI thread only.
class FirebaseCaseDataProvider : public GMAbstractCaseDataProvider
{
    Q_OBJECT

public:
    // What the last case document read found.
    enum RemoteCaseDocumentState {
        RemoteUnknown = 0,
        RemoteMissing = 1,
        RemotePresent = 2,
    };

    static constexpr char uploadOperation[] = "upload";
    static constexpr char deleteOperation[] = "delete";

    // The change log folded in order, by the operation of each path's latest record.
    struct RemoteFiles
    {
        QSet<QString> present;
        QSet<QString> deleted;
    };

    // caseId is the case's QUuid as text with braces.
    explicit FirebaseCaseDataProvider(const QString &caseId);
    // Completes every pending scene read; the outbox file keeps what is still unconfirmed.
    ~FirebaseCaseDataProvider() override;

    int remoteCaseDocumentState() const { return m_remoteCaseDocumentState; }
    // The scenes with a non-empty scene file in the cache folder, in directory order.
    QList<QUuid> listLocalSceneIds() const;

    // Appends the next numbered record to the change log; finishes once the record is written
    // or has failed (logged).
    QFuture<void> recordFileChange(const QString &operation, const QString &path);
    // The relative paths that the change log says are in the cloud.
    QFuture<FbResult<QSet<QString>>> fetchRemoteFileManifest();
    // The same read, also giving the paths whose latest record is a deletion.
    QFuture<FbResult<RemoteFiles>> fetchRemoteFiles();
    // Pushes the scene file of the cache folder unless the scene document holds other content.
    void queueScenePush(const QUuid &sceneId);
    QFuture<FbResult<bool>> sceneDocumentExists(const QUuid &sceneId);
    // Whether the reconcile listing brings a file of the cache folder into the cloud: hidden
    // files, scene files, leftovers of interrupted writes, the case records that live in the
    // case document and the outbox, and generated side-by-side images stay local.
    static bool isSyncablePath(const QString &relativePath);
    // The syncable files of the cache folder, relative to it, sorted.
    QStringList listLocalSyncableFiles() const;
    // Mirrors a file that is already in the cache folder, unless its upload waits in the outbox.
    void queueFileUpload(const QString &relativePath);
    bool transfersStalled() const;
    // Whether the outbox still holds a write that the cloud has not confirmed.
    bool hasUnconfirmedWrites() const;
    // The transfers of this provider's case; null without cloud Storage.
    FirebaseStorageTransferManager *transferManager() const;
    // Finishes once the transfers have stopped and every scene push, change record and case
    // document write this provider started has been answered, or once timeoutMs have passed.
    QFuture<void> waitForTransfersIdle(int timeoutMs);

    // The one path by which a bundle file is written or removed: locally first, then mirrored
    // through the outbox unless it is the case information or a scene file. Each future
    // finishes with the transfer, whatever its outcome; a file that could not be written fails
    // it at once, with nothing mirrored.
    QFuture<void> writeBundleFile(const QString &relativePath, const QByteArray &bytes);
    QFuture<void> removeBundleFile(const QString &relativePath);

    // Replays every outbox entry once; the entries stay until their completions confirm them.
    // Without the remote check, scene entries are pushed as they are. An entry on its way (a
    // transfer, a scene check or push, a change record) is left to its answer.
    void drainOutbox(bool checkRemote);

    QString bundlePath() const override;
    QFuture<QJsonObject> readCaseMetaData() override;
    QFuture<QJsonArray> readSceneMetaData() override;
    QFuture<QByteArray> readSceneData(const QUuid &sceneId) override;
    QFuture<QByteArray> readSceneDataJson(const QUuid &sceneId) override;
    QFuture<bool> hasSceneFile() override;

    QFuture<void> setCasePhoto(const QString &sourcePath, RequiredImageType type) override;
    QFuture<void> setCasePhoto(const QImage &image, const QByteArray &exif,
                               RequiredImageType type) override;
    QFuture<void> removeCasePhoto(RequiredImageType type) override;
    QFuture<QImage> casePhoto(RequiredImageType type) override;
    QString casePhotoPath(RequiredImageType type) const override;

    QString thumbnailPath(const QString &fileName) const override;
    QFuture<QImage> thumbnailForScene(const QUuid &sceneId, const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(
        const QString &photoFileName, const std::shared_ptr<GMCaseCalibrationInfo> &calibration,
        const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(const QString &photoFileName, const QSize &box) override;
    QFuture<QImage> thumbnailForCasePhoto(RequiredImageType type, const QSize &box) override;
    QFuture<void> setThumbnailForScene(const QImage &image, const QUuid &sceneId) override;
    QFuture<void> setThumbnailForCasePhoto(const QImage &image, RequiredImageType type) override;
    QFuture<void> deleteThumbnailForScene(const QUuid &sceneId) override;

    QFuture<QImage> generateCVProcessingImage(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QString> getCVProcessingImagePath(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QImage> getCVProcessingImage(
        RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration) override;
    QFuture<QImage> setCVProcessingImage(const QImage &image, RequiredImageType type) override;
    QFuture<void> deleteCVProcessingImage(RequiredImageType type) override;

    QFuture<QString> teethTextureLocalPath(const QUuid &sceneId, int number,
                                           const QString &textureName) override;
    QFuture<QString> teethTextureLocalPath(const QUuid &sceneId) override;

    QFuture<void> writeCaseMetaData(const QJsonObject &caseInfo) override;
    QFuture<void> writeScenesMetaData(const QJsonArray &scenesMeta) override;
    QFuture<void> writeSceneData(const QUuid &sceneId, const QByteArray &sceneData) override;
    QFuture<void> writeSceneDataJson(const QUuid &sceneId, const QByteArray &json) override;
    QFuture<bool> deleteSceneData(const QUuid &sceneId) override;
    // Writes the case information file, then merges the case information and the extra fields
    // into the case document; gives whether the merge succeeded. Sample cases stay local and
    // give whether the file was written.
    QFuture<bool> writeCaseDocument(const QJsonObject &caseInfo,
                                    const firebase::firestore::MapFieldValue &extraFields);
    QFuture<void> writeActiveSceneId(const QString &sceneId) override;
    // Forgets a scene that another device removed, in the cache folder and the outbox only.
    void purgeSceneAssets(const QUuid &sceneId) override;
    // Stops the listeners and the transfers; the outbox keeps what was not confirmed. From then
    // on the provider writes nothing more, neither in the cache folder nor to the cloud: a
    // closed case may be a deleted one, and work still under way must not bring it back.
    void close() override;

    // Replays the outbox, then waits at most timeoutMs for everything this provider started to
    // be answered: transfers, scene pushes, change records and case document writes. What the
    // cloud has not confirmed by then stays in the outbox for the next start.
    QFuture<void> flush(int timeoutMs) override;
    void startListeningToScene(const QUuid &sceneId, SceneListener listener) override;
    void stopListeningToScene() override;
    // Reports the server-confirmed changes of the case's variation list and active variation
    // against the values given here.
    void startListeningToVariations(const QJsonArray &scenesMeta, const QString &activeSceneId,
                                    VariationsListener listener) override;
    void stopListeningToVariations() override;

private slots:
    void onFileUploaded(const QString &path);
    void onFileDownloaded(const QString &path);
    void onFileDeleted(const QString &path);

private:
    // What the scene listener saw, read on the cloud's thread.
    struct SceneSnapshot
    {
        QUuid sceneId;
        QByteArray data;
        bool hasPendingWrites = false;
        bool fromCache = false;
        int error = 0;
        QString message;
        // The listener registration that saw it.
        quint64 generation = 0;
    };

    // Conversions of the case document's fields, safe on the cloud's thread.
    static QJsonObject fieldMapToJson(const firebase::firestore::MapFieldValue &fields);
    static QJsonArray scenesMetaFromField(const firebase::firestore::FieldValue &field);

    using PendingRead = std::pair<QUuid, std::shared_ptr<QPromise<QByteArray>>>;

    QString cachePath(const QString &relativePath) const;
    QString sceneFilePath(const QUuid &sceneId) const;
    firebase::firestore::DocumentReference sceneDocument(const QUuid &sceneId) const;
    // Replaces the file whole, the folder synced; false, and the old file kept, when it cannot,
    // with the system's reason in reason when given.
    bool writeLocalFile(const QString &relativePath, const QByteArray &bytes, QString *reason = nullptr) const;
    // The mirroring half of writeBundleFile, for a file already written.
    QFuture<void> mirrorBundleFile(const QString &relativePath);
    // Writes and mirrors the processing image; gives the image once stored, a null one when not.
    QFuture<QImage> storeProcessingImage(RequiredImageType type, const QByteArray &jpeg, const QImage &image);
    bool removeLocalFile(const QString &relativePath) const;
    static bool isMirrored(const QString &relativePath);
    static QString photoPath(RequiredImageType type);
    static QString photoSideFilePath(RequiredImageType type);
    static QString processingImagePath(RequiredImageType type);
    static QString sceneThumbnailPath(const QUuid &sceneId);
    void makeFolder(QLatin1StringView folderName) const;
    QString teethTextureFolder(const QUuid &sceneId) const;
    // Runs step on this thread with the result of work, which ran on a pool thread; step gets a
    // null provider once the provider is gone. The returned future gives what step's future gives.
    template<typename R, typename T, typename Step>
    QFuture<R> continueHere(QFuture<T> work, Step step);
    QJsonObject readLocalCaseInfo() const;
    QJsonObject withOwner(QJsonObject caseInfo) const;
    void applyCaseDocument(const FbResult<firebase::firestore::MapFieldValue> &read,
                           QPromise<QJsonObject> &promise);
    void drainSceneEntry(const SyncOutbox::Entry &entry, bool checkRemote);
    // Whether entry is still the outbox's entry of its scene: a newer save replaces it.
    bool isCurrentSceneEntry(const SyncOutbox::Entry &entry) const;
    // Last writer wins: remoteHash is the scene document's hash in hexadecimal, empty when
    // there is none or it could not be read.
    void settleSceneEntry(const SyncOutbox::Entry &entry, const QByteArray &localBytes,
                          const QString &remoteHash);
    void pushSceneToFirestore(const QUuid &sceneId, const QByteArray &bytes, const QString &entryId);
    // Scene checks and pushes and change records count as cloud writes in flight until they
    // are answered.
    void beginCloudWrite();
    // Counts call as a cloud write in flight until its outcome has come back to this thread;
    // the returned future, the caller's own, gives that outcome.
    template<typename T>
    QFuture<T> trackCloudWrite(QFuture<T> call);
    void endCloudWrite();
    bool isCloudWorkIdle() const;
    void finishIdleWaits();
    void removeSyncedSceneLeftovers(const QUuid &sceneId);
    // The change-log transaction, retried once after a token refresh; failures are logged.
    QFuture<FbResult<void>> runChangeRecord(const QString &operation, const QString &path);
    // Records a finished transfer, then drops the outbox entry the transfer confirmed.
    void recordTransfer(const QString &operation, const QString &path);

    QFuture<bool> writeCaseMetaDataImpl(const QJsonObject &caseInfo, bool awaitCloud,
                                        const firebase::firestore::MapFieldValue &extraFields);
    QFuture<bool> mergeCaseDocument(const firebase::firestore::MapFieldValue &fields);
    void applyVariationsSnapshot(const QJsonArray &scenesMeta, bool hasScenesMeta,
                                 const QString &activeSceneId, bool hasActiveSceneId);

    void ensureListeningToScene(const QUuid &sceneId);
    void onSceneSnapshot(const SceneSnapshot &snapshot);
    // Empty when the scene has no file in the cache folder.
    QByteArray readLocalSceneFile(const QUuid &sceneId) const;
    void completePendingReads(const QUuid &sceneId, QByteArray data);

    const QString m_caseId;
    QString m_cacheFolder;
    // The cloud Storage of the default app, not owned, and the case's folder in it.
    firebase::storage::Storage *m_storage = nullptr;
    QString m_remoteRoot;
    firebase::firestore::DocumentReference m_caseDocument;
    QPointer<FirebaseStorageTransferManager> m_transfers;
    std::unique_ptr<SyncOutbox> m_outbox;
    int m_remoteCaseDocumentState = RemoteUnknown;

    firebase::firestore::ListenerRegistration m_sceneListener;
    SceneListener m_sceneChanged;
    QUuid m_listenedSceneId;
    // Counts the scene listener's registrations: a snapshot that an earlier registration
    // posted is stale once the listener has been started again.
    quint64 m_sceneListenerGeneration = 0;
    QByteArray m_cachedSceneData;
    bool m_firstSnapshotSeen = false;
    // Raw SHA-256 of the content this provider last wrote or received, per scene.
    QMap<QUuid, QByteArray> m_appliedSceneHashes;
    // Raw SHA-256 of the content last known to be in each scene document.
    QMap<QUuid, QByteArray> m_remoteSceneHashes;
    // Outbox entries on their way: a scene whose document is read to settle its entry or whose
    // push waits for its answer, a landed transfer whose change is being recorded. Their answers
    // settle them; sending them again could land over a newer write made meanwhile.
    QSet<QString> m_entriesUnderWay;
    // Scene file names whose copies in cloud Storage were deleted during this provider's life.
    QSet<QString> m_cleanedSceneFiles;
    QList<PendingRead> m_pendingReads;
    int m_cloudWritesInFlight = 0;
    bool m_closed = false;
    QList<std::shared_ptr<QPromise<void>>> m_idleWaits;

    firebase::firestore::ListenerRegistration m_variationsListener;
    VariationsListener m_variationsChanged;
    QJsonArray m_lastVariations;
    QString m_lastActiveSceneId;
};
