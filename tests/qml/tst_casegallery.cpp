#include "../support/IsolatedEnvironment.h"
#include "ProgramTranslation.h"
#include "WindowStyle.h"
#include "casegallery/GalleryCases.h"
#include "casegallery/GalleryPageTypes.h"
#include "settingspage/ShellFakes.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

// Runs the QML test cases of the gallery page in a window styled as the program's, with
// settings in a home of their own, a real gallery and proxy, the program's translations, and
// stand-ins for the gallery page controller and the sample list under the names the page
// imports.
class CaseGallerySetup : public QObject
{
    Q_OBJECT

public:
    CaseGallerySetup()
    {
        m_isolation.applyToThisProcess();
        IsolatedEnvironment::useProgramNames();
    }

public slots:
    void applicationAvailable()
    {
        prepareControlsWindow();
        QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
        registerGalleryPageTypes(QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR)).toString());
        qmlRegisterSingletonInstance("GlimoraTest", 1, 0, "GalleryCases", new GalleryCases(qApp));
        qmlRegisterSingletonInstance("GlimoraTest", 1, 0, "ProgramTranslation", new ProgramTranslation(qApp));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *application = new FakeApplicationController(engine);
        application->setStoredLanguage(QStringLiteral("en_US"));
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), application);
        engine->addImageProvider(QStringLiteral("gallery"), new FlatImageProvider);
    }

private:
    IsolatedEnvironment m_isolation;
};

QUICK_TEST_MAIN_WITH_SETUP(casegallery, CaseGallerySetup)

#include "tst_casegallery.moc"
