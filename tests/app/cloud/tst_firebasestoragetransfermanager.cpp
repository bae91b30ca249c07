/*
 * Tests the transfer manager against a local cloud backend, using real files in a temporary
 * folder. Most tests hold uploads at a backend gate, so that four run and the rest queue, then add
 * requests, cancel or destroy the manager, and open the gate to watch the futures, signals and
 * state settle. Injected faults drive the retry tests. Each test builds its own manager, while
 * backend, app and storage are shared, so cleanup has to open gates, drop faults and drain threads
 * before the next test starts.
 */
#include "cloud/FirebaseStorageTransferManager.h"

#include "firebase/app.h"
#include "firebase/storage.h"
#include "localcloud/Backend.h"
#include "localcloud/Fault.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Manager = FirebaseStorageTransferManager;

namespace {

const QString storageService = QStringLiteral("storage");
const QString putFile = QStringLiteral("putFile");
const QString getFile = QStringLiteral("getFile");
const QString remoteRoot = QStringLiteral("shared/case-1");

// Normalized like the backend's own keys, so the tests look up an object under the same path that
// the manager's transfers use.
QString remotePath(const QString &path)
{
    return localcloud::FileStore::normalize(remoteRoot + QLatin1Char('/') + path);
}

// Whether every future has finished, and the results they gave.
QList<bool> outcomes(const QList<QFuture<bool>> &futures)
{
    QList<bool> results;
    // Unfinished, cancelled without a result and finished with false all give false here. Tests
    // that need to tell them apart also check allFinished. The order of the conditions matters, as
    // result() would block on an unfinished future.
    for (const auto &future : futures)
        results.append(future.isFinished() && future.resultCount() == 1 && future.result());
    return results;
}

// True for an empty list as well.
bool allFinished(const QList<QFuture<bool>> &futures)
{
    return std::all_of(futures.cbegin(), futures.cend(), [](const QFuture<bool> &future) { return future.isFinished(); });
}

} // namespace

// Lets a Fault be stored in a test data column and fetched again by QFETCH.
Q_DECLARE_METATYPE(localcloud::Fault)

class TestFirebaseStorageTransferManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test and each data row, as cleanup runs after each of them.
    void init();
    void cleanup();
    void cleanupTestCase();

    void neverMoreThanFourRun();
    void queuedJobsStartInOrder();
    void laterRequestTakesOverQueuedJob();
    void requestForRunningPathRunsItAgain();
    void retriesGoToTheHeadOfTheQueue();
    void failuresRetryThenFail_data();
    void failuresRetryThenFail();
    void deletesSucceedWhetherOrNotTheObjectExists_data();
    void deletesSucceedWhetherOrNotTheObjectExists();
    void downloadWritesTheLocalFile();
    void storedContentTypeIsTheMimeName_data();
    void storedContentTypeIsTheMimeName();
    void refusedRequests_data();
    void refusedRequests();
    void stateFollowsTheLastFinishedJob();
    void cancelAllResolvesEveryWaiter();
    void waitForIdle();
    void destroyingTheManagerCancelsItsFutures();
    void waiterMayDestroyTheManager();

private:
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }
    QString localRoot() const { return m_root.filePath(QStringLiteral("local")); }
    void writeLocal(const QString &path, const QByteArray &data) const;
    QByteArray remoteData(const QString &path) const;
    std::unique_ptr<Manager> makeManager() const;
    // Uploads count paths p0, p1, ... while the uploads are held at the backend.
    QList<QFuture<bool>> heldUploads(Manager &manager, int count) const;

    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
    // Obtained for m_app in initTestCase and not deleted here. The managers of all tests use it,
    // except in the "no storage" row.
    firebase::storage::Storage *m_storage = nullptr;
};

void TestFirebaseStorageTransferManager::initTestCase()
{
    QVERIFY(m_root.isValid());
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
    m_storage = firebase::storage::Storage::GetInstance(m_app.get());
    QVERIFY(m_storage);
}

// Each test starts without a local folder. removeRecursively also succeeds when there is none, as
// on the first run.
void TestFirebaseStorageTransferManager::init()
{
    QVERIFY(QDir(localRoot()).removeRecursively());
}

// Held uploads have to be let go before the wait, or their threads would stay busy until it times
// out. Objects are removed last, once no transfer can write them again. Tests that store under
// other names remove those themselves.
void TestFirebaseStorageTransferManager::cleanup()
{
    backend()->gates().releaseAll();
    backend()->faults().clear();
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    // Let the last completions reach the event loop before the next test's manager exists.
    QCoreApplication::processEvents();
    for (const QString &path : {QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2"),
                                QStringLiteral("p3"), QStringLiteral("p4"), QStringLiteral("p5"),
                                QStringLiteral("p6"), QStringLiteral("a.bin")})
        backend()->files().remove(remotePath(path));
}

void TestFirebaseStorageTransferManager::cleanupTestCase()
{
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

// Creates missing parent folders first, since init removes the whole local folder.
void TestFirebaseStorageTransferManager::writeLocal(const QString &path, const QByteArray &data) const
{
    const QString file = QDir(localRoot()).filePath(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Replaced, not rewritten in place: a transfer that already opened the file keeps reading
    // what it opened.
    QSaveFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    QVERIFY(out.commit());
}

// Gives "<missing>" when there is no object, so that a missing object differs from an empty one.
QByteArray TestFirebaseStorageTransferManager::remoteData(const QString &path) const
{
    QFile file(backend()->files().filePath(remotePath(path)));
    if (!backend()->files().object(remotePath(path)) || !file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

// The check sits in a lambda because QVERIFY returns without a value, which this function can't
// do.
std::unique_ptr<Manager> TestFirebaseStorageTransferManager::makeManager() const
{
    auto manager = std::make_unique<Manager>(m_storage);
    [&] { QVERIFY(manager->setRoots(localRoot(), remoteRoot)); }();
    return manager;
}

// Each file holds its own name as content, so a mixed-up upload can be recognised. The gate is
// still held on return, and the calling test has to release it to let the uploads finish.
QList<QFuture<bool>> TestFirebaseStorageTransferManager::heldUploads(Manager &manager, int count) const
{
    backend()->gates().hold(storageService, putFile);
    QList<QFuture<bool>> futures;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("p%1").arg(i);
        writeLocal(path, path.toUtf8());
        futures.append(manager.upload(path));
    }
    // At most four uploads run at once, so a count of 6 waits for 4 at the gate and leaves two in
    // the queue. If an upload fails before the gate, the wait ends only when another has taken its
    // place.
    [&] { QTRY_COMPARE(backend()->gates().inFlight(storageService, putFile), std::min(count, 4)); }();
    return futures;
}

void TestFirebaseStorageTransferManager::neverMoreThanFourRun()
{
    const auto manager = makeManager();
    QSignalSpy uploaded(manager.get(), &Manager::fileUploaded);
    const QList<QFuture<bool>> futures = heldUploads(*manager, 6);
    QCOMPARE(manager->state(), Manager::Draining);
    QVERIFY(!futures[4].isFinished());

    backend()->gates().release(storageService, putFile);
    QTRY_VERIFY(allFinished(futures));
    QCOMPARE(outcomes(futures), QList<bool>(6, true));
    // The highest number of uploads at the backend together stays at 4, even while the queue
    // drains.
    QCOMPARE(backend()->gates().peak(storageService, putFile), 4);
    QCOMPARE(uploaded.size(), 6);
    // The last two waited in the queue, so they finish after the first of the four.
    QVERIFY(uploaded.at(0).at(0).toString() < QStringLiteral("p4"));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(remoteData(QStringLiteral("p%1").arg(i)), QStringLiteral("p%1").arg(i).toUtf8());
    QCOMPARE(manager->state(), Manager::Idle);
}

// The order of the queue shows in what a cancel ends at once. With p0 failed, p1 to p4 are running
// and p5 is the only one queued. Had p5 started ahead of p4, the two checks after the cancel would
// be the other way round.
void TestFirebaseStorageTransferManager::queuedJobsStartInOrder()
{
    const auto manager = makeManager();
    // p0 fails at once, outside the held gate, and frees its place for the first queued job.
    backend()->faults().add(storageService, putFile, remotePath(QStringLiteral("p0")), localcloud::Fault::failing(2));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Storage task failed: \"p0\"")));
    const QList<QFuture<bool>> futures = heldUploads(*manager, 6);
    // Already finished: four uploads at the gate without p0 means that p4 has started, which
    // needed the place p0 gave up.
    QVERIFY(futures[0].isFinished());
    QVERIFY(!futures[0].result());

    // Queued jobs end at the cancel, running ones only when their transfers end.
    manager->cancelAll();
    QVERIFY(!futures[4].isFinished());
    QVERIFY(futures[5].isFinished());
    backend()->gates().release(storageService, putFile);
    QTRY_VERIFY(allFinished(futures));
    // Uploads cancelled while running report false, even though the backend let their transfers go
    // on.
    QCOMPARE(outcomes(futures), QList<bool>(6, false));
}

// Four held uploads fill all places, so the upload of a.bin is still queued when its removal is
// requested. The removal replaces it, and one delete then answers both callers with true.
void TestFirebaseStorageTransferManager::laterRequestTakesOverQueuedJob()
{
    const auto manager = makeManager();
    // The old object gives the removal something to delete, and the local file would be uploaded
    // if the first request still ran.
    QVERIFY(backend()->files().write(remotePath(QStringLiteral("a.bin")), "old", {}));
    writeLocal(QStringLiteral("a.bin"), "new");
    QSignalSpy uploaded(manager.get(), &Manager::fileUploaded);
    QSignalSpy deleted(manager.get(), &Manager::fileDeleted);
    const QList<QFuture<bool>> running = heldUploads(*manager, 4);

    const QFuture<bool> upload = manager->upload(QStringLiteral("a.bin"));
    const QFuture<bool> removal = manager->remove(QStringLiteral("a.bin"));
    backend()->gates().release(storageService, putFile);
    QTRY_VERIFY(upload.isFinished() && removal.isFinished());

    QVERIFY(upload.result());
    QVERIFY(removal.result());
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral("a.bin"));
    QTRY_VERIFY(allFinished(running));
    // Only p0 to p3 were uploaded. A fifth signal would mean that the replaced upload of a.bin had
    // run.
    QCOMPARE(uploaded.size(), 4);
    QCOMPARE(remoteData(QStringLiteral("a.bin")), QByteArray("<missing>"));
}

// An upload requested while the same path is running can't replace that run, so the path is
// transferred once more. The newer content must win, and both callers get true with a single
// fileUploaded signal.
void TestFirebaseStorageTransferManager::requestForRunningPathRunsItAgain()
{
    const auto manager = makeManager();
    QSignalSpy uploaded(manager.get(), &Manager::fileUploaded);
    const QFuture<bool> first = heldUploads(*manager, 1).constFirst();
    writeLocal(QStringLiteral("p0"), "second");
    const QFuture<bool> second = manager->upload(QStringLiteral("p0"));
    QVERIFY(!first.isFinished());

    backend()->gates().release(storageService, putFile);
    QTRY_VERIFY(first.isFinished() && second.isFinished());
    QVERIFY(first.result());
    QVERIFY(second.result());
    QCOMPARE(uploaded.size(), 1);
    QCOMPARE(remoteData(QStringLiteral("p0")), QByteArray("second"));
    QCOMPARE(manager->state(), Manager::Idle);
}

// Of five uploads, p0 fails once and is retried. Its retry takes the free place before p4, so p0
// to p3 are running when the cancel comes, and p4 is the one that ends at once.
void TestFirebaseStorageTransferManager::retriesGoToTheHeadOfTheQueue()
{
    const auto manager = makeManager();
    backend()->faults().add(storageService, putFile, remotePath(QStringLiteral("p0")), localcloud::Fault::failing(1));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Retrying storage \"p0\" attempt 1 ")));
    const QList<QFuture<bool>> futures = heldUploads(*manager, 5);

    // p0 failed before reaching the held gate and runs again ahead of p4, which still waits.
    manager->cancelAll();
    QVERIFY(!futures[0].isFinished());
    QVERIFY(futures[4].isFinished());
    backend()->gates().release(storageService, putFile);
    QTRY_VERIFY(allFinished(futures));
}

// A job gets one first attempt and up to three retries. Three failures therefore still end in
// success on the fourth attempt, while four failures use up all attempts. Some errors end the job
// at the first attempt, which rows with 0 retries and outcome false show.
void TestFirebaseStorageTransferManager::failuresRetryThenFail_data()
{
    using localcloud::Fault;
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("retries");
    QTest::addColumn<bool>("outcome");

    QTest::newRow("upload fails three times") << putFile << Fault::failing(1) << 3 << 3 << true;
    QTest::newRow("upload fails four times") << putFile << Fault::failing(1) << 4 << 3 << false;
    QTest::newRow("upload finds no object") << putFile << Fault::failing(2) << 1 << 0 << false;
    QTest::newRow("download fails three times") << getFile << Fault::failing(8) << 3 << 3 << true;
    // A success that names no byte count has not brought the whole object.
    QTest::newRow("download without a byte count three times") << getFile << Fault::noResult() << 3 << 3 << true;
    QTest::newRow("download of a missing object") << getFile << Fault() << 0 << 0 << false;
    // No fault is needed here, as no local file is written. The missing file is retried three
    // times before the job fails.
    QTest::newRow("upload of a missing local file") << QString() << Fault() << 0 << 3 << false;
}

void TestFirebaseStorageTransferManager::failuresRetryThenFail()
{
    QFETCH(QString, operation);
    QFETCH(localcloud::Fault, fault);
    QFETCH(int, failures);
    QFETCH(int, retries);
    QFETCH(bool, outcome);

    const auto manager = makeManager();
    QSignalSpy done(manager.get(), operation == getFile ? &Manager::fileDownloaded : &Manager::fileUploaded);
    QSignalSpy failed(manager.get(), &Manager::taskFailed);
    QSignalSpy errors(manager.get(), &Manager::errorChanged);
    if (failures > 0)
        backend()->faults().add(storageService, operation, {}, fault, failures);
    // The missing object row has no failures and so gets no remote file. The missing local file
    // row has no operation and gets no file at all.
    const bool seedRemote = operation == getFile && failures > 0;
    if (seedRemote)
        QVERIFY(backend()->files().write(remotePath(QStringLiteral("a.bin")), "remote", {}));
    else if (!operation.isEmpty())
        writeLocal(QStringLiteral("a.bin"), "local");

    // One message is expected for each attempt number, so 3 retries need the attempts 1, 2 and 3.
    // A missing one fails the test, and failOnWarning below catches one too many.
    for (int i = 1; i <= retries; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Retrying storage \"a.bin\" attempt %1 ").arg(i)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Retrying storage")));
    if (!outcome)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Storage task failed: \"a.bin\"")));

    const QFuture<bool> future = operation == getFile ? manager->download(QStringLiteral("a.bin"))
                                                      : manager->upload(QStringLiteral("a.bin"));
    QTRY_VERIFY(future.isFinished());
    QCOMPARE(future.result(), outcome);
    // However many attempts a job takes, its callers see one signal: either done or failed. Failed
    // attempts that are retried don't count as errors.
    QCOMPARE(done.size(), outcome ? 1 : 0);
    QCOMPARE(failed.size(), outcome ? 0 : 1);
    QCOMPARE(errors.size(), outcome ? 0 : 1);
    QCOMPARE(manager->hasError(), !outcome);
    // Running out of work after a failure leaves the manager Stalled, not Idle.
    QCOMPARE(manager->state(), outcome ? Manager::Idle : Manager::Stalled);
    if (operation.isEmpty())
        QCOMPARE(manager->lastError(), QStringLiteral("local file missing"));
    if (outcome && operation == getFile) {
        QFile local(QDir(localRoot()).filePath(QStringLiteral("a.bin")));
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCOMPARE(local.readAll(), QByteArray("remote"));
    }
    if (outcome && operation == putFile)
        QCOMPARE(remoteData(QStringLiteral("a.bin")), QByteArray("local"));
}

void TestFirebaseStorageTransferManager::deletesSucceedWhetherOrNotTheObjectExists_data()
{
    QTest::addColumn<bool>("exists");

    QTest::newRow("existing object") << true;
    QTest::newRow("missing object") << false;
}

// Deleting what isn't there already has the wanted result, so it counts as success, with
// fileDeleted sent and no warning or retry.
void TestFirebaseStorageTransferManager::deletesSucceedWhetherOrNotTheObjectExists()
{
    QFETCH(bool, exists);

    const auto manager = makeManager();
    if (exists)
        QVERIFY(backend()->files().write(remotePath(QStringLiteral("a.bin")), "x", {}));
    QSignalSpy deleted(manager.get(), &Manager::fileDeleted);
    QSignalSpy failed(manager.get(), &Manager::taskFailed);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    const QFuture<bool> future = manager->remove(QStringLiteral("a.bin"));
    QTRY_VERIFY(future.isFinished());
    QVERIFY(future.result());
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!backend()->files().object(remotePath(QStringLiteral("a.bin"))));
    QCOMPARE(manager->state(), Manager::Idle);
}

void TestFirebaseStorageTransferManager::downloadWritesTheLocalFile()
{
    const auto manager = makeManager();
    // The local folders photos and deep don't exist yet, so the download has to create them.
    const QString path = QStringLiteral("photos/deep/a.bin");
    QVERIFY(backend()->files().write(remotePath(path), "remote bytes", {}));
    QSignalSpy downloaded(manager.get(), &Manager::fileDownloaded);

    const QFuture<bool> future = manager->download(path);
    QTRY_VERIFY(future.isFinished());
    QVERIFY(future.result());
    QCOMPARE(downloaded.size(), 1);
    QCOMPARE(downloaded.at(0).at(0).toString(), path);
    QFile local(QDir(localRoot()).filePath(path));
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(local.readAll(), QByteArray("remote bytes"));
    // This path isn't in the list that cleanup removes.
    backend()->files().remove(remotePath(path));
}

void TestFirebaseStorageTransferManager::storedContentTypeIsTheMimeName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("contentType");

    QTest::newRow("png by name") << "a.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << "image/png";
    QTest::newRow("json") << "case.json" << QByteArray("{}") << "application/json";
    QTest::newRow("text") << "notes.txt" << QByteArray("plain words") << "text/plain";
    // Without a suffix the name says nothing, so the type has to come from the PNG signature in
    // the data.
    QTest::newRow("png by content") << "preview" << QByteArray("\x89PNG\r\n\x1a\n", 8) << "image/png";
}

void TestFirebaseStorageTransferManager::storedContentTypeIsTheMimeName()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, data);
    QFETCH(QString, contentType);

    const auto manager = makeManager();
    writeLocal(path, data);
    const QFuture<bool> future = manager->upload(path);
    QTRY_VERIFY(future.isFinished());
    QVERIFY(future.result());
    const auto stored = backend()->files().object(remotePath(path));
    QVERIFY(stored);
    QCOMPARE(stored->contentType, contentType);
    backend()->files().remove(remotePath(path));
}

// An empty setup means a working manager, so that the path alone is the reason for refusal. Below
// shared/case-1, x/../../a.bin leads to shared/a.bin: it starts inside the folder but ends outside
// it.
void TestFirebaseStorageTransferManager::refusedRequests_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");

    QTest::newRow("no roots") << "no roots" << "upload" << "a.bin";
    QTest::newRow("no storage") << "no storage" << "upload" << "a.bin";
    QTest::newRow("upload above the folder") << "" << "upload" << "../a.bin";
    QTest::newRow("download through a folder") << "" << "download" << "x/../../a.bin";
    QTest::newRow("delete above the folder") << "" << "remove" << "../../a.bin";
    QTest::newRow("the folder itself") << "" << "upload" << ".";
    QTest::newRow("absolute path") << "" << "download" << "/tmp/a.bin";
}

// Refusals come in two kinds. Without roots or storage, the future is finished on return, with no
// signal and no change of state. A bad path becomes a job that fails later, sends taskFailed and
// leaves the manager Stalled.
void TestFirebaseStorageTransferManager::refusedRequests()
{
    QFETCH(QString, setup);
    QFETCH(QString, operation);
    QFETCH(QString, path);

    auto manager = std::make_unique<Manager>(setup == QLatin1String("no storage") ? nullptr : m_storage);
    if (setup != QLatin1String("no roots"))
        QVERIFY(manager->setRoots(localRoot(), remoteRoot));
    writeLocal(QStringLiteral("a.bin"), "local");
    // Lies just outside the case folder, where ../a.bin would land.
    QVERIFY(backend()->files().write(QStringLiteral("shared/a.bin"), "outside", {}));
    QSignalSpy failed(manager.get(), &Manager::taskFailed);
    QSignalSpy states(manager.get(), &Manager::stateChanged);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Retrying storage")));
    const bool refusedAtOnce = !setup.isEmpty();
    if (!refusedAtOnce)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Storage task failed: ")));

    const QFuture<bool> future = operation == QLatin1String("upload") ? manager->upload(path)
        : operation == QLatin1String("download")                     ? manager->download(path)
                                                                     : manager->remove(path);
    // Checked before the event loop runs again, so a bad path must not have been answered inside
    // the call.
    QCOMPARE(future.isFinished(), refusedAtOnce);
    QTRY_VERIFY(future.isFinished());
    QVERIFY(!future.result());
    QCOMPARE(manager->state(), refusedAtOnce ? Manager::Idle : Manager::Stalled);
    if (refusedAtOnce) {
        QCOMPARE(failed.size(), 0);
        QCOMPARE(states.size(), 0);
    } else {
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("path outside case folder"));
    }
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    // "outside" has 7 bytes. An upload that got through would have left the 5 bytes of "local".
    QCOMPARE(backend()->files().object(QStringLiteral("shared/a.bin"))->size, 7);
    // A download of x/../../a.bin that got through would have written here, one level above the
    // local root.
    QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("a.bin"))));
    backend()->files().remove(QStringLiteral("shared/a.bin"));
}

void TestFirebaseStorageTransferManager::stateFollowsTheLastFinishedJob()
{
    const auto manager = makeManager();
    QSignalSpy states(manager.get(), &Manager::stateChanged);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Storage task failed: ")));
    // Added without a count, the fault hits one call only, so the next upload succeeds.
    backend()->faults().add(storageService, putFile, {}, localcloud::Fault::failing(2));
    writeLocal(QStringLiteral("a.bin"), "local");

    QFuture<bool> future = manager->upload(QStringLiteral("a.bin"));
    QTRY_VERIFY(future.isFinished());
    QCOMPARE(manager->state(), Manager::Stalled);

    future = manager->upload(QStringLiteral("a.bin"));
    QCOMPARE(manager->state(), Manager::Draining);
    QTRY_VERIFY(future.isFinished());
    QVERIFY(future.result());
    QCOMPARE(manager->state(), Manager::Idle);
    // A later success makes the manager Idle again but doesn't clear the error.
    QVERIFY(manager->hasError());

    // A stalled manager is idle again once cancelled.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Storage task failed: ")));
    backend()->faults().add(storageService, putFile, {}, localcloud::Fault::failing(2));
    future = manager->upload(QStringLiteral("a.bin"));
    QTRY_VERIFY(future.isFinished());
    manager->cancelAll();

    // Two failed uploads and one good one each pass through Draining, and the final cancel adds
    // the last Idle. The full list also shows that no state is reported twice in a row.
    QList<Manager::DrainState> seen;
    for (const auto &arguments : std::as_const(states))
        seen.append(arguments.at(0).value<Manager::DrainState>());
    QCOMPARE(seen, (QList<Manager::DrainState>{Manager::Draining, Manager::Stalled, Manager::Draining, Manager::Idle,
                                               Manager::Draining, Manager::Stalled, Manager::Idle}));
}

// Seven uploads leave p0 to p3 running and p4 to p6 queued. The cancel ends the queued ones at
// once, while the running ones keep the manager Draining until their transfers end.
void TestFirebaseStorageTransferManager::cancelAllResolvesEveryWaiter()
{
    const auto manager = makeManager();
    QSignalSpy failed(manager.get(), &Manager::taskFailed);
    QSignalSpy uploaded(manager.get(), &Manager::fileUploaded);
    const QList<QFuture<bool>> futures = heldUploads(*manager, 7);

    manager->cancelAll();
    QCOMPARE(outcomes(futures.mid(4)), QList<bool>(3, false));
    // Needed beside the outcomes, which would be false for unfinished futures too.
    QVERIFY(allFinished(futures.mid(4)));
    QVERIFY(!futures[0].isFinished());
    QCOMPARE(manager->state(), Manager::Draining);

    // A new request for a cancelled running path runs it again once the cancel lands.
    const QFuture<bool> again = manager->upload(QStringLiteral("p0"));
    backend()->gates().release(storageService, putFile);
    QTRY_VERIFY(allFinished(futures) && again.isFinished());
    // The cancelled run's caller shares the outcome of the run that replaced it.
    QCOMPARE(outcomes(futures.mid(0, 4)), (QList<bool>{true, false, false, false}));
    QVERIFY(again.result());
    // A cancel is not a failure: it sends no taskFailed and sets no error. The single upload
    // signal belongs to the new run of p0.
    QCOMPARE(failed.size(), 0);
    QCOMPARE(uploaded.size(), 1);
    QCOMPARE(manager->state(), Manager::Idle);
    QVERIFY(!manager->hasError());
}

// The returned future finishes at once when nothing is running, whether the manager is Idle or
// Stalled. Otherwise it finishes when the work is done or the time in milliseconds is up.
void TestFirebaseStorageTransferManager::waitForIdle()
{
    const auto manager = makeManager();
    QVERIFY(manager->waitForIdle(60000).isFinished());

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Storage task failed: ")));
    backend()->faults().add(storageService, putFile, {}, localcloud::Fault::failing(2));
    writeLocal(QStringLiteral("a.bin"), "local");
    const QFuture<bool> failed = manager->upload(QStringLiteral("a.bin"));
    QTRY_VERIFY(failed.isFinished());
    QCOMPARE(manager->state(), Manager::Stalled);
    QVERIFY(manager->waitForIdle(60000).isFinished());

    const QList<QFuture<bool>> held = heldUploads(*manager, 1);
    const QFuture<void> timedOut = manager->waitForIdle(10);
    const QFuture<void> untilIdle = manager->waitForIdle(60000);
    // A finished future doesn't prove that the manager is idle. After 10 ms this one gives up
    // while p0 is still held, and the longer wait goes on.
    QTRY_VERIFY(timedOut.isFinished());
    QCOMPARE(manager->state(), Manager::Draining);
    QVERIFY(!untilIdle.isFinished());

    backend()->gates().release(storageService, putFile);
    QTRY_VERIFY(untilIdle.isFinished());
    QCOMPARE(manager->state(), Manager::Idle);
    QVERIFY(held.constFirst().result());
}

// Covers four running uploads and a queued one. Callers must not wait forever on a manager that is
// gone, so its futures end as cancelled while the transfers are still held.
void TestFirebaseStorageTransferManager::destroyingTheManagerCancelsItsFutures()
{
    auto manager = makeManager();
    const QList<QFuture<bool>> futures = heldUploads(*manager, 5);
    manager.reset();
    for (const auto &future : futures) {
        QVERIFY(future.isFinished());
        QVERIFY(future.isCanceled());
    }
    // The transfers now finish without their manager. Processing events delivers what they posted,
    // which must not reach the deleted object.
    backend()->gates().release(storageService, putFile);
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    QCoreApplication::processEvents();
}

void TestFirebaseStorageTransferManager::waiterMayDestroyTheManager()
{
    // A case file held only by the continuation of a photo removal lets go of its provider, and
    // so of the provider's manager, while the manager is finishing that very job.
    std::unique_ptr<Manager> manager = makeManager();
    // Becomes null when the manager is deleted, which proves that the continuation really
    // destroyed it.
    const QPointer<Manager> watched(manager.get());
    QVERIFY(backend()->files().write(remotePath(QStringLiteral("a.bin")), "x", {}));
    // Launch::Sync runs the continuation inside the manager's own call that finishes the future.
    // The manager is deleted before that call returns, so it must not touch its members
    // afterwards.
    const QFuture<void> released = manager->remove(QStringLiteral("a.bin"))
                                       .then(QtFuture::Launch::Sync, [&manager](bool) { manager.reset(); });
    QTRY_VERIFY(released.isFinished());
    QVERIFY(watched.isNull());
    QVERIFY(!backend()->files().object(remotePath(QStringLiteral("a.bin"))));
}

// Needs an event loop for queued completions and timeouts, but no GUI.
QTEST_GUILESS_MAIN(TestFirebaseStorageTransferManager)
#include "tst_firebasestoragetransfermanager.moc"
