#pragma once

#include "documents/FirebaseFeatureDetector.h"
#include "documents/GMClosedCaseSaves.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/CaseGalleryProxyModel.h"
#include "gallery/ed25519Verify.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

namespace firebase::storage {
class Controller;
class Listener;
class StorageReference;
}

class CaseAssetSynchronizer;
class FaceData;
class GMAbstractCaseDataProvider;
class GMCaseFile;
class GMExtensionManager;
class GMLocalCaseUploader;
class GMSessionController;
class QTemporaryDir;
class SampleCaseVerifier;

// Holds the active case and runs every case flow of the program: opening (after bringing a cloud
// case's local copy up to date), reloading and closing, creating, deleting and exporting, photo
// import with its landmark request, and the shutdown save. One instance lives on the GUI thread
// for the whole run; the gallery models exist while a user is signed in.
class GMCaseDocumentController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant activeCase READ activeCase NOTIFY activeCaseChanged)
    Q_PROPERTY(bool hasActiveCase READ hasActiveCase NOTIFY activeCaseChanged)
    Q_PROPERTY(bool activeCaseHasMainPhoto READ activeCaseHasMainPhoto NOTIFY activeCaseHasMainPhotoChanged)
    Q_PROPERTY(bool activeCaseHasRetractedPhoto READ activeCaseHasRetractedPhoto
                   NOTIFY activeCaseHasRetractedPhotoChanged)
    Q_PROPERTY(bool activeCaseHasScaleCalibration READ activeCaseHasScaleCalibration
                   NOTIFY activeCaseHasScaleCalibrationChanged)
    Q_PROPERTY(bool isFeatureDetecting READ isFeatureDetecting NOTIFY featureDetectingChanged)
    Q_PROPERTY(CaseGalleryModel *galleryModel READ galleryModel NOTIFY galleryModelChanged)
    Q_PROPERTY(CaseGalleryProxyModel *galleryProxy READ galleryProxy NOTIFY galleryProxyChanged)

public:
    explicit GMCaseDocumentController(GMExtensionManager *extensionManager = nullptr, QObject *parent = nullptr);
    ~GMCaseDocumentController() override;

    // Second stage, once the cloud is ready: the synchroniser, the sample verifier (which loads
    // its cached manifest and starts a refresh) and the uploader. A repeated call replaces them.
    void completeInit();
    // The gallery models follow the session: created when it starts, dropped when it ends.
    void setSessionActive(bool active);
    // The key the sample verifier of the next completeInit trusts; the program keeps the one
    // it was built with.
    void setSampleManifestKey(const Ed25519PublicKey &key);

    // Kept for the pages that reach extensions; the case flows do not use it.
    GMExtensionManager *extensionManager() const;

    // A share of the open case; callers keep it for the length of their work.
    std::shared_ptr<GMCaseFile> activeCaseFile() const;

    // Writes the open case's scenes with force, lets the cases closed before it finish their
    // saves, and then flushes their cloud writes; the shutdown waits for the returned future.
    QFuture<void> finalShutdownSave();
    // Ends downloads, a pending download-open, the import flag, the sync and the uploader.
    void cancelBackgroundWork();

    QVariant activeCase() const;
    bool hasActiveCase() const;
    bool activeCaseHasMainPhoto() const;
    bool activeCaseHasRetractedPhoto() const;
    bool activeCaseHasScaleCalibration() const;
    bool isFeatureDetecting() const;
    CaseGalleryModel *galleryModel() const;
    CaseGalleryProxyModel *galleryProxy() const;

    // A photo file exists for the slot of the active case.
    Q_INVOKABLE bool isStandardPhotoSet(int tag) const;
    // The case was last saved by a program whose major.minor version is above this one's.
    Q_INVOKABLE bool isCaseNewerThanApp(const QString &caseId);

public slots:
    void openCase(const QVariant &caseId);
    void closeActiveCase();
    // A scene of the open case cannot be read: the case is dropped without a save, so that its
    // scene files stay as they are.
    void abortOpenDueToSceneDeserializeFailure(const QString &errorMessage);
    void reloadActiveCase();

    void exportActiveCaseFiles(const QString &destPath);
    void newCase();
    void deleteCase(uint galleryIndex, bool removeFromCloud, bool muteAnalytics = false);
    void deleteCase(const QString &caseId, bool removeFromCloud, bool muteAnalytics = false);
    void syncGalleryMetadata();
    void syncActiveCase();
    QFuture<void> updateThumbnailForActiveCase(int tag);

    // Removes the texture tile cache below the library's data root.
    void dropCache();

    // Downloads the sample case at the address below the sample folder of the cloud file store,
    // unpacks it into the gallery and opens it. Only addresses that the verified sample manifest
    // lists are downloaded.
    void importSampleCase(const QString &storageFilePath, const QString &sampleId = QString());
    // Ends a running sample download, a pending download-open and the photo import flag.
    void cancelDownload();

    void importPhotoForActiveCase(int tag, const QString &path);
    void rotatePhotoForActiveCase(int tag, int direction);
    void deletePhotoForActiveCase(int tag);

signals:
    void activeCaseChanged();
    void activeCaseHasMainPhotoChanged();
    void activeCaseHasRetractedPhotoChanged();
    void activeCaseHasScaleCalibrationChanged();
    void photoImportDone(int tag);
    // Part of the interface QML binds to; no flow of this controller emits them.
    void photoThumbnailReady(int tag);
    void modelImportDone(int tag);
    // The imported photo was read but could not be stored; the slot keeps its old photo.
    void photoImportFailed(const QString &errMessage);
    void photoReadFailed(const QString &message);
    // Changes to a case could not be written: said once for the open case until a save of it
    // succeeds, and once for a closed case, which is kept and saved again (GMClosedCaseSaves).
    void caseSaveFailed(const QString &message);
    void photoImportStarted(const QUrl &thumbURL);
    void photoImportProgress(int step, int total);
    void photoImportComplete();
    void activeCaseClosed();
    void caseOpenedSuccessfully(bool hasDesigns);
    void caseLoadingStarted();
    void caseLoadingFinished();
    void caseLoadingFailed(const QString &errorMessage = QString());
    void sceneDeserializeFailed(const QString &errorMessage);
    void activeCaseDeletedElsewhere();
    void caseDownloadStarted();
    void caseDownloadProgress(int current, int max);
    void caseDownloadError(const QString &errorMessage);
    void caseDownloadSucceeded();
    void galleryModelChanged();
    void galleryProxyChanged();
    void featureDetectingChanged();

private slots:
    void sslErrors(const QList<QSslError> &errors);
    void httpError(QNetworkReply::NetworkError error);
    void uploadFinished(const QString &key, int httpStatus, QNetworkReply *reply);

    void onImportOperationFinished();
    void startNextImportOperation();
    void advancePhotoImportStep();
    void faceLandmarksDetectionStarted();
    void faceLandmarksDetectionReady(int photoTag, bool hasFace, const FaceData &faceData);
    void faceLandmarksDetectionFailed(int photoTag, const QString &errMessage);

    void caseSyncDidStart();
    void caseSyncDidFinish(const QString &caseId, qint64 sequenceId);
    void caseSyncDidFail(const QString &errorMessage);

    void notifySampleDownloadProgress(int transferred, int total);

private:
    // One asynchronous step of a photo import: start begins it, finish runs when it is done and
    // tells whether the import goes on.
    struct ImportOperation
    {
        std::function<QFuture<void>()> start;
        std::function<bool()> finish;
    };

    // What a photo import carries from its start to its later steps.
    struct ImportedPhoto
    {
        int tag = 0;
        // The file the user chose.
        QString localPath;
        QString caseId;
        // The tile-cache folder of the slot's photo.
        QString tiles;
        QImage image;
    };

    GMSessionController *sessionController() const;
    QString userId() const;
    QString galleryRoot() const;
    QString bundleFolder(const QString &caseIdText) const;

    void setActiveCase(std::shared_ptr<GMCaseFile> caseFile);
    // Starts the last save of a case that is no longer open.
    void saveClosedCase(const std::shared_ptr<GMCaseFile> &caseFile);
    // Makes every case file of the case that is still alive, the active one and those that were
    // active before, refuse further writes and stop hearing from the cloud: a save one of them
    // started must not bring back a case that is being deleted.
    void retireCaseFiles(const QUuid &caseId);
    void emitActiveCaseSignals();
    // The open case (every scene when forceActive) and those closed before it that are still
    // alive save what they have not saved yet, then their cloud writes get their answers; the
    // future finishes when all have.
    QFuture<void> finishCaseWrites(bool forceActive);
    // Saves the case (every scene when forced, else what changed), then waits at most a few
    // seconds for its cloud writes to be answered.
    QFuture<void> saveAndFlush(const std::shared_ptr<GMCaseFile> &caseFile, bool force);
    void attachActiveCase();
    void connectUploaderToGallery();
    void sendAnalyticsEvent(const QString &eventName) const;
    void requestFaceLandmarks(const QImage &photo, int tag);

    void openCaseHelper(const QString &caseId, const std::shared_ptr<GMAbstractCaseDataProvider> &provider);
    void finishOpen(const QString &caseId, const std::shared_ptr<GMCaseFile> &caseFile,
                    const std::shared_ptr<GMAbstractCaseDataProvider> &provider, bool loaded);
    void finishReload(const QString &caseId, bool loaded);
    bool hasCompleteLocalCopy(const QString &caseId) const;
    void clearPendingOpen();
    void abortCaseOpen(const QString &message);
    void onCaseDeletedElsewhere(const QString &caseId);
    void onActiveCaseSaved();
    void onActiveCaseSaveFailed(const QString &reason);

    bool refusePhotoEdit();
    // After the store step: goes on with the thumbnail, or ends the import with a message when
    // the photo was not stored.
    bool onPhotoStored(const QFuture<void> &stored, const ImportedPhoto &photo);
    bool onPhotoThumbnailDone(int tag, const QString &localPath);

    // The folder that holds sample archives and unpacked samples: private to this user and
    // removed with the controller. Empty when it cannot be made.
    QString sampleWorkFolder();
    void startSampleDownload(const QString &storageFilePath, const QString &archivePath, quint64 generation);
    void sampleDownloadFinished(const std::shared_ptr<firebase::storage::StorageReference> &reference,
                                const QString &archivePath, quint64 generation, bool ok, bool cancelled,
                                const QString &message);
    void failSampleImport(const QString &message);
    void extractSampleCaseAndOpen(const QString &archivePath, quint64 generation);
    void finishSampleImport(const std::shared_ptr<GMCaseFile> &caseFile, const QString &caseId,
                            const QString &sampleId);

    QPointer<QObject> m_applicationController;
    FirebaseFeatureDetector m_featureDetector;
    std::shared_ptr<GMCaseFile> m_activeCase;
    // Case files that were active once: a closed case keeps saving for a while, and pages may
    // still hold one.
    QList<std::weak_ptr<GMCaseFile>> m_formerCases;
    // Cases whose cloud writes a sign-out or the quit waits for, one entry per wait.
    QList<std::shared_ptr<GMCaseFile>> m_flushingCases;
    GMClosedCaseSaves m_closedCaseSaves;
    QPointer<CaseGalleryModel> m_galleryModel;
    QPointer<CaseGalleryProxyModel> m_galleryProxy;
    QList<ImportOperation> m_importQueue;
    QFutureWatcher<void> m_importWatcher;
    int m_importStepTotal = 0;
    int m_importStep = 0;
    std::shared_ptr<firebase::storage::StorageReference> m_sampleReference;
    std::shared_ptr<firebase::storage::Controller> m_sampleController;
    std::shared_ptr<firebase::storage::Listener> m_sampleListener;
    quint64 m_downloadGeneration = 0;
    bool m_sampleDownloading = false;
    bool m_photoImportRunning = false;
    bool m_saveFailureReported = false;
    bool m_isFeatureDetecting = false;
    // The case whose photo the running landmark request reads: its result belongs to that case
    // only, whichever case is active when it arrives.
    QString m_landmarkCaseId;
    QString m_pendingSampleId;
    SampleCaseVerifier *m_sampleVerifier = nullptr;
    Ed25519PublicKey m_sampleManifestKey;
    std::unique_ptr<QTemporaryDir> m_sampleWorkFolder;
    CaseAssetSynchronizer *m_synchronizer = nullptr;
    QMap<QString, qint64> m_syncedSequences;
    QString m_openingCaseId;
    bool m_openingNeedsDownload = false;
    bool m_openingCreatedFolder = false;
    GMLocalCaseUploader *m_uploader = nullptr;
    GMExtensionManager *const m_extensionManager;
};
