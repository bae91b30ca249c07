/*
 * Takes an update from check to download to installation, with m_busy holding the current step.
 * The slow library calls run on pool threads; each task holds the shared Session and sends its
 * result back through Session::deliver, so that onCheckFinished and onDownloadFinished change the
 * state on the updater's own thread. A background check goes straight on to the download, while an
 * interactive one stops after announcing the release. installAndRestart then hands the release to
 * the library and asks the program to exit.
 */
#include "GMAutoUpdaterVelopack.h"

#include "GMLogging.h"
#include "GMServiceAddress.h"
#include "UpdaterLayer.h"
#include "cloud/FbHandOver.h"

#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

const QString builtInFeed = QStringLiteral("https://storage.quorvane.invalid/glimora/velopack/win/");
// In milliseconds: the first check comes after 30 seconds, and the interval below is 24 hours.
constexpr int defaultStartupDelay = 30000;
constexpr int defaultInterval = 86400000;
// A repeating timer of 0 ms would keep the GUI thread busy with checks.
constexpr int minimumInterval = 1000;

// The variable's integer value when it is set (0 when it is not a number), else the default.
int environmentInterval(const char *name, int defaultValue)
{
    // A variable set to "abc" gives 0, which startTimers uses as it is for the start-up delay but
    // raises to 1000 ms for the interval.
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : defaultValue;
}

QString versionOf(const vpkc_asset_t *release)
{
    return release ? QString::fromUtf8(release->version) : QString();
}

// The library's text of the failure it just reported on this thread; never empty, so that the
// failure is not taken for a success.
QString failureText()
{
    const QString text = QString::fromUtf8(vpkc_last_error());
    return text.isEmpty() ? QStringLiteral("The update library gave no reason") : text;
}

} // namespace

struct GMAutoUpdaterVelopack::Session
{
    Session(vpkc_update_manager_t *libraryManager, GMAutoUpdaterVelopack *updater)
        : manager(libraryManager)
        , handOver(updater)
    {
    }
    ~Session() { vpkc_free_update_manager(manager); }
    // Not copyable, because the destructor frees the manager and a copy would free it a second
    // time.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Runs call on the updater's thread while the updater still exists; drops it otherwise.
    template<typename Call>
    void deliver(Call call) const
    {
        // The cast gives the updater its type back, and call is skipped when it yields null. The
        // lambda owns its call, so the task may end before it runs.
        handOver.post([call = std::move(call)](QObject *context) {
            if (auto *updater = qobject_cast<GMAutoUpdaterVelopack *>(context))
                call(updater);
        });
    }

    vpkc_update_manager_t *const manager;
    const FbHandOver handOver;
};

// The deleters are defined here because the header only forward-declares the library's types.
void GMAutoUpdaterVelopack::UpdateInfoFree::operator()(vpkc_update_info *update) const
{
    vpkc_free_update_info(update);
}

void GMAutoUpdaterVelopack::AssetFree::operator()(vpkc_asset *asset) const
{
    vpkc_free_asset(asset);
}

GMAutoUpdaterVelopack::GMAutoUpdaterVelopack(QObject *parent)
    : GMAutoUpdater(parent)
    , m_checkTimer(new QTimer(this))
    , m_startupCheckTimer(new QTimer(this))
{
    m_checkTimer->setObjectName(QStringLiteral("checkTimer"));
    m_startupCheckTimer->setObjectName(QStringLiteral("startupCheckTimer"));
    // Set before the manager is created, so that messages about a failing creation reach the log
    // too.
    vpkc_set_logger(&GMAutoUpdaterVelopack::velopackLog, nullptr);

    // With a refused feed the constructor stops with no session and no timers; a user's check then
    // ends in failed.
    const QString feed = updateFeed();
    if (feed.isEmpty())
        return;
    vpkc_update_manager_t *manager = nullptr;
    if (!vpkc_new_update_manager(feed.toUtf8().constData(), &manager)) {
        // Not installed: no timers either, so such a build never checks in the background.
        qCWarning(lcGmr) << "Velopack UpdateManager unavailable (not an installed build?):"
                         << QString::fromUtf8(vpkc_last_error());
        return;
    }
    // From here the session owns the manager. The raw pointer stays usable below because m_session
    // holds the session.
    m_session = std::make_shared<Session>(manager, this);
    m_managerAvailable = true;

    vpkc_asset_t *pending = nullptr;
    // Asks for an update that an earlier run downloaded but did not install.
    switch (vpkc_update_pending_restart(manager, &pending)) {
    case VPKC_FOUND:
        // Takes over pending, which stays readable through the raw pointer for the version text
        // below.
        m_readyRelease.reset(pending);
        // Nothing leaves the Ready state again, so the timers' background checks return at once
        // from here on.
        m_busy = BusyState::Ready;
        // From the event loop, once the owner has connected to the signals.
        QTimer::singleShot(0, this, [this, version = versionOf(pending)] { emit updateReady(version); });
        break;
    // Only logged: the lookup failed, but the manager still works for new checks, so the timers
    // start all the same.
    case VPKC_ERROR:
        qCWarning(lcGmr) << "UpdatePendingRestart failed:" << QString::fromUtf8(vpkc_last_error());
        break;
    default:
        break;
    }
    startTimers();
}

GMAutoUpdaterVelopack::~GMAutoUpdaterVelopack() = default;

bool GMAutoUpdaterVelopack::hasNativeUi() const
{
    return false;
}

void GMAutoUpdaterVelopack::checkForUpdate(bool interactive)
{
    switch (m_busy) {
    // One check or download at a time: a second request is dropped, also when the user made it.
    case BusyState::Checking:
    case BusyState::Downloading:
        return;
    case BusyState::Ready:
        // The user is told again which version waits; a background check stays silent. The kept
        // ready release is preferred, then the found one, then an empty version.
        if (interactive)
            emit updateReady(m_readyRelease ? versionOf(m_readyRelease.get())
                                            : m_foundUpdate ? versionOf(&m_foundUpdate->target_release)
                                                            : QString());
        return;
    case BusyState::Idle:
    case BusyState::UpdateFound:
        break;
    }
    if (!m_managerAvailable) {
        if (interactive)
            emit failed(tr("Updates are only available in installed builds."));
        return;
    }
    // Set before the signal, so that a slot asking for another check is turned away.
    m_busy = BusyState::Checking;
    emit checking();
    // The task captures the session and not this, since the updater may be destroyed while the
    // library call is still running.
    QThreadPool::globalInstance()->start([session = m_session, interactive] {
        vpkc_update_info_t *found = nullptr;
        const int result = vpkc_check_for_updates(session->manager, &found);
        // Shared, so that the result lives until the delivered call has run or been dropped, and
        // is then freed by the library's own function.
        const std::shared_ptr<vpkc_update_info_t> update(found, vpkc_free_update_info);
        // Read here on the pool thread, because the library reports its last error to the thread
        // that made the call.
        const QString error = result == VPKC_ERROR ? failureText() : QString();
        session->deliver([interactive, update, error](GMAutoUpdaterVelopack *updater) {
            updater->onCheckFinished(interactive, update.get(), error);
        });
    });
}

void GMAutoUpdaterVelopack::downloadUpdate()
{
    // Checking is let through on purpose: onCheckFinished calls this after a background check
    // while the state is still Checking.
    if (m_busy == BusyState::Downloading || m_busy == BusyState::Ready)
        return;
    if (!m_managerAvailable || !m_foundUpdate) {
        emit failed(tr("No update is available to download."));
        return;
    }
    m_busy = BusyState::Downloading;
    emit downloadProgress(0);
    // The task's own copy: a later check may replace the found update meanwhile.
    const std::shared_ptr<const vpkc_update_info_t> update(vpkc_copy_update_info(m_foundUpdate.get()),
                                                           vpkc_free_update_info);
    QThreadPool::globalInstance()->start([session = m_session, update] {
        // The library gets the session as a raw pointer for reportProgress; it stays valid because
        // the task holds the session throughout the call.
        const bool downloaded =
            vpkc_download_updates(session->manager, update.get(), &GMAutoUpdaterVelopack::reportProgress, session.get());
        const QString error = downloaded ? QString() : failureText();
        session->deliver([error](GMAutoUpdaterVelopack *updater) { updater->onDownloadFinished(error); });
    });
}

void GMAutoUpdaterVelopack::installAndRestart()
{
    if (!m_managerAvailable) {
        emit failed(tr("Updates are only available in installed builds."));
        return;
    }
    // A release found in this run comes first; otherwise the one kept in m_readyRelease, such as
    // an update pending since an earlier run.
    const vpkc_asset_t *release = m_foundUpdate ? &m_foundUpdate->target_release : m_readyRelease.get();
    if (!release) {
        emit failed(tr("No downloaded update is ready to install."));
        return;
    }
    // The library waits for this process to end before it installs, so success must be followed by
    // an exit. The arguments ask for an install that is not silent and a restart without extra
    // arguments.
    if (vpkc_wait_exit_then_apply_updates(m_session->manager, release, false, true, nullptr, 0))
        emit requestAppExit();
    else
        emit failed(failureText());
}

void GMAutoUpdaterVelopack::velopackLog(void *, const char *level, const char *message)
{
    const QString levelText = QString::fromUtf8(level);
    const QString text = QString::fromUtf8(message);
    // Levels are compared without regard to case; those other than "error" and "warn" go to the
    // debug log.
    if (levelText.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0)
        qCCritical(lcGmr) << "Velopack:" << text;
    else if (levelText.compare(QLatin1String("warn"), Qt::CaseInsensitive) == 0)
        qCWarning(lcGmr) << "Velopack:" << text;
    else
        qCDebug(lcGmr) << "Velopack:" << text;
}

void GMAutoUpdaterVelopack::reportProgress(void *session, int percent)
{
    // Called during the download, so the signal is not emitted here but handed over to the
    // updater's thread.
    static_cast<const Session *>(session)->deliver(
        [percent](GMAutoUpdaterVelopack *updater) { emit updater->downloadProgress(percent); });
}

QString GMAutoUpdaterVelopack::updateFeed()
{
    QString feed = qEnvironmentVariable("GMR_UPDATE_FEED");
    if (feed.isEmpty()) {
        feed = builtInFeed;
    } else if (feed.startsWith(QLatin1String("file:"))) {
        const QString path = QUrl(feed).toLocalFile();
        if (!path.isEmpty())
            feed = path;
    }
    qCDebug(lcGmr) << "Velopack feed:" << feed;

    // A one-letter scheme is a drive letter: the feed is a folder path.
    const QUrl address(feed);
    if (address.scheme().size() > 1 && !GMServiceAddress::isSecureOrLoopback(address)) {
        // User name and password are removed from the address before it is logged.
        qCWarning(lcGmr) << "Update feed refused, it is neither https, a local folder nor http to this computer:"
                         << address.toDisplayString(QUrl::RemoveUserInfo);
        return {};
    }
    return feed;
}

void GMAutoUpdaterVelopack::startTimers()
{
    m_startupCheckTimer->setSingleShot(true);
    // A negative value becomes 0, which fires as soon as the event loop runs.
    m_startupCheckTimer->setInterval(std::max(environmentInterval("GMR_UPDATE_STARTUP_DELAY_MS", defaultStartupDelay), 0));
    connect(m_startupCheckTimer, &QTimer::timeout, this, [this] { checkForUpdate(false); });
    m_startupCheckTimer->start();

    // The first repeating check comes one interval after construction, not after the first check.
    m_checkTimer->setInterval(std::max(environmentInterval("GMR_UPDATE_INTERVAL_MS", defaultInterval), minimumInterval));
    connect(m_checkTimer, &QTimer::timeout, this, [this] { checkForUpdate(false); });
    m_checkTimer->start();
}

void GMAutoUpdaterVelopack::onCheckFinished(bool interactive, const vpkc_update_info *update, const QString &error)
{
    // The task's result is freed after this call, so the updater keeps its own copy. When nothing
    // newer is found, an earlier find stays.
    if (update)
        m_foundUpdate.reset(vpkc_copy_update_info(update));
    if (!error.isEmpty()) {
        m_busy = BusyState::Idle;
        qCCritical(lcGmr) << "Velopack check failed:" << error;
        // Also after a background check, so that its owner does not stay in a checking state.
        emit failed(error);
        return;
    }
    if (update) {
        if (interactive) {
            // The state and m_foundUpdate are set before the signal, so a slot may call
            // downloadUpdate directly.
            m_busy = BusyState::UpdateFound;
            const vpkc_asset_t &release = m_foundUpdate->target_release;
            emit updateAvailable(versionOf(&release), QString::fromUtf8(release.notes_markdown), qlonglong(release.size));
        } else {
            // A background check downloads a newer release without asking.
            downloadUpdate();
        }
        return;
    }
    // No error and no update means that the program is current.
    m_busy = BusyState::Idle;
    emit upToDate();
}

void GMAutoUpdaterVelopack::onDownloadFinished(const QString &error)
{
    // m_foundUpdate is kept on failure, so downloadUpdate can be called again without a new check.
    if (!error.isEmpty()) {
        // A new download may be started.
        m_busy = BusyState::UpdateFound;
        qCCritical(lcGmr) << "Velopack download failed:" << error;
        emit failed(error);
        return;
    }
    m_busy = BusyState::Ready;
    // A copy of its own, so that the ready release does not depend on m_foundUpdate.
    if (m_foundUpdate)
        m_readyRelease.reset(vpkc_copy_asset(&m_foundUpdate->target_release));
    emit updateReady(versionOf(m_readyRelease.get()));
}
