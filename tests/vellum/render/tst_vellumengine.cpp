/*
 * Checks what starting the library through VellumEngine does to state the whole process shares:
 * the data root, the cache path, the current directory and the graphics device. Before each test
 * row init() saves the paths and directory and plants known values, and cleanup() stops the
 * library and puts the saved ones back, so rows do not depend on their order. A test tells from
 * the planted values whether the engine wrote a path or left it. One GL context, made at the
 * start, serves all rows.
 */
#include "GlTestContext.h"

#include "render/GraphicsDevice.h"
#include "render/LibraryGlobals.h"
#include "render/VellumEngine.h"
#include "render/VellumLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

QString canonical(const QString &path)
{
    // Resolves symbolic links, so a temporary folder reached through a link still compares equal.
    // A path that does not exist gives an empty string, so two missing folders would compare equal
    // too.
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

class TestVellumEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initializeStartsLibraryAndSetsFolders_data();
    void initializeStartsLibraryAndSetsFolders();
    void laterInitializeChangesNothing_data();
    void laterInitializeChangesNothing();
    void emptyDataFolderKeepsPaths();
    void qmlCreatesEngine();

private:
    GlTestContext m_gl;
    QTemporaryDir m_dataFolder;
    QTemporaryDir m_elsewhere;
    // State from before the current row. A test that changes another global setting needs a field
    // here, saved in init() and restored in cleanup().
    QString m_savedCurrentDir;
    QString m_savedDataRoot;
    QString m_savedCachePath;
    QString m_savedApplicationDataFolder;
};

void TestVellumEngine::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(m_dataFolder.isValid());
    QVERIFY(m_elsewhere.isValid());
    // The engine moves to the executable's folder: the test must start somewhere else.
    QVERIFY(canonical(m_elsewhere.path()) != canonical(QCoreApplication::applicationDirPath()));
}

void TestVellumEngine::init()
{
    m_savedCurrentDir = QDir::currentPath();
    m_savedDataRoot = dataRootPath();
    m_savedCachePath = cachePath();
    m_savedApplicationDataFolder = applicationDataFolder();

    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
    setApplicationDataFolder(m_dataFolder.path());
    // Not empty, so a start keeps them; a test that wants the engine to fill in a path empties it
    // first.
    setDataRootPath(QStringLiteral("/before/root"));
    setCachePath(QStringLiteral("/before/cache"));
}

void TestVellumEngine::cleanup()
{
    QVERIFY(m_gl.makeCurrent());
    // A failed check returns from its test at once, so the library is stopped here and not only in
    // the tests. This also runs after rows that have already deinitialized or never started it.
    shutdown();
    QDir::setCurrent(m_savedCurrentDir);
    setDataRootPath(m_savedDataRoot);
    setCachePath(m_savedCachePath);
    setApplicationDataFolder(m_savedApplicationDataFolder);
}

void TestVellumEngine::initializeStartsLibraryAndSetsFolders_data()
{
    QTest::addColumn<bool>("galleryFirst");
    QTest::newRow("first frame before the gallery") << false;
    // The gallery's folder holds the cases: the engine leaves it, and the cache beside it.
    QTest::newRow("gallery before the first frame") << true;
}

void TestVellumEngine::initializeStartsLibraryAndSetsFolders()
{
    QFETCH(bool, galleryFirst);
    // An empty path counts as not chosen yet: the engine then sets the root to the data folder and
    // the cache to "/cache" below it. Otherwise the values from init() stay.
    if (!galleryFirst) {
        setDataRootPath(QString());
        setCachePath(QString());
    }
    VellumEngine engine;
    QVERIFY(!engine.initialized());

    engine.initialize();

    QVERIFY(engine.initialized());
    QCOMPARE(canonical(QDir::currentPath()), canonical(QCoreApplication::applicationDirPath()));
    QCOMPARE(dataRootPath(), galleryFirst ? QStringLiteral("/before/root") : m_dataFolder.path());
    QCOMPARE(cachePath(), galleryFirst ? QStringLiteral("/before/cache") : m_dataFolder.path() + QStringLiteral("/cache"));
    QVERIFY(GraphicsDevice::instance());

    engine.deinitialize();
    QCOMPARE(GraphicsDevice::instance(), nullptr);
    // Only a start is remembered: the engine never starts the library again.
    QVERIFY(engine.initialized());
}

void TestVellumEngine::laterInitializeChangesNothing_data()
{
    QTest::addColumn<bool>("deinitializeFirst");
    QTest::newRow("second call") << false;
    QTest::newRow("after deinitialize") << true;
}

void TestVellumEngine::laterInitializeChangesNothing()
{
    QFETCH(bool, deinitializeFirst);

    setDataRootPath(QString());
    VellumEngine engine;
    engine.initialize();
    // Kept only to compare addresses: the same pointer after the second call means the running
    // device was not replaced.
    const GraphicsDevice *device = GraphicsDevice::instance();
    QVERIFY(device);
    if (deinitializeFirst)
        engine.deinitialize();

    // Everything the first call set is moved away, so that a repeated step would show.
    QTemporaryDir otherData;
    QVERIFY(otherData.isValid());
    setApplicationDataFolder(otherData.path());
    setDataRootPath(QString());
    setCachePath(QString());
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));

    engine.initialize();

    QCOMPARE(canonical(QDir::currentPath()), canonical(m_elsewhere.path()));
    // Still empty, although otherData was there to fill them from: the second call skipped the
    // path step.
    QCOMPARE(dataRootPath(), QString());
    QCOMPARE(cachePath(), QString());
    QCOMPARE(GraphicsDevice::instance(), deinitializeFirst ? nullptr : device);
    QVERIFY(engine.initialized());
}

void TestVellumEngine::emptyDataFolderKeepsPaths()
{
    // Before the shell has chosen its folder the tile cache must not land in "/cache".
    setApplicationDataFolder(QString());
    // Has to come before initialize(). Qt Test also fails the test if the announced warning never
    // arrives, so this line checks for it as well.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("application data folder")));

    VellumEngine engine;
    engine.initialize();

    QCOMPARE(dataRootPath(), QStringLiteral("/before/root"));
    QCOMPARE(cachePath(), QStringLiteral("/before/cache"));
    // The rest of the start still happens: the canvas can draw without case files.
    QVERIFY(engine.initialized());
    QVERIFY(GraphicsDevice::instance());
    QCOMPARE(canonical(QDir::currentPath()), canonical(QCoreApplication::applicationDirPath()));
}

void TestVellumEngine::qmlCreatesEngine()
{
    // Registered by the first engine object; the engines QML makes run the same constructor.
    const VellumEngine first;
    QQmlEngine qml;
    QQmlComponent component(&qml);
    component.setData("import VellumEngine 1.0\nVellumEngine {}\n", QUrl());
    for (int i = 0; i < 2; ++i) {
        // The caller owns what create() returns; each engine is destroyed before the next is made,
        // and before the QML engine.
        const std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        const auto *engine = qobject_cast<VellumEngine *>(object.get());
        QVERIFY(engine);
        QVERIFY(!engine->initialized());
    }
}

QTEST_MAIN(TestVellumEngine)
#include "tst_vellumengine.moc"
