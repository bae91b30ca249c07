/*
 * Translates the updater's signals into one state plus the texts and the percentage that the
 * interface shows, and forwards the user's commands to the updater. Whether the user is involved
 * is kept in m_interactive: commands set it, dismiss clears it, and it decides whether a failure
 * or a finished download is shown as part of the dialog or handled as background work. The updater
 * may be null, in which case a check ends in the Error state and the other update commands do
 * nothing. The legacy cleanup works independently of the updater.
 */
#include "GMUpdatesController.h"

#include "GMAutoUpdater.h"
#include "GMLegacyInstallCleanup.h"
#include "GMLogging.h"

#include <QCoreApplication>
#include <QLocale>
#include <QWindow>

GMUpdatesController::GMUpdatesController(QObject *parent)
    : QObject(parent)
    , m_updater(GMAutoUpdater::create(this))
    , m_legacyCleanup(new GMLegacyInstallCleanup(this))
{
    connectParts();
}

GMUpdatesController::GMUpdatesController(GMAutoUpdater *updater, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
    , m_legacyCleanup(new GMLegacyInstallCleanup(this))
{
    // The QObject parent now owns the updater, so the caller must not delete it.
    if (m_updater)
        m_updater->setParent(this);
    connectParts();
}

GMUpdatesController::State GMUpdatesController::state() const
{
    return m_state;
}

QString GMUpdatesController::currentVersion() const
{
    const QString version = QCoreApplication::applicationVersion();
    // The fixed version answers only when the application object was given none.
    return version.isEmpty() ? QStringLiteral("3.5.0") : version;
}

QString GMUpdatesController::availableVersion() const
{
    return m_availableVersion;
}

QString GMUpdatesController::releaseNotes() const
{
    return m_releaseNotes;
}

QString GMUpdatesController::formattedSize() const
{
    return m_formattedSize;
}

int GMUpdatesController::downloadProgress() const
{
    return m_downloadProgress;
}

QString GMUpdatesController::errorString() const
{
    return m_errorString;
}

bool GMUpdatesController::hasNativeUi() const
{
    return m_updater && m_updater->hasNativeUi();
}

bool GMUpdatesController::interactive() const
{
    return m_interactive;
}

QString GMUpdatesController::legacyInstallDir() const
{
    return m_legacyCleanup->installDir();
}

void GMUpdatesController::checkForUpdates()
{
    if (!m_updater) {
        // The text is set before the state, so whoever reacts to the state or opens the dialog
        // finds the message in place.
        m_errorString = tr("Updates are not available on this platform.");
        emit errorStringChanged();
        setState(Error);
        emit showUpdateDialog();
        return;
    }
    // This comes before the check starts, because onFailed and onUpdateReady read the flag and an
    // answer may arrive during the call.
    setInteractive(true);
    // An updater with its own windows shows the progress itself, so the program's dialog stays
    // closed.
    if (!m_updater->hasNativeUi())
        emit showUpdateDialog();
    m_updater->checkForUpdate(true);
}

void GMUpdatesController::downloadUpdate()
{
    if (!m_updater)
        return;
    setInteractive(true);
    m_updater->downloadUpdate();
}

void GMUpdatesController::installAndRestart()
{
    if (m_updater)
        m_updater->installAndRestart();
}

void GMUpdatesController::dismiss()
{
    setInteractive(false);
    // Checking, Available, UpToDate and Error fall back to Idle. The updater is not told, so a
    // check still under way can change the state again later, then as background work.
    if (m_state != Idle && m_state != Downloading && m_state != Ready)
        setState(Idle);
}

void GMUpdatesController::removeLegacyInstall()
{
    // On success the prompt's folder is announced as changed, so that bindings read installDir
    // again.
    if (m_legacyCleanup->removeNow())
        emit legacyInstallDirChanged();
    else
        qCWarning(lcGmr) << "Legacy uninstall cancelled or failed";
}

void GMUpdatesController::skipLegacyCleanup()
{
    m_legacyCleanup->skipForNow();
}

void GMUpdatesController::connectParts()
{
    // Connected before the null check below, so the offer to remove an older installation also
    // works without an updater.
    connect(m_legacyCleanup, &GMLegacyInstallCleanup::promptRequested, this, [this] {
        emit legacyInstallDirChanged();
        emit showLegacyCleanupDialog();
    });
    if (!m_updater)
        return;
    connect(m_updater, &GMAutoUpdater::checking, this, [this] { setState(Checking); });
    connect(m_updater, &GMAutoUpdater::upToDate, this, [this] { setState(UpToDate); });
    connect(m_updater, &GMAutoUpdater::updateAvailable, this, &GMUpdatesController::onUpdateAvailable);
    connect(m_updater, &GMAutoUpdater::downloadProgress, this, &GMUpdatesController::onDownloadProgress);
    connect(m_updater, &GMAutoUpdater::updateReady, this, &GMUpdatesController::onUpdateReady);
    connect(m_updater, &GMAutoUpdater::failed, this, &GMUpdatesController::onFailed);
    connect(m_updater, &GMAutoUpdater::requestAppExit, this, &GMUpdatesController::requestAppExit);
}

void GMUpdatesController::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void GMUpdatesController::setInteractive(bool interactive)
{
    m_interactive = interactive;
    emit interactiveChanged();
}

// Assigns one of the text fields and emits its own change signal, passed as a member pointer, only
// when the value differs. The field is written first, so a slot that reads the property gets the
// new text.
void GMUpdatesController::setText(QString &field, const QString &value, void (GMUpdatesController::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit (this->*changed)();
}

void GMUpdatesController::onUpdateAvailable(const QString &version, const QString &notesMarkdown, qlonglong bytes)
{
    // The details are filled in before the state turns Available, so the dialog never shows the
    // new state with the details of an earlier release.
    setText(m_availableVersion, version, &GMUpdatesController::availableVersionChanged);
    setText(m_releaseNotes, notesMarkdown, &GMUpdatesController::releaseNotesChanged);
    // A size of zero or less counts as unknown and shows as empty text; 5242880 bytes become "5.00
    // MiB" in an English locale.
    setText(m_formattedSize,
            bytes > 0 ? QLocale::system().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat) : QString(),
            &GMUpdatesController::formattedSizeChanged);
    setState(Available);
}

void GMUpdatesController::onDownloadProgress(int percent)
{
    // The state must change before the comparison: a first report of 0 percent equals the initial
    // value and would otherwise return without entering Downloading.
    setState(Downloading);
    if (m_downloadProgress == percent)
        return;
    m_downloadProgress = percent;
    emit downloadProgressChanged();
}

void GMUpdatesController::onUpdateReady(const QString &version)
{
    // An empty version keeps the one that onUpdateAvailable stored.
    if (!version.isEmpty())
        setText(m_availableVersion, version, &GMUpdatesController::availableVersionChanged);
    setState(Ready);
    // With the dialog dismissed, or never opened, the state change alone may go unnoticed, so a
    // signal of its own announces the release.
    if (!m_interactive)
        emit updateReadyInBackground(version);
}

void GMUpdatesController::onFailed(const QString &message)
{
    setText(m_errorString, message, &GMUpdatesController::errorStringChanged);
    // The user sees a failure only when taking part. In the background it is logged and the state
    // returns to Idle, though errorString keeps the message.
    if (m_interactive) {
        setState(Error);
        return;
    }
    qCCritical(lcGmr) << "Background update failed:" << message;
    setState(Idle);
}

void GMUpdatesController::requestAppExit()
{
    // Closing the main window starts the program's normal shutdown.
    if (auto *window = qobject_cast<QWindow *>(qApp->property("mainWindow").value<QObject *>()))
        window->close();
    else
        QCoreApplication::quit();
}
