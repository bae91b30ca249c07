#include "ContextStandIn.h"
#include "EditorPageTypes.h"
#include "WindowStyle.h"
#include "gallerydetailspage/DetailsPageFakes.h"
#include "settingspage/ShellFakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

// Runs the QML test cases of the case information page with a stand-in document controller
// published as the program publishes its own, real photo models, and a home folder of the
// test's own, keeping the page's settings in a test folder.
class GalleryDetailsPageSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        if (!m_home.isValid())
            qFatal("no temporary home folder");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("GlimoraTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_gallerydetailspage"));
        prepareControlsWindow();
        registerEditorPageTypes();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"),
                                                  new FakeApplicationController(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("PhotoModels"), new PhotoModelFactory(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("TestFiles"), new TestFiles(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("testHomeUrl"),
                                                  QUrl::fromLocalFile(QDir(m_home.path()).canonicalPath()).toString());

        if (!publishContextStandIn(engine, QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/StubDocumentController.qml")),
                                   QStringLiteral("DocumentController")))
            qFatal("The stand-in document controller did not load");
    }

private:
    QTemporaryDir m_home;
};

QUICK_TEST_MAIN_WITH_SETUP(gallerydetailspage, GalleryDetailsPageSetup)

#include "tst_gallerydetailspage.moc"
