/*
 * Blocks a file the case must write by putting a folder at its path, then checks that GMCaseFile
 * reports the failure, keeps its earlier state and succeeds once the folder is gone. Each test
 * runs its rows against a local and a cloud provider, with the same assertions for both. The rows
 * share one case folder and one in-process cloud backend, which are emptied between rows. Work
 * finishes asynchronously, so the tests wait for futures and for the cloud to go quiet before they
 * look at files or the outbox.
 */
#include "storage/GMCaseFile.h"

#include "../../support/FutureFailure.h"
#include "../cloud/CaseProviderFixture.h"
#include "cloud/FirebaseCaseDataProvider.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "storage/GMLocalFileCaseDataProvider.h"
#include "tools/UndoCommand.h"
#include "tools/UndoStack.h"

#include "localcloud/DocumentEngine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace caseprovidertest;

namespace {

enum class Kind { Local, Cloud };

// Each call builds a new provider over the same case, so a second one can read back what the first
// one stored.
std::shared_ptr<GMAbstractCaseDataProvider> providerOf(Kind kind)
{
    if (kind == Kind::Local)
        return std::make_shared<GMLocalFileCaseDataProvider>(caseCacheFolder() + u'/');
    return std::make_shared<FirebaseCaseDataProvider>(caseId);
}

QString bundleFile(const QString &relativePath)
{
    return caseCacheFolder() + u'/' + relativePath;
}

// A missing file, a folder at the path and an empty file all give an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage photoOf(const QColor &color)
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(color);
    return photo;
}

bool isUndoClean(const LibVellum::SynchronizingScene &handle)
{
    const SceneLock lock(handle.scene);
    return handle.scene->undoStack()->isClean();
}

// Waits up to 10 seconds while running the event loop, because a future completed on this thread
// could not finish under a blocking wait.
template<typename T>
bool finished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, 10000);
}

// The value of a finished save; false also for one that failed or did not finish.
bool outcomeOf(const QFuture<bool> &save)
{
    // The order of the checks matters: result() blocks on an unfinished future and must not be
    // called on one that holds no result.
    return finished(save) && !save.isCanceled() && save.resultCount() > 0 && save.result();
}

// The message a store failed with, empty when it succeeded; the cloud finishes it on this thread.
QString failureOf(const QFuture<void> &store)
{
    // A store that never ends yields a non-empty text, so it cannot pass for a success, which is
    // the empty string.
    if (!finished(store))
        return QStringLiteral("<not finished>");
    return futureFailure(store);
}

// Uses limits instead of an exact colour because JPEG is lossy. Qt::darkGreen is (0, 128, 0) and
// passes, while Qt::darkRed is (128, 0, 0) and fails on both green and red.
bool isGreen(const QImage &photo)
{
    const QColor centre = photo.pixelColor(photo.width() / 2, photo.height() / 2);
    return !photo.isNull() && centre.green() > 96 && centre.red() < 32 && centre.blue() < 32;
}

const QString photoFile = QStringLiteral("requiredImages/RequiredFrontal.jpg");
const QString exifFile = QStringLiteral("requiredImages/RequiredFrontal.exf");

} // namespace

// Lets QTest carry a Kind in a data column; the macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

// A file that cannot be written to the case's folder (a full disk or something in the way, here
// a folder at its path) is stored nowhere, so neither provider may report it stored: the save or
// the photo fails, the case keeps it as unsaved, and the next attempt writes it.
class TestCaseFileWriteFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void sceneThatCannotBeWrittenStaysUnsaved_data();
    void sceneThatCannotBeWrittenStaysUnsaved();
    void photoThatCannotBeWrittenLeavesTheOldOne_data();
    void photoThatCannotBeWrittenLeavesTheOldOne();

private:
    // Declared before m_app so that the folder outlives the app if the members are destroyed with
    // the app still set.
    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
};

void TestCaseFileWriteFailures::initTestCase()
{
    QVERIFY(m_root.isValid());
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
    cloudtest::signInAs(userId);
    CaseGalleryModel::setRootPath(m_root.filePath(QStringLiteral("gallery")));
}

// Runs after every row. Pending cloud work has to end before the folder and the documents are
// removed, or a late write could bring back files that the next row would find.
void TestCaseFileWriteFailures::cleanup()
{
    settleCloud();
    QVERIFY(waitQuiet());
    QVERIFY(QDir(caseCacheFolder()).removeRecursively());
    localcloud::Backend::current()->documents().removeTree(casePath());
}

// Takes things down in the reverse order of initTestCase: the backend goes idle, then the app
// goes, then the backend closes.
void TestCaseFileWriteFailures::cleanupTestCase()
{
    QVERIFY(localcloud::Backend::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

void TestCaseFileWriteFailures::sceneThatCannotBeWrittenStaysUnsaved_data()
{
    QTest::addColumn<Kind>("kind");

    QTest::newRow("local case") << Kind::Local;
    QTest::newRow("cloud case") << Kind::Cloud;
}

void TestCaseFileWriteFailures::sceneThatCannotBeWrittenStaysUnsaved()
{
    QFETCH(Kind, kind);

    const QString sceneFile = bundleFile(sceneA.toString() + QStringLiteral(".scene"));
    // Creates a folder named like the scene file, along with the case folder above it, so opening
    // that path for writing fails.
    QVERIFY(QDir().mkpath(sceneFile));
    const std::shared_ptr<GMAbstractCaseDataProvider> provider = providerOf(kind);
    GMCaseFile caseFile;
    // The scene's data type has to match the one given to serializeScene at the end, where the
    // stored bytes are compared.
    caseFile.readFromJson(QJsonObject{
        {QStringLiteral("id"), caseId},
        {QStringLiteral("owner_uid"), userId},
        {QStringLiteral("scenes_meta"),
         QJsonArray{QJsonObject{{QStringLiteral("scene_id"), sceneA.toString()},
                                {QStringLiteral("name"), QStringLiteral("Design")},
                                {QStringLiteral("scene_data_type"), QStringLiteral("c_pbin")}}}}});
    caseFile.setDataProvider(provider);

    // An edit as the editor makes one, handed to the case.
    const LibVellum::SynchronizingScene scene{std::make_shared<LibVellum::Scene>()};
    {
        // The pushed command makes the undo stack unclean, and the inner block releases the lock
        // before the case gets the scene.
        const SceneLock lock(scene.scene);
        auto layer = std::make_shared<LibVellum::ContentLayer>();
        layer->setTag(RequiredFrontal);
        scene.scene->addContentLayer(layer);
        scene.scene->undoStack()->push(std::make_shared<LibVellum::UndoCommand>(QStringLiteral("edit")));
    }
    QVERIFY(caseFile.setScene(scene, sceneA.toString()));
    const QSignalSpy saved(&caseFile, &GMCaseFile::caseSavedSuccessfully);
    const QSignalSpy failed(&caseFile, &GMCaseFile::caseSaveFailed);

    // Must come before the save. QTest also fails the test if this warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Save write failed: ")));
    QCOMPARE(outcomeOf(caseFile.save(false)), false);
    QVERIFY(waitQuiet());
    QCOMPARE(saved.count(), 0);
    // outcomeOf is false for a timeout too, so this count is what proves that the failure was
    // reported.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!caseFile.isClean());
    QVERIFY(!isUndoClean(scene));
    // A scene that did not reach the disk must be neither queued for upload nor present in the
    // cloud.
    QVERIFY(outboxEntries(caseCacheFolder()).isEmpty());
    QVERIFY(!localcloud::Backend::current()->documents().document(scenePath(sceneA)));

    // Once the way is clear, the next save writes the edit.
    QVERIFY(QDir(sceneFile).removeRecursively());
    // No new edit is made here, so this save succeeds with the edit that the failed one left
    // pending. The spies keep counting across both saves, hence one of each signal.
    QVERIFY(outcomeOf(caseFile.save(false)));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(failed.count(), 1);
    QVERIFY(caseFile.isClean());
    QVERIFY(isUndoClean(scene));
    QVERIFY(waitQuiet());
    const QByteArray stored = GMCaseFile::serializeScene(QStringLiteral("c_pbin"), scene.scene);
    // Reads through a new provider, so the bytes do not come from the instance that saved them.
    QCOMPARE(resultOf(providerOf(kind)->readSceneData(sceneA)), stored);
}

void TestCaseFileWriteFailures::photoThatCannotBeWrittenLeavesTheOldOne_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("blocked");

    QTest::newRow("local case, the photo") << Kind::Local << photoFile;
    QTest::newRow("cloud case, the photo") << Kind::Cloud << photoFile;
    QTest::newRow("local case, its EXIF block") << Kind::Local << exifFile;
    QTest::newRow("cloud case, its EXIF block") << Kind::Cloud << exifFile;
}

void TestCaseFileWriteFailures::photoThatCannotBeWrittenLeavesTheOldOne()
{
    QFETCH(Kind, kind);
    QFETCH(QString, blocked);

    const std::shared_ptr<GMAbstractCaseDataProvider> provider = providerOf(kind);
    GMCaseFile caseFile(QUuid::fromString(caseId));
    caseFile.setDataProvider(provider);
    // Gives the EXIF rows an old red photo to protect. In the photo rows the folder takes the
    // photo's own path, so there is no old photo and oldPhoto is empty.
    if (blocked != photoFile)
        QCOMPARE(failureOf(caseFile.setCasePhoto(photoOf(Qt::darkRed), QByteArray(), RequiredFrontal)), QString());
    QVERIFY(waitQuiet());
    const QByteArray oldPhoto = readAll(bundleFile(photoFile));
    // Counted after the cloud is quiet, so the first photo's upload cannot change the number
    // later.
    const qsizetype oldEntries = outboxEntries(caseCacheFolder()).size();
    QVERIFY(QDir().mkpath(bundleFile(blocked)));

    QVERIFY(!failureOf(caseFile.setCasePhoto(photoOf(Qt::darkGreen), "exif", RequiredFrontal)).isEmpty());
    QVERIFY(waitQuiet());
    // In the EXIF rows the photo's own path is free, so this catches a new photo left in place
    // although its EXIF block failed. The outbox must not have gained an entry either.
    QCOMPARE(readAll(bundleFile(photoFile)), oldPhoto);
    QCOMPARE(outboxEntries(caseCacheFolder()).size(), oldEntries);

    QVERIFY(QDir(bundleFile(blocked)).removeRecursively());
    QCOMPARE(failureOf(caseFile.setCasePhoto(photoOf(Qt::darkGreen), "exif", RequiredFrontal)), QString());
    QVERIFY(isGreen(QImage(bundleFile(photoFile))));
    QCOMPARE(readAll(bundleFile(exifFile)), QByteArray("exif"));
}

QTEST_MAIN(TestCaseFileWriteFailures)
#include "tst_casefilewritefailures.moc"
