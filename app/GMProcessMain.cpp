/*
 * Takes the process through its start-up in stages: environment and logging, the application
 * object and instance guard, graphics format and resources, QML types, then engine, controller and
 * root window. One ProcessObjects holds what is created, so the early exits and the normal end
 * release it in the same order. Closing the last window does not end the event loop directly: it
 * starts the controller's shutdown, and the signal that this is complete releases the window and
 * engine and quits the loop.
 */
#include "GMProcessMain.h"

#include "CrashReporting.h"
#include "GMAppVersion.h"
#include "GMFileLogger.h"
#include "GMFileUtilities.h"
#include "GMLogging.h"
#include "GMPlatform.h"
#include "GMQmlTypes.h"
#include "GMSingleInstanceGuard.h"
#include "GMTimeScale.h"
#include "GMUiResources.h"
#include "UpdaterLayer.h"
#include "WindowsSystem.h"
#include "controllers/GMApplicationController.h"
#include "render/VellumResources.h"
#include "storage/GMAppConstants.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QShortcut>
#include <QSslSocket>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

const char supportAddress[] = "support@quorvane.example";
// How long after the window shows a requested test crash comes.
constexpr int testCrashDelayMs = 5000;

// The folder "plugins" beside the program; Qt loads its plug-ins from there first.
QString pluginFolder()
{
    // The first call comes before the application object exists, when
    // QCoreApplication::applicationDirPath() cannot answer yet, so the path comes from the system
    // layer. A program in "C:/App" gives "C:/App/plugins".
    return QFileInfo(QFileInfo(WindowsLayer::executableFilePath()).absolutePath() + QStringLiteral("/plugins"))
        .absoluteFilePath();
}

// Runs before any Qt Quick object exists, because Qt chooses its render loop and graphics backend
// from these variables when it first needs them.
void prepareEnvironment()
{
    // With this pattern a debug message of the application's category reads "[gmr][debug]: text".
    qSetMessagePattern(QStringLiteral("[%{category}][%{type}]: %{message}"));
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.gl=true\nqt.scenegraph.general=true"));

    // The basic loop renders on the main thread, so no separate render thread is running beside
    // the controllers.
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QSG_RHI_BACKEND", "opengl");

    // A value inherited from the environment, which may name another Qt's plug-ins, is replaced
    // rather than extended.
    qunsetenv("QT_PLUGIN_PATH");
    const QString plugins = pluginFolder();
    qputenv("QT_PLUGIN_PATH", plugins.toUtf8());
    // Prepends: the folder is searched first.
    QCoreApplication::addLibraryPath(plugins);
}

void useDefaultSurfaceFormat()
{
    QSurfaceFormat format;
    // Only desktop OpenGL gets the 4.1 core profile request; with an OpenGL ES library the version
    // and profile keep Qt's defaults.
    if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGL) {
        format.setVersion(4, 1);
        format.setProfile(QSurfaceFormat::CoreProfile);
    }
    format.setDepthBufferSize(24);
    format.setSamples(1);
    format.setStencilBufferSize(0);
    // Applies to windows and contexts created later, so it has to come before the root window.
    QSurfaceFormat::setDefaultFormat(format);
}

void logResourceRoot()
{
    qCDebug(lcGmr) << "Root-level QRC resources:";
    const QStringList entries =
        QDir(QStringLiteral(":/")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QString &entry : entries)
        qCDebug(lcGmr).noquote() << QStringLiteral("  ") + entry;
}

// Closing the main window closes every other visible top-level window with it. The window's
// closing signal carries a type Qt keeps private, so its close event is watched instead.
class OtherWindowsCloser : public QObject
{
public:
    // The watched window is also the parent, so the filter is deleted together with it.
    explicit OtherWindowsCloser(QWindow *window)
        : QObject(window)
        , m_window(window)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the event before the window does, so the other windows are closed first.
        if (watched == m_window && event->type() == QEvent::Close) {
            const QWindowList windows = QGuiApplication::topLevelWindows();
            for (QWindow *other : windows) {
                if (other != m_window && other->isVisible())
                    other->close();
            }
        }
        // The event is passed on in every case, and the main window then handles its own closing.
        return false;
    }

private:
    QWindow *const m_window;
};

// Everything main creates, released in the fixed order whichever way the process ends.
struct ProcessObjects
{
    // Left to the implicit destructor, the members would go in reverse order of declaration, the
    // controller before the engine. releaseAll() deletes the engine first, so that no QML outlives
    // the controller it refers to.
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<GMSingleInstanceGuard> guard;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<GMApplicationController> controller;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QQuickWindow> window;

    // The window came from the component, and both depend on the engine, hence this order. A
    // second call does no harm, since resetting an empty pointer does nothing; the normal end
    // relies on that.
    void releaseWindowAndEngine()
    {
        window.reset();
        component.reset();
        engine.reset();
    }

    void releaseAll()
    {
        releaseWindowAndEngine();
        controller.reset();
        guard.reset();
        // Last, because the other objects need the application object while they are being
        // destroyed.
        application.reset();
    }
};

} // namespace

// QGuiApplication keeps the reference to argc and may remove arguments it understands, so argc and
// argv must stay valid as long as the application object lives.
int gmProcessMain(int &argc, char **argv, const GMProcessOptions &options)
{
    // The update framework's start-up hook comes before anything else.
    vpkc_app_run(nullptr);

    prepareEnvironment();
    GMFileLogger::instance()->install();
    // Qt honours this attribute only when it is set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    qputenv("QT_QUICK_CONTROLS_STYLE", "Base");

    // Qt derives the settings and data locations from these names. GMPlatform::dataDirectory()
    // keeps its first answer for the whole process, so they must be set before it is called.
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Ltd"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quorvane.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Glimora"));
    // Choosing the graphics API sets the scene graph up, which reports how in its log category:
    // only now that the log file is installed and its folder named does that reach the log
    // rather than the terminal.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    // The single-instance key is per user: it is built from "USERNAME".
    WindowsLayer::fillUserNameFromLogin();
    CrashReporting::init();
    CrashReporting::installMessageHandler();

    ProcessObjects objects;
    objects.application = std::make_unique<QGuiApplication>(argc, argv);
    // The loop must outlive the last window, because the controller's shutdown still has to run
    // and report its completion.
    objects.application->setQuitOnLastWindowClosed(false);

    objects.guard = std::make_unique<GMSingleInstanceGuard>(GMSingleInstanceGuard::instanceKey());
    if (!objects.guard->acquire()) {
        qCDebug(lcGmr) << "Glimora is already running for this user; exiting";
        objects.releaseAll();
        CrashReporting::close();
        return 0;
    }

    useDefaultSurfaceFormat();
    // Takes precedence over the style variable set above, and must come before any QML that uses
    // the controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    LibVellum::initResources();
    gmInitUiResources();
    QCoreApplication::addLibraryPath(pluginFolder());
    migrateLocalDataFolder();
    // The case information key is read from the settings once, here, before any case is read.
    GMAppConstants::caseInfoKey();

    const bool tlsSupported = options.tlsSupported ? options.tlsSupported() : QSslSocket::supportsSsl();
    qCDebug(lcGmr) << "****** Glimora Startup ******";
    qCDebug(lcGmr) << "Platform supports SSL?:" << (tlsSupported ? "Yes" : "No");
    qCDebug(lcGmr) << "Platform openssl version:"
                   << "LibraryVersion:" << QSslSocket::sslLibraryVersionString()
                   << "LibraryBuildVersion:" << QSslSocket::sslLibraryBuildVersionString();
    if (!tlsSupported) {
        WindowsLayer::showCriticalMessage(QStringLiteral("Glimora"),
                                          QStringLiteral("Unable to load required SSL library.  Please contact %1 for assistance.")
                                              .arg(QLatin1String(supportAddress)));
        objects.releaseAll();
        return 0;
    }

    QCoreApplication::setApplicationVersion(QLatin1String(appVersionText));
    qCDebug(lcGmr) << "Application version:" << QCoreApplication::applicationVersion();
    qCDebug(lcGmr) << "Crash reporting:" << (CrashReporting::isEnabled() ? "enabled" : "disabled")
                   << "backend:" << CrashReporting::backendDescription();

    // Must precede the loading of the root document, whose imports are resolved against these
    // registrations.
    gmRegisterQmlTypes();

    const GMPlatform *platform = GMPlatform::instance();
    qCDebug(lcGmr).noquote() << "Running GMR on " + platform->platformName();
    qCDebug(lcGmr).noquote() << "Device identifier: " + platform->deviceIdentifier() + " name: " + platform->deviceName();
    qCDebug(lcGmr).noquote() << "Device model: " + platform->deviceModel();
    CrashReporting::setTag(QStringLiteral("device.model"), platform->deviceModel());
    CrashReporting::setTag(QStringLiteral("platform.name"), platform->platformName());

    // With QML_MAIN_FILENAME set to "Other.qml", the root document is "Other.qml" from the same
    // resource folder; unset or empty, it is the default below.
    QString rootName = qEnvironmentVariable("QML_MAIN_FILENAME");
    if (rootName.isEmpty())
        rootName = QStringLiteral("WinOSMain.qml");
    const QUrl rootUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/") + rootName);
    logResourceRoot();

    objects.engine = std::make_unique<QQmlEngine>();
    objects.engine->rootContext()->setContextProperty(QStringLiteral("applicationDirPath"),
                                                      QStringLiteral("file:///") + QCoreApplication::applicationDirPath());
    objects.engine->addImportPath(QStringLiteral("qrc:///"));

    objects.controller = std::make_unique<GMApplicationController>();
    // The unique pointer in objects owns the controller; if the engine ever took ownership too,
    // the controller would be deleted twice.
    QJSEngine::setObjectOwnership(objects.controller.get(), QJSEngine::CppOwnership);
    objects.controller->setQmlEngine(objects.engine.get());
    // Set before the component creates anything, so the root document's first bindings already
    // find the controller.
    objects.engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), objects.controller.get());

    objects.component = std::make_unique<QQmlComponent>(objects.engine.get(), rootUrl);
    // A resource document loads synchronously, so a component that is not ready here has failed,
    // and errorString() tells why.
    if (!objects.component->isReady()) {
        qCCritical(lcGmr).noquote() << objects.component->errorString();
        objects.releaseAll();
        return -1;
    }
    // Held apart until it proves to be a window. A failed creation gives null, which fails the
    // cast and takes the same way out.
    std::unique_ptr<QObject> root(objects.component->create());
    if (!qobject_cast<QQuickWindow *>(root.get())) {
        qCCritical(lcGmr) << "Failed to create the main application window";
        // Deleted by hand because releaseAll() deletes the engine, and this object must go before
        // it.
        root.reset();
        objects.releaseAll();
        return -2;
    }
    objects.window.reset(static_cast<QQuickWindow *>(root.release()));
    QQuickWindow *const window = objects.window.get();
    GMApplicationController *const controller = objects.controller.get();
    QGuiApplication *const application = objects.application.get();

    window->show();
    window->raise();
    qCDebug(lcGmr) << "*** Window Surface Format: " << window->format();

    // The window is the context object, so the connection ends when the window is deleted.
    QObject::connect(objects.guard.get(), &GMSingleInstanceGuard::activationRequested, window, [window] {
        qCDebug(lcGmr) << "Second launch detected; bringing the main window to the front";
        // showNormal() would also undo a maximised state, so it is used only to bring back a
        // minimised window.
        if (window->windowState() & Qt::WindowMinimized)
            window->showNormal();
        else
            window->show();
        window->raise();
        window->requestActivate();
    });

    if (!qEnvironmentVariableIsEmpty("GMR_TEST_CRASH")) {
        qCDebug(lcGmr) << "Crash test requested: crashing in 5 seconds";
        // With the controller as receiver, the timer does nothing once the controller is gone.
        QTimer::singleShot(gmScaledInterval(testCrashDelayMs), controller, &GMApplicationController::testCrash);
    }

    qCDebug(lcGmr) << "*** Window effective device pixel ratio: " << window->effectiveDevicePixelRatio();
    // Lets code that only has the application object find the window; the shutdown handler below
    // clears it before the window is deleted.
    application->setProperty("mainWindow", QVariant::fromValue(window));

    // Qt.quit() in QML and the quit shortcut both ask the controller to close the main window, so
    // neither ends the event loop past the shutdown steps.
    QObject::connect(objects.engine.get(), &QQmlEngine::quit, controller, &GMApplicationController::closeMainWindow);
    auto *quitShortcut = new QShortcut(QKeySequence::Quit, window);
    quitShortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(quitShortcut, &QShortcut::activated, controller, &GMApplicationController::closeMainWindow);
    window->installEventFilter(new OtherWindowsCloser(window));
    QObject::connect(application, &QGuiApplication::lastWindowClosed, controller, &GMApplicationController::shutdown,
                     Qt::DirectConnection);
    // Queued, so that the handler runs from the event loop and does not delete the engine and
    // window while the code that emitted the signal is still running.
    QObject::connect(
        controller, &GMApplicationController::shutdownComplete, application,
        [&objects] {
            objects.application->setProperty("mainWindow", QVariant());
            // Called while the window and engine still exist; the next step deletes them.
            if (objects.controller)
                objects.controller->deinitializeVellum();
            objects.releaseWindowAndEngine();
            // Makes exec() return 0, which becomes the exit status of the process.
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);

    const int status = application->exec();

    // After a regular shutdown only the controller, guard and application are left to release; if
    // the loop ended another way, this releases everything.
    objects.releaseAll();
    CrashReporting::close();
    // Skips exit handlers as well, so work that must be finished belongs before this line.
    std::_Exit(status);
}
