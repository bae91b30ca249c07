/*
 * Serves a case's files, scenes and metadata from a local cache folder and keeps Firestore and
 * Cloud Storage in step with it. A saved scene or mirrored file is written to the folder, noted in
 * the outbox and then sent; its entry goes once the cloud has confirmed it, so interrupted work
 * can be replayed by a later provider. Files go through the transfer manager and then into the
 * change log, while scenes go into Firestore documents compared by content hash. Results return to
 * the provider's thread through whenDelivered or continueHere, where the shared state is changed.
 * After close, writes are refused.
 */
#include "FirebaseCaseDataProvider.h"

#include "CaseChangeLog.h"
#include "FbBridge.h"
#include "FbDefaultApp.h"
#include "FbHandOver.h"
#include "FbPermissionRetry.h"
#include "FirebaseStorageTransferManager.h"
#include "GMCpuPool.h"
#include "GMFileUtilities.h"
#include "GMLogging.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMAppConstants.h"
#include "storage/GMBundleLock.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseInfoFrame.h"
#include "storage/GMSafeFileWriter.h"
#include "storage/GMWriteFailure.h"

#include "firebase/app.h"
#include "firebase/storage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QTransform>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <exception>
#include <type_traits>

using firebase::firestore::DocumentReference;
using firebase::firestore::DocumentSnapshot;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using firebase::firestore::QuerySnapshot;

namespace {

const char scenesCollection[] = "scenes";
const char changesCollection[] = "changes";
const QLatin1StringView scenesMetaKey("scenes_meta");
const QLatin1StringView ownerKey("owner_uid");
const QString noFirestoreMessage = QStringLiteral("no firestore");
const QString closedMessage = QStringLiteral("the case's provider is closed");

constexpr char noMetadataMessage[] = "Case bundle malformed: no metadata";
constexpr char legacyUnreadableMessage[] = "Error reading case metadata";

// The digest stays raw in memory, 32 bytes; it becomes hex text where it is stored in, or compared
// with, a scene document's content_hash.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The name keeps the braces of QUuid's text form; listLocalSceneIds parses the id back from it.
QString sceneFileName(const QUuid &sceneId)
{
    return sceneId.toString() + QStringLiteral(".scene");
}

QString sceneJsonFileName(const QUuid &sceneId)
{
    return sceneId.toString() + QStringLiteral(".json");
}

// Lets a path that has nothing to wait for return the same future type as the cloud path, so
// callers continue in one way.
template<typename T>
QFuture<T> readyFuture(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

// A file of the cache folder that could not be written fails its operation as a pool task of
// the local provider fails when it throws: with the message inside a QUnhandledException.
std::exception_ptr writeFailure(const QString &relativePath, const QString &reason = {})
{
    const QString message = QStringLiteral("Cannot write file %1").arg(relativePath);
    return std::make_exception_ptr(QUnhandledException(std::make_exception_ptr(GMWriteFailure(message, reason))));
}

// An exceptional future carries the failure past continuations that take a value, up to whoever
// waits for the result.
template<typename T = void>
QFuture<T> failedWrite(const QString &relativePath, const QString &reason = {})
{
    return QtFuture::makeExceptionalFuture<T>(writeFailure(relativePath, reason));
}

// Runs step on the provider's thread with the outcome, with a null provider once it is gone.
// The provider is only ever tested on its own thread, never where the outcome arrives.
template<typename T, typename Step>
void whenDelivered(QFuture<T> future, FirebaseCaseDataProvider *provider, Step step)
{
    // Built here, while the provider is known to be alive, because the hand-over takes the
    // provider's thread at construction; the continuation below may run on another thread.
    const FbHandOver handOver(provider);
    future.then(QtFuture::Launch::Sync, [handOver, step](const T &outcome) {
        // The outcome is copied into the posted call, since the reference ends with the
        // continuation while the call runs later.
        handOver.post([step, outcome](QObject *context) {
            step(qobject_cast<FirebaseCaseDataProvider *>(context), outcome);
        });
    });
}

// The case information text of the cache folder: the enciphered file, else the plain legacy
// file, whose temporary form from an interrupted write is put in place first. Throws the
// failure's message.
QByteArray readCaseInfoBytes(const QDir &folder)
{
    const QString caseInfoName(GMAppConstants::caseInfoFileName);
    if (folder.exists(caseInfoName)) {
        QFile file(folder.filePath(caseInfoName));
        // An enciphered file that exists but cannot be opened gives empty bytes, which later parse
        // to an empty object; the legacy file is not tried in that case.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return GMCaseInfoFrame::decode(file, GMAppConstants::caseInfoKey());
    }

    const QString legacyPath = folder.filePath(QString(GMAppConstants::legacyCaseInfoFileName));
    const QString temporaryPath = legacyPath + QStringLiteral(".temp");
    if (!QFileInfo::exists(legacyPath)) {
        if (!QFileInfo::exists(temporaryPath))
            throw noMetadataMessage;
        renamePath(temporaryPath, legacyPath);
    }
    QFile legacy(legacyPath);
    if (!legacy.open(QIODevice::ReadOnly))
        throw legacyUnreadableMessage;
    return legacy.readAll();
}

// The scene data of a snapshot, read on the cloud's thread.
QByteArray sceneDataOf(const DocumentSnapshot &snapshot)
{
    // A missing field or one of another type gives empty bytes, which onSceneSnapshot handles like
    // a missing document.
    const FieldValue data = snapshot.Get("scene_data");
    if (!data.is_blob())
        return {};
    return QByteArray(reinterpret_cast<const char *>(data.blob_value()), qsizetype(data.blob_size()));
}

// The change-log files of the records, folded in order: an upload adds its path, a delete
// removes it and notes it as deleted until a later upload. Runs on the cloud's thread.
FirebaseCaseDataProvider::RemoteFiles remoteFilesOf(const QuerySnapshot &records)
{
    FirebaseCaseDataProvider::RemoteFiles files;
    // The order decides: upload, delete, upload of one path leaves it in present, while upload,
    // delete leaves it in deleted. The query must therefore deliver the records by ascending
    // sequence number.
    for (const DocumentSnapshot &record : records.documents()) {
        const FieldValue pathValue = record.Get("path");
        if (!pathValue.is_string())
            continue;
        QString path = QString::fromStdString(pathValue.string_value());
        // Leading separators of both kinds are dropped, so "/a.jpg" and "a.jpg" count as one path.
        // A path made of separators alone becomes empty and is skipped.
        qsizetype leading = 0;
        while (leading < path.size() && (path[leading] == u'/' || path[leading] == u'\\'))
            ++leading;
        path.remove(0, leading);
        if (path.isEmpty())
            continue;
        // Whatever is not the delete operation counts as an upload, also a record whose operation
        // is missing or is not text.
        const FieldValue operation = record.Get("operation");
        if (operation.is_string() && operation.string_value() == FirebaseCaseDataProvider::deleteOperation) {
            files.present.remove(path);
            files.deleted.insert(path);
        } else {
            files.present.insert(path);
            files.deleted.remove(path);
        }
    }
    return files;
}

constexpr int photoQuality = 85;
constexpr int thumbnailQuality = 80;
constexpr int processingQuality = 70;
constexpr int processingImageSide = 1200;

// Empty bytes when the image cannot be encoded.
QByteArray jpegBytes(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may have left part of an image in the buffer; clearing it keeps that part from
    // being taken for a picture.
    if (!image.save(&buffer, "JPG", quality))
        bytes.clear();
    return bytes;
}

// The image of the file, read at the box's size when it is valid; null when unreadable.
QImage readImage(const QString &path, const QSize &box)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    // The reader scales to exactly this size without keeping the aspect ratio. An invalid box
    // leaves the stored size.
    if (box.isValid())
        reader.setScaledSize(box);
    return reader.read();
}

QImage turned(const QImage &image, int quarterTurns)
{
    // The angle as the stored orientations were always turned: through radians, in single
    // precision.
    const float radians = float(quarterTurns * M_PI / 2.0);
    // One turn is 1 * pi / 2 = 1.5708 radians and comes back as 90 degrees. Zero turns stay
    // exactly 0 through both steps, so the comparison with 0.0f below catches them and returns the
    // image untouched.
    const float degrees = radians * 180.0f / float(M_PI);
    if (image.isNull() || degrees == 0.0f)
        return image;
    return image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
}

// The photo as computer-vision steps see it: turned upright and at most 1200 pixels a side.
QImage computerVisionImage(const QImage &photo, int quarterTurns)
{
    QImage image = turned(photo, quarterTurns);
    // The limit applies to the longer side and keeps the proportions: 3000 by 2000 becomes 1200 by
    // 800. An image of 1000 by 800 stays as it is, since nothing is enlarged.
    if (image.width() > processingImageSide || image.height() > processingImageSide) {
        image = image.scaled(processingImageSide, processingImageSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

// Finishes when every future has finished; fails with the first failure among them.
QFuture<void> allOf(QList<QFuture<void>> futures)
{
    return QtFuture::whenAll(futures.begin(), futures.end())
        .then(QtFuture::Launch::Sync, [](const QList<QFuture<void>> &finished) {
            // whenAll finishes without raising the failures of its members. Waiting on the
            // finished futures in turn rethrows the first failure in list order, which makes the
            // combined future fail.
            for (QFuture<void> future : finished)
                future.waitForFinished();
        });
}

// Ends the promise as the future ends: with its result, its failure or canceled.
template<typename R>
void forward(QFuture<R> from, std::shared_ptr<QPromise<R>> to)
{
    // Taking the future itself instead of its value makes this continuation run for a failed or
    // canceled future too; one that takes a value would be skipped, and the promise would stay
    // open.
    from.then(QtFuture::Launch::Sync, [to](QFuture<R> finished) {
        try {
            // Rethrows the failure of the finished future.
            finished.waitForFinished();
            if constexpr (std::is_void_v<R>) {
                // A void future has no result to count, so cancellation has to be asked for
                // directly.
                if (finished.isCanceled())
                    to->future().cancel();
            } else if (finished.resultCount() > 0) {
                to->addResult(finished.result());
            } else {
                to->future().cancel();
            }
        } catch (...) {
            to->setException(std::current_exception());
        }
        to->finish();
    });
}

// Starts a new transaction at each call, as the permission retry requires of its write. The object
// lets the change log compare the operation with what Storage holds at that moment.
QFuture<FbResult<void>> writeChangeRecord(QObject *context, const QString &caseId, const QString &operation,
                                          const QString &path, const firebase::storage::StorageReference &object)
{
    firebase::firestore::Firestore *firestore = FbDefaultApp::firestore();
    if (!firestore)
        return readyFuture(FbResult<void>::failure(-1, noFirestoreMessage));
    return FbBridge::convertVoid(CaseChangeLog::append(*firestore, caseId, operation, path, object), context);
}

} // namespace

// The signals are connected and the roots set before the outbox is drained at the end, because
// draining starts transfers that need those roots and whose completions have to be recorded.
// Without a default app the storage pointer and the case document stay empty, and the cache folder
// still serves reads and local writes.
FirebaseCaseDataProvider::FirebaseCaseDataProvider(const QString &caseId)
    : m_caseId(caseId)
{
    firebase::App *app = firebase::App::GetInstance();
    m_storage = app ? firebase::storage::Storage::GetInstance(app) : nullptr;
    m_transfers = new FirebaseStorageTransferManager(m_storage, this);
    connect(m_transfers, &FirebaseStorageTransferManager::fileUploaded, this,
            &FirebaseCaseDataProvider::onFileUploaded);
    connect(m_transfers, &FirebaseStorageTransferManager::fileDownloaded, this,
            &FirebaseCaseDataProvider::onFileDownloaded);
    connect(m_transfers, &FirebaseStorageTransferManager::fileDeleted, this,
            &FirebaseCaseDataProvider::onFileDeleted);
    connect(m_transfers, &FirebaseStorageTransferManager::stateChanged, this,
            &FirebaseCaseDataProvider::finishIdleWaits);

    if (firebase::firestore::Firestore *firestore = FbDefaultApp::firestore())
        m_caseDocument = firestore->Collection(FbDefaultApp::casesCollection)
            .Document(m_caseId.toStdString());

    m_cacheFolder = CaseGalleryModel::rootPath() + u'/' + m_caseId;
    QDir().mkpath(m_cacheFolder);

    // Without a signed-in user the user segment stays empty; Storage then refuses the transfers.
    m_remoteRoot = QStringLiteral("gmr_cases/%1/%2").arg(FbDefaultApp::signedInUserId(), m_caseId);
    m_transfers->setRoots(m_cacheFolder, m_remoteRoot);

    m_outbox = std::make_unique<SyncOutbox>(m_cacheFolder);
    m_outbox->load();
    // Entries found at opening were left by an earlier provider, and another device may have
    // written the same scenes since. The true makes each scene entry compare hashes with the cloud
    // before it is pushed.
    drainOutbox(true);
}

// Stopping the scene listener answers the reads of the listened scene with the cached data. Reads
// still left after that get empty bytes, so that no caller waits on a promise that nobody will
// finish.
FirebaseCaseDataProvider::~FirebaseCaseDataProvider()
{
    stopListeningToVariations();
    stopListeningToScene();
    const QList<PendingRead> remaining = std::exchange(m_pendingReads, {});
    for (const PendingRead &read : remaining) {
        read.second->addResult(QByteArray());
        read.second->finish();
    }
}

// Sends what the outbox holds: files through the transfer manager, scenes through drainSceneEntry.
// checkRemote matters to scenes alone and decides whether the cloud's hash is looked at before the
// push.
void FirebaseCaseDataProvider::drainOutbox(bool checkRemote)
{
    if (m_closed)
        return;
    // The loop runs over a copy, because drainSceneEntry removes an entry whose scene file is gone
    // and would otherwise change the list under the iteration.
    const QList<SyncOutbox::Entry> entries = m_outbox->entries();
    for (const SyncOutbox::Entry &entry : entries) {
        // What is on its way is settled by its answer. Sent again, it would land after that
        // answer, over whatever another device wrote in between.
        if (m_entriesUnderWay.contains(entry.id))
            continue;
        switch (entry.kind) {
        case SyncOutbox::EntryKind::StoragePut:
            // A job for the path may still be queued or running, for instance when flush drains
            // again soon after a save; the path is then not requested a second time.
            if (m_transfers && !m_transfers->hasJob(entry.path))
                m_transfers->upload(entry.path);
            break;
        case SyncOutbox::EntryKind::StorageDelete:
            if (m_transfers && !m_transfers->hasJob(entry.path))
                m_transfers->remove(entry.path);
            break;
        case SyncOutbox::EntryKind::SceneSet:
            drainSceneEntry(entry, checkRemote);
            break;
        }
    }
}

// Scene entries go out without a look at the cloud. The future also finishes normally when
// timeoutMs passes with work left, so a caller that must know whether everything arrived has to
// ask hasUnconfirmedWrites afterwards.
QFuture<void> FirebaseCaseDataProvider::flush(int timeoutMs)
{
    drainOutbox(false);
    return waitForTransfersIdle(timeoutMs);
}

QString FirebaseCaseDataProvider::cachePath(const QString &relativePath) const
{
    return QDir(m_cacheFolder).filePath(relativePath);
}

QString FirebaseCaseDataProvider::sceneFilePath(const QUuid &sceneId) const
{
    return cachePath(sceneFileName(sceneId));
}

// Gives an invalid reference when there is no Firestore, so callers test is_valid before using it.
// The document's name is the id's text form with its braces.
DocumentReference FirebaseCaseDataProvider::sceneDocument(const QUuid &sceneId) const
{
    if (!m_caseDocument.is_valid())
        return {};
    return m_caseDocument.Collection(scenesCollection).Document(sceneId.toString().toStdString());
}

// Creates missing parent folders, then writes through the safe writer and logs which step failed.
// A closed provider returns false too, without a log line and with reason untouched.
bool FirebaseCaseDataProvider::writeLocalFile(const QString &relativePath, const QByteArray &bytes,
                                              QString *reason) const
{
    // The folder of a closed provider may be gone with its case: writing would bring it back.
    if (m_closed)
        return false;
    const QString path = cachePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (GMSafeFileWriter::write(path, bytes, {}, reason)) {
    case GMSafeFileWriter::Result::Written:
        return true;
    case GMSafeFileWriter::Result::OpenFailed:
        qCCritical(lcGmr) << "Failed to open file for writing:" << path;
        return false;
    case GMSafeFileWriter::Result::WriteFailed:
        qCCritical(lcGmr) << "Failed to write file:" << path;
        return false;
    }
    return false;
}

// A file that is already missing counts as removed, so a repeated removal succeeds.
bool FirebaseCaseDataProvider::removeLocalFile(const QString &relativePath) const
{
    const QString path = cachePath(relativePath);
    return !QFileInfo::exists(path) || QFile::remove(path);
}

// Chooses between the two cloud routes: the case information and the scenes are carried by
// Firestore documents, and the remaining files are copied to Storage through the outbox.
bool FirebaseCaseDataProvider::isMirrored(const QString &relativePath)
{
    return !relativePath.endsWith(GMAppConstants::caseInfoFileName)
        && !relativePath.endsWith(QLatin1StringView(".scene"), Qt::CaseInsensitive);
}

// Used for listing the folder, and stricter than isMirrored: it also leaves out hidden files,
// temporary forms, the outbox itself and the other names listed here.
bool FirebaseCaseDataProvider::isSyncablePath(const QString &relativePath)
{
    static const QStringList localOnlyNames{
        QString(GMAppConstants::caseInfoFileName), QString(GMAppConstants::legacyCaseInfoFileName),
        QString(GMAppConstants::scenesInfoFileName), QStringLiteral("outbox.jsonl"),
        QStringLiteral("ObrelGenerated.jpg"), QStringLiteral("sidebyside.jpg")};
    // For "a/b.jpg" this gives "b.jpg". Without a slash lastIndexOf returns -1, so mid starts at 0
    // and takes the whole path.
    const QString fileName = relativePath.mid(relativePath.lastIndexOf(u'/') + 1);
    if (fileName.startsWith(u'.'))
        return false;
    if (relativePath.endsWith(QLatin1StringView(".scene"), Qt::CaseInsensitive)
        || relativePath.endsWith(QLatin1StringView(".temp"), Qt::CaseInsensitive)) {
        return false;
    }
    return !localOnlyNames.contains(fileName);
}

QStringList FirebaseCaseDataProvider::listLocalSyncableFiles() const
{
    const QDir folder(m_cacheFolder);
    if (!folder.exists())
        return {};
    QStringList paths;
    QDirIterator files(m_cacheFolder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = folder.relativeFilePath(files.next());
        if (isSyncablePath(path))
            paths.append(path);
    }
    // Directory iteration follows no fixed order; sorting gives the same list for the same folder
    // content.
    paths.sort(Qt::CaseSensitive);
    return paths;
}

void FirebaseCaseDataProvider::queueFileUpload(const QString &relativePath)
{
    if (m_closed)
        return;
    // The upload that the outbox holds for the path is on its way, or its change record is: a
    // second upload would record the file twice.
    const int pending = m_outbox->indexOfPath(relativePath);
    if (pending >= 0 && m_outbox->entries().at(pending).kind == SyncOutbox::EntryKind::StoragePut)
        return;
    // The entry is noted before the transfer starts, so an upload that is cut short is still known
    // to the next provider of the case.
    m_outbox->enqueuePut(relativePath);
    if (m_transfers)
        m_transfers->upload(relativePath);
}

bool FirebaseCaseDataProvider::transfersStalled() const
{
    return m_transfers && (m_transfers->hasError() || m_transfers->state() == FirebaseStorageTransferManager::Stalled);
}

// Covers scenes and mirrored files, whose entries stay until the push or the change record has
// succeeded. Writes of the case document do not pass through the outbox and do not show here.
bool FirebaseCaseDataProvider::hasUnconfirmedWrites() const
{
    return !m_outbox->entries().isEmpty();
}

// The wait ends at the first idle moment or after timeoutMs, whichever comes first, and ends
// normally both times. A wait finished by its timer stays in m_idleWaits until the next idle
// moment, which is why both places test isFinished before they finish it.
QFuture<void> FirebaseCaseDataProvider::waitForTransfersIdle(int timeoutMs)
{
    auto wait = std::make_shared<QPromise<void>>();
    wait->start();
    if (isCloudWorkIdle()) {
        wait->finish();
        return wait->future();
    }
    m_idleWaits.append(wait);
    QTimer::singleShot(timeoutMs, this, [wait] {
        if (!wait->future().isFinished())
            wait->finish();
    });
    return wait->future();
}

// The manager holds a flush back while it is Draining; in its other states, Stalled included, it
// counts as idle. The counted Firestore writes hold a flush back as well.
bool FirebaseCaseDataProvider::isCloudWorkIdle() const
{
    return m_cloudWritesInFlight == 0 && (!m_transfers || m_transfers->state() != FirebaseStorageTransferManager::Draining);
}

// Must be matched by one endCloudWrite. The idle test compares the count with exactly 0, so a
// missing or a surplus end would keep flushes waiting until their timeout.
void FirebaseCaseDataProvider::beginCloudWrite()
{
    ++m_cloudWritesInFlight;
}

void FirebaseCaseDataProvider::endCloudWrite()
{
    --m_cloudWritesInFlight;
    finishIdleWaits();
}

void FirebaseCaseDataProvider::finishIdleWaits()
{
    if (!isCloudWorkIdle())
        return;
    // The waits leave the member before they are finished: finishing runs continuations at once,
    // and one of them may call flush and append a new wait.
    const QList<std::shared_ptr<QPromise<void>>> waits = std::exchange(m_idleWaits, {});
    for (const std::shared_ptr<QPromise<void>> &wait : waits) {
        if (!wait->future().isFinished())
            wait->finish();
    }
}

// The local file comes first. When it cannot be written nothing is queued, so the outbox does not
// hold an upload for content that was not stored.
QFuture<void> FirebaseCaseDataProvider::writeBundleFile(const QString &relativePath, const QByteArray &bytes)
{
    QString reason;
    if (!writeLocalFile(relativePath, bytes, &reason))
        return failedWrite(relativePath, reason);
    return mirrorBundleFile(relativePath);
}

// The returned future ends with the transfer but drops its success flag. A failed upload therefore
// does not fail the save; the outbox entry remains and is tried again by a later drain.
QFuture<void> FirebaseCaseDataProvider::mirrorBundleFile(const QString &relativePath)
{
    if (!isMirrored(relativePath))
        return QtFuture::makeReadyFuture();
    m_outbox->enqueuePut(relativePath);
    if (!m_transfers)
        return QtFuture::makeReadyFuture();
    return m_transfers->upload(relativePath).then(QtFuture::Launch::Sync, [](bool) {});
}

// The deletion is queued even when the file was absent here, since the cloud may still hold a
// copy. As with uploads, the transfer's success flag is dropped and the outbox keeps what has not
// been confirmed.
QFuture<void> FirebaseCaseDataProvider::removeBundleFile(const QString &relativePath)
{
    if (m_closed)
        return QtFuture::makeReadyFuture();
    removeLocalFile(relativePath);
    if (!isMirrored(relativePath))
        return QtFuture::makeReadyFuture();
    m_outbox->enqueueDelete(relativePath);
    if (!m_transfers)
        return QtFuture::makeReadyFuture();
    return m_transfers->remove(relativePath).then(QtFuture::Launch::Sync, [](bool) {});
}

QString FirebaseCaseDataProvider::bundlePath() const
{
    return m_cacheFolder;
}

// Finds scenes by their files at the top of the cache folder, without going into subfolders. Empty
// files are left out, and so are names that are not ids, for which fromString gives a null id.
QList<QUuid> FirebaseCaseDataProvider::listLocalSceneIds() const
{
    QList<QUuid> sceneIds;
    QDirIterator files(m_cacheFolder, {QStringLiteral("*.scene")}, QDir::Files);
    while (files.hasNext()) {
        const QFileInfo file = files.nextFileInfo();
        const QUuid sceneId = QUuid::fromString(file.completeBaseName());
        if (file.size() > 0 && !sceneId.isNull())
            sceneIds.append(sceneId);
    }
    return sceneIds;
}

// Asks Firestore for the case document and leaves the choice between it and the local files to
// applyCaseDocument. The future gives an empty object when neither source has anything or the
// provider is gone by then.
QFuture<QJsonObject> FirebaseCaseDataProvider::readCaseMetaData()
{
    const auto transform = [](const DocumentSnapshot &snapshot) {
        // A missing document becomes an empty map in a successful result, which keeps it apart
        // from a failed read, where ok is false.
        return snapshot.exists() ? snapshot.GetData() : MapFieldValue();
    };
    const QFuture<FbResult<MapFieldValue>> read = m_caseDocument.is_valid()
        ? FbBridge::convert(m_caseDocument.Get(), this, transform)
        : readyFuture(FbResult<MapFieldValue>::failure(-1, noFirestoreMessage));

    auto promise = std::make_shared<QPromise<QJsonObject>>();
    promise->start();
    whenDelivered(read, this, [promise](FirebaseCaseDataProvider *self, const FbResult<MapFieldValue> &outcome) {
        if (self)
            self->applyCaseDocument(outcome, *promise);
        else
            promise->addResult(QJsonObject());
        promise->finish();
    });
    return promise->future();
}

void FirebaseCaseDataProvider::applyCaseDocument(const FbResult<MapFieldValue> &read,
                                                 QPromise<QJsonObject> &promise)
{
    // Three states, so that a failed read is not mistaken for a case without a document. An
    // existing document without fields counts as missing too.
    m_remoteCaseDocumentState = !read.ok ? RemoteUnknown : read.value.empty() ? RemoteMissing : RemotePresent;
    QJsonObject caseInfo;
    if (!read.ok) {
        qCCritical(lcGmr) << "Error getting case document from Firestore:" << read.message;
    } else if (!read.value.empty()) {
        try {
            GMCaseFile converter;
            converter.blockSignals(true);
            converter.readFromFirestore(read.value);
            converter.writeToJson(caseInfo);
        } catch (const std::exception &exception) {
            qCCritical(lcGmr) << "Error reading case file from Firestore:" << exception.what();
            // The converter may have filled part of the object before it threw; emptying it lets
            // the local copy be used instead.
            caseInfo = QJsonObject();
        }
    }
    if (caseInfo.isEmpty())
        caseInfo = readLocalCaseInfo();
    promise.addResult(withOwner(caseInfo));
}

QJsonObject FirebaseCaseDataProvider::readLocalCaseInfo() const
{
    const QDir folder(m_cacheFolder);
    if (!folder.exists())
        return {};

    QByteArray bytes;
    {
        // Other provider objects of the same folder may replace or convert the same files.
        const std::shared_ptr<QMutex> bundleLock = GMBundleLock::forFolder(m_cacheFolder);
        const QMutexLocker locker(bundleLock.get());
        try {
            bytes = readCaseInfoBytes(folder);
        } catch (const char *message) {
            qCCritical(lcGmr) << "Error reading local case metadata:" << QString::fromUtf8(message);
            return {};
        }
    }

    // Empty bytes or text that is no JSON object give an empty object here instead of an error.
    QJsonObject caseInfo = QJsonDocument::fromJson(bytes).object();
    const QJsonValue scenesMeta = caseInfo.value(scenesMetaKey);
    // The scene list inside the case information wins. The separate scenes file fills in when that
    // list is missing, is not an array or is empty.
    if (!scenesMeta.isArray() || scenesMeta.toArray().isEmpty()) {
        QFile scenesInfo(folder.filePath(QString(GMAppConstants::scenesInfoFileName)));
        if (scenesInfo.open(QIODevice::ReadOnly)) {
            const QJsonArray scenes = QJsonDocument::fromJson(scenesInfo.readAll()).array();
            if (!scenes.isEmpty())
                caseInfo.insert(scenesMetaKey, scenes);
        }
    }
    return caseInfo;
}

// Names the signed-in user as owner where the case names none; an owner already present is kept.
// An empty object stays empty, so a caller can still tell that nothing was read.
QJsonObject FirebaseCaseDataProvider::withOwner(QJsonObject caseInfo) const
{
    const QJsonValue owner = caseInfo.value(ownerKey);
    if (caseInfo.isEmpty() || (owner.isString() && !owner.toString().isEmpty()))
        return caseInfo;
    const QString userId = FbDefaultApp::signedInUserId();
    if (!userId.isEmpty())
        caseInfo.insert(ownerKey, userId);
    return caseInfo;
}

QFuture<QJsonArray> FirebaseCaseDataProvider::readSceneMetaData()
{
    const QString scenesInfoPath = cachePath(QString(GMAppConstants::scenesInfoFileName));
    // The temporary name is tried when the final one is missing, as an interrupted write can leave
    // the content there.
    QFile file(QFileInfo::exists(scenesInfoPath) ? scenesInfoPath : scenesInfoPath + QStringLiteral(".temp"));
    if (!file.open(QIODevice::ReadOnly))
        return readyFuture(QJsonArray());
    return readyFuture(QJsonDocument::fromJson(file.readAll()).array());
}

// Tries in turn the cached content of the listened scene, the scene file, and the listener's
// snapshot. In the last case the read waits in m_pendingReads until onSceneSnapshot or
// stopListeningToScene completes it.
QFuture<QByteArray> FirebaseCaseDataProvider::readSceneData(const QUuid &sceneId)
{
    // No scene document has a null id, so the listener would never answer.
    if (sceneId.isNull()) {
        qCWarning(lcGmr) << "Scene data requested for a null scene id";
        return readyFuture(QByteArray());
    }
    if (sceneId == m_listenedSceneId && !m_cachedSceneData.isEmpty())
        return readyFuture(m_cachedSceneData);

    // A scene file without a waiting push may be a copy of an earlier download, older than the
    // scene document: the listener's first snapshot decides, and it answers with the file only
    // when the document does not exist.
    const bool sceneAnswered = sceneId == m_listenedSceneId && m_firstSnapshotSeen;
    if (m_outbox->indexOfScene(sceneId) >= 0 || sceneAnswered || !sceneDocument(sceneId).is_valid()) {
        QFile file(sceneFilePath(sceneId));
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            qCDebug(lcGmr) << "Scene data read from local file for scene:" << sceneId;
            return readyFuture(file.readAll());
        }
    }

    // There is one scene listener. Reading another scene moves it there, which completes the
    // waiting reads of the previous scene and drops the previous change callback.
    ensureListeningToScene(sceneId);
    // The scene may already be listened to and answered, with no scene file and no content. No
    // further snapshot need come then, so the read is answered now instead of being left waiting.
    if (sceneId == m_listenedSceneId && m_firstSnapshotSeen)
        return readyFuture(m_cachedSceneData);
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    m_pendingReads.append({sceneId, promise});
    return promise->future();
}

QFuture<QByteArray> FirebaseCaseDataProvider::readSceneDataJson(const QUuid &sceneId)
{
    QFile file(cachePath(sceneJsonFileName(sceneId)));
    if (!file.open(QIODevice::ReadOnly))
        return readyFuture(QByteArray());
    return readyFuture(file.readAll());
}

QFuture<bool> FirebaseCaseDataProvider::hasSceneFile()
{
    return readyFuture(QFileInfo::exists(cachePath(QString(GMAppConstants::scenesInfoFileName))));
}

void FirebaseCaseDataProvider::startListeningToScene(const QUuid &sceneId, SceneListener listener)
{
    if (sceneId.isNull()) {
        stopListeningToScene();
        return;
    }
    ensureListeningToScene(sceneId);
    // Set after ensureListeningToScene, because switching scenes goes through
    // stopListeningToScene, which clears the callback. No snapshot slips in between: they are
    // posted to this thread and run after this method has returned.
    m_sceneChanged = std::move(listener);
}

void FirebaseCaseDataProvider::stopListeningToScene()
{
    if (m_sceneListener.is_valid())
        m_sceneListener.Remove();
    m_sceneListener = {};
    // The waiting reads are completed before the id and the cached data are cleared below, since
    // both are needed to answer them.
    if (!m_listenedSceneId.isNull())
        completePendingReads(m_listenedSceneId, m_cachedSceneData);
    m_sceneChanged = nullptr;
    m_listenedSceneId = QUuid();
    m_cachedSceneData.clear();
    m_firstSnapshotSeen = false;
}

void FirebaseCaseDataProvider::ensureListeningToScene(const QUuid &sceneId)
{
    if (sceneId.isNull() || (sceneId == m_listenedSceneId && m_sceneListener.is_valid()))
        return;
    stopListeningToScene();
    m_listenedSceneId = sceneId;
    const DocumentReference document = sceneDocument(sceneId);
    if (!document.is_valid())
        return;

    // The callback only reads the snapshot; the provider is tested on its own thread.
    const FbHandOver handOver(this);
    // A removed listener may have posted snapshots that are still to arrive. Their older
    // generation makes onSceneSnapshot drop them, even when the same scene is listened to again.
    const quint64 generation = ++m_sceneListenerGeneration;
    m_sceneListener = document.AddSnapshotListener(
        firebase::firestore::MetadataChanges::kExclude,
        [handOver, sceneId, generation](const DocumentSnapshot &document, firebase::firestore::Error error,
                                        const std::string &message) {
            SceneSnapshot snapshot;
            snapshot.sceneId = sceneId;
            snapshot.generation = generation;
            snapshot.hasPendingWrites = document.metadata().has_pending_writes();
            snapshot.fromCache = document.metadata().is_from_cache();
            snapshot.error = error;
            snapshot.message = QString::fromStdString(message);
            // The data stays empty after an error or for a missing document, and onSceneSnapshot
            // branches on that.
            if (error == firebase::firestore::kErrorOk && document.exists())
                snapshot.data = sceneDataOf(document);
            handOver.post([snapshot](QObject *context) {
                if (auto *provider = qobject_cast<FirebaseCaseDataProvider *>(context))
                    provider->onSceneSnapshot(snapshot);
            });
        });
    qCDebug(lcGmr) << "Started Firestore scene listener for" << sceneId;
}

// Takes the cloud's state of the listened scene. The first snapshot with content answers the
// waiting reads; later ones reach the change callback when their hash differs from the content
// last applied. Snapshots with pending writes show this device's own unsent changes and are
// skipped.
void FirebaseCaseDataProvider::onSceneSnapshot(const SceneSnapshot &snapshot)
{
    if (snapshot.generation != m_sceneListenerGeneration || snapshot.sceneId != m_listenedSceneId
        || snapshot.hasPendingWrites) {
        return;
    }
    if (snapshot.error != 0)
        qCCritical(lcGmr) << "Scene snapshot listener error:" << snapshot.message;

    if (snapshot.data.isEmpty()) {
        // Without a scene document, a scene file is the only copy of a scene never uploaded.
        const QByteArray localData = readLocalSceneFile(snapshot.sceneId);
        // An empty answer of the local cache is no answer: the scene may still be on the server,
        // and answering it empty could let an empty scene be saved over the cloud copy.
        if (snapshot.error != 0 || !snapshot.fromCache) {
            m_firstSnapshotSeen = true;
            completePendingReads(snapshot.sceneId, localData);
        } else if (!localData.isEmpty()) {
            // Local content may answer the reads here, but m_firstSnapshotSeen stays false, so the
            // next snapshot with content is still treated as the first.
            completePendingReads(snapshot.sceneId, localData);
        }
        return;
    }

    const bool firstSnapshot = !std::exchange(m_firstSnapshotSeen, true);
    // While a local write of the scene waits for its push, the cloud's content is older than the
    // editor's, even when it is a confirmation of an earlier push of ours: the waiting push will
    // replace it, and its own confirmation settles the hashes.
    if (!firstSnapshot && m_outbox->indexOfScene(snapshot.sceneId) >= 0)
        return;
    const QByteArray hash = sha256(snapshot.data);
    bool changed = false;
    if (!firstSnapshot) {
        // A push made here comes back as a snapshot with the hash that writeSceneData stored, so
        // it is not reported as somebody else's change.
        if (hash != m_appliedSceneHashes.value(snapshot.sceneId)) {
            m_cachedSceneData = snapshot.data;
            changed = true;
        }
    } else {
        // A scene file still waiting for its push is newer than the cloud's copy; any other is
        // left from an earlier download and would hide later edits made elsewhere.
        if (m_outbox->indexOfScene(snapshot.sceneId) < 0 && QFileInfo::exists(sceneFilePath(snapshot.sceneId)))
            removeSyncedSceneLeftovers(snapshot.sceneId);
        // While a scene file waits for its push the cached data is left alone: writeSceneData may
        // have put the newer edit there, and the waiting reads then get that edit instead of the
        // cloud's older content.
        if (!QFileInfo::exists(sceneFilePath(snapshot.sceneId)))
            m_cachedSceneData = snapshot.data;
        completePendingReads(snapshot.sceneId, m_cachedSceneData.isEmpty() ? snapshot.data : m_cachedSceneData);
    }
    // The two hashes have different jobs: the applied one recognises the echo of our own pushes,
    // the remote one becomes the base hash of the next edit. They differ from a local save until
    // its push is confirmed.
    m_appliedSceneHashes.insert(snapshot.sceneId, hash);
    m_remoteSceneHashes.insert(snapshot.sceneId, hash);
    // Called last, so that a callback which reads or writes the scene meets the updated hashes and
    // cache.
    if (changed && m_sceneChanged)
        m_sceneChanged(snapshot.sceneId, m_cachedSceneData);
}

QByteArray FirebaseCaseDataProvider::readLocalSceneFile(const QUuid &sceneId) const
{
    QFile file(sceneFilePath(sceneId));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void FirebaseCaseDataProvider::completePendingReads(const QUuid &sceneId, QByteArray data)
{
    // Continuations run as each promise finishes and may call this provider again, so the
    // reads leave the list before any of them is answered, and the answer is a copy of its own.
    QList<std::shared_ptr<QPromise<QByteArray>>> answered;
    // Walks backwards so that takeAt does not shift entries that are still to be visited.
    for (qsizetype i = m_pendingReads.size() - 1; i >= 0; --i) {
        if (m_pendingReads.at(i).first == sceneId)
            answered.append(m_pendingReads.takeAt(i).second);
    }
    for (const std::shared_ptr<QPromise<QByteArray>> &promise : std::as_const(answered)) {
        if (promise->future().resultCount() == 0)
            promise->addResult(data);
        promise->finish();
    }
}

// Stores an edit in the scene file, updates the hash and cache, adds the outbox entry and starts
// the push. The returned future is finished once the local file is written; the push goes on
// alone, and a failed one shows as an entry left in the outbox.
QFuture<void> FirebaseCaseDataProvider::writeSceneData(const QUuid &sceneId, const QByteArray &sceneData)
{
    if (m_closed) {
        qCDebug(lcGmr) << "Scene write refused, the provider is closed:" << sceneId;
        return failedWrite(sceneFileName(sceneId));
    }
    // The edit is based on the content last known to be in the scene document. Before that is
    // known, a save still waiting for its push holds what the editor went on from, so the new
    // save has the same base; an empty base would let any cloud content win over it.
    QByteArray baseHash = m_remoteSceneHashes.value(sceneId);
    // Has to be read before enqueueScene below, because the new save takes the place of the
    // waiting entry and its base hash would be lost with it.
    if (const int waiting = m_outbox->indexOfScene(sceneId); baseHash.isEmpty() && waiting >= 0)
        baseHash = m_outbox->entries().at(waiting).baseContentHash;
    QString reason;
    if (!writeLocalFile(sceneFileName(sceneId), sceneData, &reason)) {
        qCCritical(lcGmr) << "Failed to write local scene file for" << sceneId;
        return failedWrite(sceneFileName(sceneId), reason);
    }
    // Only content that is stored stands for the scene: an edit that failed to reach the file
    // is neither read back nor mistaken for the echo of a push.
    m_appliedSceneHashes.insert(sceneId, sha256(sceneData));
    if (sceneId == m_listenedSceneId)
        m_cachedSceneData = sceneData;
    m_outbox->enqueueScene(sceneId, baseHash);
    // The entry just added is expected at the end of the list. It is copied, since draining may
    // remove it from the outbox while it is still in use.
    const SyncOutbox::Entry entry = m_outbox->entries().constLast();
    // Pushed without looking at the cloud first, so the edit made now replaces what the document
    // holds.
    drainSceneEntry(entry, false);
    return QtFuture::makeReadyFuture();
}

QFuture<void> FirebaseCaseDataProvider::writeSceneDataJson(const QUuid &sceneId, const QByteArray &json)
{
    return writeBundleFile(sceneJsonFileName(sceneId), json);
}

// Sends the scene file that lies in the cache folder. Its base is unknown, hence the empty hash: a
// document without a hash is overwritten, while a document with different content wins and the
// local file is dropped.
void FirebaseCaseDataProvider::queueScenePush(const QUuid &sceneId)
{
    if (m_closed)
        return;
    m_outbox->enqueueScene(sceneId, QByteArray());
    const SyncOutbox::Entry entry = m_outbox->entries().constLast();
    drainSceneEntry(entry, true);
}

// A failed look-up stays distinguishable from a missing document: the first has ok false, the
// second has ok true and the value false.
QFuture<FbResult<bool>> FirebaseCaseDataProvider::sceneDocumentExists(const QUuid &sceneId)
{
    const DocumentReference document = sceneDocument(sceneId);
    if (!document.is_valid())
        return readyFuture(FbResult<bool>::failure(-1, noFirestoreMessage));
    return FbBridge::convert(document.Get(), this, [](const DocumentSnapshot &snapshot) { return snapshot.exists(); });
}

void FirebaseCaseDataProvider::drainSceneEntry(const SyncOutbox::Entry &entry, bool checkRemote)
{
    // The running check or push settles the entry; pushing it meanwhile could overwrite a newer
    // edit that the check is about to find, or that lands after the push.
    if (m_closed || m_entriesUnderWay.contains(entry.id))
        return;
    QFile file(sceneFilePath(entry.sceneId));
    // Without a scene file to read there is nothing to send, so the entry goes instead of coming
    // up again at the next drain.
    if (!file.open(QIODevice::ReadOnly)) {
        m_outbox->removeById(entry.id);
        return;
    }
    // The bytes are read now and travel with the check. When a newer save lands in the meantime,
    // settleSceneEntry notices it by the entry's id and does not push them.
    const QByteArray localBytes = file.readAll();
    if (!checkRemote) {
        pushSceneToFirestore(entry.sceneId, localBytes, entry.id);
        return;
    }

    const DocumentReference document = sceneDocument(entry.sceneId);
    const QFuture<FbResult<QString>> read = document.is_valid()
        ? FbBridge::convert(document.Get(), this, [](const DocumentSnapshot &snapshot) {
              // A missing document or one without a text hash gives an empty string, which
              // settleSceneEntry takes as nothing to compare with.
              const FieldValue hash = snapshot.Get("content_hash");
              return snapshot.exists() && hash.is_string() ? QString::fromStdString(hash.string_value()) : QString();
          })
        : readyFuture(FbResult<QString>::failure(-1, noFirestoreMessage));
    // Marked before control returns to the event loop, so that a flush or another drain skips the
    // entry while its check runs. The mark is taken off before settling, and pushSceneToFirestore
    // sets it again for the push.
    m_entriesUnderWay.insert(entry.id);
    beginCloudWrite();
    whenDelivered(read, this, [entry, localBytes](FirebaseCaseDataProvider *self, const FbResult<QString> &remote) {
        if (!self)
            return;
        self->m_entriesUnderWay.remove(entry.id);
        // Settled before endCloudWrite: a push started here raises the count first, so a waiting
        // flush does not see an idle moment between the check and the push.
        self->settleSceneEntry(entry, localBytes, remote.ok ? remote.value : QString());
        self->endCloudWrite();
    });
}

// A scene's entry is found by its scene id, but a later save has an entry id of its own; comparing
// the entry ids tells the two saves apart.
bool FirebaseCaseDataProvider::isCurrentSceneEntry(const SyncOutbox::Entry &entry) const
{
    const int index = m_outbox->indexOfScene(entry.sceneId);
    return index >= 0 && m_outbox->entries().at(index).id == entry.id;
}

// Decides by three hashes: that of the local bytes, the base the edit started from, and the
// cloud's. When the cloud's equals the local one, the edit has already arrived and only its
// leftovers are cleared. When it equals the base or is empty, the edit is pushed. Otherwise
// another writer came in between and the local edit gives way.
void FirebaseCaseDataProvider::settleSceneEntry(const SyncOutbox::Entry &entry, const QByteArray &localBytes,
                                                const QString &remoteHash)
{
    // A newer save replaced the entry while it was checked, and that save settles the scene:
    // the older bytes must neither be pushed over it nor take its scene file with them.
    if (!isCurrentSceneEntry(entry)) {
        if (!remoteHash.isEmpty())
            m_remoteSceneHashes.insert(entry.sceneId, QByteArray::fromHex(remoteHash.toLatin1()));
        return;
    }
    const QByteArray localHash = sha256(localBytes);
    if (!remoteHash.isEmpty() && remoteHash == QString::fromLatin1(localHash.toHex())) {
        m_remoteSceneHashes.insert(entry.sceneId, localHash);
        m_outbox->removeById(entry.id);
        if (m_outbox->indexOfScene(entry.sceneId) < 0)
            removeSyncedSceneLeftovers(entry.sceneId);
    } else if (remoteHash.isEmpty() || remoteHash == QString::fromLatin1(entry.baseContentHash.toHex())) {
        pushSceneToFirestore(entry.sceneId, localBytes, entry.id);
    } else {
        // Another writer changed the scene after the content this edit was based on.
        qCDebug(lcGmr) << "Dropping stale local scene write for" << entry.sceneId << "(LWW)";
        // The document keeps the hash as hex text, while the hash maps hold raw bytes; without
        // this conversion later comparisons would not match.
        m_remoteSceneHashes.insert(entry.sceneId, QByteArray::fromHex(remoteHash.toLatin1()));
        m_outbox->removeById(entry.id);
        // The entry alone is not enough: the dropped edit would remain in the folder and could be
        // read back in place of the cloud's content.
        removeLocalFile(sceneFileName(entry.sceneId));
    }
}

// Replaces the whole scene document. The entry leaves the outbox after a successful write; after a
// failure it stays, no longer marked as under way, and a later drain sends it again.
void FirebaseCaseDataProvider::pushSceneToFirestore(const QUuid &sceneId, const QByteArray &bytes,
                                                    const QString &entryId)
{
    // The outbox keeps the entry for the next provider of the case.
    if (m_closed)
        return;
    const QByteArray hash = sha256(bytes);
    // Built once, outside the write, so that a repeat after a token refresh sends the same bytes
    // with the same hash even when the scene file has changed since.
    const MapFieldValue fields{
        {"scene_data", FieldValue::Blob(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))},
        {"content_hash", FieldValue::String(hash.toHex().toStdString())},
        {"lastModified", FieldValue::ServerTimestamp()},
        {"format", FieldValue::String("c_pbin")},
    };
    // The write captures this: its first call happens at once, and the repeat happens only while
    // the context, this same provider, still exists.
    const QFuture<FbResult<void>> outcome = FbPermissionRetry::run(
        [this, sceneId, fields] {
            const DocumentReference document = sceneDocument(sceneId);
            if (!document.is_valid())
                return readyFuture(FbResult<void>::failure(-1, noFirestoreMessage));
            return FbBridge::convertVoid(document.Set(fields), this);
        },
        this);
    // Firestore completes a write when the server has acknowledged it. Without a connection the
    // entry therefore stays under way, and further drains skip it instead of adding another write
    // of the same content.
    m_entriesUnderWay.insert(entryId);
    beginCloudWrite();
    whenDelivered(outcome, this, [sceneId, hash, entryId](FirebaseCaseDataProvider *self, const FbResult<void> &result) {
        if (!self)
            return;
        self->m_entriesUnderWay.remove(entryId);
        if (!result.ok) {
            qCCritical(lcGmr) << "Scene Firestore write failed:" << result.message;
        } else {
            qCDebug(lcGmr) << "Scene written to Firestore successfully.";
            // This is the hash of the bytes that were pushed, not of the file as it is now: a
            // newer edit may already lie in the folder, and the map has to tell what the document
            // holds.
            self->m_remoteSceneHashes.insert(sceneId, hash);
            self->m_outbox->removeById(entryId);
            // A newer write of the scene still needs its file.
            if (self->m_outbox->indexOfScene(sceneId) < 0)
                self->removeSyncedSceneLeftovers(sceneId);
        }
        self->endCloudWrite();
    });
}

// Clears the local scene file and its JSON once the cloud's document stands for the scene. Storage
// is asked to delete its copy of the scene file the first time in a provider's life, and again
// whenever a local one was found.
void FirebaseCaseDataProvider::removeSyncedSceneLeftovers(const QUuid &sceneId)
{
    const QString sceneName = sceneFileName(sceneId);
    const QString jsonName = sceneJsonFileName(sceneId);
    // Noted before the removal, because the log lines and the Storage requests below depend on
    // what was there.
    const bool sceneExisted = QFileInfo::exists(cachePath(sceneName));
    const bool jsonExisted = QFileInfo::exists(cachePath(jsonName));
    removeLocalFile(sceneName);
    removeLocalFile(jsonName);
    const bool cleanedBefore = m_cleanedSceneFiles.contains(sceneName);
    m_cleanedSceneFiles.insert(sceneName);
    if (sceneExisted)
        qCDebug(lcGmr) << "Removed leftover local scene file" << sceneName;
    if (jsonExisted)
        qCDebug(lcGmr) << "Removed leftover local scene json" << jsonName;

    // Copies that earlier versions mirrored to Storage; their deletions are recorded like any.
    if (!m_transfers || m_closed)
        return;
    // These removals do not go through the outbox. When one is confirmed, recordTransfer finds no
    // deletion entry of its own and just writes the change record.
    if (sceneExisted || !cleanedBefore)
        m_transfers->remove(sceneName);
    if (jsonExisted)
        m_transfers->remove(jsonName);
}

// The future ends when the record has been tried, in the same way for success and failure; while
// it runs it holds a flush back.
QFuture<void> FirebaseCaseDataProvider::recordFileChange(const QString &operation, const QString &path)
{
    return trackCloudWrite(runChangeRecord(operation, path)).then(QtFuture::Launch::Sync, [](const FbResult<void> &) {});
}

QFuture<FbResult<void>> FirebaseCaseDataProvider::runChangeRecord(const QString &operation, const QString &path)
{
    if (m_closed)
        return readyFuture(FbResult<void>::failure(-1, closedMessage));
    if (!FbDefaultApp::firestore())
        return readyFuture(FbResult<void>::failure(-1, noFirestoreMessage));
    const QString caseId = m_caseId;
    // The same remote root is given to the transfer manager, so the change log asks about the very
    // object that was transferred.
    const firebase::storage::StorageReference object = m_storage
        ? m_storage->GetReference((m_remoteRoot + u'/' + path).toStdString())
        : firebase::storage::StorageReference();
    QFuture<FbResult<void>> outcome = FbPermissionRetry::run(
        [this, caseId, operation, path, object] { return writeChangeRecord(this, caseId, operation, path, object); },
        this);
    return outcome.then(QtFuture::Launch::Sync, [](const FbResult<void> &result) {
        if (!result.ok)
            qCCritical(lcGmr) << "Failed to record file change:" << result.message;
        return result;
    });
}

void FirebaseCaseDataProvider::recordTransfer(const QString &operation, const QString &path)
{
    // The entry that this transfer confirms; a newer request for the path has its own id.
    const SyncOutbox::EntryKind kind = operation == QLatin1StringView(uploadOperation)
        ? SyncOutbox::EntryKind::StoragePut
        : SyncOutbox::EntryKind::StorageDelete;
    const int index = m_outbox->indexOfPath(path);
    // The kind is compared as well as the path. When an upload is confirmed while a deletion of
    // the same path is already queued, the id stays empty and the deletion's entry survives.
    const QString entryId =
        index >= 0 && m_outbox->entries().at(index).kind == kind ? m_outbox->entries().at(index).id : QString();

    // Only a recorded change is one that other devices will see: until then the entry stays, so
    // that the next replay transfers and records it again.
    if (!entryId.isEmpty())
        m_entriesUnderWay.insert(entryId);
    beginCloudWrite();
    whenDelivered(runChangeRecord(operation, path), this,
                  [entryId](FirebaseCaseDataProvider *self, const FbResult<void> &result) {
        if (!self)
            return;
        self->m_entriesUnderWay.remove(entryId);
        if (result.ok && !entryId.isEmpty())
            self->m_outbox->removeById(entryId);
        self->endCloudWrite();
    });
}

void FirebaseCaseDataProvider::onFileUploaded(const QString &path)
{
    qCDebug(lcGmr) << "File uploaded:" << path;
    recordTransfer(QString::fromLatin1(uploadOperation), path);
}

void FirebaseCaseDataProvider::onFileDeleted(const QString &path)
{
    qCDebug(lcGmr) << "File deleted:" << path;
    recordTransfer(QString::fromLatin1(deleteOperation), path);
}

// A download changes nothing in the cloud, so no change record follows, unlike after an upload or
// a deletion.
void FirebaseCaseDataProvider::onFileDownloaded(const QString &path)
{
    qCDebug(lcGmr) << "File downloaded:" << path;
}

FirebaseStorageTransferManager *FirebaseCaseDataProvider::transferManager() const
{
    return m_transfers;
}

// Narrows the folded change log to the paths that are present; ok, code and message pass through,
// so a failed read is not mistaken for an empty case.
QFuture<FbResult<QSet<QString>>> FirebaseCaseDataProvider::fetchRemoteFileManifest()
{
    return fetchRemoteFiles().then([](const FbResult<RemoteFiles> &files) {
        return FbResult<QSet<QString>>{files.ok, files.value.present, files.error, files.message};
    });
}

QFuture<FbResult<FirebaseCaseDataProvider::RemoteFiles>> FirebaseCaseDataProvider::fetchRemoteFiles()
{
    if (!m_caseDocument.is_valid())
        return readyFuture(FbResult<RemoteFiles>::failure(-1, noFirestoreMessage));
    // remoteFilesOf folds the records in the order they arrive, hence the ordering by seq.
    // Firestore leaves documents that lack the ordered field out of the answer.
    const auto records = m_caseDocument.Collection(changesCollection).OrderBy("seq").Get();
    return FbBridge::convert(records, this, remoteFilesOf);
}

// Runs step on the provider's thread with the value of the finished work, and returns a future
// that ends as the future returned by step ends. step receives a null provider when it is gone by
// then, so it has to test that before touching members, and still has to return a future.
template<typename R, typename T, typename Step>
QFuture<R> FirebaseCaseDataProvider::continueHere(QFuture<T> work, Step step)
{
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    whenDelivered(work, this, [promise, step](FirebaseCaseDataProvider *self, const T &value) {
        forward(step(self, value), promise);
    });
    return promise->future();
}

// Counts the call as cloud work from now until its outcome has reached the provider's thread, then
// hands the outcome on unchanged. The count drops before the caller's continuation runs.
template<typename T>
QFuture<T> FirebaseCaseDataProvider::trackCloudWrite(QFuture<T> call)
{
    beginCloudWrite();
    return continueHere<T>(call, [](FirebaseCaseDataProvider *self, const T &outcome) {
        if (self)
            self->endCloudWrite();
        return readyFuture(outcome);
    });
}

QString FirebaseCaseDataProvider::photoPath(RequiredImageType type)
{
    return GMAppConstants::requiredImagesFolderName + u'/' + photoFileName(type);
}

// Replaces the last three characters, so "photo.jpg" becomes "photo.exf" beside it. This relies on
// the photo's name ending in a three-letter extension.
QString FirebaseCaseDataProvider::photoSideFilePath(RequiredImageType type)
{
    return photoPath(type).chopped(3) + QStringLiteral("exf");
}

QString FirebaseCaseDataProvider::processingImagePath(RequiredImageType type)
{
    return GMAppConstants::photoIntermediatesFolderName + u'/' + photoFileName(type);
}

QString FirebaseCaseDataProvider::sceneThumbnailPath(const QUuid &sceneId)
{
    return GMAppConstants::thumbnailsFolderName + u'/' + sceneId.toString() + QStringLiteral(".jpg");
}

void FirebaseCaseDataProvider::makeFolder(QLatin1StringView folderName) const
{
    if (!m_closed)
        QDir().mkpath(cachePath(QString(folderName)));
}

// Stores the source's bytes unchanged, without decoding and compressing the picture again. They
// are read completely before the target is written, so the source may even be the stored photo
// itself.
QFuture<void> FirebaseCaseDataProvider::setCasePhoto(const QString &sourcePath, RequiredImageType type)
{
    makeFolder(GMAppConstants::requiredImagesFolderName);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        qCCritical(lcGmr) << "Error opening source photo:" << sourcePath;
        return failedWrite(photoPath(type));
    }
    return writeBundleFile(photoPath(type), source.readAll());
}

// Encodes on the CPU pool and returns to the provider's thread for the writes, because the outbox
// and the transfer manager are used from there. If the provider is gone by then, the future fails
// as a write that did not happen.
QFuture<void> FirebaseCaseDataProvider::setCasePhoto(const QImage &image, const QByteArray &exif,
                                                     RequiredImageType type)
{
    makeFolder(GMAppConstants::requiredImagesFolderName);
    const QFuture<QByteArray> encoded = QtConcurrent::run(gmCpuPool(), [image] { return jpegBytes(image, photoQuality); });
    return continueHere<void>(encoded, [type, exif](FirebaseCaseDataProvider *self, const QByteArray &jpeg) {
        if (!self)
            return failedWrite(photoPath(type));
        // The photo goes last: a photo in place has its EXIF block beside it, and a failure
        // leaves the old photo.
        QList<QFuture<void>> mirrored;
        QString reason;
        if (!exif.isEmpty()) {
            if (!self->writeLocalFile(photoSideFilePath(type), exif, &reason))
                return failedWrite(photoSideFilePath(type), reason);
            mirrored.append(self->mirrorBundleFile(photoSideFilePath(type)));
        }
        if (!self->writeLocalFile(photoPath(type), jpeg, &reason))
            return failedWrite(photoPath(type), reason);
        mirrored.append(self->mirrorBundleFile(photoPath(type)));
        // Waits until the transfers have ended, not until they have succeeded; a failed upload is
        // left to the outbox.
        return allOf(mirrored);
    });
}

// The side file is removed without asking whether the photo had one, which removeBundleFile
// accepts.
QFuture<void> FirebaseCaseDataProvider::removeCasePhoto(RequiredImageType type)
{
    return allOf({removeBundleFile(photoPath(type)), removeBundleFile(photoSideFilePath(type))});
}

QFuture<QImage> FirebaseCaseDataProvider::casePhoto(RequiredImageType type)
{
    // The path is worked out before the task starts, so the task holds plain text and does not
    // touch the provider. A file that cannot be read gives a null image.
    return QtConcurrent::run(gmCpuPool(), [path = casePhotoPath(type)] { return QImage(path); });
}

QString FirebaseCaseDataProvider::casePhotoPath(RequiredImageType type) const
{
    return cachePath(photoPath(type));
}

// A refused name gives an empty path, from which readImage returns a null image. For an accepted
// name the thumbnail folder is created as well.
QString FirebaseCaseDataProvider::thumbnailPath(const QString &fileName) const
{
    // The name may come from the case information: it must name a file of the folder itself.
    if (fileName.isEmpty() || fileName.contains(u'/') || fileName.contains(u'\\') || fileName == u"."
        || fileName == u"..") {
        qCWarning(lcGmr) << "Refusing a thumbnail name outside the thumbnail folder" << fileName;
        return {};
    }
    makeFolder(GMAppConstants::thumbnailsFolderName);
    return cachePath(GMAppConstants::thumbnailsFolderName + u'/' + fileName);
}

QFuture<QImage> FirebaseCaseDataProvider::thumbnailForScene(const QUuid &sceneId, const QSize &box)
{
    return QtConcurrent::run(gmCpuPool(), [path = cachePath(sceneThumbnailPath(sceneId)), box] {
        return readImage(path, box);
    });
}

QFuture<QImage> FirebaseCaseDataProvider::thumbnailForCasePhoto(
    const QString &photoFileName, const std::shared_ptr<GMCaseCalibrationInfo> &calibration, const QSize &box)
{
    // The record belongs to this thread; the task gets the number.
    const int quarterTurns = calibration ? calibration->baseOrientation(photoFileName) : 0;
    return QtConcurrent::run(gmCpuPool(), [path = thumbnailPath(photoFileName), quarterTurns, box] {
        // Read at full size, because a quarter turn swaps the sides and the box applies to the
        // turned picture: 400 by 300 turned once is 300 by 400, which a box of 200 by 200 reduces
        // to 150 by 200.
        const QImage image = turned(readImage(path, QSize()), quarterTurns);
        if (image.isNull() || !box.isValid())
            return image;
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    });
}

QFuture<QImage> FirebaseCaseDataProvider::thumbnailForCasePhoto(const QString &photoFileName, const QSize &box)
{
    return QtConcurrent::run(gmCpuPool(), [path = thumbnailPath(photoFileName), box] { return readImage(path, box); });
}

QFuture<QImage> FirebaseCaseDataProvider::thumbnailForCasePhoto(RequiredImageType type, const QSize &box)
{
    return thumbnailForCasePhoto(photoFileName(type), box);
}

QFuture<void> FirebaseCaseDataProvider::setThumbnailForScene(const QImage &image, const QUuid &sceneId)
{
    makeFolder(GMAppConstants::thumbnailsFolderName);
    const QFuture<QByteArray> encoded =
        QtConcurrent::run(gmCpuPool(), [image] { return jpegBytes(image, thumbnailQuality); });
    // Done once the file is in the cache folder; its upload goes on alone.
    return continueHere<void>(encoded, [sceneId](FirebaseCaseDataProvider *self, const QByteArray &jpeg) {
        // A provider that is gone is no failure here: the thumbnail is simply not stored, and the
        // future ends normally.
        if (!self)
            return QtFuture::makeReadyFuture();
        QString reason;
        if (!self->writeLocalFile(sceneThumbnailPath(sceneId), jpeg, &reason))
            return failedWrite(sceneThumbnailPath(sceneId), reason);
        self->mirrorBundleFile(sceneThumbnailPath(sceneId));
        return QtFuture::makeReadyFuture();
    });
}

QFuture<void> FirebaseCaseDataProvider::setThumbnailForCasePhoto(const QImage &image, RequiredImageType type)
{
    makeFolder(GMAppConstants::thumbnailsFolderName);
    const QFuture<QByteArray> encoded =
        QtConcurrent::run(gmCpuPool(), [image] { return jpegBytes(image, thumbnailQuality); });
    return continueHere<void>(encoded, [type](FirebaseCaseDataProvider *self, const QByteArray &jpeg) {
        if (!self)
            return QtFuture::makeReadyFuture();
        // Unlike the scene thumbnail, this future also waits for the upload to end.
        return self->writeBundleFile(GMAppConstants::thumbnailsFolderName + u'/' + photoFileName(type), jpeg);
    });
}

QFuture<void> FirebaseCaseDataProvider::deleteThumbnailForScene(const QUuid &sceneId)
{
    return removeBundleFile(sceneThumbnailPath(sceneId));
}

// Reads, turns and shrinks the photo on the CPU pool, then encodes and stores the result on the
// provider's thread. The caller gets the picture from memory, without the loss of the stored JPEG;
// a null image means that the photo could not be read or the result could not be stored.
QFuture<QImage> FirebaseCaseDataProvider::generateCVProcessingImage(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    const QString source = casePhotoPath(type);
    const int quarterTurns = calibration ? calibration->baseOrientation(source) : 0;
    const QFuture<QImage> built = QtConcurrent::run(gmCpuPool(), [source, quarterTurns] {
        return computerVisionImage(readImage(source, QSize()), quarterTurns);
    });
    return continueHere<QImage>(built, [type](FirebaseCaseDataProvider *self, const QImage &image) {
        // A null image is handed on without a write, so an unreadable photo leaves an earlier
        // processing image in place.
        if (!self || image.isNull())
            return readyFuture(image);
        self->makeFolder(GMAppConstants::photoIntermediatesFolderName);
        // At most 1200 pixels a side: small enough to encode here.
        return self->storeProcessingImage(type, jpegBytes(image, processingQuality), image);
    });
}

// A file already in place is answered at once, whatever photo or orientation it was made from.
// After such a change the image has to be deleted or generated again before this method reflects
// it.
QFuture<QString> FirebaseCaseDataProvider::getCVProcessingImagePath(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    makeFolder(GMAppConstants::photoIntermediatesFolderName);
    const QString path = QFileInfo(cachePath(processingImagePath(type))).absoluteFilePath();
    if (QFileInfo::exists(path))
        return readyFuture(path);
    return generateCVProcessingImage(type, calibration).then(QtFuture::Launch::Sync, [path](const QImage &) {
        return path;
    });
}

// Reuses a stored image in the same way as getCVProcessingImagePath. A stored one is decoded from
// its JPEG, while a newly generated one comes straight from memory, so their pixels may differ
// slightly.
QFuture<QImage> FirebaseCaseDataProvider::getCVProcessingImage(
    RequiredImageType type, const std::shared_ptr<GMCaseCalibrationInfo> &calibration)
{
    makeFolder(GMAppConstants::photoIntermediatesFolderName);
    const QString path = cachePath(processingImagePath(type));
    if (!QFileInfo::exists(path))
        return generateCVProcessingImage(type, calibration);
    return QtConcurrent::run(gmCpuPool(), [path] { return readImage(path, QSize()); });
}

// Stores the given picture as it is: it is neither turned nor limited in size here, unlike one
// generated from the photo.
QFuture<QImage> FirebaseCaseDataProvider::setCVProcessingImage(const QImage &image, RequiredImageType type)
{
    makeFolder(GMAppConstants::photoIntermediatesFolderName);
    const QFuture<QByteArray> encoded =
        QtConcurrent::run(gmCpuPool(), [image] { return jpegBytes(image, processingQuality); });
    return continueHere<QImage>(encoded, [image, type](FirebaseCaseDataProvider *self, const QByteArray &jpeg) {
        if (!self)
            return readyFuture(QImage());
        return self->storeProcessingImage(type, jpeg, image);
    });
}

QFuture<QImage> FirebaseCaseDataProvider::storeProcessingImage(RequiredImageType type, const QByteArray &jpeg,
                                                               const QImage &image)
{
    // An image that could not be stored is none.
    if (!writeLocalFile(processingImagePath(type), jpeg))
        return readyFuture(QImage());
    // The image is passed on once the upload has ended, whether or not it succeeded, as the outbox
    // keeps a failed one for later.
    return mirrorBundleFile(processingImagePath(type)).then(QtFuture::Launch::Sync, [image] { return image; });
}

QFuture<void> FirebaseCaseDataProvider::deleteCVProcessingImage(RequiredImageType type)
{
    QList<QFuture<void>> removals{removeBundleFile(processingImagePath(type))};
    // The landmarks were found on the frontal computer-vision image.
    if (type == RequiredFrontal)
        removals.append(removeBundleFile(QStringLiteral("facial_landmarks/") + photoFileName(RequiredFrontal)));
    return allOf(removals);
}

// Creates the scene's folder as a side effect, so a caller can write a texture to the returned
// path. A closed provider returns the path without creating it.
QString FirebaseCaseDataProvider::teethTextureFolder(const QUuid &sceneId) const
{
    const QString folder =
        cachePath(GMAppConstants::teethTexturesFolderName + u'/' + sceneId.toString());
    if (!m_closed)
        QDir().mkpath(folder);
    return folder;
}

QFuture<QString> FirebaseCaseDataProvider::teethTextureLocalPath(const QUuid &sceneId, int number,
                                                                 const QString &textureName)
{
    // The name comes from a scene file: it must stay one plain file name.
    static const QRegularExpression plainName(QStringLiteral("^[0-9A-Za-z_-]+$"));
    if (!plainName.match(textureName).hasMatch()) {
        qCWarning(lcGmr) << "Refusing a tooth texture name" << textureName;
        return readyFuture(QString());
    }
    // Number 11 with the name "base" gives "11_base.jpg" in the scene's folder. A refused name has
    // been answered above with an empty path.
    return readyFuture(teethTextureFolder(sceneId)
                       + QStringLiteral("/%1_%2.jpg").arg(QString::number(number), textureName));
}

QFuture<QString> FirebaseCaseDataProvider::teethTextureLocalPath(const QUuid &sceneId)
{
    return readyFuture(teethTextureFolder(sceneId) + QStringLiteral("/texture.jpg"));
}

// Finishes when the local file is written and fails with an exception when it cannot be. The
// cloud's part runs on alone, and its failure is logged.
QFuture<void> FirebaseCaseDataProvider::writeCaseMetaData(const QJsonObject &caseInfo)
{
    return writeCaseMetaDataImpl(caseInfo, false, {}).then(QtFuture::Launch::Sync, [](bool) {});
}

// The variant that waits for the cloud: true means that the document was accepted or, for a sample
// case, that the local file was written. Failures give false instead of an exception.
QFuture<bool> FirebaseCaseDataProvider::writeCaseDocument(const QJsonObject &caseInfo, const MapFieldValue &extraFields)
{
    return writeCaseMetaDataImpl(caseInfo, true, extraFields);
}

// Serves both a save, which stands on the local file, and a document write, which stands on the
// cloud's answer. Both write the file and, unless it is a sample case, start the merge; awaitCloud
// decides which outcome the caller sees and whether a failure is false or an exception.
QFuture<bool> FirebaseCaseDataProvider::writeCaseMetaDataImpl(const QJsonObject &caseInfo, bool awaitCloud,
                                                              const MapFieldValue &extraFields)
{
    // Read through the case object so that the file and the document hold its normal form.
    GMCaseFile caseFile;
    caseFile.blockSignals(true);
    caseFile.readFromJson(caseInfo);
    QJsonObject normalized;
    caseFile.writeToJson(normalized);
    const QByteArray json = QJsonDocument(normalized).toJson(QJsonDocument::Indented);
    // The flag and the fields are taken out now, because the case object ends with this call while
    // the encoding is still running.
    const bool isSample = caseFile.isSampleCase();
    MapFieldValue fields = caseFile.writeToFirestore();
    // Added last, so an extra field replaces one of the same name that came from the case.
    for (const auto &[name, value] : extraFields)
        fields[name] = value;

    const QFuture<QByteArray> encoded = QtConcurrent::run(
        gmCpuPool(), [json] { return GMCaseInfoFrame::encode(json, GMAppConstants::caseInfoKey()); });
    // A flush waits for the case information from here on, the merge included.
    beginCloudWrite();
    return continueHere<bool>(encoded, [awaitCloud, isSample, fields](FirebaseCaseDataProvider *self,
                                                                      const QByteArray &frame) {
        if (!self)
            return readyFuture(false);
        // Runs when this step returns. By then mergeCaseDocument has counted its own write, so the
        // count falls from 2 to 1 instead of passing through 0, and a waiting flush holds on until
        // the merge has ended.
        const auto encodingDone = qScopeGuard([self] { self->endCloudWrite(); });
        const QString fileName(GMAppConstants::caseInfoFileName);
        if (self->m_closed)
            return awaitCloud ? readyFuture(false) : failedWrite<bool>(fileName);
        QString reason;
        const bool written = self->writeLocalFile(fileName, frame, &reason);
        // The merge starts even when the local write has failed, so the change can still reach the
        // cloud. A sample case is kept out of the cloud and reports the file's outcome instead.
        const QFuture<bool> merged = isSample ? readyFuture(written) : self->mergeCaseDocument(fields);
        if (awaitCloud)
            return merged;
        // A save stands on the file, the one copy that needs no connection.
        return written ? readyFuture(true) : failedWrite<bool>(fileName, reason);
    });
}

// Merging leaves the fields of the document that are not named here as they are, and creates the
// document when it is missing. Gives false for a closed provider and for a failed write, without
// an exception.
QFuture<bool> FirebaseCaseDataProvider::mergeCaseDocument(const MapFieldValue &fields)
{
    if (m_closed)
        return readyFuture(false);
    const QFuture<FbResult<void>> outcome = trackCloudWrite(FbPermissionRetry::run(
        [this, fields] {
            if (!m_caseDocument.is_valid())
                return readyFuture(FbResult<void>::failure(-1, noFirestoreMessage));
            return FbBridge::convertVoid(m_caseDocument.Set(fields, firebase::firestore::SetOptions::Merge()), this);
        },
        this));
    return continueHere<bool>(outcome, [](FirebaseCaseDataProvider *self, const FbResult<void> &result) {
        // The result is looked at before the provider, so a caller still learns the true outcome
        // when the provider has gone in the meantime.
        if (!result.ok) {
            qCCritical(lcGmr) << "Error writing case metadata:" << result.message;
            return readyFuture(false);
        }
        if (self)
            self->m_remoteCaseDocumentState = RemotePresent;
        return readyFuture(true);
    });
}

// Writes the scenes file and updates the list in the case document. A failed file write is
// remembered and raised after the cloud has answered, so the update is attempted regardless; a
// failed update is just logged.
QFuture<void> FirebaseCaseDataProvider::writeScenesMetaData(const QJsonArray &scenesMeta)
{
    const QString fileName(GMAppConstants::scenesInfoFileName);
    QString reason;
    const bool written = writeLocalFile(fileName, QJsonDocument(scenesMeta).toJson(QJsonDocument::Indented), &reason);
    if (m_closed)
        return failedWrite(fileName);

    std::vector<FieldValue> entries;
    for (const QJsonValue &element : scenesMeta) {
        if (!element.isObject())
            continue;
        MapFieldValue entry;
        const QJsonObject object = element.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            entry[it.key().toStdString()] = FieldValue::String(it.value().toString().toStdString());
        entries.push_back(FieldValue::Map(std::move(entry)));
    }
    // Update fails when the document does not exist, unlike a merging Set, so this does not create
    // a case document that holds nothing but the scene list.
    QFuture<FbResult<void>> outcome = trackCloudWrite(m_caseDocument.is_valid()
        ? FbBridge::convertVoid(m_caseDocument.Update({{std::string(scenesMetaKey.data()), FieldValue::Array(std::move(entries))}}), this)
        : readyFuture(FbResult<void>::failure(-1, noFirestoreMessage)));
    return outcome.then(QtFuture::Launch::Sync, [written, fileName, reason](const FbResult<void> &result) {
        if (!result.ok)
            qCCritical(lcGmr) << "Failed to write scene metadata to Firestore:" << result.message;
        if (!written)
            std::rethrow_exception(writeFailure(fileName, reason));
    });
}

// The future ends normally after a failure too, which is logged. As with the scene list, Update
// changes an existing document and does not create one.
QFuture<void> FirebaseCaseDataProvider::writeActiveSceneId(const QString &sceneId)
{
    if (m_closed)
        return QtFuture::makeReadyFuture();
    const MapFieldValue fields{{"active_scene_id", FieldValue::String(sceneId.toStdString())}};
    QFuture<FbResult<void>> outcome = trackCloudWrite(FbPermissionRetry::run(
        [this, fields] {
            if (!m_caseDocument.is_valid())
                return readyFuture(FbResult<void>::failure(-1, noFirestoreMessage));
            return FbBridge::convertVoid(m_caseDocument.Update(fields), this);
        },
        this));
    return outcome.then(QtFuture::Launch::Sync, [](const FbResult<void> &result) {
        if (!result.ok)
            qCCritical(lcGmr) << "Failed to write active scene id:" << result.message;
    });
}

// The list and the active id passed in are the state that the caller already has. They seed the
// comparison in applyVariationsSnapshot, so a first snapshot equal to them does not call the
// listener.
void FirebaseCaseDataProvider::startListeningToVariations(const QJsonArray &scenesMeta, const QString &activeSceneId,
                                                          VariationsListener listener)
{
    stopListeningToVariations();
    m_lastVariations = scenesMeta;
    m_lastActiveSceneId = activeSceneId;
    m_variationsChanged = std::move(listener);
    if (!m_caseDocument.is_valid())
        return;

    // The callback only reads the snapshot; the provider is tested on its own thread.
    const FbHandOver handOver(this);
    // Metadata changes are included because the callback drops unconfirmed snapshots. When the
    // server confirms content already seen from the cache, just the metadata changes, and without
    // this option that confirmation would not arrive.
    m_variationsListener = m_caseDocument.AddSnapshotListener(
        firebase::firestore::MetadataChanges::kInclude,
        [handOver](const DocumentSnapshot &document, firebase::firestore::Error error, const std::string &message) {
            if (error != firebase::firestore::kErrorOk) {
                handOver.post([text = QString::fromStdString(message)](QObject *context) {
                    if (context)
                        qCCritical(lcGmr) << "Variations listener error:" << text;
                });
                return;
            }
            // Only what the server confirmed: never this device's pending writes nor the cache.
            if (!document.exists() || document.metadata().has_pending_writes() || document.metadata().is_from_cache())
                return;
            const FieldValue list = document.Get(std::string(scenesMetaKey.data()));
            const FieldValue active = document.Get("active_scene_id");
            const bool hasScenesMeta = list.is_array();
            const bool hasActiveSceneId = active.is_string();
            const QJsonArray scenesMeta = hasScenesMeta ? scenesMetaFromField(list) : QJsonArray();
            const QString activeSceneId = hasActiveSceneId ? QString::fromStdString(active.string_value()) : QString();
            handOver.post([scenesMeta, hasScenesMeta, activeSceneId, hasActiveSceneId](QObject *context) {
                if (auto *provider = qobject_cast<FirebaseCaseDataProvider *>(context))
                    provider->applyVariationsSnapshot(scenesMeta, hasScenesMeta, activeSceneId, hasActiveSceneId);
            });
        });
    qCDebug(lcGmr) << "Started Firestore variations listener for case" << m_caseId;
}

void FirebaseCaseDataProvider::stopListeningToVariations()
{
    if (m_variationsListener.is_valid())
        m_variationsListener.Remove();
    m_variationsListener = {};
    // A snapshot that was posted earlier and runs after this finds no callback and is ignored, as
    // long as no new listener has been set.
    m_variationsChanged = nullptr;
}

// A field missing from the document keeps its last known value, so it does not look like an
// emptied list. The flags given to the listener mean changed, not present: for the same list with
// a new active id hasActiveSceneId alone is true, although both values are filled in.
void FirebaseCaseDataProvider::applyVariationsSnapshot(const QJsonArray &scenesMeta, bool hasScenesMeta,
                                                       const QString &activeSceneId, bool hasActiveSceneId)
{
    if (!m_variationsChanged)
        return;
    const QJsonArray newList = hasScenesMeta ? scenesMeta : m_lastVariations;
    const QString newActiveId = hasActiveSceneId ? activeSceneId : m_lastActiveSceneId;
    VariationsSnapshot snapshot;
    snapshot.scenesMeta = newList;
    snapshot.activeSceneId = newActiveId;
    snapshot.hasScenesMeta = newList != m_lastVariations;
    snapshot.hasActiveSceneId = newActiveId != m_lastActiveSceneId;
    // Remembered before the callback runs, so that a callback which starts listening again does
    // not have its new seed values overwritten afterwards.
    m_lastVariations = newList;
    m_lastActiveSceneId = newActiveId;
    if (snapshot.hasScenesMeta || snapshot.hasActiveSceneId)
        m_variationsChanged(snapshot);
}

// Reduces an entry to three text fields, so that additional fields in the document do not count as
// a change when two lists are compared. Entries without a scene_id or a name are skipped, and a
// missing or non-text data type becomes "c_pbin".
QJsonArray FirebaseCaseDataProvider::scenesMetaFromField(const FieldValue &field)
{
    QJsonArray scenesMeta;
    for (const FieldValue &element : field.array_value()) {
        if (!element.is_map())
            continue;
        const QJsonObject object = fieldMapToJson(element.map_value());
        if (!object.contains(QLatin1StringView("scene_id")) || !object.contains(QLatin1StringView("name")))
            continue;
        const QJsonValue dataType = object.value(QLatin1StringView("scene_data_type"));
        scenesMeta.append(QJsonObject{
            {QStringLiteral("scene_id"), object.value(QLatin1StringView("scene_id")).toString()},
            {QStringLiteral("name"), object.value(QLatin1StringView("name")).toString()},
            {QStringLiteral("scene_data_type"), dataType.isString() ? dataType.toString() : QStringLiteral("c_pbin")},
        });
    }
    return scenesMeta;
}

// Converts by the field's type and calls itself for nested maps. A field whose type has no case
// below leaves its key out of the object.
QJsonObject FirebaseCaseDataProvider::fieldMapToJson(const MapFieldValue &fields)
{
    QJsonObject object;
    for (const auto &[name, value] : fields) {
        const QString key = QString::fromStdString(name);
        switch (value.type()) {
        case FieldValue::Type::kNull:
            object.insert(key, QJsonValue::Null);
            break;
        case FieldValue::Type::kBoolean:
            object.insert(key, value.boolean_value());
            break;
        case FieldValue::Type::kInteger:
            object.insert(key, qint64(value.integer_value()));
            break;
        case FieldValue::Type::kDouble:
            object.insert(key, value.double_value());
            break;
        case FieldValue::Type::kTimestamp: {
            // Becomes milliseconds since the epoch: 5 seconds and 250,000,000 nanoseconds give
            // 5250. Finer parts are cut off.
            const firebase::Timestamp time = value.timestamp_value();
            object.insert(key, qint64(time.seconds()) * 1000 + time.nanoseconds() / 1'000'000);
            break;
        }
        case FieldValue::Type::kString:
            object.insert(key, QString::fromStdString(value.string_value()));
            break;
        case FieldValue::Type::kBlob:
            // JSON has no type for raw bytes, so a blob is carried as Base64 text, which a reader
            // has to decode again.
            object.insert(key, QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(value.blob_value()), qsizetype(value.blob_size())).toBase64()));
            break;
        case FieldValue::Type::kArray: {
            QJsonArray maps;
            // Elements that are not maps are dropped, so an array of plain numbers comes out
            // empty.
            for (const FieldValue &element : value.array_value()) {
                if (element.is_map())
                    maps.append(fieldMapToJson(element.map_value()));
            }
            object.insert(key, maps);
            break;
        }
        case FieldValue::Type::kMap:
            object.insert(key, fieldMapToJson(value.map_value()));
            break;
        // A placeholder for a time that the server sets when it stores the document; there is no
        // value to convert yet.
        case FieldValue::Type::kServerTimestamp:
            break;
        }
    }
    return object;
}

// Removes the scene's files here and in Storage, its waiting save and its document. The future
// ends when the requests have ended and gives true even if one of the cloud deletions failed;
// false means that the provider was already closed.
QFuture<bool> FirebaseCaseDataProvider::deleteSceneData(const QUuid &sceneId)
{
    if (m_closed)
        return readyFuture(false);
    QList<QFuture<void>> requests{removeBundleFile(sceneFileName(sceneId)),
                                  removeBundleFile(sceneJsonFileName(sceneId)),
                                  removeBundleFile(sceneThumbnailPath(sceneId))};

    const QString texturesPath = GMAppConstants::teethTexturesFolderName + u'/' + sceneId.toString();
    QDir textures(cachePath(texturesPath));
    if (textures.exists()) {
        // Listed before the folder is removed, because a deletion in Storage is requested file by
        // file, and afterwards the names would be gone.
        const QStringList files = textures.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &file : files)
            requests.append(removeBundleFile(texturesPath + u'/' + file));
        textures.removeRecursively();
    }

    // Forgets the waiting save and the hashes, so that nothing of the deleted content becomes the
    // base of a later write under the same id.
    m_outbox->removeScene(sceneId);
    m_appliedSceneHashes.remove(sceneId);
    m_remoteSceneHashes.remove(sceneId);

    const DocumentReference document = sceneDocument(sceneId);
    QFuture<FbResult<void>> deleted = trackCloudWrite(document.is_valid()
        ? FbBridge::convertVoid(document.Delete(), this)
        : readyFuture(FbResult<void>::failure(-1, noFirestoreMessage)));
    requests.append(deleted.then(QtFuture::Launch::Sync, [](const FbResult<void> &) {}));
    return allOf(requests).then(QtFuture::Launch::Sync, [] { return true; });
}

// The local counterpart of deleteSceneData: it removes the scene's cached files and forgets its
// waiting save, but sends no deletion to Firestore or Storage.
void FirebaseCaseDataProvider::purgeSceneAssets(const QUuid &sceneId)
{
    if (m_closed)
        return;
    m_outbox->removeScene(sceneId);
    m_appliedSceneHashes.remove(sceneId);
    m_remoteSceneHashes.remove(sceneId);
    // Taken out of the outbox so that a later drain does not transfer the thumbnail or the JSON of
    // a purged scene.
    m_outbox->removePath(sceneThumbnailPath(sceneId));
    m_outbox->removePath(sceneJsonFileName(sceneId));
    removeLocalFile(sceneFileName(sceneId));
    removeLocalFile(sceneJsonFileName(sceneId));
    removeLocalFile(sceneThumbnailPath(sceneId));
    QDir(cachePath(GMAppConstants::teethTexturesFolderName + u'/' + sceneId.toString())).removeRecursively();
}

void FirebaseCaseDataProvider::close()
{
    // Set before anything else: stopping the scene listener completes waiting reads, whose
    // continuations may call this provider again and must find it closed.
    m_closed = true;
    stopListeningToVariations();
    stopListeningToScene();
    // The outbox keeps the cancelled transfers for the next provider of the case to replay.
    if (m_transfers)
        m_transfers->cancelAll();
}
