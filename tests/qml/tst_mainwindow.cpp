#include "../support/IsolatedEnvironment.h"
#include "ContextStandIn.h"
#include "GMEventFilter.h"
#include "OpenedUrls.h"
#include "WindowStyle.h"
#include "casegallery/GalleryPageTypes.h"
#include "loginpages/LoginPageTypes.h"
#include "mainwindow/ShellFakes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

// Runs the QML test cases of the main window and its page host in a window styled as the
// program's, with settings in a home of their own, stand-ins for the application, document and
// updates controllers, and web addresses recorded instead of opened.
class MainWindowSetup : public QObject
{
    Q_OBJECT

public:
    MainWindowSetup()
    {
        m_isolation.applyToThisProcess();
        IsolatedEnvironment::useProgramNames();
    }

public slots:
    void applicationAvailable()
    {
        prepareControlsWindow();
        registerPlatformSingleton();
        qmlRegisterType<GMEventFilter>("com.quorvane.util", 1, 0, "GMEventFilter");
        qmlRegisterType(stubUrl("StubUpdatesController.qml"), "com.quorvane.controllers", 1, 0, "GMUpdatesController");
        registerGalleryPageStubs(QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/../casegallery")).toString());
        auto *openedUrls = new OpenedUrls(qApp);
        // The support link is an e-mail address; no mail program opens either.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), openedUrls, "open");
        qmlRegisterSingletonInstance("GlimoraTest", 1, 0, "OpenedUrls", openedUrls);
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"),
                                                  new FakeShellApplicationController(engine));
        if (!publishContextStandIn(engine, stubUrl("StubDocumentController.qml"), QStringLiteral("DocumentController")))
            qFatal("The stand-in document controller did not load");
    }

private:
    static QUrl stubUrl(const char *name)
    {
        return QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/") + QLatin1String(name));
    }

    IsolatedEnvironment m_isolation;
};

QUICK_TEST_MAIN_WITH_SETUP(mainwindow, MainWindowSetup)

#include "tst_mainwindow.moc"
