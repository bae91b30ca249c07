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

QTEST_GUILESS_MAIN(TestCloudApp)
#include "tst_cloudapp.moc"
