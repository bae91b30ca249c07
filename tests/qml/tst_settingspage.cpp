#include "ContextStandIn.h"
#include "PlatformSingleton.h"
#include "WindowStyle.h"
#include "settingspage/ShellFakes.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

// Runs the QML test cases of the settings page and the application dialogs in a window styled
// as the program's, with stand-ins for the application and document controllers published as
// the program publishes its own.
class SettingsPageSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        prepareControlsWindow();
        registerPlatformSingleton();
        QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *application = new FakeApplicationController(engine);
        application->setStoredLanguage(QStringLiteral("en_US"));
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), application);

        if (!publishContextStandIn(engine, QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/StubDocumentController.qml")),
                                   QStringLiteral("DocumentController")))
            qFatal("The stand-in document controller did not load");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(settingspage, SettingsPageSetup)

#include "tst_settingspage.moc"
