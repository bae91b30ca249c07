/*
 * Starts the program, runs its event loop and takes it down again. Logging and crash reporting are
 * set up before the application object, and the single-instance guard is acquired before the local
 * data is touched. A launch that gets the guard shows the main window, which later launches bring
 * forward through the guard's signal; one that does not ends with status 0.
 */
#include "CrashReporting.h"
#include "GMAppVersion.h"
#include "GMFileLogger.h"
#include "GMLogging.h"
#include "GMFileUtilities.h"
#include "GMPlatform.h"
#include "GMSingleInstanceGuard.h"
#include "UpdaterLayer.h"
#include "WindowsSystem.h"
#include "storage/GMAppConstants.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <memory>

int main(int argc, char *argv[])
{
    // The update framework's start-up hook comes before anything else.
    vpkc_app_run(nullptr);

    // The single-instance key is per user: it is built from "USERNAME".
    WindowsLayer::fillUserNameFromLogin();

    qSetMessagePattern(QStringLiteral("[%{category}][%{type}]: %{message}"));

    GMFileLogger::instance()->install();

    // QSettings and QStandardPaths build default locations from these names, so they must be set
    // before code that asks for such a path.
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Ltd"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quorvane.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Glimora"));

    CrashReporting::init();
    CrashReporting::installMessageHandler();

    auto app = std::make_unique<QGuiApplication>(argc, argv);
    app->setQuitOnLastWindowClosed(false);

    auto guard = std::make_unique<GMSingleInstanceGuard>(GMSingleInstanceGuard::instanceKey());
    // Returning here keeps a launch without the guard away from the folder migration and the
    // settings read below.
    if (!guard->acquire()) {
        qCDebug(lcGmr) << "Glimora is already running for this user; exiting";
        guard.reset();
        app.reset();
        CrashReporting::close();
        return 0;
    }

    migrateLocalDataFolder();
    // The case information key is read from the settings once, here, before any case is read.
    GMAppConstants::caseInfoKey();

    QCoreApplication::setApplicationVersion(QLatin1String(appVersionText));
    qCDebug(lcGmr) << "Application version:" << QCoreApplication::applicationVersion();
    qCDebug(lcGmr) << "Crash reporting:"
                   << (CrashReporting::isEnabled() ? "enabled" : "disabled")
                   << "backend:" << CrashReporting::backendDescription();

    const GMPlatform *platform = GMPlatform::instance();
    qCDebug(lcGmr).noquote() << "Running GMR on " + platform->platformName();
    qCDebug(lcGmr).noquote() << "Device identifier: " + platform->deviceIdentifier() + " name: "
                                    + platform->deviceName();
    qCDebug(lcGmr).noquote() << "Device model: " + platform->deviceModel();
    CrashReporting::setTag(QStringLiteral("device.model"), platform->deviceModel());
    CrashReporting::setTag(QStringLiteral("platform.name"), platform->platformName());

    auto window = std::make_unique<QQuickWindow>();
    window->setTitle(QStringLiteral("Glimora"));
    window->setColor(Qt::white);
    window->resize(1280, 800);
    window->show();
    window->raise();

    // The window is the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(guard.get(), &GMSingleInstanceGuard::activationRequested, window.get(),
                     [target = window.get()] {
                         qCDebug(lcGmr)
                             << "Second launch detected; bringing the main window to the front";
                         // show() does not restore a minimised window, hence showNormal(); a
                         // maximised window takes the other branch and keeps its size.
                         if (target->windowState() & Qt::WindowMinimized)
                             target->showNormal();
                         else
                             target->show();
                         target->raise();
                         target->requestActivate();
                     });
    // Automatic quitting is switched off above, so this connection is what ends exec() when the
    // last window closes.
    QObject::connect(app.get(), &QGuiApplication::lastWindowClosed, app.get(),
                     &QCoreApplication::quit);

    const int status = app->exec();

    // The window must go before the application object it depends on. Resetting all three by hand,
    // rather than at scope end, keeps crash reporting open until they are destroyed.
    window.reset();
    guard.reset();
    app.reset();
    CrashReporting::close();
    return status;
}
