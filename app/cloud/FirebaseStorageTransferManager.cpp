/*
 * Runs one case's uploads, downloads and deletes as jobs, one per path, and answers each caller
 * through a future. A request enters by enqueue, pump moves jobs from m_queue to m_running and
 * starts them, and a start, even a failed one, reports to onJobFinished from the event loop. That
 * method retries the job, runs it again for a newer request or resolves its waiters, then pumps
 * again. setRoots has to succeed first, since until then requests are answered with false. The
 * drain state follows from the two containers and the last outcome.
 */
#include "FirebaseStorageTransferManager.h"

#include "FbBridge.h"
#include "GMLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr int maxRunning = 4;
// Retries come on top of the first run: attempts goes 0, 1, 2, 3, so a job that keeps failing runs
// four times before its waiters get false.
constexpr int maxRetries = 3;
// Storage's code for an object that does not exist.
constexpr int objectNotFound = 2;

} // namespace

FirebaseStorageTransferManager::FirebaseStorageTransferManager(firebase::storage::Storage *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
}

// Dropping the jobs drops their promises, whose futures then end cancelled; the transfers still
// running complete without effect because their continuations lose this context.
FirebaseStorageTransferManager::~FirebaseStorageTransferManager() = default;

bool FirebaseStorageTransferManager::setRoots(const QString &localRoot, const QString &remoteRoot)
{
    m_localRoot = localRoot;
    m_remoteRoot = remoteRoot;
    m_rootsReady = QDir().mkpath(localRoot);
    if (!m_rootsReady)
        qCCritical(lcGmr) << "Failed to create local root directory:" << localRoot;
    return m_rootsReady;
}

QFuture<bool> FirebaseStorageTransferManager::upload(const QString &path)
{
    return enqueue(Job::Upload, path);
}

QFuture<bool> FirebaseStorageTransferManager::download(const QString &path)
{
    return enqueue(Job::Download, path);
}

QFuture<bool> FirebaseStorageTransferManager::remove(const QString &path)
{
    return enqueue(Job::Delete, path);
}

bool FirebaseStorageTransferManager::hasJob(const QString &path) const
{
    return m_running.contains(path)
        || std::any_of(m_queue.cbegin(), m_queue.cend(), [&path](const std::shared_ptr<Job> &job) { return job->path == path; });
}

QFuture<bool> FirebaseStorageTransferManager::enqueue(int mode, const QString &path)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> result = promise->future();

    if (!m_rootsReady || !m_storage) {
        promise->addResult(false);
        promise->finish();
        return result;
    }

    // A running transfer is not interrupted. The job notes the newest operation and runs again
    // afterwards: with a remove asked during an upload, the job runs as a delete once the upload
    // has succeeded, and both callers get the delete's result.
    if (const auto running = m_running.constFind(path); running != m_running.cend()) {
        Job &job = **running;
        job.requeue = true;
        job.mode = mode;
        job.waiters.append(promise);
        updateDrainState();
        return result;
    }

    const auto queued = std::find_if(m_queue.cbegin(), m_queue.cend(),
                                     [&path](const std::shared_ptr<Job> &job) { return job->path == path; });
    if (queued != m_queue.cend()) {
        Job &job = **queued;
        job.mode = mode;
        // The waiting job keeps its place in the queue; the new request gets the full number of
        // retries.
        job.attempts = 0;
        job.waiters.append(promise);
    } else {
        auto job = std::make_shared<Job>();
        job->mode = mode;
        job->path = path;
        job->waiters.append(promise);
        m_queue.append(std::move(job));
    }
    updateDrainState();
    pump();
    return result;
}

void FirebaseStorageTransferManager::pump()
{
    while (m_running.size() < maxRunning && !m_queue.isEmpty()) {
        std::shared_ptr<Job> job = m_queue.takeFirst();
        // Entered before start, because onJobFinished finds the job by its path here and ignores a
        // path it does not find.
        m_running.insert(job->path, job);
        start(job);
    }
    updateDrainState();
}

bool FirebaseStorageTransferManager::insideLocalRoot(const QString &localFile) const
{
    QString root = QDir::cleanPath(m_localRoot);
    // The closing slash keeps a sibling folder out: with root "/c/a", the path "../ab/f" cleans to
    // "/c/ab/f", which begins with "/c/a" but not with "/c/a/".
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return QDir::cleanPath(localFile).startsWith(root);
}

void FirebaseStorageTransferManager::start(const std::shared_ptr<Job> &job)
{
    // A retried or requeued job passes here again, so each run gets a controller of its own and
    // not one already cancelled.
    job->controller = firebase::storage::Controller();
    job->reference = m_storage->GetReference((m_remoteRoot + QLatin1Char('/') + job->path).toStdString());

    const QString path = job->path;
    const QString localFile = QDir(m_localRoot).filePath(path);
    // Paths come from the case's files on disk: none may reach outside the case's folder, here
    // or in Storage.
    if (!insideLocalRoot(localFile)) {
        failLater(path, QStringLiteral("path outside case folder"), Retry::Never);
        return;
    }

    switch (job->mode) {
    case Job::Upload: {
        if (!QFileInfo::exists(localFile)) {
            failLater(path, QStringLiteral("local file missing"), Retry::Allowed);
            return;
        }
        firebase::storage::Metadata metadata;
        metadata.set_content_type(QMimeDatabase().mimeTypeForFile(localFile).name().toUtf8().constData());
        const auto transfer = job->reference.PutFile(QFile::encodeName(localFile).constData(), metadata, nullptr,
                                                     &job->controller);
        whenDone(FbBridge::convertIgnore(transfer, this), path, Job::Upload);
        break;
    }
    case Job::Download: {
        QDir().mkpath(QFileInfo(localFile).absolutePath());
        const auto transfer = job->reference.GetFile(QFile::encodeName(localFile).constData(), nullptr,
                                                     &job->controller);
        whenDone(FbBridge::convertDownload(transfer, job->controller, this), path, Job::Download);
        break;
    }
    default:
        whenDone(FbBridge::convertVoid(job->reference.Delete(), this), path, Job::Delete);
        break;
    }
}

// The bridge delivers on this object's thread, or at once for an operation that never started.
// Finishing from the event loop keeps completions out of the pump loop, and the guard replaces a
// context object, whose continuation Qt 6.4 asserts on once the context is gone.
void FirebaseStorageTransferManager::whenDone(QFuture<FbResult<void>> transfer, const QString &path, int mode)
{
    // The mode is captured at the start, because a newer request may change the job's mode while
    // this transfer runs, and a missing object counts as success for a delete only.
    transfer.then(QtFuture::Launch::Sync, [self = QPointer(this), path, mode](const FbResult<void> &result) {
        // A delete of an object that is already gone has done its work.
        const bool ok = result.ok || (mode == Job::Delete && result.error == objectNotFound);
        const QString message = ok ? QString() : result.message;
        const int code = ok ? 0 : result.error;
        if (FirebaseStorageTransferManager *manager = self.data()) {
            QMetaObject::invokeMethod(
                manager, [manager, path, ok, message, code] { manager->onJobFinished(path, ok, message, code); },
                Qt::QueuedConnection);
        }
    });
}

// A job that fails before its transfer starts finishes from the event loop too, so that no
// signal reaches a caller while the queue is being pumped.
void FirebaseStorageTransferManager::failLater(const QString &path, const QString &message, Retry retry)
{
    QMetaObject::invokeMethod(
        this, [this, path, message, retry] { onJobFinished(path, false, message, 0, retry); }, Qt::QueuedConnection);
}

void FirebaseStorageTransferManager::resolve(Job &job, bool outcome)
{
    // The job must already be out of m_queue and m_running: finish may run a caller's continuation
    // at once, and a request it makes for the same path then starts a new job instead of adding to
    // this list.
    for (const auto &waiter : std::as_const(job.waiters)) {
        waiter->addResult(outcome);
        waiter->finish();
    }
    job.waiters.clear();
}

void FirebaseStorageTransferManager::onJobFinished(const QString &path, bool success, const QString &message,
                                                   int code, Retry retry)
{
    const std::shared_ptr<Job> job = m_running.take(path);
    if (!job)
        return;
    // A waiter's continuation runs inside resolve() and may let go of the last owner of this
    // manager's provider, and so of this manager.
    const QPointer<FirebaseStorageTransferManager> alive(this);

    // What the cancelled transfer did no longer counts: the waiters get false and no signal is
    // sent for the file, unless requeue is set, in which case the job runs again.
    if (job->cancelled) {
        if (job->requeue) {
            job->requeue = false;
            job->cancelled = false;
            job->attempts = 0;
            m_queue.prepend(job);
        } else {
            resolve(*job, false);
        }
    } else if (!success && retry == Retry::Allowed && code != objectNotFound && job->attempts < maxRetries) {
        ++job->attempts;
        qCWarning(lcGmr) << "Retrying storage" << path << "attempt" << job->attempts << message;
        m_queue.prepend(job);
    } else if (success && job->requeue) {
        // A newer request came in during this run, so its success is not reported; the waiters
        // stay for the next run's outcome.
        job->requeue = false;
        job->attempts = 0;
        m_queue.prepend(job);
    } else {
        resolve(*job, success);
        if (!alive)
            return;
        if (success) {
            m_lastFailed = false;
            if (job->mode == Job::Upload)
                emit fileUploaded(path);
            else if (job->mode == Job::Download)
                emit fileDownloaded(path);
            else
                emit fileDeleted(path);
        } else {
            // Kept after later successes, unlike m_lastFailed, which the next success clears.
            m_hasError = true;
            m_lastError = message;
            m_lastFailed = true;
            emit taskFailed(path, message);
            emit errorChanged();
            qCCritical(lcGmr) << "Storage task failed:" << path << message;
        }
    }
    if (!alive)
        return;
    updateDrainState();
    pump();
}

void FirebaseStorageTransferManager::updateDrainState()
{
    // Only the last outcome decides once nothing is left: a failure followed by a success ends
    // Idle, a success followed by a failure ends Stalled.
    const DrainState next = !m_queue.isEmpty() || !m_running.isEmpty() ? Draining : m_lastFailed ? Stalled : Idle;
    if (next == m_state)
        return;
    m_state = next;
    emit stateChanged(m_state);
}

void FirebaseStorageTransferManager::cancelAll()
{
    // Emptied first, so that a request made by a waiter's continuation lands in the new queue and
    // not in the list being walked.
    const QList<std::shared_ptr<Job>> dropped = std::exchange(m_queue, {});
    for (const auto &job : dropped)
        resolve(*job, false);
    for (const auto &job : std::as_const(m_running)) {
        // Running jobs stay in m_running until their transfers report back, so the state can
        // remain Draining after this returns.
        job->cancelled = true;
        job->controller.Cancel();
    }
    // An earlier failure must not leave the state Stalled once the cancelled jobs are gone.
    m_lastFailed = false;
    updateDrainState();
}

QFuture<void> FirebaseStorageTransferManager::waitForIdle(int timeoutMs)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    if (m_state != Draining) {
        promise->finish();
        return result;
    }

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    auto done = std::make_shared<bool>(false);
    const auto finish = [promise, done, timer] {
        // The timeout and a state change can both arrive; the second must not touch the timer or
        // finish the promise again.
        if (*done)
            return;
        *done = true;
        timer->stop();
        // Deferred, because this may run inside the timer's own timeout signal.
        timer->deleteLater();
        promise->finish();
    };
    connect(this, &FirebaseStorageTransferManager::stateChanged, timer, [finish](DrainState state) {
        if (state != Draining)
            finish();
    });
    connect(timer, &QTimer::timeout, this, finish);
    timer->start(timeoutMs);
    return result;
}
