/*
 * Runs the life of the case open in the editor: opening it after a cloud sync, saving, reloading,
 * closing and deleting it, importing and editing its photos, and bringing in sample cases. The
 * gallery model supplies the entry for a case id, the synchronizer brings its files, and a fresh
 * case file then loads them through a data provider and becomes the active case. Much of this is
 * asynchronous, so continuations return to the GUI thread and first test whether their case,
 * opening or download number is still the current one. completeInit must have built the
 * synchronizer, and a session must have created the gallery, before a cloud case can be opened.
 */
#include "GMCaseDocumentController.h"

#include "GMAnalyticsClient.h"
#include "GMAppVersion.h"
#include "GMApplicationController.h"
#include "GMFileUtilities.h"
#include "GMLogging.h"
#include "GMPlatform.h"
#include "GMSessionController.h"
#include "GMShuttingDown.h"
#include "GMTimeScale.h"
#include "QMixpanel.h"
#include "cloud/CaseAssetSynchronizer.h"
#include "cloud/FbDownload.h"
#include "cloud/FbHandOver.h"
#include "cloud/FirebaseCaseDataProvider.h"
#include "cloud/GMLocalCaseUploader.h"
#include "documents/FaceData.h"
#include "documents/GMPhotoPreparation.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/CaseGalleryProxyModel.h"
#include "gallery/GMCaseThumbnailImageProvider.h"
#include "gallery/SampleCaseVerifier.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"
#include "storage/GMLocalFileCaseDataProvider.h"
#include "storage/GMWriteFailure.h"

#include "render/LibraryGlobals.h"
#include "render/TextureCacheCoordinator.h"

#include "firebase/storage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaEnum>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <QVersionNumber>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

// Continuations run on the GUI thread without naming the controller as their context: a context
// destroyed first would leave the future unfinished. They test a guarded pointer instead.
QObject *documentFlowContext()
{
    return QCoreApplication::instance();
}

// A patient name may come from a cloud document; as part of a folder name it must not reach
// another folder or form a name the file system refuses.
QString folderSafeName(QString name)
{
    // Each refused character is replaced one for one, so "Ann/Lee" becomes "Ann_Lee" and the
    // length stays the same. A name made only of dots passes unchanged; exportActiveCaseFiles puts
    // "GMR " in front before calling this, so its folder name cannot come out as "..".
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return name;
}

// Hears of a sample download's progress on a thread of the cloud file store and passes the byte
// counts to the document controller's thread, where the controller is tested before the call.
class SampleCaseDownloadListener : public firebase::storage::Listener
{
public:
    explicit SampleCaseDownloadListener(GMCaseDocumentController *controller)
        : m_handOver(controller)
    {
    }

    void OnProgress(firebase::storage::Controller *transfer) override
    {
        if (!transfer)
            return;
        // Without a positive total no share of the transfer can be shown, so such a call reports
        // nothing.
        const int64_t total = transfer->total_byte_count();
        if (total < 1)
            return;
        const int transferred = int(transfer->bytes_transferred());
        m_handOver.post([transferred, total = int(total)](QObject *controller) {
            // The hand-over passes a plain QObject, so the method is called by its name. Renaming
            // notifySampleDownloadProgress or changing its parameters would still compile here and
            // fail only at run time. The connection is direct because this code already runs on
            // the controller's thread.
            if (controller)
                QMetaObject::invokeMethod(controller, "notifySampleDownloadProgress", Qt::DirectConnection,
                                          Q_ARG(int, transferred), Q_ARG(int, total));
        });
    }

    void OnPaused(firebase::storage::Controller *) override {}

private:
    const FbHandOver m_handOver;
};

// Moves a folder, also to another file system, where a rename fails: then it is copied and the
// source removed. A failed copy leaves nothing at target.
bool moveFolder(const QString &source, const QString &target)
{
    // A rename is tried first because it moves the whole folder in one step; the copy is the
    // slower second choice.
    if (QDir().rename(source, target))
        return true;
    if (QDir().mkpath(target) && copyFolderRecursively(source, target, true)) {
        // The result of this removal is not used: once the copy is complete the move counts as
        // done, even if parts of the source remain.
        QDir(source).removeRecursively();
        return true;
    }
    // This removes whatever lies at target, including files that were there before the call. A
    // caller must therefore have cleared the target or be ready to lose it, as
    // extractSampleCaseAndOpen does with its destination.
    QDir(target).removeRecursively();
    return false;
}

// A sample's case folder is named after its case id, braced.
bool isCaseFolderName(const QString &name)
{
    // 38 characters are the 32 hexadecimal digits, 4 hyphens and 2 braces of an id's text. The
    // length and the braces are tested separately because QUuid::fromString also accepts an id
    // without braces. It gives the null id for malformed text, so the last test refuses both that
    // and a folder named after the null id.
    return name.size() == 38 && name.startsWith(u'{') && name.endsWith(u'}') && !QUuid::fromString(name).isNull();
}

// How long a case's cloud writes may take once its last save is done, at quit and at a sign-out.
constexpr int caseFlushLimitMs = 4000;

// QML's file and folder dialogs give URLs; a plain path is taken as it is.
QString localPathOf(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    return url.scheme().isEmpty() ? pathOrUrl : url.toLocalFile();
}

} // namespace

// The parent doubles as the way to the session: sessionController() casts it to
// GMApplicationController. With a parent of another type, or none, there is no session, userId()
// is empty and sample downloads find no cloud file store.
GMCaseDocumentController::GMCaseDocumentController(GMExtensionManager *extensionManager, QObject *parent)
    : QObject(parent)
    , m_applicationController(parent)
    , m_sampleManifestKey(SampleCaseVerifier::shippedPublicKey())
    , m_extensionManager(extensionManager)
{
    m_importWatcher.setFuture(QFuture<void>());
    connect(&m_featureDetector, &FirebaseFeatureDetector::detectionStarted, this,
            &GMCaseDocumentController::faceLandmarksDetectionStarted);
    // Direct: the result lives only during the emission.
    connect(&m_featureDetector, &FirebaseFeatureDetector::detectionFinished, this,
            &GMCaseDocumentController::faceLandmarksDetectionReady, Qt::DirectConnection);
    connect(&m_featureDetector, &FirebaseFeatureDetector::detectionFailed, this,
            &GMCaseDocumentController::faceLandmarksDetectionFailed);
    connect(&m_importWatcher, &QFutureWatcher<void>::finished, this,
            &GMCaseDocumentController::onImportOperationFinished);
    // Failures of cases already closed go straight out as caseSaveFailed. Those of the open case
    // come through onActiveCaseSaveFailed instead, which holds back repeated messages.
    connect(&m_closedCaseSaves, &GMClosedCaseSaves::saveFailed, this, &GMCaseDocumentController::caseSaveFailed);
}

GMCaseDocumentController::~GMCaseDocumentController()
{
    // The watcher is a member and outlives this body, so it is disconnected first: a step that
    // ends during destruction must not call into a half-destroyed controller. The uploader was
    // given the gallery model and the proxy is built on it, so both are deleted before the model.
    m_importWatcher.disconnect(this);
    delete m_uploader;
    delete m_synchronizer;
    delete m_sampleVerifier;
    delete m_galleryProxy;
    delete m_galleryModel;
}

GMExtensionManager *GMCaseDocumentController::extensionManager() const
{
    return m_extensionManager;
}

// --- Set-up and session ---------------------------------------------------------------------

void GMCaseDocumentController::completeInit()
{
    // This may run again: each helper is deleted and built anew, and its old connections go with
    // it. Deleting a null pointer does nothing, so the first run needs no test.
    delete m_synchronizer;
    m_synchronizer = new CaseAssetSynchronizer(this);
    connect(m_synchronizer, &CaseAssetSynchronizer::syncStarted, this, &GMCaseDocumentController::caseSyncDidStart);
    connect(m_synchronizer, &CaseAssetSynchronizer::syncFinished, this,
            &GMCaseDocumentController::caseSyncDidFinish);
    connect(m_synchronizer, &CaseAssetSynchronizer::syncFailed, this, &GMCaseDocumentController::caseSyncDidFail);
    // A sync also runs for a case that is already complete on this device, to fetch later changes.
    // Its progress is not shown, since the user was told of a loading and not of a download.
    connect(m_synchronizer, &CaseAssetSynchronizer::syncProgress, this, [this](int progress, int total) {
        if (m_openingNeedsDownload)
            emit caseDownloadProgress(progress, total);
    });

    delete m_sampleVerifier;
    m_sampleVerifier = new SampleCaseVerifier(this, m_sampleManifestKey);
    // The cached manifest is loaded before the refresh is started, so that sample addresses can be
    // checked against it while the refresh is still running.
    m_sampleVerifier->loadCachedManifest();
    m_sampleVerifier->refreshManifest();

    delete m_uploader;
    m_uploader = new GMLocalCaseUploader(this);
    connectUploaderToGallery();
}

void GMCaseDocumentController::setSampleManifestKey(const Ed25519PublicKey &key)
{
    // The key is handed over when completeInit builds the verifier, so it has to be set before
    // that call to be used.
    m_sampleManifestKey = key;
}

void GMCaseDocumentController::connectUploaderToGallery()
{
    // Both completeInit and setSessionActive call this, because the uploader and the gallery can
    // come into being in either order. The call that finds both present makes the link; an earlier
    // one returns here.
    if (!m_uploader || !m_galleryModel)
        return;
    m_uploader->setGalleryModel(m_galleryModel);
    // Unique connections keep a second call with the same pair from doubling them, which would
    // schedule each scan twice.
    connect(m_galleryModel, &CaseGalleryModel::cloudCasesFetched, m_uploader, &GMLocalCaseUploader::scheduleScan,
            Qt::UniqueConnection);
    connect(m_galleryModel, &CaseGalleryModel::caseDeleted, m_uploader, &GMLocalCaseUploader::caseRemoved,
            Qt::UniqueConnection);
}

void GMCaseDocumentController::setSessionActive(bool active)
{
    // A repeated call with true renews the sign-out hold and the user id but keeps the existing
    // gallery, so pages bound to the model are not disturbed.
    if (active) {
        // The cases' writes belong to the session's user: its end waits for them.
        if (GMSessionController *session = sessionController())
            session->setSignOutHold(this, [this] { return finishCaseWrites(false); });
        m_closedCaseSaves.setSignedInUser(userId());
        if (m_galleryModel)
            return;
        m_galleryModel = new CaseGalleryModel(this);
        m_galleryProxy = new CaseGalleryProxyModel(m_galleryModel);
        // The proxy is given the controller as parent, not the model it filters: at sign-out the
        // two are deleted separately.
        m_galleryProxy->setParent(this);
        connect(m_galleryModel, &CaseGalleryModel::caseDeletedElsewhere, this,
                &GMCaseDocumentController::onCaseDeletedElsewhere);
        connectUploaderToGallery();
        emit galleryModelChanged();
        emit galleryProxyChanged();
        return;
    }
    m_closedCaseSaves.setSignedInUser(QString());
    if (!m_galleryModel)
        return;
    // The uploader is stopped and loses its pointer to the model before the model goes, so it
    // cannot reach a deleted gallery.
    if (m_uploader) {
        m_uploader->stop();
        m_uploader->setGalleryModel(nullptr);
    }
    // deleteLater keeps the model alive until control is back in the event loop, so a call from
    // the model that is still on the stack stays valid. The proxy is deleted at once, while its
    // source still exists. Both members are null before the signal, so a binding that reads them
    // then gets null.
    m_galleryModel->deleteLater();
    delete m_galleryProxy;
    m_galleryModel = nullptr;
    m_galleryProxy = nullptr;
    emit galleryModelChanged();
}

// --- Active case ----------------------------------------------------------------------------

std::shared_ptr<GMCaseFile> GMCaseDocumentController::activeCaseFile() const
{
    return m_activeCase;
}

QVariant GMCaseDocumentController::activeCase() const
{
    // The variant holds a bare pointer and no share in the case. It is valid only as long as the
    // controller, or another holder of the shared pointer, keeps the case alive.
    return QVariant::fromValue(m_activeCase.get());
}

bool GMCaseDocumentController::hasActiveCase() const
{
    return m_activeCase != nullptr;
}

bool GMCaseDocumentController::activeCaseHasMainPhoto() const
{
    return isStandardPhotoSet(RequiredFrontal);
}

bool GMCaseDocumentController::activeCaseHasRetractedPhoto() const
{
    return isStandardPhotoSet(RequiredRetracted);
}

bool GMCaseDocumentController::activeCaseHasScaleCalibration() const
{
    return m_activeCase && m_activeCase->isScaleCalibrationSet();
}

bool GMCaseDocumentController::isFeatureDetecting() const
{
    return m_isFeatureDetecting;
}

CaseGalleryModel *GMCaseDocumentController::galleryModel() const
{
    return m_galleryModel;
}

CaseGalleryProxyModel *GMCaseDocumentController::galleryProxy() const
{
    return m_galleryProxy;
}

bool GMCaseDocumentController::isStandardPhotoSet(int tag) const
{
    if (!m_activeCase)
        return false;
    // A recorded path is not enough: the file must exist on disk. A photo whose file has been
    // removed therefore counts as not set, without any flag to keep in step.
    const QString path = m_activeCase->localCasePhotoPath(RequiredImageType(tag));
    return !path.isEmpty() && QFileInfo::exists(path);
}

void GMCaseDocumentController::setActiveCase(std::shared_ptr<GMCaseFile> caseFile)
{
    // A case that is no longer active may still finish a save or see its scenes change; those
    // signals belong to that case and must not act on the one open now. A case left for another
    // one, or for none, is closed: what its saves fail to write is kept and saved again. A copy
    // replaced by a newer one of the same case is not: it would write over that copy.
    if (m_activeCase && m_activeCase != caseFile) {
        // The local share keeps the former case alive to the end of this block, as m_activeCase
        // may be its last owner. The disconnect drops what attachActiveCase connected.
        const std::shared_ptr<GMCaseFile> former = m_activeCase;
        former->disconnect(this);
        // m_formerCases holds weak pointers, so it keeps no case alive. Expired ones are dropped
        // at each change, or the list would grow with every case opened.
        m_formerCases.removeIf([](const std::weak_ptr<GMCaseFile> &weak) { return weak.expired(); });
        m_formerCases.append(former);
        // Going from case A to case B follows A and saves it below. Going from A to none follows
        // it and leaves the saving to the caller, as in closeActiveCase. Going from one copy of A
        // to a newer copy of A does neither.
        if (!caseFile || caseFile->id() != former->id())
            m_closedCaseSaves.follow(former, userId());
        // Left for another case, it saves what it holds as it does when closed.
        if (caseFile && caseFile->id() != former->id())
            saveClosedCase(former);
    }
    // No signal is emitted here, because a new case may still have to be loaded. Callers emit
    // activeCaseChanged themselves once the state is fit to be read.
    m_activeCase = std::move(caseFile);
}

void GMCaseDocumentController::retireCaseFiles(const QUuid &caseId)
{
    // Shared pointers are gathered first, so that no copy is destroyed while the calls below run
    // on it. Besides the active file, older copies of the same case may still be alive and able to
    // write.
    QList<std::shared_ptr<GMCaseFile>> live;
    if (m_activeCase && m_activeCase->id() == caseId)
        live.append(m_activeCase);
    for (const std::weak_ptr<GMCaseFile> &former : std::as_const(m_formerCases)) {
        if (std::shared_ptr<GMCaseFile> caseFile = former.lock(); caseFile && caseFile->id() == caseId)
            live.append(std::move(caseFile));
    }
    for (const std::shared_ptr<GMCaseFile> &caseFile : std::as_const(live)) {
        // finishCaseWrites tests this flag on former cases, so a retired copy that a page still
        // holds is left out of the writes at quit and sign-out.
        caseFile->setReadOnly(true);
        caseFile->stopWatchingVariations();
        caseFile->closeProvider();
    }
    m_closedCaseSaves.forget(caseId);
}

void GMCaseDocumentController::emitActiveCaseSignals()
{
    // The photo and scale properties are computed from the active case, so a change of case can
    // change each of them and they are announced together.
    emit activeCaseChanged();
    emit activeCaseHasMainPhotoChanged();
    emit activeCaseHasRetractedPhotoChanged();
    emit activeCaseHasScaleCalibrationChanged();
}

void GMCaseDocumentController::attachActiveCase()
{
    // Needs an active case and must run once for each case file: the connections are not unique,
    // so a second call for the same file would handle each save twice. finishOpen, finishReload
    // and newCase call it for the file they have just made.
    GMCaseFile *caseFile = m_activeCase.get();
    connect(caseFile, &GMCaseFile::caseSavedSuccessfully, this, &GMCaseDocumentController::onActiveCaseSaved);
    connect(caseFile, &GMCaseFile::caseSaveFailed, this, &GMCaseDocumentController::onActiveCaseSaveFailed);
    m_saveFailureReported = false;
    // A changed scene leads to a reload, which replaces this case file with a new one.
    // setActiveCase cuts the old file's connections and finishReload attaches the new file, so one
    // case file at a time is listened to.
    connect(caseFile, &GMCaseFile::sceneChanged, this, &GMCaseDocumentController::reloadActiveCase);
    caseFile->startWatchingVariations();
    if (GMCaseThumbnailImageProvider *provider = GMCaseThumbnailImageProvider::instance())
        provider->registerCase(m_activeCase);
    LibVellum::setCaseFolder(caseFile->idText());
}

void GMCaseDocumentController::sendAnalyticsEvent(const QString &eventName) const
{
    // Without an analytics client the event is dropped, so callers need not test for one.
    if (QMixpanel *client = analyticsClient())
        client->insertEvent(eventName, QVariantMap());
}

void GMCaseDocumentController::requestFaceLandmarks(const QImage &photo, int tag)
{
    // A busy detector turns the request away and keeps answering the running one, whose case
    // stays the one its answer belongs to.
    if (!m_featureDetector.busy())
        m_landmarkCaseId = m_activeCase ? m_activeCase->idText() : QString();
    m_featureDetector.requestFaceLandmarks(photo, tag);
}

GMSessionController *GMCaseDocumentController::sessionController() const
{
    const auto *application = qobject_cast<GMApplicationController *>(m_applicationController.data());
    return application ? application->sessionController() : nullptr;
}

QString GMCaseDocumentController::userId() const
{
    const GMSessionController *session = sessionController();
    return session ? session->userId() : QString();
}

QString GMCaseDocumentController::galleryRoot() const
{
    return CaseGalleryModel::rootPath();
}

QString GMCaseDocumentController::bundleFolder(const QString &caseIdText) const
{
    // The result ends in a separator and uses the platform's own, so a file name can be appended
    // directly. The id text is expected with its braces, as QUuid::toString gives it.
    return QDir::toNativeSeparators(galleryRoot() + u'/' + caseIdText + u'/');
}

// --- Shutdown and cache ---------------------------------------------------------------------

QFuture<void> GMCaseDocumentController::finalShutdownSave()
{
    if (m_activeCase)
        qCDebug(lcGmr) << "finalShutdownSave: forcing scene write to local+outbox";
    // Only the active case is saved with force at quit. The hold that setSessionActive sets for a
    // sign-out calls finishCaseWrites with false.
    return finishCaseWrites(true);
}

QFuture<void> GMCaseDocumentController::saveAndFlush(const std::shared_ptr<GMCaseFile> &caseFile, bool force)
{
    // The answers of the writes come to the case's provider, so the case lives until the flush
    // has ended. The controller holds it: held by the futures, the case would hold itself.
    m_flushingCases.append(caseFile);
    const int limit = gmScaledLimit(caseFlushLimitMs);
    QFuture<bool> save = caseFile->save(force);
    // A save that is already done is flushed at once, otherwise the flush starts when the save
    // ends. The time limit, 4000 ms before scaling, is passed to the flush, so the time the save
    // takes is not counted in it. unwrap turns the nested future into one that ends with the
    // flush.
    QFuture<void> flushed = save.isFinished()
        ? caseFile->flush(limit)
        : save.then(documentFlowContext(), [weak = std::weak_ptr<GMCaseFile>(caseFile), limit](bool) {
              const std::shared_ptr<GMCaseFile> flushing = weak.lock();
              return flushing ? flushing->flush(limit) : QtFuture::makeReadyFuture();
          }).unwrap();
    auto *watcher = new QFutureWatcher<void>(this);
    // The bare pointer is only compared, never followed. One entry is erased for each flush that
    // ends: a case flushed twice at the same time is in the list twice and stays held until the
    // second flush is over.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, flushing = caseFile.get()] {
        watcher->deleteLater();
        const auto held = std::find_if(m_flushingCases.cbegin(), m_flushingCases.cend(),
                                       [flushing](const std::shared_ptr<GMCaseFile> &caseFile) {
                                           return caseFile.get() == flushing;
                                       });
        if (held != m_flushingCases.cend())
            m_flushingCases.erase(held);
    });
    // The future is set after the connection is made, so the end of a flush that is already
    // finished is not missed.
    watcher->setFuture(flushed);
    return flushed;
}

QFuture<void> GMCaseDocumentController::finishCaseWrites(bool forceActive)
{
    QList<QFuture<void>> writes;
    // Ids already written are remembered here, so an older copy of the active case is skipped too.
    QSet<QUuid> cases;
    if (m_activeCase) {
        writes.append(saveAndFlush(m_activeCase, forceActive));
        cases.insert(m_activeCase->id());
    }
    // A closed case lives on while its save runs, or while a page still holds it; one retired
    // for a deletion writes nothing more. Of the case files of one case only the latest speaks
    // for it: an earlier one, replaced by a reload, may hold older content.
    for (auto former = m_formerCases.crbegin(); former != m_formerCases.crend(); ++former) {
        const std::shared_ptr<GMCaseFile> caseFile = former->lock();
        if (!caseFile || caseFile->isReadOnly() || cases.contains(caseFile->id()))
            continue;
        writes.append(saveAndFlush(caseFile, false));
        cases.insert(caseFile->id());
    }
    if (writes.isEmpty())
        return QtFuture::makeReadyFuture();
    // whenAll ends when each of the writes has ended, whether it succeeded or not, so one failure
    // does not keep quit or sign-out waiting. The empty continuation only turns the list of
    // results into a plain end signal.
    return QtFuture::whenAll(writes.begin(), writes.end()).then(QtFuture::Launch::Sync,
                                                                [](const QList<QFuture<void>> &) {});
}

void GMCaseDocumentController::cancelBackgroundWork()
{
    // cancelDownload gives up a pending opening only when that opening needs a download. The sync
    // of a case already complete on this device is stopped by the separate call below.
    cancelDownload();
    if (m_synchronizer)
        m_synchronizer->cancelSync();
    if (m_uploader)
        m_uploader->stop();
}

void GMCaseDocumentController::dropCache()
{
    // Without a data root the folder would resolve against the working folder.
    const QString root = LibVellum::dataRootPath();
    if (root.isEmpty())
        return;
    QDir cache(QDir(root).filePath(QStringLiteral("cache")));
    if (cache.exists() && !cache.removeRecursively())
        qCDebug(lcGmr) << "ERROR DROPPING CACHE FOLDER";
}

// --- Opening --------------------------------------------------------------------------------

void GMCaseDocumentController::openCase(const QVariant &caseId)
{
    if (!caseId.isValid()) {
        qCDebug(lcGmr) << "Error: caseID is invalid!";
        return;
    }
    if (!m_galleryModel)
        return;
    // The id may arrive as a QUuid or as its text, and toUuid reads both; finishSampleImport
    // passes the text.
    const QUuid id = caseId.toUuid();
    const QPointer<GMCaseMetadata> entry = m_galleryModel->caseMetadata(id);
    if (!entry)
        return;
    const QString idText = id.toString();

    m_galleryModel->markCaseOpened(id);
    // An opening still under way is given up before its state is overwritten below. Otherwise its
    // sync would go on, and a folder made for it would stay behind.
    clearPendingOpen();
    // The uploader hears of the opening before the folder is touched. clearPendingOpen and the
    // failure path of finishOpen take this back with caseClosed.
    if (m_uploader)
        m_uploader->caseOpening(idText);

    if (entry->isSampleCase()) {
        // A sample case is read from its folder alone and never goes through the synchronizer, so
        // it opens without a network. If the folder is gone there is nothing to download it from
        // here.
        const auto provider =
            std::make_shared<GMLocalFileCaseDataProvider>(galleryRoot() + u'/' + idText + u'/');
        if (QDir(bundleFolder(idText)).exists())
            openCaseHelper(idText, provider);
        else
            emit caseLoadingFailed(QString());
        return;
    }

    const QString folder = bundleFolder(idText);
    qCDebug(lcGmr) << "Case bundle path: " << folder;
    const bool complete = hasCompleteLocalCopy(idText);
    m_openingCaseId = idText;
    // Whether the folder was missing is noted before mkpath creates it further down. An aborted
    // opening then removes a folder it made itself but leaves one that was there before.
    m_openingCreatedFolder = !QDir(folder).exists();
    m_openingNeedsDownload = !complete;

    if (complete) {
        emit caseLoadingStarted();
    } else {
        qCDebug(lcGmr) << "No complete local copy of case" << idText << "- downloading before opening";
        emit caseDownloadStarted();
        // Only a case without a complete copy is refused while offline. A complete one goes on to
        // the sync, and if that fails caseSyncDidFail opens the local copy.
        if (!GMPlatform::instance()->connectedToNetwork()) {
            abortCaseOpen(tr("This case is stored in the cloud and hasn't been downloaded to this device "
                             "yet.\n\nConnect to the internet and try again."));
            return;
        }
    }

    if (!m_synchronizer) {
        abortCaseOpen(tr("The case could not be synchronized with the cloud. Please try again."));
        return;
    }
    // The target folder and the remote path must be set before beginSync. For user "u1" the remote
    // path is "gmr_cases/u1/" followed by the braced case id.
    m_synchronizer->setLocalFolder(folder);
    m_synchronizer->setRemoteBasePath(QStringLiteral("gmr_cases/%1/%2").arg(userId(), idText));
    QDir().mkpath(folder);

    // The sync goes on from the higher of the number stored on disk and the one remembered in this
    // run: 12 on disk and 15 in memory give 15. The number in memory helps when the one on disk
    // lags behind. Without a complete copy both are ignored and -1 asks for everything.
    qint64 startSequence = CaseAssetSynchronizer::readLastSeq(galleryRoot(), idText);
    if (const auto remembered = m_syncedSequences.constFind(idText); remembered != m_syncedSequences.cend())
        startSequence = qMax(startSequence, remembered.value());
    if (!complete) {
        qCDebug(lcGmr) << "Case does not exist locally, starting sync download.";
        startSequence = -1;
    }
    qCDebug(lcGmr) << "Starting case asset sync from sequence" << startSequence;
    if (!m_synchronizer->beginSync(startSequence))
        abortCaseOpen(tr("The case could not be synchronized with the cloud. Please try again."));
}

void GMCaseDocumentController::caseSyncDidStart()
{
}

void GMCaseDocumentController::caseSyncDidFinish(const QString &caseId, qint64 sequenceId)
{
    // A sync that was cancelled, or overtaken by another opening, may still report its end. Acting
    // on it would open a case the user has left.
    if (caseId != m_openingCaseId) {
        qCDebug(lcGmr) << "Ignoring sync completion for" << caseId << "- no longer opening it";
        return;
    }
    if (!QDir(bundleFolder(caseId)).exists() || !m_galleryModel) {
        abortCaseOpen(tr("The case folder could not be created on this device."));
        return;
    }
    // The number is kept in memory and on disk: openCase takes the higher of the two, and
    // hasCompleteLocalCopy reads the one on disk.
    m_syncedSequences.insert(caseId, sequenceId);
    CaseAssetSynchronizer::writeLastSeq(galleryRoot(), caseId, sequenceId);
    m_galleryModel->setCaseLocallyDownloaded(caseId, true);

    // The pending state is cleared before loading starts. From here on the folder holds a full
    // copy, and a later clearPendingOpen must not delete it as a folder left by an aborted
    // opening.
    m_openingCaseId.clear();
    m_openingCreatedFolder = false;
    // After a download the end of the download and the start of loading are both announced here.
    // For a case that was already complete, openCase has announced the loading, so nothing is
    // repeated.
    if (std::exchange(m_openingNeedsDownload, false)) {
        emit caseDownloadSucceeded();
        emit caseLoadingStarted();
    }
    openCaseHelper(caseId, std::make_shared<FirebaseCaseDataProvider>(caseId));
}

void GMCaseDocumentController::caseSyncDidFail(const QString &errorMessage)
{
    qCDebug(lcGmr) << "Case asset sync failed: " << errorMessage;
    // The failure signal carries only a message, so the case it belongs to is asked from the
    // synchronizer and compared with the pending one.
    const QString caseId = m_synchronizer ? m_synchronizer->caseId() : QString();
    if (caseId.isEmpty() || caseId != m_openingCaseId) {
        qCDebug(lcGmr) << "Ignoring sync failure for" << caseId << "- no longer opening it";
        return;
    }
    // A failed sync does not stop a case that was complete when the opening began: it opens as it
    // is on this device. The copy is looked for again because the folder may have changed since.
    if (!m_openingNeedsDownload && hasCompleteLocalCopy(caseId)) {
        qCDebug(lcGmr) << "Opening local case after sync failure: " << caseId;
        m_openingCaseId.clear();
        m_openingCreatedFolder = false;
        if (m_galleryModel)
            m_galleryModel->setCaseLocallyDownloaded(caseId, true);
        openCaseHelper(caseId, std::make_shared<FirebaseCaseDataProvider>(caseId));
        return;
    }
    const QString message = GMPlatform::instance()->connectedToNetwork()
                                ? tr("The case could not be downloaded from the cloud, so it can't be opened "
                                     "yet.\n\n%1")
                                      .arg(errorMessage)
                                : tr("This case is stored in the cloud and hasn't been downloaded to this "
                                     "device yet.\n\nConnect to the internet and try again.");
    abortCaseOpen(message);
}

bool GMCaseDocumentController::hasCompleteLocalCopy(const QString &caseId) const
{
    // An existing folder proves nothing, as a broken download leaves one too. A case counts as
    // complete when it has caseInfo.dat or a recorded sync number of 0 or more. With neither,
    // openCase starts again from -1.
    const QDir folder(bundleFolder(caseId));
    if (!folder.exists())
        return false;
    if (folder.exists(QStringLiteral("caseInfo.dat")))
        return true;
    return CaseAssetSynchronizer::readLastSeq(galleryRoot(), caseId) >= 0;
}

void GMCaseDocumentController::clearPendingOpen()
{
    if (m_openingCaseId.isEmpty())
        return;
    // The id is taken out before anything else is called, so if cancelSync reports a failure at
    // once, caseSyncDidFail finds no pending opening and ignores it. The sync is cancelled before
    // the folder is removed, so that it stops writing there first.
    const QString caseId = std::exchange(m_openingCaseId, QString());
    const bool createdFolder = std::exchange(m_openingCreatedFolder, false);
    m_openingNeedsDownload = false;
    if (m_synchronizer)
        m_synchronizer->cancelSync();
    if (m_uploader)
        m_uploader->caseClosed(caseId);
    if (createdFolder)
        QDir(galleryRoot() + u'/' + caseId).removeRecursively();
}

void GMCaseDocumentController::abortCaseOpen(const QString &message)
{
    // Read before clearPendingOpen resets it, because it decides which failure signal goes out:
    // the one for a download or the one for loading.
    const bool download = m_openingNeedsDownload;
    qCDebug(lcGmr).noquote() << "Case open aborted (" << (download ? "download" : "sync") << "):" << message;
    clearPendingOpen();
    if (download)
        emit caseDownloadError(message);
    else
        emit caseLoadingFailed(message);
}

void GMCaseDocumentController::openCaseHelper(const QString &caseId,
                                              const std::shared_ptr<GMAbstractCaseDataProvider> &provider)
{
    // Each opening makes a new case file, and its address serves as the token for that opening.
    // When the same case is opened twice, the continuations of the first find another object
    // active and stop, which comparing ids would not achieve.
    const auto caseFile = std::make_shared<GMCaseFile>(QUuid(caseId));
    setActiveCase(caseFile);
    // The closure owns the case file, so it lives until loading ends. The test is made here and
    // again after loading, as the user can switch cases during either wait.
    const auto load = [guard = QPointer(this), caseFile, provider, caseId] {
        if (!guard || guard->m_activeCase != caseFile)
            return;
        caseFile->loadCase(provider).then(documentFlowContext(), [guard, caseFile, provider, caseId](bool loaded) {
            if (guard && guard->m_activeCase == caseFile)
                guard->finishOpen(caseId, caseFile, provider, loaded);
        });
    };
    // A copy of the case kept unsaved since it was closed writes its changes first: the case
    // opens with them.
    QFuture<void> keptSaved = m_closedCaseSaves.releaseForOpening(QUuid(caseId));
    if (keptSaved.isFinished())
        load();
    else
        keptSaved.then(documentFlowContext(), load);
}

void GMCaseDocumentController::finishOpen(const QString &caseId, const std::shared_ptr<GMCaseFile> &caseFile,
                                          const std::shared_ptr<GMAbstractCaseDataProvider> &provider,
                                          bool loaded)
{
    if (!loaded) {
        if (GMCaseThumbnailImageProvider *thumbnails = GMCaseThumbnailImageProvider::instance())
            thumbnails->unregisterCase(caseId);
        LibVellum::setCaseFolder(QString());
        if (m_uploader)
            m_uploader->caseClosed(caseId);
        emit caseLoadingFailed(QString());
        return;
    }

    if (m_uploader)
        m_uploader->setEditorCase(caseId);
    if (m_galleryModel) {
        const QPointer<GMCaseMetadata> entry = m_galleryModel->caseMetadata(QUuid(caseId));
        // The gallery's mark is carried over to the case file, so that refusePhotoEdit protects
        // the sample's photos. A sample id stored in the case itself is kept; the gallery's id
        // only fills an empty one.
        if (entry && entry->isSampleCase()) {
            caseFile->setIsSampleCase(true);
            if (caseFile->sampleId().isEmpty())
                caseFile->setSampleId(entry->sampleId());
        }
    }
    // A case without stored frontal face data gets it now. The photo is read with its orientation
    // tag applied, so the detector sees it upright. An unreadable photo is reported, but the case
    // still opens.
    if (caseFile->frontalFaceData().isEmpty()) {
        QImageReader reader(provider->casePhotoPath(RequiredFrontal));
        reader.setAutoTransform(true);
        const QImage frontal = reader.read();
        if (!frontal.isNull())
            requestFaceLandmarks(frontal, RequiredFrontal);
        else
            emit photoReadFailed(
                tr("Error reading image file.  The file may be corrupt or has an unsupported format."));
    }
    attachActiveCase();
    emit caseLoadingFinished();
    emitActiveCaseSignals();
    // The argument tells whether the case already has scenes; newCase passes false for the same
    // signal.
    emit caseOpenedSuccessfully(!caseFile->sceneNames().isEmpty());
    sendAnalyticsEvent(QStringLiteral("Open Case"));
}

void GMCaseDocumentController::reloadActiveCase()
{
    if (!m_activeCase)
        return;
    const QString caseId = m_activeCase->idText();
    if (m_galleryModel) {
        if (const QPointer<GMCaseMetadata> entry = m_galleryModel->caseMetadata(QUuid(caseId)))
            entry->setLastOpened(QDateTime::currentDateTimeUtc());
    }

    // A new provider and a new case file read everything again, rather than patching the file
    // whose scene changed. Both copies have the same id, so setActiveCase neither follows nor
    // saves the old one, whose content would otherwise land on top of the newer one.
    const auto provider = std::make_shared<FirebaseCaseDataProvider>(caseId);
    const auto caseFile = std::make_shared<GMCaseFile>(QUuid(caseId));
    setActiveCase(caseFile);
    caseFile->loadCase(provider).then(documentFlowContext(),
                                      [guard = QPointer(this), caseFile, caseId](bool loaded) {
                                          if (guard && guard->m_activeCase == caseFile)
                                              guard->finishReload(caseId, loaded);
                                      });
}

void GMCaseDocumentController::finishReload(const QString &caseId, bool loaded)
{
    // The signals below go out after a failure as well, so pages bound to the replaced copy
    // evaluate their bindings again.
    if (loaded) {
        attachActiveCase();
        sendAnalyticsEvent(QStringLiteral("Open Case"));
    } else {
        if (GMCaseThumbnailImageProvider *thumbnails = GMCaseThumbnailImageProvider::instance())
            thumbnails->unregisterCase(caseId);
        LibVellum::setCaseFolder(QString());
        qCCritical(lcGmr) << "Failed to load case: " << caseId;
    }
    emitActiveCaseSignals();
}

void GMCaseDocumentController::closeActiveCase()
{
    if (!m_activeCase)
        return;
    // This share is needed because setActiveCase keeps only a weak pointer in the list of former
    // cases, and the case is still to be saved below.
    const std::shared_ptr<GMCaseFile> caseFile = m_activeCase;
    const QString caseId = caseFile->idText();
    caseFile->stopWatchingVariations();
    setActiveCase(nullptr);
    emit activeCaseChanged();
    if (GMCaseThumbnailImageProvider *thumbnails = GMCaseThumbnailImageProvider::instance())
        thumbnails->unregisterCase(caseId);

    // Saved after it stopped being active: its signals no longer reach onActiveCaseSaved, and a
    // failure is handled by m_closedCaseSaves, which setActiveCase told to follow this case.
    saveClosedCase(caseFile);
    if (m_uploader)
        m_uploader->caseClosed(caseId);
}

void GMCaseDocumentController::saveClosedCase(const std::shared_ptr<GMCaseFile> &caseFile)
{
    // The save holds the case until it ends; a save that fails holds it on (GMClosedCaseSaves).
    QFuture<bool> save = caseFile->save(false);
    // The continuation is empty and exists for its capture, which owns the case until the save
    // ends. An invalid future accepts no continuation, and a finished save needs none.
    if (save.isValid() && !save.isFinished())
        save.then(documentFlowContext(), [caseFile](bool) {});
}

void GMCaseDocumentController::abortOpenDueToSceneDeserializeFailure(const QString &errorMessage)
{
    qCCritical(lcGmr) << "TEMP: aborting case open after cereal deserialize failure:" << errorMessage;
    if (m_activeCase) {
        const QString caseId = m_activeCase->idText();
        // Unlike closeActiveCase, this starts no save for the case whose scenes could not be read.
        setActiveCase(nullptr);
        emit activeCaseChanged();
        if (GMCaseThumbnailImageProvider *thumbnails = GMCaseThumbnailImageProvider::instance())
            thumbnails->unregisterCase(caseId);
        if (m_uploader)
            m_uploader->caseClosed(caseId);
    }
    LibVellum::setCaseFolder(QString());
    emit sceneDeserializeFailed(errorMessage);
}

void GMCaseDocumentController::onCaseDeletedElsewhere(const QString &caseId)
{
    const QUuid id(caseId);
    // Retired before anything else, so that no live copy can write the deleted case again. Then
    // either a pending opening is aborted, or the open case is closed, or, if it is neither,
    // nothing more is done. Ids are compared as values, so a different spelling of the text does
    // not matter.
    retireCaseFiles(id);
    if (!m_openingCaseId.isEmpty() && QUuid(m_openingCaseId) == id) {
        abortCaseOpen(tr("This case was deleted on another device."));
        return;
    }
    if (!m_activeCase || m_activeCase->id() != id)
        return;
    qCDebug(lcGmr) << "Open case was deleted on another device, closing:" << caseId;
    const std::shared_ptr<GMCaseFile> caseFile = m_activeCase;
    setActiveCase(nullptr);
    emit activeCaseChanged();
    if (GMCaseThumbnailImageProvider *thumbnails = GMCaseThumbnailImageProvider::instance())
        thumbnails->unregisterCase(caseFile->idText());
    LibVellum::setCaseFolder(QString());
    if (m_uploader)
        m_uploader->caseClosed(caseFile->idText());
    emit activeCaseDeletedElsewhere();
}

bool GMCaseDocumentController::isCaseNewerThanApp(const QString &caseId)
{
    if (!m_galleryModel)
        return false;
    const QPointer<GMCaseMetadata> entry = m_galleryModel->caseMetadata(QUuid(caseId));
    if (!entry || entry->lastSavedVersion().isEmpty())
        return false;
    // Only the major and minor numbers count. With app 2.5.1, a case saved by 2.5.9 is not newer,
    // while 2.6.0 and 3.0.0 are. A case without a recorded version is taken as not newer.
    const QVersionNumber caseVersion = QVersionNumber::fromString(entry->lastSavedVersion());
    const QVersionNumber appVersion = appVersionNumber();
    const int caseMajor = caseVersion.majorVersion();
    const int appMajor = appVersion.majorVersion();
    return caseMajor > appMajor || (caseMajor == appMajor && caseVersion.minorVersion() > appVersion.minorVersion());
}

// --- New case, deletion, export, gallery sync -----------------------------------------------

void GMCaseDocumentController::newCase()
{
    if (!m_galleryModel)
        return;
    const QString caseId = m_galleryModel->newCase().toString();
    const auto caseFile = std::make_shared<GMCaseFile>(QUuid(caseId));
    // Made active first, so that setActiveCase follows and saves the case that was open until now
    // before the new one is filled.
    setActiveCase(caseFile);
    LibVellum::setFallbackCaseFolder(caseId);
    caseFile->setDataProvider(std::make_shared<FirebaseCaseDataProvider>(caseId));
    caseFile->createDefaultPhotos();
    caseFile->setOwnerUid(userId());
    caseFile->setCaseMetaDirty();
    caseFile->save(false);
    if (m_uploader)
        m_uploader->setEditorCase(caseId);
    sendAnalyticsEvent(QStringLiteral("New Case"));
    GMSessionController::logActivity(QStringLiteral("case_created"), {{QStringLiteral("case_id"), caseId}}, true);
    attachActiveCase();
    emitActiveCaseSignals();
    emit caseOpenedSuccessfully(false);
}

void GMCaseDocumentController::deleteCase(const QString &caseId, bool removeFromCloud, bool muteAnalytics)
{
    const QModelIndex row = m_galleryModel ? m_galleryModel->indexForCase(QUuid(caseId)) : QModelIndex();
    if (!row.isValid()) {
        qCWarning(lcGmr) << "Trying to remove case, but it is not present in gallery. Info:" << caseId
                         << "RFC:" << removeFromCloud;
        return;
    }
    // The cast selects the overload that takes a gallery row. The row is looked up just before
    // use, because it shifts as cases are added or removed.
    deleteCase(uint(row.row()), removeFromCloud, muteAnalytics);
}

void GMCaseDocumentController::deleteCase(uint galleryIndex, bool removeFromCloud, bool muteAnalytics)
{
    if (!m_galleryModel || galleryIndex >= uint(m_galleryModel->rowCount()))
        return;
    const QPointer<GMCaseMetadata> entry = m_galleryModel->caseAt(int(galleryIndex));
    if (!entry)
        return;
    const QString caseId = entry->id().toString();
    qCDebug(lcGmr).noquote() << "Delete case " << caseId
                             << (removeFromCloud ? " from cloud" : " locally only");
    if (!removeFromCloud && m_galleryModel->holdsChangesNotInCloud(entry->id())) {
        // The gallery refuses it and tells the user why; the case stays open, with its uploads.
        m_galleryModel->deleteCase(int(galleryIndex), false);
        return;
    }
    // The copies are retired before the case leaves the editor and the gallery, so a save started
    // by one of these steps finds them read-only. The uploader then drops the case before the
    // gallery deletes it.
    retireCaseFiles(entry->id());
    if (m_activeCase && m_activeCase->id() == entry->id()) {
        setActiveCase(nullptr);
        emitActiveCaseSignals();
    }
    if (m_uploader)
        m_uploader->caseRemoved(caseId);
    m_galleryModel->deleteCase(int(galleryIndex), removeFromCloud);
    emit activeCaseClosed();
    if (!muteAnalytics)
        sendAnalyticsEvent(QStringLiteral("Delete Case"));
}

void GMCaseDocumentController::exportActiveCaseFiles(const QString &destPath)
{
    if (!m_activeCase || !m_galleryModel)
        return;
    const QPointer<GMCaseMetadata> entry = m_galleryModel->caseMetadata(m_activeCase->id());
    if (!entry)
        return;
    const QString destination = localPathOf(destPath);
    qCDebug(lcGmr) << "User requested export of case files to folder: " << destination;

    const QString first = entry->firstName();
    const QString last = entry->lastName();
    QString patient;
    // "Ann" and "Lee" give "GMR Ann Lee", a last name alone gives "GMR Lee", and no name at all
    // gives "GMR Unnamed Case" in the user's language.
    if (!first.isEmpty() && !last.isEmpty())
        patient = QStringLiteral("%1 %2").arg(first, last);
    else if (!first.isEmpty() || !last.isEmpty())
        patient = first.isEmpty() ? last : first;
    else
        patient = tr("Unnamed Case");
    const QString name = folderSafeName(QStringLiteral("GMR %1").arg(patient));

    QDir folder(destination);
    QString chosen = name;
    int number = 0;
    // An earlier export is not written over: if "GMR Ann Lee" and "GMR Ann Lee 1" exist, the files
    // go to "GMR Ann Lee 2". The search ends at 98.
    while (folder.exists(chosen) && number < 98) {
        ++number;
        chosen = QStringLiteral("%1 %2").arg(name).arg(number);
    }
    const bool entered = folder.mkpath(chosen) && folder.cd(chosen);
    if (!entered && number == 98)
        return;
    m_activeCase->exportPhotos(folder.absolutePath());
}

void GMCaseDocumentController::syncGalleryMetadata()
{
    if (!m_activeCase || !m_galleryModel)
        return;
    const QPointer<GMCaseMetadata> entry = m_galleryModel->caseMetadata(m_activeCase->id());
    const QModelIndex row = m_galleryModel->indexForCase(m_activeCase->id());
    // A case without a row in the gallery has nothing to update. For one that is meant for the
    // cloud but not confirmed there, neither branch below applies and its storage type stays as it
    // is.
    if (!row.isValid())
        return;
    m_galleryModel->setData(row, m_activeCase->firstName(), CaseGalleryModel::FirstNameRole);
    m_galleryModel->setData(row, m_activeCase->lastName(), CaseGalleryModel::LastNameRole);
    m_galleryModel->setData(row, m_activeCase->isSampleCase(), CaseGalleryModel::IsSampleCaseRole);
    // A sample case stays local; another one shows as in the cloud once the server has it.
    if (!m_activeCase->isCloudLinked())
        m_galleryModel->setData(row, 0, CaseGalleryModel::StorageTypeRole);
    else if (entry && entry->isConfirmedInCloud())
        m_galleryModel->setData(row, 1, CaseGalleryModel::StorageTypeRole);
    if (entry)
        entry->setSampleId(m_activeCase->sampleId());
    // One save after all the roles are set writes the entry as a whole.
    m_galleryModel->save();
}

void GMCaseDocumentController::syncActiveCase()
{
    if (m_activeCase)
        m_activeCase->save(false);
}

void GMCaseDocumentController::onActiveCaseSaved()
{
    // A save that succeeds arms the message again, so the next failure is told to the user even if
    // an earlier one was already shown.
    m_saveFailureReported = false;
    if (!m_galleryModel || !m_activeCase)
        return;
    QDir().mkpath(galleryRoot());
    QFile::remove(galleryRoot() + u'/' + m_activeCase->idText() + QStringLiteral("/scenesInfo.json"));
    // The gallery entry is brought up to date first, so the names in it match the saved case when
    // its metadata goes to the cloud.
    syncGalleryMetadata();
    m_galleryModel->syncCaseMetaToCloud(m_activeCase);
}

void GMCaseDocumentController::onActiveCaseSaveFailed(const QString &reason)
{
    // The save at quit is the last one: its failure is said whatever was said before.
    if (gmShuttingDown()) {
        qCCritical(lcGmr) << "The open case could not be saved at quit:" << reason;
        emit caseSaveFailed(GMClosedCaseSaves::failureMessage(*m_activeCase, reason, true));
        return;
    }
    // The case saves again after every change and on a timer; one message covers them all until
    // the disk takes a save again.
    if (std::exchange(m_saveFailureReported, true))
        return;
    const QString cause = reason.isEmpty() ? tr("the system gave no reason") : reason;
    emit caseSaveFailed(tr("Your latest changes to this case could not be saved: %1.  Check that the disk has free "
                           "space; saving is tried again while the case is open.")
                            .arg(cause));
}

QFuture<void> GMCaseDocumentController::updateThumbnailForActiveCase(int tag)
{
    if (!m_activeCase)
        return QtFuture::makeReadyFuture();
    // The image is dropped on purpose: the import queue takes futures without a value and only
    // needs to know when the thumbnail is done.
    return m_activeCase->updateThumbnailForRequiredImage(RequiredImageType(tag), QSize(-1, -1))
        .then(documentFlowContext(), [](const QImage &) {});
}

void GMCaseDocumentController::sslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        std::fprintf(stderr, "SSL error: %s\n", error.errorString().toLocal8Bit().constData());
}

void GMCaseDocumentController::httpError(QNetworkReply::NetworkError error)
{
    const QMetaEnum networkErrors = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    qCDebug(lcGmr) << "Network error: " << networkErrors.valueToKey(error);
}

void GMCaseDocumentController::uploadFinished(const QString &key, int httpStatus, QNetworkReply *reply)
{
    Q_UNUSED(key)
    if (httpStatus == 200)
        qCDebug(lcGmr) << "File uploaded successfully";
    else
        qCDebug(lcGmr) << "File upload failed: HTTP code " << httpStatus << (reply ? reply->errorString() : QString());
}

// --- Photo import and edits -----------------------------------------------------------------

bool GMCaseDocumentController::refusePhotoEdit()
{
    // True means that the caller must stop. Without an open case this happens silently; for a
    // sample the user gets a message. A sample id alone is enough to refuse, even if the sample
    // mark is not set. Import, rotation and deletion ask this first, so they can use m_activeCase
    // without testing it again.
    if (!m_activeCase)
        return true;
    if (m_activeCase->isSampleCase() || !m_activeCase->sampleId().isEmpty()) {
        emit photoReadFailed(tr("Cannot change sample case photos.  Please start a new case to import your new "
                                "patient images."));
        return true;
    }
    return false;
}

void GMCaseDocumentController::advancePhotoImportStep()
{
    ++m_importStep;
    emit photoImportProgress(m_importStep, m_importStepTotal);
}

void GMCaseDocumentController::importPhotoForActiveCase(int tag, const QString &path)
{
    if (refusePhotoEdit())
        return;
    const bool facePhoto = tag == RequiredFrontal || tag == RequiredRetracted;
    // Steps still waiting from an earlier import are dropped, and the progress count starts again
    // at zero.
    m_importQueue.clear();
    m_importStep = 0;
    m_photoImportRunning = true;
    // The total must match the calls of advancePhotoImportStep. A face photo makes three below,
    // one when its thumbnail step starts and one when that ends, which is 5. Other photos skip the
    // extra call and make 4. A new step needs both places changed.
    m_importStepTotal = facePhoto ? 5 : 4;
    // The dialog's URL text made into a file URL again would name no file.
    const QString localPath = localPathOf(path);
    emit photoImportStarted(QUrl::fromLocalFile(localPath));

    QImageReader reader(localPath);
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.canRead() || !reader.read(&image)) {
        emit photoReadFailed(tr("Error reading image file.  The file may be corrupt or has an unsupported format."));
        return;
    }
    image = GMPhotoPreparation::squaredPortrait(image);
    const QByteArray exif = GMPhotoPreparation::uprightExifBlock(localPath);

    advancePhotoImportStep();
    if (facePhoto)
        advancePhotoImportStep();
    advancePhotoImportStep();

    // What the later steps need is recorded now, since another case may be active by the time the
    // photo is stored. The tile folder in particular is worked out from this case's path.
    const ImportedPhoto photo{
        tag, localPath, m_activeCase->idText(),
        LibVellum::TextureCacheCoordinator::cacheFolderOf(m_activeCase->localCasePhotoPath(RequiredImageType(tag))),
        image};
    const QFuture<void> stored = m_activeCase->setCasePhoto(image, exif, RequiredImageType(tag));
    // A queue entry has two parts: the first gives the future to wait for, the second runs when it
    // has ended and says whether the queue goes on. Here the writing is already running, so the
    // first part only returns its future.
    m_importQueue.append({[stored] { return stored; }, [this, stored, photo] { return onPhotoStored(stored, photo); }});
    startNextImportOperation();
}

bool GMCaseDocumentController::onPhotoStored(const QFuture<void> &stored, const ImportedPhoto &photo)
{
    const int tag = photo.tag;
    // A photo that was not written leaves the old one as it was, with its tiles and its face.
    if (stored.isCanceled()) {
        QString reason;
        try {
            // A write that failed by an exception shows up as a cancelled future, and waiting on
            // it throws that exception again, which is how the reason is found. The future has
            // ended, so this does not block. The copy is there because waitForFinished cannot be
            // called on a const future.
            QFuture<void>(stored).waitForFinished();
        } catch (...) {
            reason = GMWriteFailure::reasonOf(std::current_exception());
        }
        qCWarning(lcGmr) << "The imported photo of slot" << tag << "was not stored:" << reason;
        m_photoImportRunning = false;
        const QString cause = reason.isEmpty() ? tr("the system gave no reason") : reason;
        emit photoImportFailed(
            tr("The photo could not be saved: %1.  Check that the disk has free space and try again.").arg(cause));
        return false;
    }
    // The next display builds its tiles from the new photo.
    if (QDir(LibVellum::cachePath()).exists() && QFileInfo(photo.tiles).isDir())
        QDir(photo.tiles).removeRecursively();
    if ((tag == RequiredFrontal || tag == RequiredRetracted) && m_activeCase && m_activeCase->idText() == photo.caseId)
        requestFaceLandmarks(photo.image, tag);

    if (tag == RequiredFrontal)
        emit activeCaseHasMainPhotoChanged();
    else if (tag == RequiredRetracted)
        emit activeCaseHasRetractedPhotoChanged();
    // The thumbnail step is queued only after the photo is stored, so it is made from the new
    // file. After a failed write it is never queued, and returning false ends the import.
    m_importQueue.append({[this, tag] {
                              advancePhotoImportStep();
                              return updateThumbnailForActiveCase(tag);
                          },
                          [this, tag, localPath = photo.localPath] { return onPhotoThumbnailDone(tag, localPath); }});
    return true;
}

bool GMCaseDocumentController::onPhotoThumbnailDone(int tag, const QString &localPath)
{
    if (m_galleryModel && m_activeCase)
        m_galleryModel->updateCaseThumbnailUrl(m_activeCase->idText());
    advancePhotoImportStep();
    emit photoImportComplete();
    // Cleared before the save below. That save also writes face data that arrived during the
    // import; a result that comes later finds the flag cleared and saves by itself.
    m_photoImportRunning = false;
    if (m_activeCase)
        m_activeCase->save(false);
    emit photoImportDone(tag);
    if (m_activeCase) {
        m_activeCase->setPhotoDescription(tag, QFileInfo(localPath).fileName());
        m_activeCase->updatePhotoPresence(tag);
    }
    return true;
}

void GMCaseDocumentController::startNextImportOperation()
{
    if (m_importQueue.isEmpty()) {
        emit photoImportComplete();
        return;
    }
    const QFuture<void> step = m_importQueue.first().start();
    // A step that is already finished goes through the event loop instead of the watcher. Its
    // second part then never runs inside this call, just as for a step that takes time.
    if (step.isFinished()) {
        QMetaObject::invokeMethod(this, &GMCaseDocumentController::onImportOperationFinished, Qt::QueuedConnection);
        return;
    }
    m_importWatcher.setFuture(step);
}

void GMCaseDocumentController::onImportOperationFinished()
{
    if (m_importQueue.isEmpty())
        return;
    // Taken out before its second part runs, because that part may append the next step, as
    // onPhotoStored does. A queue emptied by a newer import is caught by the test above.
    const ImportOperation operation = m_importQueue.takeFirst();
    if (!operation.finish())
        return;
    QMetaObject::invokeMethod(this, &GMCaseDocumentController::startNextImportOperation, Qt::QueuedConnection);
}

void GMCaseDocumentController::faceLandmarksDetectionStarted()
{
    m_isFeatureDetecting = true;
    emit featureDetectingChanged();
}

void GMCaseDocumentController::faceLandmarksDetectionFailed(int photoTag, const QString &errMessage)
{
    Q_UNUSED(photoTag)
    qCDebug(lcGmr) << "Failed to read face landmarks: " << errMessage;
    m_isFeatureDetecting = false;
    emit featureDetectingChanged();
}

void GMCaseDocumentController::faceLandmarksDetectionReady(int photoTag, bool hasFace, const FaceData &faceData)
{
    if (!m_activeCase || photoTag == -1)
        return;
    // A result belongs to the case whose photo was sent, which need not be the active one now.
    if (photoTag == RequiredFrontal && m_activeCase->idText() == m_landmarkCaseId) {
        qCDebug(lcGmr) << "Frontal face landmarks ready, hasFace=" << hasFace;
        m_activeCase->setFrontalFaceData(faceData);
        // While an import runs, the save is left to onPhotoThumbnailDone, so the case is not
        // written twice. Only the result for the frontal photo is stored; one for the retracted
        // photo just ends the busy state.
        if (!m_photoImportRunning)
            m_activeCase->save(false);
    }
    m_isFeatureDetecting = false;
    emit featureDetectingChanged();
}

void GMCaseDocumentController::rotatePhotoForActiveCase(int tag, int direction)
{
    if (refusePhotoEdit())
        return;
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = m_activeCase->calibrationInfo();
    const QString path = m_activeCase->localCasePhotoPath(RequiredImageType(tag));
    // The orientation is a count of quarter turns from 0 to 3 that wraps round: from 0 a negative
    // direction gives 3, and from 3 any other direction gives 0. A direction of zero turns like a
    // positive one. The count is kept in the calibration info and this method does not rewrite the
    // photo; the thumbnail is made again to match.
    int quarterTurns = calibration->baseOrientation(path);
    if (direction < 0)
        quarterTurns = quarterTurns <= 0 ? 3 : quarterTurns - 1;
    else
        quarterTurns = quarterTurns > 2 ? 0 : quarterTurns + 1;
    calibration->setBaseOrientation(quarterTurns, path);
    m_activeCase->updateThumbnailForRequiredImage(RequiredImageType(tag), QSize(-1, -1));
}

void GMCaseDocumentController::deletePhotoForActiveCase(int tag)
{
    if (refusePhotoEdit())
        return;
    // The continuation owns the case file, so the presence is updated on the case that lost the
    // photo, even if the user has moved on to another one.
    const std::shared_ptr<GMCaseFile> caseFile = m_activeCase;
    caseFile->setPhotoDescription(tag, QString());
    caseFile->removeCasePhoto(RequiredImageType(tag))
        .then(documentFlowContext(), [caseFile, tag] { caseFile->updatePhotoPresence(tag); });
}

// --- Sample cases ---------------------------------------------------------------------------

QString GMCaseDocumentController::sampleWorkFolder()
{
    // Owner-only, under a name of its own: nothing another user of the machine can replace or
    // read lies on the path of an archive or an unpacked case.
    if (!m_sampleWorkFolder || !m_sampleWorkFolder->isValid())
        m_sampleWorkFolder = std::make_unique<QTemporaryDir>();
    // An empty result means that no private folder could be made, and importSampleCase then fails
    // rather than using a shared place. QTemporaryDir deletes the folder with its content when it
    // is destroyed.
    return m_sampleWorkFolder->isValid() ? m_sampleWorkFolder->path() : QString();
}

void GMCaseDocumentController::importSampleCase(const QString &storageFilePath, const QString &sampleId)
{
    m_pendingSampleId = sampleId;
    // Looked up before the refresh starts. An address the loaded manifest already lists is
    // downloaded at once, without waiting for the refresh.
    const bool listed = m_sampleVerifier && m_sampleVerifier->listsDownloadUrl(storageFilePath);
    QFuture<bool> refresh;
    if (m_sampleVerifier) {
        if (m_pendingSampleId.isEmpty())
            m_pendingSampleId = m_sampleVerifier->sampleIdForDownloadUrl(storageFilePath);
        refresh = m_sampleVerifier->refreshManifest();
    }
    if (m_sampleController)
        m_sampleController->Cancel();
    // The number marks this import as the current one. If import 4 is still running when this
    // makes 5, the end of 4 finds a different number and only removes its own archive. The number
    // is also in the archive's name, so a late write of the older download cannot touch the newer
    // file.
    const quint64 generation = ++m_downloadGeneration;
    m_sampleDownloading = true;
    const QString folder = sampleWorkFolder();
    const QString archivePath =
        folder.isEmpty() ? QString() : folder + QStringLiteral("/gmr_sample_case_%1.zip").arg(generation);
    if (!archivePath.isEmpty())
        QFile::remove(archivePath);
    emit caseDownloadStarted();

    if (archivePath.isEmpty()) {
        qCCritical(lcGmr) << "Error downloading sample case:" << "no private temporary folder";
        failSampleImport(tr("Error downloading sample case"));
        return;
    }
    if (listed) {
        startSampleDownload(storageFilePath, archivePath, generation);
        return;
    }
    // The list the user picked from is not verified: an address is downloaded only once the
    // signed manifest lists it, which the refresh just started may bring.
    const auto proceed = [guard = QPointer(this), storageFilePath, archivePath, generation] {
        if (!guard || generation != guard->m_downloadGeneration)
            return;
        // The verifier is read from the controller again, as completeInit may have replaced it
        // during the wait.
        SampleCaseVerifier *verifier = guard->m_sampleVerifier;
        if (!verifier || !verifier->listsDownloadUrl(storageFilePath)) {
            qCWarning(lcGmr) << "Sample case address not listed in the verified manifest:" << storageFilePath;
            guard->failSampleImport(tr("Error downloading sample case"));
            return;
        }
        if (guard->m_pendingSampleId.isEmpty())
            guard->m_pendingSampleId = verifier->sampleIdForDownloadUrl(storageFilePath);
        guard->startSampleDownload(storageFilePath, archivePath, generation);
    };
    // Without a verifier there is no refresh to wait for. proceed then refuses the address, so
    // nothing is downloaded unchecked.
    if (!m_sampleVerifier) {
        proceed();
        return;
    }
    // A cancelled refresh must also lead to proceed. Otherwise the import would stay marked as
    // downloading and the user would get neither a case nor an error.
    refresh.then(documentFlowContext(), [proceed](bool) { proceed(); }).onCanceled(documentFlowContext(), proceed);
}

void GMCaseDocumentController::startSampleDownload(const QString &storageFilePath, const QString &archivePath,
                                                   quint64 generation)
{
    const auto *application = qobject_cast<GMApplicationController *>(m_applicationController.data());
    firebase::storage::Storage *storage = application ? application->firebaseStorage() : nullptr;
    if (!storage) {
        qCCritical(lcGmr) << "Error downloading sample case:" << "no cloud file store";
        failSampleImport(tr("Error downloading sample case"));
        return;
    }
    // The address is placed below the samples' folder: "a.zip" is fetched as
    // "/gmr_sample_cases/a.zip".
    const QByteArray objectPath = (QStringLiteral("/gmr_sample_cases/") + storageFilePath).toUtf8();
    const auto reference = std::make_shared<firebase::storage::StorageReference>(
        storage->GetReference(objectPath.constData()));
    const auto transfer = std::make_shared<firebase::storage::Controller>();
    const auto listener = std::make_shared<SampleCaseDownloadListener>(this);
    // The members let cancelDownload and a newer import reach the running transfer. The
    // reference's address also tells sampleDownloadFinished whether the members still belong to
    // its download.
    m_sampleReference = reference;
    m_sampleController = transfer;
    m_sampleListener = listener;

    // The completion holds the shared objects, so that they outlive a newer download that
    // replaces the members; its result is handled on this controller's thread.
    const auto finished = [handOver = FbHandOver(this), reference, transfer, listener, archivePath,
                           generation](int code, const QString &message) {
        handOver.post([=](QObject *context) {
            if (auto *controller = qobject_cast<GMCaseDocumentController *>(context))
                controller->sampleDownloadFinished(reference, archivePath, generation, code == 0,
                                                   code == firebase::storage::kErrorCancelled, message);
        });
    };
    const firebase::Future<size_t> download =
        reference->GetFile(archivePath.toUtf8().constData(), listener.get(), transfer.get());
    // A future without an operation never calls back.
    if (download.status() == firebase::kFutureStatusInvalid) {
        // Any code other than 0 counts as a failure, so -1 takes the usual error path and the
        // import does not hang.
        finished(-1, QString());
        return;
    }
    download.OnCompletion([finished, transfer](const firebase::Future<size_t> &done) {
        // A success short of the whole archive fails as a broken transfer does.
        const FbResult<void> outcome = FbDownload::outcome(done, *transfer);
        finished(outcome.error, outcome.message);
    });
}

void GMCaseDocumentController::cancelDownload()
{
    if (m_sampleDownloading) {
        // The number is raised before the transfer is cancelled, so its completion already counts
        // as outdated and is cleaned up without a message.
        ++m_downloadGeneration;
        if (m_sampleController)
            m_sampleController->Cancel();
        m_sampleDownloading = false;
    }
    if (m_openingNeedsDownload)
        clearPendingOpen();
    m_photoImportRunning = false;
}

void GMCaseDocumentController::notifySampleDownloadProgress(int transferred, int total)
{
    // Counts still on their way from the transfer's thread can arrive after a cancel; they are
    // dropped here.
    if (m_sampleDownloading && total > 0)
        emit caseDownloadProgress(transferred, total);
}

void GMCaseDocumentController::sampleDownloadFinished(
    const std::shared_ptr<firebase::storage::StorageReference> &reference, const QString &archivePath,
    quint64 generation, bool ok, bool cancelled, const QString &message)
{
    // A newer download may have replaced the members already. Resetting them then would take away
    // its transfer object, and it could no longer be cancelled.
    if (m_sampleReference == reference) {
        m_sampleReference.reset();
        m_sampleController.reset();
        m_sampleListener.reset();
    }
    if (generation != m_downloadGeneration || cancelled) {
        QFile::remove(archivePath);
        // A transfer cancelled while still the current import has no successor to look after the
        // flag, so it is cleared here. With a newer import running, the flag belongs to that one
        // and is left alone.
        if (generation == m_downloadGeneration)
            m_sampleDownloading = false;
        return;
    }
    if (ok) {
        qCDebug(lcGmr) << "Sample case downloaded to: " << archivePath;
        // The import still counts as downloading while the archive is unpacked and the case is
        // loaded. cancelDownload therefore works until finishSampleImport or failSampleImport
        // clears the flag.
        extractSampleCaseAndOpen(archivePath, generation);
        return;
    }
    // What a download short of the whole archive wrote is no archive.
    QFile::remove(archivePath);
    m_sampleDownloading = false;
    qCCritical(lcGmr) << "Error downloading sample case:" << message;
    emit caseDownloadError(tr("Error downloading sample case"));
}

void GMCaseDocumentController::failSampleImport(const QString &message)
{
    m_sampleDownloading = false;
    emit caseDownloadError(message);
}

void GMCaseDocumentController::extractSampleCaseAndOpen(const QString &archivePath, quint64 generation)
{
    if (generation != m_downloadGeneration) {
        QFile::remove(archivePath);
        return;
    }
    qCDebug(lcGmr) << "Extracting sample case and open";
    const QString unpackFolder = QFileInfo(archivePath).absolutePath() + QStringLiteral("/gmr_sample_case_extracted");
    // Samples share this folder name, so what an earlier one left is removed first. Otherwise the
    // search below could pick the previous sample's case.
    QDir(unpackFolder).removeRecursively();
    QDir().mkpath(unpackFolder);

    // Unpacked on this thread, so no newer download or cancel can come in between the steps.
    if (!extractZipInside(archivePath, unpackFolder)) {
        qCCritical(lcGmr) << "The sample case archive could not be unpacked";
        failSampleImport(tr("Error reading sample case data"));
        return;
    }

    const QStringList folders = QDir(unpackFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Folders whose names start with an underscore are passed over, such as the "__MACOSX" that
    // macOS adds to archives. The first remaining name in sorted order is taken as the case.
    const auto caseFolder = std::find_if(folders.cbegin(), folders.cend(),
                                         [](const QString &name) { return !name.startsWith(u'_'); });
    if (caseFolder == folders.cend()) {
        qCCritical(lcGmr) << "No valid case folder found in the extracted sample case";
        failSampleImport(tr("Error reading sample case data"));
        return;
    }
    // The name comes from the archive and becomes a folder in the gallery, so it has to be a plain
    // case id. The destination is built from the parsed id and not from the archive's own text.
    if (!isCaseFolderName(*caseFolder)) {
        qCCritical(lcGmr) << "The sample case folder is not named after a case id:" << *caseFolder;
        failSampleImport(tr("Error reading sample case data"));
        return;
    }

    const QUuid id = QUuid::fromString(*caseFolder);
    const QString caseId = id.toString();
    QDir().mkpath(galleryRoot());
    const QString destination = galleryRoot() + u'/' + caseId;
    // The signature vouches for the manifest, not for the archive's bytes: an archive may name
    // any case. Only an earlier copy of a sample is replaced, never a case of the user's.
    const QPointer<GMCaseMetadata> listed = m_galleryModel ? m_galleryModel->caseMetadata(id) : nullptr;
    // A listed sample may be replaced and a listed case of any other kind may not. An id that is
    // not listed is refused if its folder exists, since nothing shows what that folder is; if
    // there is none, the import goes on.
    if (listed ? !listed->isSampleCase() : QFileInfo::exists(destination)) {
        qCCritical(lcGmr) << "The sample case would replace a case that is not a sample:" << caseId;
        failSampleImport(tr("Error writing sample case data"));
        return;
    }
    if (QDir(destination).exists())
        QDir(destination).removeRecursively();
    if (!moveFolder(unpackFolder + u'/' + *caseFolder, destination)) {
        failSampleImport(tr("Error writing sample case data"));
        return;
    }
    QFile::remove(archivePath);
    QDir(unpackFolder).removeRecursively();

    const auto caseFile = std::make_shared<GMCaseFile>(id);
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(destination + u'/');
    caseFile->setOwnerUid(userId());
    // The sample id is copied into the continuation, because another import can change
    // m_pendingSampleId while this case loads.
    caseFile->loadCase(provider).then(
        documentFlowContext(), [guard = QPointer(this), caseFile, provider, caseId, destination, generation,
                                sampleId = m_pendingSampleId](bool loaded) {
            if (!guard)
                return;
            if (generation != guard->m_downloadGeneration) {
                // The import was cancelled or overtaken during loading. The gallery has no entry
                // for this copy yet, so its folder is removed.
                QDir(destination).removeRecursively();
                return;
            }
            if (!loaded) {
                guard->failSampleImport(tr("Error reading sample case metadata"));
                return;
            }
            guard->finishSampleImport(caseFile, caseId, sampleId);
        });
}

void GMCaseDocumentController::finishSampleImport(const std::shared_ptr<GMCaseFile> &caseFile, const QString &caseId,
                                                  const QString &sampleId)
{
    const QString uid = userId();
    // The sample mark, the sample id and the owner are set before the save, so that they are part
    // of what it writes.
    caseFile->setIsSampleCase(true);
    caseFile->setSampleId(sampleId);
    caseFile->setOwnerUid(uid);
    caseFile->save(false);

    auto *entry = new GMCaseMetadata(caseFile->id(), this);
    entry->setFirstName(caseFile->firstName());
    entry->setLastName(caseFile->lastName());
    entry->setLastOpened(QDateTime::currentDateTime());
    entry->setStorageType(GMCaseMetadata::LocalStorage);
    entry->setIsSampleCase(true);
    entry->setSampleId(sampleId);
    entry->setOwnerUID(uid);
    // The entry must be in the gallery before openCase runs below. openCase finds the case by its
    // entry and, because the entry is marked as a sample, reads it from the local folder without a
    // sync.
    if (m_galleryModel)
        m_galleryModel->addImportedCase(entry);

    sendAnalyticsEvent(QStringLiteral("Import Sample Case"));
    GMSessionController::logActivity(QStringLiteral("sample_case_opened"),
                                     {{QStringLiteral("case_id"), caseId}, {QStringLiteral("sample_id"), sampleId}},
                                     true);
    // Cleared before the signal and the opening, so that from here on a cancel no longer treats
    // the finished import as a running download.
    m_sampleDownloading = false;
    emit caseDownloadSucceeded();
    openCase(caseId);
}
