/*
 * Brings locally stored cases to the cloud in the background, one at a time. scan walks the
 * gallery and queues cases that lack an upload marker or, having a frontal photo, lack face data.
 * startNextJob turns a queue entry into m_job, which passes through loading, landmark detection,
 * the case document, the file comparison, the uploads and the acknowledgement. Continuations
 * compare the job's token before they act, as the job may have ended meanwhile. finishJob ends a
 * job and sets the retry rules; abortJob drops it when the editor, a removal, a lost network or
 * stop takes it away.
 */
#include "GMLocalCaseUploader.h"

#include "FbBridge.h"
#include "FirebaseCaseDataProvider.h"
#include "FirebaseStorageTransferManager.h"
#include "GMCpuPool.h"
#include "GMLogging.h"
#include "GMPlatform.h"
#include "GMShuttingDown.h"
#include "GMTimeScale.h"
#include "controllers/GMSessionController.h"
#include "documents/FaceData.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"
#include "withTimeout.h"

#include "firebase/app.h"
#include "firebase/firestore.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QSaveFile>
#include <QSize>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Nominal intervals and limits in milliseconds; the timers run them through the process's time
// scale, the limits through the factor of limits.
constexpr int scanIntervalMs = 3000;
constexpr int landmarkLimitMs = 90000;
constexpr int uploadProgressLimitMs = 300000;
constexpr int cloudCallLimitMs = 30000;
constexpr int drainWaitMs = 3600000;
// One second above drainWaitMs, so the transfer wait's own limit runs out first and this one only
// catches a wait that does not answer.
constexpr int drainLimitMs = 3601000;
// Applies to a single case: after the fifth failure scan passes it over until caseRemoved or
// setGalleryModel clears its count.
constexpr int maxCaseFailures = 5;
constexpr int maxUnreachableCount = 10;

const QString timeoutMessage = QStringLiteral("timeout");

QString frontalPhotoPath(const QString &root, const QString &caseId)
{
    return root + u'/' + caseId + QStringLiteral("/requiredImages/RequiredFrontal.jpg");
}

firebase::firestore::FieldValue timestampOf(const QDateTime &time)
{
    // Splits milliseconds into whole seconds and nanoseconds: 1234567 ms gives 1234 s and
    // 567000000 ns.
    const qint64 ms = time.toMSecsSinceEpoch();
    return firebase::firestore::FieldValue::Timestamp(
        firebase::Timestamp(ms / 1000, int32_t((ms % 1000) * 1000000)));
}

// Runs on the CPU pool, and gives a null image when the file cannot be decoded. The auto transform
// applies the orientation stored in the photo, so the detector gets the picture the way it is
// meant to be viewed.
QImage readPhoto(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.canRead() ? reader.read() : QImage();
}

} // namespace

// The scan timer and the retry timer both end in scan: the first gathers bursts of requests, the
// second waits out a back-off. The step timer watches the step in progress, either landmark
// detection or the uploads, which do not overlap within a job.
GMLocalCaseUploader::GMLocalCaseUploader(QObject *parent)
    : QObject(parent)
{
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setInterval(gmScaledInterval(scanIntervalMs));
    connect(&m_scanTimer, &QTimer::timeout, this, &GMLocalCaseUploader::scan);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &GMLocalCaseUploader::scan);
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &GMLocalCaseUploader::onStepTimeout);

    connect(&m_landmarkDetector, &FirebaseFeatureDetector::detectionFinished, this,
            &GMLocalCaseUploader::onLandmarksReady);
    connect(&m_landmarkDetector, &FirebaseFeatureDetector::detectionFailed, this,
            &GMLocalCaseUploader::onLandmarksFailed);

    if (GMPlatform *platform = GMPlatform::instance())
        connect(platform, &GMPlatform::connectedToNetworkChanged, this, &GMLocalCaseUploader::onConnectivityChanged);
}

GMLocalCaseUploader::~GMLocalCaseUploader()
{
    // Closes the provider without going through finishJob or abortJob, so no signal is emitted
    // during destruction and no next job is scheduled.
    if (m_job)
        m_job->provider->close();
}

QString GMLocalCaseUploader::uploadMarkerPath(const QString &root, const QString &caseId)
{
    // With root /data and case c1 this is /data/cloud_cache/c1/sync/upload_complete. cleanPath
    // removes the doubled slash when root ends in one.
    return QDir::cleanPath(root + QStringLiteral("/cloud_cache/") + caseId + QStringLiteral("/sync/upload_complete"));
}

int GMLocalCaseUploader::retryDelay(int n)
{
    // Doubles from 30 s: n = 0 to 4 gives 30, 60, 120, 240 and 480 s, and from n = 5 on the result
    // is cut to 600 s. The clamp to 10 keeps the shifted value within an int, at 30720000 or less.
    return std::min(30000 << std::clamp(n, 0, 10), 600000);
}

void GMLocalCaseUploader::setGalleryModel(CaseGalleryModel *model)
{
    if (model == m_galleryModel)
        return;
    // Comes before the pointer changes, so the running job is released while its own model is
    // still set. The counts and retry times below belong to the old model's cases.
    stop();
    m_galleryModel = model;
    m_unreachableCount = 0;
    m_failureCounts.clear();
    m_retryTimes.clear();
}

void GMLocalCaseUploader::setEditorCase(const QString &caseId)
{
    m_editorCaseId = caseId;
    if (!caseId.isEmpty() && m_job && m_job->caseId == caseId)
        caseOpening(caseId);
}

// Guards the start of new work only. A job already running is ended by onConnectivityChanged or
// stop, not by this check.
bool GMLocalCaseUploader::canRun() const
{
    if (!m_galleryModel || gmShuttingDown())
        return false;
    const GMPlatform *platform = GMPlatform::instance();
    return platform && platform->connectedToNetwork() && firebase::App::GetInstance();
}

void GMLocalCaseUploader::scheduleScan()
{
    // Starting a running timer begins its interval again, so a burst of calls leads to one scan
    // after the last of them. A call made while canRun is false is not remembered; a returning
    // network schedules its own scan.
    if (canRun())
        m_scanTimer.start(gmScaledInterval(scanIntervalMs));
}

void GMLocalCaseUploader::scan()
{
    if (!canRun())
        return;
    const QString root = CaseGalleryModel::rootPath();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int row = 0; row < m_galleryModel->rowCount(); ++row) {
        const QPointer<GMCaseMetadata> entry = m_galleryModel->caseAt(row);
        if (!entry || entry->isSampleCase())
            continue;
        const QString id = entry->id().toString();
        if (!m_galleryModel->data(m_galleryModel->index(row), CaseGalleryModel::IsAvailableLocallyRole).toBool())
            continue;
        if (!CaseGalleryModel::bundleExists(id))
            continue;
        // A case with an upload marker is still visited when it has a frontal photo but no face
        // data: its files are done, but the landmarks have yet to be found and written to the case
        // document.
        const bool landmarksWanted = !entry->hasFaceData() && QFileInfo::exists(frontalPhotoPath(root, id));
        if (QFileInfo::exists(uploadMarkerPath(root, id)) && !landmarksWanted)
            continue;
        // scan can run while a job is in progress and adds to the existing queue, so a case
        // already waiting or being worked on must not enter again.
        if (m_queue.contains(id) || (m_job && m_job->caseId == id))
            continue;
        // The case is only noted here; caseClosed finds it in m_deferredCases and schedules a new
        // scan.
        if (id == m_editorCaseId) {
            m_deferredCases.insert(id);
            continue;
        }
        if (m_failureCounts.value(id) >= maxCaseFailures)
            continue;
        const QDateTime retryTime = m_retryTimes.value(id);
        // The back-off is still running. The timer ends up at the nearest retry time: with 120 s
        // left for one case and 30 s for another, it fires after 30 s, and that scan sets it again
        // for the rest.
        if (retryTime.isValid() && retryTime > now) {
            const int wait = int(now.msecsTo(retryTime));
            if (!m_retryTimer.isActive() || m_retryTimer.remainingTime() > wait)
                m_retryTimer.start(wait);
            continue;
        }
        m_deferredCases.remove(id);
        m_queue.append(id);
    }
    startNextJob();
}

// Takes queue entries until one can start. Time may have passed since the scan, so the editor,
// existence and sample checks are made again; an entry that fails them is dropped, and only a
// later scan can bring it back.
void GMLocalCaseUploader::startNextJob()
{
    if (m_job || !canRun())
        return;
    while (!m_queue.isEmpty()) {
        const QString id = m_queue.takeFirst();
        if (id == m_editorCaseId) {
            m_deferredCases.insert(id);
            continue;
        }
        const QUuid uuid = QUuid::fromString(id);
        const QPointer<GMCaseMetadata> entry = m_galleryModel->caseMetadata(uuid);
        if (!entry || entry->isSampleCase() || !CaseGalleryModel::bundleExists(id))
            continue;

        m_job = std::make_unique<Job>();
        m_job->caseId = id;
        // A number no earlier job had, so a continuation left over from an aborted job does not
        // match, even when the same case is started again.
        m_job->token = ++m_jobCounter;
        m_job->provider = std::make_shared<FirebaseCaseDataProvider>(id);
        m_job->caseFile = std::make_shared<GMCaseFile>(uuid);

        qCDebug(lcGmr) << "Cloud reconcile: starting case" << id;
        const qint64 token = m_job->token;
        emit caseUploadStarted(id);
        emit busyChanged();
        // A receiver may have handed the case to the editor, removed it or stopped the pass.
        if (jobGuard(token))
            loadCase();
        return;
    }
}

// Requires a job. m_job becomes null before the provider is closed and before the callers emit
// anything, so code reached from there finds no job. The step timer must stop too, or its timeout
// could hit the next job.
QString GMLocalCaseUploader::releaseJob()
{
    m_stepTimer.stop();
    const std::unique_ptr<Job> job = std::move(m_job);
    job->provider->close();
    return job->caseId;
}

void GMLocalCaseUploader::scheduleNextJob()
{
    // Goes through the event loop, so finishJob or abortJob and the direct receivers of their
    // signals have returned before the next job starts.
    if (!gmShuttingDown())
        QTimer::singleShot(0, this, &GMLocalCaseUploader::startNextJob);
}

void GMLocalCaseUploader::startRetryTimer(int wait)
{
    // An earlier wake-up is kept: with 20 s remaining, a wait of 30 s changes nothing, whereas a
    // wait of 10 s replaces it.
    if (!m_retryTimer.isActive() || m_retryTimer.remainingTime() > wait)
        m_retryTimer.start(wait);
}

// Ends the job and decides what is tried again. CaseFailed counts against this case and lets the
// queue go on. CloudUnreachable counts for the uploader as a whole, leaves the case's own count
// alone and empties the queue, since the other cases depend on the same cloud.
void GMLocalCaseUploader::finishJob(JobOutcome outcome)
{
    if (!m_job)
        return;
    const QString id = releaseJob();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    switch (outcome) {
    case JobOutcome::Succeeded:
        m_failureCounts.remove(id);
        m_retryTimes.remove(id);
        m_unreachableCount = 0;
        break;
    case JobOutcome::CaseFailed: {
        const int n = m_failureCounts.value(id);
        m_failureCounts.insert(id, n + 1);
        // Uses the count before this failure: the first four failures wait 30, 60, 120 and 240 s.
        // The fifth starts no timer, because scan skips the case from then on.
        const int wait = retryDelay(n);
        const int scaledWait = gmScaledInterval(wait);
        m_retryTimes.insert(id, now.addMSecs(scaledWait));
        if (n + 1 >= maxCaseFailures) {
            qCWarning(lcGmr) << "Cloud reconcile: giving up on" << id << "until the next launch";
        } else {
            qCDebug(lcGmr) << "Cloud reconcile: retrying" << id << "in" << wait / 1000 << "s";
            startRetryTimer(scaledWait);
        }
        break;
    }
    case JobOutcome::CloudUnreachable: {
        const int n = m_unreachableCount;
        const int wait = retryDelay(n);
        // The delay has reached its 600 s ceiling by n = 5, so this cap only keeps the counter
        // from growing.
        m_unreachableCount = std::min(n + 1, maxUnreachableCount);
        m_queue.clear();
        qCDebug(lcGmr) << "Cloud reconcile: cloud unreachable, pausing for" << wait / 1000 << "s";
        startRetryTimer(gmScaledInterval(wait));
        break;
    }
    }

    emit caseUploadFinished(id, outcome == JobOutcome::Succeeded);
    emit busyChanged();
    scheduleNextJob();
}

// Counts no failure and sets no retry time, so the next scan that finds the case eligible can
// queue it again.
void GMLocalCaseUploader::abortJob()
{
    if (!m_job)
        return;
    const QString id = releaseJob();
    emit caseUploadFinished(id, false);
    emit busyChanged();
    scheduleNextJob();
}

void GMLocalCaseUploader::caseOpening(const QString &caseId)
{
    if (caseId.isEmpty())
        return;
    // Set before abortJob, so that the job start it schedules passes over this case. The deferred
    // entry is made even when no job was interrupted, which lets caseClosed schedule a scan in
    // that case too.
    m_editorCaseId = caseId;
    m_queue.removeAll(caseId);
    m_deferredCases.insert(caseId);
    if (m_job && m_job->caseId == caseId) {
        qCDebug(lcGmr) << "Cloud reconcile: editor is opening" << caseId << "- handing over";
        abortJob();
    }
}

void GMLocalCaseUploader::caseClosed(const QString &caseId)
{
    if (caseId.isEmpty())
        return;
    if (m_editorCaseId == caseId)
        m_editorCaseId.clear();
    // remove comes first, so the entry goes even when canRun is false; the scan after the network
    // returns looks at the case anyway.
    if (m_deferredCases.remove(caseId) && canRun())
        m_scanTimer.start(gmScaledInterval(scanIntervalMs));
}

void GMLocalCaseUploader::caseRemoved(const QString &caseId)
{
    if (caseId.isEmpty())
        return;
    // Forgets the case entirely before aborting, so the same id appearing again starts with no
    // failures and no wait.
    m_queue.removeAll(caseId);
    m_deferredCases.remove(caseId);
    m_failureCounts.remove(caseId);
    m_retryTimes.remove(caseId);
    if (m_editorCaseId == caseId)
        m_editorCaseId.clear();
    if (m_job && m_job->caseId == caseId) {
        qCDebug(lcGmr) << "Cloud reconcile: case" << caseId << "deleted while syncing";
        abortJob();
    }
}

void GMLocalCaseUploader::stop()
{
    m_scanTimer.stop();
    m_retryTimer.stop();
    // Emptied before abortJob, because that schedules startNextJob, which must find nothing to do.
    // Failure counts and retry times stay.
    m_queue.clear();
    m_deferredCases.clear();
    m_editorCaseId.clear();
    abortJob();
}

void GMLocalCaseUploader::onConnectivityChanged(bool online)
{
    if (online) {
        qCDebug(lcGmr) << "Cloud reconcile: network is back, resuming";
        // The lost network may have caused the waits, so they are dropped and cases are tried
        // after the scan interval instead of up to 600 s later. Failure counts remain: a case that
        // reached five stays skipped.
        m_unreachableCount = 0;
        m_retryTimes.clear();
        m_retryTimer.stop();
        if (canRun())
            m_scanTimer.start(gmScaledInterval(scanIntervalMs));
        return;
    }
    qCDebug(lcGmr) << "Cloud reconcile: network lost, pausing";
    m_scanTimer.stop();
    m_retryTimer.stop();
    // Nothing is lost with the queue, since the scan after reconnecting builds it from the gallery
    // again. The editor's case and the deferred cases are kept.
    m_queue.clear();
    abortJob();
}

// True while the job that started a step is still the current one. Continuations test it before
// they touch m_job, which may by then be null or belong to another case.
bool GMLocalCaseUploader::jobGuard(qint64 token) const
{
    return m_job && m_job->token == token && !gmShuttingDown();
}

void GMLocalCaseUploader::loadCase()
{
    const qint64 token = m_job->token;
    // The bool becomes 1 or 0 so that -1 is free to mark the time limit, which onCaseLoaded treats
    // as an unreachable cloud and not as a faulty case.
    const QFuture<int> loaded = continueOn(this, m_job->caseFile->loadCase(m_job->provider), [](bool ok) {
        return ok ? 1 : 0;
    });
    continueOn(this, withTimeout(loaded, gmScaledLimit(cloudCallLimitMs), -1, this), [this, token](int result) {
        if (jobGuard(token))
            onCaseLoaded(result);
    });
}

void GMLocalCaseUploader::onCaseLoaded(int result)
{
    const QString id = m_job->caseId;
    if (result == -1) {
        qCWarning(lcGmr) << "Cloud reconcile: timed out loading case" << id;
        finishJob(JobOutcome::CloudUnreachable);
        return;
    }
    if (result != 1) {
        qCWarning(lcGmr) << "Cloud reconcile: failed to load case" << id;
        finishJob(JobOutcome::CaseFailed);
        return;
    }
    // Without knowing whether the document exists, afterLandmarks could not choose between
    // creating and updating it, so the job ends here without a mark against the case.
    if (m_job->provider->remoteCaseDocumentState() == FirebaseCaseDataProvider::RemoteUnknown) {
        qCDebug(lcGmr) << "Cloud reconcile: case document unavailable (offline?) for" << id;
        finishJob(JobOutcome::CloudUnreachable);
        return;
    }
    if (m_job->caseFile->isSampleCase()) {
        qCDebug(lcGmr) << "Cloud reconcile: skipping sample case" << id;
        finishJob(JobOutcome::Succeeded);
        return;
    }
    const QString path = m_job->caseFile->localCasePhotoPath(RequiredFrontal);
    if (m_job->caseFile->frontalFaceData().isEmpty() && QFileInfo::exists(path))
        detectLandmarks(path);
    else
        afterLandmarks();
}

void GMLocalCaseUploader::detectLandmarks(const QString &path)
{
    m_job->stage = 1;
    // The detector can still be working on a request that an earlier job gave up. Landmarks are
    // not required for the upload, so the job goes on without them.
    if (m_landmarkDetector.busy()) {
        qCWarning(lcGmr) << "Cloud reconcile: landmark detector busy, skipping detection for" << m_job->caseId;
        afterLandmarks();
        return;
    }
    const qint64 token = m_job->token;
    continueOn(this, QtConcurrent::run(gmCpuPool(), readPhoto, path), [this, token](const QImage &photo) {
        if (!jobGuard(token))
            return;
        if (photo.isNull()) {
            qCWarning(lcGmr) << "Cloud reconcile: frontal photo unreadable for" << m_job->caseId;
            afterLandmarks();
            return;
        }
        qCDebug(lcGmr) << "Cloud reconcile: detecting face landmarks for" << m_job->caseId;
        // Ties the coming answer to this job. The detector's signals carry a photo tag but no job,
        // so the handlers compare this number and landmarksPending.
        m_landmarkToken = token;
        m_job->landmarksPending = true;
        m_stepTimer.start(gmScaledLimit(landmarkLimitMs));
        m_landmarkDetector.requestFaceLandmarks(photo, RequiredFrontal);
    });
}

void GMLocalCaseUploader::onLandmarksReady(int photoTag, bool hasFace, const FaceData &faceData)
{
    Q_UNUSED(photoTag)
    if (!m_job || !m_job->landmarksPending || m_landmarkToken != m_job->token)
        return;
    m_job->landmarksPending = false;
    m_stepTimer.stop();
    qCDebug(lcGmr) << "Cloud reconcile: landmarks ready for" << m_job->caseId << "hasFace=" << hasFace;
    // Stored whether or not a face was found. The dirty flag makes afterLandmarks write the case
    // document even when the cloud already has one.
    m_job->caseFile->setFrontalFaceData(faceData);
    m_job->metadataDirty = true;
    afterLandmarks();
}

void GMLocalCaseUploader::onLandmarksFailed(int photoTag, const QString &message)
{
    Q_UNUSED(photoTag)
    if (!m_job || !m_job->landmarksPending || m_landmarkToken != m_job->token)
        return;
    m_job->landmarksPending = false;
    m_stepTimer.stop();
    qCWarning(lcGmr) << "Cloud reconcile: landmark detection failed for" << m_job->caseId << ":" << message;
    afterLandmarks();
}

void GMLocalCaseUploader::afterLandmarks()
{
    // The document is written when the cloud has none or when landmarks changed it; otherwise the
    // job goes straight to the files. onCaseLoaded has already ended jobs whose document state was
    // unknown.
    const bool creating = m_job->provider->remoteCaseDocumentState() == FirebaseCaseDataProvider::RemoteMissing;
    if (!creating && !m_job->metadataDirty) {
        reconcileFiles();
        return;
    }
    m_job->stage = 2;
    GMCaseFile &caseFile = *m_job->caseFile;
    // A recorded owner is kept; only a case without one gets the session's user, and this must
    // happen before writeToJson reads the case.
    if (caseFile.ownerUid().isEmpty()) {
        if (const GMSessionController *session = GMSessionController::instance())
            caseFile.setOwnerUid(session->userId());
    }
    QJsonObject json;
    caseFile.writeToJson(json);

    firebase::firestore::MapFieldValue extra;
    // The gallery's dates go along only with a new document, so an update does not send them.
    if (creating && m_galleryModel) {
        if (const QPointer<GMCaseMetadata> entry = m_galleryModel->caseMetadata(QUuid::fromString(m_job->caseId))) {
            if (entry->lastOpened().isValid())
                extra["lastOpened"] = timestampOf(entry->lastOpened());
            if (entry->createdAt().isValid())
                extra["createdAt"] = timestampOf(entry->createdAt());
        }
    }
    qCDebug(lcGmr) << "Cloud reconcile:" << (creating ? "creating case document for" : "updating case metadata for")
                   << m_job->caseId;

    const qint64 token = m_job->token;
    const QFuture<bool> documentWritten = withTimeout(m_job->provider->writeCaseDocument(json, extra),
                                              gmScaledLimit(cloudCallLimitMs), false, this);
    continueOn(this, documentWritten, [this, token](bool written) {
            if (!jobGuard(token))
                return;
            if (!written) {
                qCWarning(lcGmr) << "Cloud reconcile: case document write failed or timed out for" << m_job->caseId;
                finishJob(JobOutcome::CloudUnreachable);
                return;
            }
            reconcileFiles();
        });
}

void GMLocalCaseUploader::reconcileFiles()
{
    // With a marker, an earlier job has completed the files and this one came for the landmarks
    // alone, so it ends without reading the manifest.
    if (QFileInfo::exists(uploadMarkerPath(CaseGalleryModel::rootPath(), m_job->caseId))) {
        finishJob(JobOutcome::Succeeded);
        return;
    }
    m_job->stage = 3;
    using Files = FbResult<FirebaseCaseDataProvider::RemoteFiles>;
    const qint64 token = m_job->token;
    // A timeout takes the form of a failed read, so the single check of ok below covers both.
    const QFuture<Files> read = withTimeout(m_job->provider->fetchRemoteFiles(), gmScaledLimit(cloudCallLimitMs),
                                           Files::failure(-1, timeoutMessage), this);
    continueOn(this, read, [this, token](const Files &files) {
            if (!jobGuard(token))
                return;
            if (!files.ok) {
                qCWarning(lcGmr) << "Cloud reconcile: failed to read cloud manifest for" << m_job->caseId << ":"
                                 << files.message;
                finishJob(JobOutcome::CloudUnreachable);
                return;
            }
            enqueueMissing(files.value.present, files.value.deleted);
        });
}

void GMLocalCaseUploader::enqueueMissing(const QSet<QString> &manifest, const QSet<QString> &deletedElsewhere)
{
    m_job->stage = 4;
    const QString root = CaseGalleryModel::rootPath();
    const QString id = m_job->caseId;
    FirebaseCaseDataProvider &provider = *m_job->provider;

    // A file whose latest change record is a deletion was removed on another device after this
    // copy was synchronised; uploading it would bring it back.
    const QStringList localFiles = provider.listLocalSyncableFiles();
    // With local files a, b and c, a in the manifest and b deleted elsewhere, only c is queued and
    // missing becomes 1.
    int missing = 0;
    for (const QString &path : localFiles) {
        if (manifest.contains(path) || deletedElsewhere.contains(path))
            continue;
        provider.queueFileUpload(path);
        ++missing;
    }
    qCDebug(lcGmr) << "Cloud reconcile:" << missing << "of" << localFiles.size()
                   << "local files missing in the cloud for" << id;

    const qint64 token = m_job->token;
    // These steps must finish before the wait for uploads: scene pushes are queued from inside
    // them, and a wait begun earlier could find the transfers idle too soon.
    QList<QFuture<bool>> preparation;
    if (QFileInfo::exists(frontalPhotoPath(root, id))
        && !QFileInfo::exists(root + u'/' + id + QStringLiteral("/thumbnails/RequiredFrontal.jpg"))) {
        qCDebug(lcGmr) << "Cloud reconcile: generating frontal thumbnail for" << id;
        preparation.append(continueOn(this, m_job->caseFile->updateThumbnailForRequiredImage(RequiredFrontal, QSize(-1, -1)),
                                      [](const QImage &thumbnail) { return !thumbnail.isNull(); }));
    }
    using Probe = FbResult<bool>;
    const QList<QUuid> sceneIds = provider.listLocalSceneIds();
    for (const QUuid &sceneId : sceneIds) {
        const QFuture<Probe> probed = withTimeout(provider.sceneDocumentExists(sceneId),
                                                  gmScaledLimit(cloudCallLimitMs), Probe::failure(-1, timeoutMessage), this);
        preparation.append(continueOn(this, probed, [this, token, sceneId](const Probe &probe) {
                                   if (!jobGuard(token))
                                       return false;
                                   if (!probe.ok) {
                                       qCWarning(lcGmr) << "Cloud reconcile: scene probe failed for" << sceneId
                                                        << ":" << probe.message;
                                       return false;
                                   }
                                   // An existing scene document needs nothing, and an absent one
                                   // is queued and still counts as prepared. A failed or timed-out
                                   // probe gives false instead, which lets checkCompletion end the
                                   // job as CaseFailed.
                                   if (probe.value)
                                       return true;
                                   qCDebug(lcGmr) << "Cloud reconcile: pushing scene" << sceneId << "for"
                                                  << m_job->caseId;
                                   m_job->provider->queueScenePush(sceneId);
                                   return true;
                               }));
    }

    if (preparation.isEmpty()) {
        waitForUploads(true);
        return;
    }
    continueOn(this, QtFuture::whenAll(preparation.begin(), preparation.end()),
               [this, token](const QList<QFuture<bool>> &results) {
            if (!jobGuard(token))
                return;
            // A cancelled step may have no result to read, so this is checked before result() and
            // counts as a failure.
            const bool ok = std::all_of(results.cbegin(), results.cend(), [](const QFuture<bool> &result) {
                return result.isValid() && !result.isCanceled() && result.resultCount() > 0 && result.result();
            });
            waitForUploads(ok);
        });
}

void GMLocalCaseUploader::waitForUploads(bool preparationOk)
{
    // onTransferActivity and onStepTimeout test for stage 5. A failed preparation does not end the
    // job here: the queued files can still upload, and checkCompletion acts on the flag
    // afterwards.
    m_job->stage = 5;
    m_job->preparationOk = preparationOk;
    if (const FirebaseStorageTransferManager *transfers = m_job->provider->transferManager()) {
        connect(transfers, &FirebaseStorageTransferManager::fileUploaded, this,
                &GMLocalCaseUploader::onTransferActivity, Qt::UniqueConnection);
        connect(transfers, &FirebaseStorageTransferManager::fileDeleted, this,
                &GMLocalCaseUploader::onTransferActivity, Qt::UniqueConnection);
        connect(transfers, &FirebaseStorageTransferManager::taskFailed, this,
                &GMLocalCaseUploader::onTransferActivity, Qt::UniqueConnection);
    }
    // Two limits apply: this timer ends the job after a nominal 300 s without a transfer event,
    // while the drain limit below bounds the whole wait at about an hour, however steadily files
    // move.
    m_stepTimer.start(gmScaledLimit(uploadProgressLimitMs));

    const qint64 token = m_job->token;
    // The end of the wait becomes true whatever the transfers achieved, and false stands for the
    // outer limit. Whether everything landed is judged in checkCompletion.
    const QFuture<bool> drained = continueOn(this, m_job->provider->waitForTransfersIdle(gmScaledLimit(drainWaitMs)),
                                             [] { return true; });
    continueOn(this, withTimeout(drained, gmScaledLimit(drainLimitMs), false, this), [this, token](bool finished) {
        if (!jobGuard(token))
            return;
        m_stepTimer.stop();
        if (!finished) {
            qCWarning(lcGmr) << "Cloud reconcile: uploads for" << m_job->caseId << "exceeded the time budget";
            finishJob(JobOutcome::CloudUnreachable);
            return;
        }
        awaitAcknowledgement();
    });
}

void GMLocalCaseUploader::onTransferActivity()
{
    // A failed task restarts the limit too, as it shows that the transfers are still moving. The
    // stage check keeps late signals from starting the timer during another step.
    if (m_job && m_job->stage == 5)
        m_stepTimer.start(gmScaledLimit(uploadProgressLimitMs));
}

void GMLocalCaseUploader::onStepTimeout()
{
    if (!m_job)
        return;
    // Detection and uploads share the timer, and landmarksPending tells them apart. A detection
    // that runs out of time lets the job go on, whereas stalled uploads end it.
    if (m_job->landmarksPending) {
        qCWarning(lcGmr) << "Cloud reconcile: landmark detection timed out for" << m_job->caseId;
        m_job->landmarksPending = false;
        afterLandmarks();
        return;
    }
    if (m_job->stage == 5) {
        qCWarning(lcGmr) << "Cloud reconcile: no upload progress for" << m_job->caseId << "in"
                         << uploadProgressLimitMs / 1000 << "s";
        finishJob(JobOutcome::CloudUnreachable);
    }
}

void GMLocalCaseUploader::awaitAcknowledgement()
{
    m_job->stage = 6;
    // Without an app or a Firestore instance there is nothing to wait for, so the answer starts as
    // true. WaitForPendingWrites completes once the backend has acknowledged the writes; offline
    // it stays open, so the limit below is needed.
    QFuture<bool> acknowledged = QtFuture::makeReadyFuture(true);
    if (firebase::App *app = firebase::App::GetInstance()) {
        if (firebase::firestore::Firestore *firestore = firebase::firestore::Firestore::GetInstance(app)) {
            acknowledged = continueOn(this, FbBridge::convertVoid(firestore->WaitForPendingWrites(), this),
                                      [](const FbResult<void> &result) { return result.ok; });
        }
    }
    const qint64 token = m_job->token;
    continueOn(this, withTimeout(acknowledged, gmScaledLimit(cloudCallLimitMs), false, this), [this, token](bool acked) {
        if (jobGuard(token))
            checkCompletion(acked);
    });
}

void GMLocalCaseUploader::checkCompletion(bool acknowledged)
{
    const QString id = m_job->caseId;
    // What the outbox still holds did not land: a scene push or a change record that failed.
    const bool stalled = m_job->provider->transfersStalled() || m_job->provider->hasUnconfirmedWrites();
    // Tested before the preparation flag: when both went wrong, the job ends as CloudUnreachable
    // and the case's failure count stays as it was.
    if (stalled || !acknowledged) {
        qCWarning(lcGmr) << "Cloud reconcile: case" << id << "not fully synced" << "(acked:" << acknowledged
                         << "stalled:" << stalled << ")";
        finishJob(JobOutcome::CloudUnreachable);
        return;
    }
    if (!m_job->preparationOk) {
        qCWarning(lcGmr) << "Cloud reconcile: thumbnail or scene preparation failed for" << id;
        finishJob(JobOutcome::CaseFailed);
        return;
    }
    // Written only after uploads, acknowledgement and preparation have succeeded, because scan and
    // reconcileFiles take the files as done once the marker exists.
    writeUploadMarker(CaseGalleryModel::rootPath(), *m_job);
    if (m_galleryModel)
        m_galleryModel->markCaseStoredInCloud(id);
    qCDebug(lcGmr) << "Cloud reconcile: case" << id << "is now fully in the cloud";
    finishJob(JobOutcome::Succeeded);
}

void GMLocalCaseUploader::writeUploadMarker(const QString &root, const Job &job)
{
    const QString path = uploadMarkerPath(root, job.caseId);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile puts the file in place only at commit, so an interrupted write leaves no partial
    // marker. It does not create folders, hence the mkpath before it. The uploader tests only that
    // the marker exists and does not read the time inside.
    QSaveFile marker(path);
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcGmr) << "Cloud reconcile: failed to write upload marker for" << job.caseId;
        return;
    }
    marker.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8());
    marker.commit();
}
