#include "../support/IsolatedEnvironment.h"
#include "OpenedUrls.h"
#include "WindowStyle.h"
#include "loginpages/LoginPageTypes.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

// Lets a test take the computer off the network and back, as the platform object reports it.
class NetworkSwitch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void setOnline(bool online) { GMPlatform::instance()->setConnectedToNetwork(online); }
};

// Runs the QML test cases of the login and sign-up pages in a window styled as the program's,
// with settings in a home of their own, the program's platform object, a stand-in application
// controller, and web addresses recorded instead of opened.
class LoginPagesSetup : public QObject
{
    Q_OBJECT

public:
    LoginPagesSetup()
    {
        m_isolation.applyToThisProcess();
        IsolatedEnvironment::useProgramNames();
    }

public slots:
    void applicationAvailable()
    {
        prepareControlsWindow();
        registerPlatformSingleton();
        qmlRegisterSingletonInstance("GlimoraTest", 1, 0, "OpenedUrls", new OpenedUrls(qApp));
        qmlRegisterSingletonInstance("GlimoraTest", 1, 0, "Network", new NetworkSwitch(qApp));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"),
                                                  new FakeApplicationController(engine));
    }

private:
    IsolatedEnvironment m_isolation;
};

QUICK_TEST_MAIN_WITH_SETUP(loginpages, LoginPagesSetup)

#include "tst_loginpages.moc"
