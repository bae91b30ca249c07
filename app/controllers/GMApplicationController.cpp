/*
 * Carries the program from start to exit, mostly through callbacks. The constructor starts the
 * cloud modules, whose completion creates the session controller and then registers the sign-in
 * listener; separately, the window's first frame initialises the engine, after which addContent()
 * publishes objects to QML. Shutdown passes through shutdown(), finishShutdown() and
 * reportShutdownComplete(), each guarded by a flag because both finished work and a time limit can
 * call the next stage. Cloud callbacks reach the controller through m_handOver, which gives them a
 * null context once it is gone.
 */
#include "GMApplicationController.h"

#include "CrashReporting.h"
#include "GMAnalyticsClient.h"
#include "GMAnalyticsToken.h"
#include "GMCaseDocumentController.h"
#include "GMExtensionDataPath.h"
#include "GMExtensionManager.h"
#include "GMFileUtilities.h"
#include "GMLogging.h"
#include "GMManipulatorTextures.h"
#include "GMPlatform.h"
#include "GMServiceAddress.h"
#include "GMSessionController.h"
#include "GMSettingsMigration.h"
#include "GMShuttingDown.h"
#include "GMTimeScale.h"
#include "GMViewControllerBase.h"
#include "QMixpanel.h"
#include "WindowsSystem.h"
#include "cloud/FbBridge.h"
#include "cloud/FirebaseStorageImageProvider.h"
#include "cloud/GMCallable.h"
#include "cloud/GMClientToken.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/GMCaseThumbnailImageProvider.h"
#include "gallery/GMGalleryImageProvider.h"
#include "gallery/GMSceneViewImageProvider.h"
#include "render/LibraryGlobals.h"
#include "render/VellumEngine.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "firebase/functions.h"
#include "firebase/storage.h"
#include "firebase/util.h"
#include "localcloud/Backend.h"
#include "localcloud/CallableEndpoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

const QString languageKey = QStringLiteral("language");

// Where the analytics client keeps its queues between runs; empty when the system has no place.
QString analyticsCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}
const QString cacheVersionKey = QStringLiteral("cacheVersion");
// The generation of the cache folder this program writes; older ones are dropped.
constexpr int cacheGeneration = 2;
constexpr int finalSaveLimitMs = 8000;
constexpr int cloudDrainLimitMs = 2500;

// A name from the cloud used as one folder name: no separators, no way up.
bool isPlainFolderName(const QString &name)
{
    // An empty name is refused because it would stand for the parent folder itself. "abc" passes,
    // while "../abc" fails on its separator.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Runs then on the context's thread once future has finished; nothing when the context is gone.
template<typename T, typename Then>
void whenFinished(const QFuture<T> &future, QObject *context, Then then)
{
    // The watcher is the context's child and dies with it, which drops the call. The step receives
    // no value, so it also runs after a cancelled or failed future.
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)]() mutable {
        // Deferred, because the watcher is still emitting the signal that runs this.
        watcher->deleteLater();
        then();
    });
    // Set after the connection is made, so that the finish of a future that is already done is not
    // missed.
    watcher->setFuture(future);
}

} // namespace

// The module initialiser's functions: each asks the app for one module and keeps it in the
// controller, which is their context.
class GMApplicationController::CloudModules
{
public:
    // The result goes back to the module initialiser, and the stored pointer can be null when the
    // module did not come up; this is why later uses of m_firebaseAuth test it.
    static firebase::InitResult initAuth(firebase::App *app, void *context)
    {
        qDebug("Attempt to initialize Firebase Auth.");
        firebase::InitResult result = firebase::kInitResultSuccess;
        controller(context)->m_firebaseAuth = firebase::auth::Auth::GetAuth(app, &result);
        return result;
    }

    static firebase::InitResult initFunctions(firebase::App *app, void *context)
    {
        qDebug("Attempt to initialize Firebase Functions.");
        firebase::InitResult result = firebase::kInitResultSuccess;
        controller(context)->m_firebaseFunctions = firebase::functions::Functions::GetInstance(app, &result);
        return result;
    }

    // If this leaves m_firestore null, finishShutdown() skips the wait for pending writes and the
    // termination.
    static firebase::InitResult initFirestore(firebase::App *app, void *context)
    {
        qDebug("Attempt to initialize Firebase Firestore.");
        firebase::InitResult result = firebase::kInitResultSuccess;
        controller(context)->m_firestore = firebase::firestore::Firestore::GetInstance(app, &result);
        return result;
    }

    static firebase::InitResult initStorage(firebase::App *app, void *context)
    {
        qDebug("Attempt to initialize Firebase Storage.");
        firebase::InitResult result = firebase::kInitResultSuccess;
        firebase::storage::Storage *storage = firebase::storage::Storage::GetInstance(app, &result);
        if (storage) {
            // A transfer that fails is reported at once; the program offers its own retry.
            storage->set_max_download_retry_time(0);
            storage->set_max_upload_retry_time(0);
            storage->set_max_operation_retry_time(0);
        }
        controller(context)->m_firebaseStorage = storage;
        return result;
    }

private:
    static GMApplicationController *controller(void *context) { return static_cast<GMApplicationController *>(context); }
};

GMApplicationController::GMApplicationController(QObject *parent)
    : QObject(parent)
{
    m_engine = new LibVellum::VellumEngine;
    // The automatic connection type matters: with the threaded render loop the signal is emitted
    // on the render thread, and addContent() is then queued to this object's own thread.
    connect(this, &GMApplicationController::vellumInitialized, this, &GMApplicationController::addContent);
    m_extensionManager = new GMExtensionManager(GMPlatform::instance()->networkAccessManager(), this);

    initFirebase();

    // Needs the extension manager, which therefore has to be created first.
    m_documentController = new GMCaseDocumentController(m_extensionManager, this);

    QSettings settings;
    GMSettingsMigration::removeObsoleteGroups(settings);
    // Without a stored code the system locale is taken, and setLanguage() stores it, so later
    // starts use that code even if the system's language has changed since.
    setLanguage(settings.value(languageKey, QLocale::system().name()).toString());
    GMSettingsMigration::migrate(settings, extensionDataPath(), QCoreApplication::applicationVersion());
}

GMApplicationController::~GMApplicationController()
{
    // Its gallery, uploader and synchroniser reach the session and the cloud modules.
    delete m_documentController.data();
    // The listener goes before the session controller it reports to. After shutdown() the pointer
    // is already null and this is skipped.
    if (m_firebaseAuth)
        m_firebaseAuth->RemoveAuthStateListener(this);
    m_sessionController.reset();
    // Readers elsewhere see no client before it goes with this object's children.
    if (analyticsClient() && analyticsClient()->parent() == this)
        setAnalyticsClient(nullptr);
    // Without the teardown's deinitializeVellum (a controller that never showed a window).
    delete m_engine.data();
}

// Only stored here; addContent() reads it, so a later call does not move the context properties or
// image providers to another engine.
void GMApplicationController::setQmlEngine(QQmlEngine *engine)
{
    m_qmlEngine = engine;
}

bool GMApplicationController::extensionResourcesPresent() const
{
    return false;
}

QVariant GMApplicationController::extensionsManagerVariant() const
{
    return QVariant::fromValue<QObject *>(m_extensionManager);
}

GMSessionController *GMApplicationController::sessionController() const
{
    return m_sessionController.get();
}

QString GMApplicationController::emptyString() const
{
    return {};
}

// The shared client, not a member of this object; null until createAnalyticsClient() has run,
// which then emits mixpanelChanged().
QVariant GMApplicationController::mixpanel() const
{
    return QVariant::fromValue<QObject *>(analyticsClient());
}

QPointer<GMCaseDocumentController> GMApplicationController::documentController() const
{
    return m_documentController;
}

GMExtensionManager *GMApplicationController::extensionManager() const
{
    return m_extensionManager;
}

firebase::auth::Auth *GMApplicationController::firebaseAuth() const
{
    return m_firebaseAuth;
}

firebase::firestore::Firestore *GMApplicationController::firestore() const
{
    return m_firestore;
}

firebase::storage::Storage *GMApplicationController::firebaseStorage() const
{
    return m_firebaseStorage;
}

// Qt's file classes know resources by a leading colon, so qrc:/images/a.png is looked up as
// :/images/a.png. A URL of another scheme, or of none, is tried as a file path in its full text.
bool GMApplicationController::checkResourceExists(const QUrl &url) const
{
    if (url.isLocalFile())
        return QFileInfo::exists(url.toLocalFile());
    if (url.scheme() == QLatin1String("qrc"))
        return QFileInfo::exists(QLatin1Char(':') + url.path());
    return QFileInfo::exists(url.toString());
}

// The code as requested, not the translation in use: with fr_CA stored and gmr_fr.qm loaded this
// still gives fr_CA.
QString GMApplicationController::currentLocale() const
{
    return QSettings().value(languageKey).toString();
}

QString GMApplicationController::websiteBaseURL() const
{
    return QStringLiteral("https://www.glimora.app");
}

// The state may change on a thread of the SDK's, so the session controller is touched only in the
// posted step. The conditions are tested there, at delivery, because shutdown can begin between
// the post and its run.
void GMApplicationController::OnAuthStateChanged(firebase::auth::Auth *auth)
{
    m_handOver.post([auth](QObject *context) {
        auto *controller = static_cast<GMApplicationController *>(context);
        if (controller && !gmShuttingDown() && controller->m_sessionController)
            controller->m_sessionController->onAuthStateChanged(auth);
    });
}

// --- Engine ----------------------------------------------------------------------------------

void GMApplicationController::initializeVellum(QQuickWindow *window)
{
    m_mainWindow = window;
    if (!window)
        return;
    // Drops the connection of an earlier call, so that only the latest window triggers the
    // initialisation.
    disconnect(m_firstSync);
    // The threaded render loop emits this signal on the render thread while the GUI thread is
    // blocked. The direct connection keeps the engine's set-up inside that moment; a queued one
    // would run it later, on the GUI thread.
    m_firstSync = connect(window, &QQuickWindow::beforeSynchronizing, this, &GMApplicationController::doVellumInit,
                          Qt::DirectConnection);
    // Asks for a frame, because an idle window draws none and the signal would not come.
    window->update();
}

void GMApplicationController::doVellumInit()
{
    // The signal comes with every frame; disconnecting first makes this a one-time step.
    disconnect(m_firstSync);
    if (m_engine)
        m_engine->initialize();
    GMManipulatorTextures::registerAll();
    emit vellumInitialized();
}

// Clearing the pointer makes a second call return at once and leaves the destructor nothing to
// delete.
void GMApplicationController::deinitializeVellum()
{
    if (!m_engine)
        return;
    m_engine->deinitialize();
    delete m_engine.data();
    m_engine.clear();
}

void GMApplicationController::addContent()
{
    // An engine given through setQmlEngine() wins; otherwise the one that created the window is
    // used. With neither, the QML set-up below is skipped, but the start event, applicationReady()
    // and the cache check still run.
    QQmlEngine *engine = m_qmlEngine;
    if (!engine && m_mainWindow)
        engine = qmlEngine(m_mainWindow);
    LibVellum::setQmlEngine(engine);

    // Comes before the "Session Started" event, which would be dropped without a client. With no
    // analytics address no client is made here.
    if (!GMServiceAddress::analytics().isEmpty())
        createAnalyticsClient();

    if (engine) {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("GMRWindow"), m_mainWindow.data());
        context->setContextProperty(QStringLiteral("VellumEngine"), m_engine.data());
        context->setContextProperty(QStringLiteral("DocumentController"), m_documentController.data());
        // Null objects rather than undefined names: QML that mentions them then reads null instead
        // of raising a reference error.
        context->setContextProperty(QStringLiteral("contextActionsModel"), QVariant::fromValue<QObject *>(nullptr));
        context->setContextProperty(QStringLiteral("guideModel"), QVariant::fromValue<QObject *>(nullptr));

        // The engine owns the providers from here on; one it has deleted is not made again.
        const auto install = [engine](const QString &id, QQmlImageProviderBase *provider) {
            if (provider)
                engine->addImageProvider(id, provider);
        };
        install(QStringLiteral("thumbnails"), GMCaseThumbnailImageProvider::instance());
        install(QStringLiteral("gallery"), GMGalleryImageProvider::instance());
        install(QStringLiteral("preview"), GMSceneViewImageProvider::instance());
        install(QStringLiteral("cloud_storage"), FirebaseStorageImageProvider::instance());
    }

    trackAnalyticsEvent(QStringLiteral("Session Started"));
    // Emitted after the context properties and image providers are in place, so QML loaded in
    // response can use them.
    emit applicationReady();

    QSettings settings;
    // A missing key counts as generation 1. As 1 is below 2, such a start drops the cache once;
    // the 2 stored afterwards makes later starts keep it.
    if (settings.value(cacheVersionKey, 1).toInt() < cacheGeneration && m_documentController)
        m_documentController->dropCache();
    settings.setValue(cacheVersionKey, cacheGeneration);
}

void GMApplicationController::createAnalyticsClient()
{
    auto *network = new QNetworkAccessManager(this);
    auto *client = new QMixpanel(network, this);
    // Has to precede updateAnalyticsIdentity(), which finds the client through the shared
    // accessor.
    setAnalyticsClient(client);
    client->token = GMAnalyticsToken::token();
    updateAnalyticsIdentity();
    const QString cachePath = analyticsCacheFolder();
    qCDebug(lcGmr) << "Mixpanel cache path: " << cachePath;
    // The client appends its file names to the path as given, so the queue files lie beside the
    // cache folder, named after it, where earlier releases kept them.
    if (!cachePath.isEmpty())
        client->load(cachePath);
    // Last, so that whoever reacts finds the token, identity and saved queues already set.
    emit mixpanelChanged();
}

void GMApplicationController::saveAnalyticsQueues() const
{
    const QMixpanel *client = analyticsClient();
    const QString cachePath = analyticsCacheFolder();
    if (!client || cachePath.isEmpty())
        return;
    // Uses the same path that createAnalyticsClient() loads from, so the next run finds the
    // queues. A failure is only logged and does not hold up the shutdown.
    if (!QDir().mkpath(cachePath) || !client->save(cachePath))
        qCDebug(lcGmr) << "Error writing mixpanel cache to " << cachePath;
}

// Runs when the client is created and at each session change, so the order of the two does not
// matter. Without a signed-in user, or with an empty user id, the device identifier stands in.
void GMApplicationController::updateAnalyticsIdentity()
{
    QMixpanel *client = analyticsClient();
    if (!client)
        return;
    const QString userId = m_sessionController && m_sessionController->loggedIn() ? m_sessionController->userId()
                                                                                   : QString();
    client->distinctId = userId.isEmpty() ? GMPlatform::instance()->deviceIdentifier() : userId;
}

// --- Cloud -----------------------------------------------------------------------------------

void GMApplicationController::initFirebase()
{
    QFile configFile(QStringLiteral(":/firebase/google-services-desktop.json"));
    QByteArray config;
    if (configFile.open(QIODevice::ReadOnly))
        config = configFile.readAll();
    else
        qCritical() << "Failed to open Firebase config:" << configFile.errorString();

    firebase::AppOptions options;
    firebase::AppOptions::LoadFromJsonConfig(config.constData(), &options);
    // The program's default backend lies under its data folder.
    if (!applicationDataFolder().isEmpty())
        localcloud::Backend::setDataFolder(applicationDataFolder());
    firebase::App *app = firebase::App::Create(options);
    // Follows the choice of data folder, since this opens the default backend that the folder
    // applies to.
    startLocalCloud();
    qInfo("Firebase environment: production");

    try {
        static const firebase::ModuleInitializer::InitializerFn initializers[] = {
            CloudModules::initAuth, CloudModules::initFunctions, CloudModules::initFirestore,
            CloudModules::initStorage};
        firebase::ModuleInitializer initializer;
        const firebase::Future<void> started = initializer.Initialize(app, this, initializers, std::size(initializers));
        // The callback may run on another thread and after this object's end, so it captures a
        // copy of the hand-over instead of the controller.
        started.OnCompletion([handOver = m_handOver](const firebase::Future<void> &result) {
            // A failure ends the start-up of the cloud here: completeInitHelper() is not called,
            // so no session controller is created and no sign-in listener is added.
            if (result.error() != 0) {
                qDebug() << "Firebase init error: " << result.error_message();
                return;
            }
            qDebug("Firebase Initialization completed successfully");
            handOver.post([](QObject *context) {
                if (context && !gmShuttingDown())
                    static_cast<GMApplicationController *>(context)->completeInitHelper();
            });
        });
    } catch (const std::exception &exception) {
        qDebug() << "Caught exception: " << exception.what();
    }
}

void GMApplicationController::startLocalCloud()
{
    localcloud::Backend *backend = localcloud::Backend::openDefault();
    // The sign-up function checks the daily token against the program's key.
    backend->setClientTokenKey(GMClientToken::key());
    m_callableEndpoint = std::make_unique<localcloud::CallableEndpoint>(*backend);
    // The port is read only once listening has succeeded. On failure the callables keep the base
    // address they had, and the rest of the start goes on.
    if (m_callableEndpoint->listen())
        GMCallable::setBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(m_callableEndpoint->port()));
    else
        qCWarning(lcGmr) << "The cloud functions cannot be served: no local port";
}

// Runs once the cloud modules are up. The order matters: session controller, its connections, the
// document controller's part, then the listener.
void GMApplicationController::completeInitHelper()
{
    m_sessionController = std::make_unique<GMSessionController>();
    m_sessionController->init(this);
    connect(m_sessionController.get(), &GMSessionController::sessionCreated, this,
            &GMApplicationController::sessionCreatedHandler);
    connect(m_sessionController.get(), &GMSessionController::sessionDestroyed, this,
            &GMApplicationController::sessionDestroyedHandler);
    emit sessionControllerChanged();
    if (m_documentController)
        m_documentController->completeInit();
    // Firebase reports the current state as soon as a listener is registered, so a user remembered
    // from an earlier run can open a session right away. Everything that handles this must already
    // be connected.
    if (m_firebaseAuth)
        m_firebaseAuth->AddAuthStateListener(this);
}

// --- Sessions --------------------------------------------------------------------------------

void GMApplicationController::sessionCreatedHandler()
{
    if (!m_sessionController)
        return;
    const QString userId = m_sessionController->userId();
    // Checked before the id becomes part of a path; a refused id leaves the root path unset by
    // this session and the session inactive for the document controller.
    if (!isPlainFolderName(userId)) {
        qCWarning(lcGmr) << "The signed-in user's id cannot name a gallery folder; the gallery stays as it is";
        return;
    }
    const QString dataDirectory = GMPlatform::instance()->dataDirectory();
    QDir galleries(dataDirectory + QStringLiteral("/gallery"));
    const QString legacyId = m_sessionController->legacyId();
    // Moves a gallery from the legacy id to the current one. If both folders exist nothing is
    // moved, so neither is merged or overwritten, and the current id's folder is used.
    if (isPlainFolderName(legacyId) && galleries.exists(legacyId) && !galleries.exists(userId))
        galleries.rename(legacyId, userId);
    CaseGalleryModel::setRootPath(QStringLiteral("%1/gallery/%2").arg(dataDirectory, userId));
    // Comes after the root path, so that the session's work starts with the right gallery folder.
    if (m_documentController)
        m_documentController->setSessionActive(true);
    updateAnalyticsIdentity();
}

// The gallery's root path stays as it was; the next session sets its own.
void GMApplicationController::sessionDestroyedHandler()
{
    if (m_documentController)
        m_documentController->setSessionActive(false);
    updateAnalyticsIdentity();
}

// --- Shutdown --------------------------------------------------------------------------------

void GMApplicationController::closeMainWindow()
{
    if (m_shutdownStarted)
        return;
    // Closing is a request that a window may refuse, which is why visibility is checked again
    // further down.
    if (m_mainWindow && m_mainWindow->isVisible())
        m_mainWindow->close();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window != m_mainWindow && window->isVisible())
            window->close();
    }
    // A dialog that stayed open ends the run itself, through the last-window-closed signal.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        const bool auxiliary = type == Qt::Popup || type == Qt::Tool || type == Qt::ToolTip || type == Qt::SplashScreen;
        // Pop-ups, tools, splash screens and windows that belong to another one do not hold up the
        // exit. A main window that refused to close is still visible and has no transient parent,
        // so it ends the attempt here and the program keeps running.
        if (window->isVisible() && !auxiliary && !window->transientParent())
            return;
    }
    shutdown();
}

void GMApplicationController::shutdown()
{
    if (m_shutdownStarted)
        return;
    m_shutdownStarted = true;
    // Set before anything else is stopped, because callbacks already posted test it and then leave
    // the session alone.
    gmShuttingDown() = true;
    qCDebug(lcGmr) << "Application shutdown started";

    // Cloud updates stop before the last edits are gathered and saved.
    if (m_documentController && m_documentController->galleryModel())
        m_documentController->galleryModel()->stopCloudUpdates();

    if (m_mainWindow) {
        const QVariant current = m_mainWindow->property("currentController");
        // The open page's edits have to reach the case before finalShutdownSave() runs, or that
        // save would miss them. A property that is empty or holds another type is skipped.
        if (auto *page = qobject_cast<GMViewControllerBase *>(current.value<QObject *>())) {
            qCDebug(lcGmr) << "Flushing active scene to case before quit";
            page->flushSceneToCase();
        }
    }

    // The window is closed by now: changes the final save cannot write are said in a message of
    // the system's.
    if (m_documentController) {
        // Connected before the save starts, so that a failure reported during the call itself is
        // shown too.
        connect(m_documentController, &GMCaseDocumentController::caseSaveFailed, this, [](const QString &message) {
            WindowsLayer::showCriticalMessage(tr("Case Not Saved"), message);
        });
    }
    // Without a document controller a finished future takes the save's place, and the steps below
    // stay the same.
    const QFuture<void> finalSave =
        m_documentController ? m_documentController->finalShutdownSave() : QtFuture::makeReadyFuture();
    emit applicationShuttingDown();
    if (m_documentController)
        m_documentController->cancelBackgroundWork();
    // Clearing the pointer keeps the destructor from removing the listener a second time.
    if (m_firebaseAuth) {
        m_firebaseAuth->RemoveAuthStateListener(this);
        m_firebaseAuth = nullptr;
    }
    saveAnalyticsQueues();

    // Even when nothing is left to wait for, the next stage goes through the event loop, so
    // shutdown() returns to its caller first.
    if (finalSave.isFinished())
        QTimer::singleShot(0, this, &GMApplicationController::finishShutdown);
    else
        whenFinished(finalSave, this, [this] { finishShutdown(); });
    // The limit runs beside the save. Unscaled, a save of 3 seconds finishes the shutdown at 3 and
    // this call then does nothing; one of 20 seconds is no longer waited for after 8.
    QTimer::singleShot(gmScaledLimit(finalSaveLimitMs), this, &GMApplicationController::finishShutdown);
}

void GMApplicationController::finishShutdown()
{
    if (m_finishStarted)
        return;
    m_finishStarted = true;
    qCDebug(lcGmr) << "Application shutdown finishing";

    // The gallery lets go of the cloud while Firestore is still running; termination comes after
    // it.
    if (m_documentController && m_documentController->galleryModel())
        m_documentController->galleryModel()->teardownCloudGallery();

    // From here firestore() returns null, so no caller picks up an instance that is about to be
    // terminated.
    firebase::firestore::Firestore *firestore = std::exchange(m_firestore, nullptr);
    if (!firestore) {
        reportShutdownComplete();
        return;
    }
    // Whatever the wait for pending writes gives, the instance is terminated.
    whenFinished(FbBridge::convertVoid(firestore->WaitForPendingWrites(), this), this, [this, firestore] {
        whenFinished(FbBridge::convertVoid(firestore->Terminate(), this), this, [this] { reportShutdownComplete(); });
    });
    // One limit covers both waits. Unscaled, 2 seconds of pending writes and 0.7 of termination
    // would make 2.7, so the report comes at 2.5 and the chain's own call is ignored.
    QTimer::singleShot(gmScaledLimit(cloudDrainLimitMs), this, &GMApplicationController::reportShutdownComplete);
}

void GMApplicationController::reportShutdownComplete()
{
    // The first caller wins, whether it is the chain, the limit or the path without Firestore, so
    // shutdownComplete() is emitted once.
    if (std::exchange(m_completionReported, true))
        return;
    // A user who logged out is never found signed in at the next start, whatever their writes'
    // wait had left.
    if (m_sessionController)
        m_sessionController->finishPendingSignOut();
    emit shutdownComplete();
}

// --- Interface -------------------------------------------------------------------------------

void GMApplicationController::notifyWindowSizeDidChange()
{
    if (m_mainWindow)
        emit windowSizeChanged(m_mainWindow->size());
}

void GMApplicationController::windowActiveChanged(bool active)
{
    Q_UNUSED(active);
}

void GMApplicationController::notifyApplicationEnteringBackground()
{
    emit applicationEnteringBackground();
}

void GMApplicationController::notifyApplicationEnteringForeground()
{
    emit applicationEnteringForeground();
}

void GMApplicationController::setLanguage(const QString &langCode)
{
    // Stored before a translation is looked for, so a code without a file is kept as the user's
    // choice.
    QSettings().setValue(languageKey, langCode);
    // One translator object serves all languages, so it is taken out before it is loaded anew and
    // installed again below.
    QCoreApplication::removeTranslator(&m_translator);
    // The default search rules: the code, then shorter and shorter prefixes of it (fr_CA finds
    // gmr_fr.qm). A code without a file leaves the source texts, English, which take their plural
    // forms from the English file as English codes do.
    const QString folder = QStringLiteral(":/i18n/");
    // The English file is tried only when the first search finds nothing.
    const bool loaded = m_translator.load(QStringLiteral("gmr_") + langCode, folder)
        || m_translator.load(QStringLiteral("gmr_en"), folder);
    if (!loaded)
        qCWarning(lcGmr) << "No translation for" << langCode << "nor the English plural forms";
    QCoreApplication::installTranslator(&m_translator);
    // Comes after the installation, so that texts evaluated in response are already in the new
    // language.
    emit languageChanged();
}

void GMApplicationController::initRequiredExtensions()
{
    // Without a content-delivery host nothing can be fetched, and no download indicator may
    // wait for it.
    if (GMServiceAddress::contentDelivery().isEmpty())
        return;
    m_extensionManager->addRequiredExtension(QLatin1String(GMSettingsMigration::landmarkModelFile));
}

void GMApplicationController::testCrash()
{
    // Recorded first, as nothing after the crash would run.
    CrashReporting::addBreadcrumb(QStringLiteral("gmr"), QStringLiteral("testCrash() requested"), 2);
    CrashReporting::crashNow();
}

void GMApplicationController::trackAnalyticsEvent(const QString &eventName, const QVariantMap &properties)
{
    // Without a client the event is dropped silently, so callers need no check of their own.
    if (QMixpanel *client = analyticsClient())
        client->insertEvent(eventName, properties);
}

void GMApplicationController::trackAnalyticsEvent(const QString &eventName)
{
    trackAnalyticsEvent(eventName, {});
}
