#include "firebase/app.h"
#include "localcloud/Backend.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestCloudApp : public QObject
{
    Q_OBJECT

private slots:
    void createOpensDefaultBackendUnderDataFolder();
    void firstCreationKeepsItsProjectId();
};

void TestCloudApp::createOpensDefaultBackendUnderDataFolder()
{
    const QTemporaryDir dataFolder;
    QVERIFY(dataFolder.isValid());
    localcloud::Backend::setDataFolder(dataFolder.path());

    QVERIFY(!firebase::App::GetInstance());
    QVERIFY(!localcloud::Backend::current());

    const std::unique_ptr<firebase::App> app(firebase::App::Create());
    QVERIFY(app);
    QCOMPARE(firebase::App::GetInstance(), app.get());
    QCOMPARE(firebase::App::Create(), app.get());

    const localcloud::Backend *backend = localcloud::Backend::current();
    QVERIFY(backend);
    QCOMPARE(backend->folder(), QDir(dataFolder.path()).filePath(QStringLiteral("localcloud")));
    QVERIFY(QDir(backend->folder()).exists());

    localcloud::Backend::close();
}

void TestCloudApp::firstCreationKeepsItsProjectId()
{
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    localcloud::Backend::open(folder.path());

    firebase::AppOptions options;
    options.set_project_id("glimora-test");
    const std::unique_ptr<firebase::App> app(firebase::App::Create(options));
    QCOMPARE(app->options().project_id(), "glimora-test");

    // A later creation returns the existing app; its settings do not replace the first ones.
    firebase::AppOptions other;
    other.set_project_id("other-project");
    QCOMPARE(firebase::App::Create(other), app.get());
    QCOMPARE(app->options().project_id(), "glimora-test");

    localcloud::Backend::close();
}

QTEST_GUILESS_MAIN(TestCloudApp)
#include "tst_cloudapp.moc"
