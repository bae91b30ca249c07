/*
 * Runs a GMExtensionManager against a local HTTP responder and checks which paths it requests,
 * which files it stores and how its counts, flags and signals follow. A test first sets up the
 * responder's answers, then calls makeManager(), which saves the service address before the
 * manager is constructed, and then waits in the QTRY macros, which keep the event loop running.
 * Held answers freeze a download midway so that the manager can be looked at. cleanup() undoes the
 * changes to settings, time scale, TMPDIR and the data folder, so tests do not depend on each
 * other.
 */
#include "GMExtensionDataPath.h"
#include "GMExtensionManager.h"
#include "GMServiceAddress.h"
#include "GMTimeScale.h"

#include "../support/IsolatedEnvironment.h"
#include "../support/LogRecorder.h"
#include "../support/LoopbackResponder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Just names to ask for: the contents come from fileBody().
const QString modelName = QStringLiteral("shape_predictor_68_face_landmarks.dat");
const QString secondName = QStringLiteral("second_model.dat");
// Upper limit of a wait in milliseconds. The waits end as soon as their condition holds, so only a
// failing test takes this long.
constexpr int timeout = 20000;

// Repeatable contents: byte i is (31 * i + seed) % 251, so seed 1 starts with 1, 32, 63. The
// pattern repeats every 251 bytes, which does not divide 64 KiB, so a lost or shifted block shows
// in a comparison. The product fits an int up to about 69 million bytes, far above the sizes used
// here.
QByteArray fileBody(int size, int seed)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char((i * 31 + seed) % 251);
    return body;
}

LoopbackResponder::Answer dataFile(const QByteArray &body, LoopbackResponder::Kind kind = LoopbackResponder::Kind::Respond)
{
    return {kind, 200, body, "application/octet-stream"};
}

// The path the manager should request below the service's base address. The name is not
// percent-encoded, which is right for the plain names used here.
QByteArray downloadPath(const QString &fileName)
{
    return "/extensions/3.1/" + fileName.toUtf8();
}

QString extensionFile(const QString &fileName)
{
    return QDir(extensionDataPath()).filePath(fileName);
}

// Gives an empty array for a missing file as well as for an empty one, so compare it only with
// contents that are not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Downloads that are still in, or were left in, the temporary folder.
QStringList temporaryDownloads()
{
    // The folder is looked up anew on each call and follows TMPDIR. A test that redirects TMPDIR
    // must put it back before calling this.
    const QDir folder(QStandardPaths::standardLocations(QStandardPaths::TempLocation).value(0));
    return folder.entryList({QStringLiteral("{*}.dat")}, QDir::Files);
}

// What stands in the way of storing a file: TMPDIR names a plain file, so nothing can be created
// in it, or a folder already has the name of the data file.
enum class Obstacle { None, TemporaryFolderIsAFile, FolderInTheWay };

// How the server delivers a data file: whole with its length, whole without a length (its end is
// the connection's close), compressed with the length of the compressed bytes, or cut short in a
// reply that Qt finishes without an error.
enum class Delivery { Whole, Unsized, Compressed, CutWithoutError };

// A reply that announces `announced` bytes (Content-Length), delivers body and finishes without
// an error: what Qt's own reply may do under load when the server closes the connection inside
// the body.
class ErrorlessReply : public QNetworkReply
{
public:
    ErrorlessReply(const QNetworkRequest &request, const QByteArray &body, qint64 announced, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setHeader(QNetworkRequest::ContentLengthHeader, announced);
        m_body.setData(body);
        m_body.open(QIODevice::ReadOnly);
        // The reply is a device of its own and must be opened besides its buffer, or reads from it
        // fail.
        open(QIODevice::ReadOnly);
        // Queued, because the caller gets the reply only after this constructor returns. Signals
        // emitted here directly would come before anyone could connect to them.
        QMetaObject::invokeMethod(
            this,
            [this, announced] {
                emit metaDataChanged();
                emit readyRead();
                emit downloadProgress(m_body.size(), announced);
                // Marked finished before the signal, so that isFinished() is true in the slots. No
                // error is ever set, so error() stays NoError although the body is short.
                setFinished(true);
                emit finished();
            },
            Qt::QueuedConnection);
    }

    // Required by the base class. There is no connection to close, and a call does not stop the
    // queued finish.
    void abort() override {}
    // QIODevice may already have moved bytes from m_body into its own buffer, so both amounts
    // count. Leaving out the base's part would hide data from a reader that asks first.
    qint64 bytesAvailable() const override { return m_body.bytesAvailable() + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override { return m_body.read(data, maxSize); }

private:
    QBuffer m_body;
};

// Answers every request with an ErrorlessReply.
class ErrorlessNetwork : public QNetworkAccessManager
{
public:
    ErrorlessNetwork(const QByteArray &body, qint64 announced)
        : m_body(body)
        , m_announced(announced)
    {
    }

protected:
    // The operation and the outgoing data are ignored, since every request gets the same answer.
    // The manager is the parent, so a reply nobody deletes goes with it.
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        return new ErrorlessReply(request, m_body, m_announced, this);
    }

private:
    const QByteArray m_body;
    const qint64 m_announced;
};

} // namespace

// Lets these enums be columns of test data. The macro has to stand at global scope, hence after
// the namespace is closed.
Q_DECLARE_METATYPE(LoopbackResponder::Kind)
Q_DECLARE_METATYPE(Obstacle)
Q_DECLARE_METATYPE(Delivery)

class TestGMExtensionManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadsAMissingFile_data();
    void downloadsAMissingFile();
    void neverFetchesAPresentFile();
    void countsANameOnce_data();
    void countsANameOnce();
    void watchdogAbortsAStalledDownload();
    void downloadStartedLateInTheWatchdogCycleIsNotAborted();
    void retryClearsPendingAtOnceAndFetchesAgain();
    void downloadsOneFileAfterAnother();
    void failureLeavesTheWaitingFilesForARetry();
    void failedDownloadLeavesNothingBehind_data();
    void failedDownloadLeavesNothingBehind();
    void storesOnlyAWholeBody_data();
    void storesOnlyAWholeBody();
    void destroyedDuringADownloadLeavesNoTemporaryFile();
    void startsNoDownloadWithoutAService_data();
    void startsNoDownloadWithoutAService();

private:
    // Without a network of its own, the manager uses m_network.
    std::unique_ptr<GMExtensionManager> makeManager(const QString &address, QNetworkAccessManager *network = nullptr);
    QByteArrayList requestedPaths() const;

    QByteArray m_temporaryFolder;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<LoopbackResponder> m_responder;
};

void TestGMExtensionManager::initTestCase()
{
    m_temporaryFolder = qgetenv("TMPDIR");
    // Without the folder there is nothing for cleanup() to restore, and a failure here keeps the
    // tests from running at all.
    QVERIFY(!m_temporaryFolder.isEmpty());
}

void TestGMExtensionManager::init()
{
    // An unexpected warning fails the test. The setting lasts for one test only, so it is made
    // here and not in initTestCase(). Expected warnings must be named with ignoreMessage() before
    // they come.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    m_network = std::make_unique<QNetworkAccessManager>();
    m_responder = std::make_unique<LoopbackResponder>();
    QVERIFY(m_responder->listen());
}

void TestGMExtensionManager::cleanup()
{
    // The managers are local to the tests and already gone, so nothing uses the network object or
    // the responder any more.
    m_responder.reset();
    m_network.reset();
    setGmTimeScale(1);
    qputenv("TMPDIR", m_temporaryFolder);
    QSettings().remove(QLatin1String(GMServiceAddress::contentDeliveryKey));
    // Also succeeds when the folder does not exist.
    QVERIFY(QDir(extensionDataPath()).removeRecursively());
}

std::unique_ptr<GMExtensionManager> TestGMExtensionManager::makeManager(const QString &address,
                                                                      QNetworkAccessManager *network)
{
    // Saved before the constructor runs, so that the manager finds the address whenever it looks
    // for it.
    QSettings().setValue(QLatin1String(GMServiceAddress::contentDeliveryKey), address);
    return std::make_unique<GMExtensionManager>(network ? network : m_network.get(), nullptr);
}

// Paths in the order the requests came. Tests compare the complete list, so a surplus request
// fails them too.
QByteArrayList TestGMExtensionManager::requestedPaths() const
{
    QByteArrayList paths;
    for (const LoopbackResponder::Request &request : m_responder->requests())
        paths.append(request.path);
    return paths;
}

void TestGMExtensionManager::downloadsAMissingFile_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QByteArray>("prefix");

    QTest::newRow("host only") << QString() << QByteArray();
    QTest::newRow("host with a folder") << QStringLiteral("/cdn") << QByteArray("/cdn");
    // A trailing slash must not be doubled: the address ending in /cdn/ leads to the same path,
    // /cdn/extensions/3.1/ and the name, as the one without it.
    QTest::newRow("folder with a trailing slash") << QStringLiteral("/cdn/") << QByteArray("/cdn");
}

void TestGMExtensionManager::downloadsAMissingFile()
{
    QFETCH(QString, basePath);
    QFETCH(QByteArray, prefix);

    // Large enough to arrive in several pieces.
    const QByteArray body = fileBody(300 * 1024, 1);
    m_responder->setDefaultAnswer(dataFile(body));
    const auto manager = makeManager(m_responder->address() + basePath);
    // Nothing in this test has created the folder, so having it here is the work of the manager's
    // constructor.
    QVERIFY(QFileInfo(extensionDataPath()).isDir());
    QSignalSpy progress(manager.get(), &GMExtensionManager::progress);
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    manager->addRequiredExtension(modelName);
    // The download counts as running as soon as the call returns, before the event loop has had a
    // turn.
    QVERIFY(manager->isDownloadingRequirements());
    QCOMPARE(manager->queuedTotalCount(), 1);
    QCOMPARE(manager->downloadedCount(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, timeout);
    QCOMPARE(manager->downloadedCount(), 1);
    // The total stays at 1 after success, so the counts read 1 of 1. After a failure it goes back
    // to 0, as the later tests show.
    QCOMPARE(manager->queuedTotalCount(), 1);
    QVERIFY(!manager->isDownloadingRequirements());
    QVERIFY(!manager->hasPendingDownloads());
    QCOMPARE(readFile(extensionFile(modelName)), body);
    QVERIFY(temporaryDownloads().isEmpty());

    QCOMPARE(m_responder->requests().size(), 1);
    QCOMPARE(m_responder->requests().constFirst().method, QByteArray("GET"));
    QCOMPARE(m_responder->requests().constFirst().path, prefix + downloadPath(modelName));

    QVERIFY(!progress.isEmpty());
    const QVariantList last = progress.constLast();
    // The last report must be complete, with received and total both at 307200 bytes. Earlier
    // reports are left unchecked, as their number depends on how the data arrives.
    QCOMPARE(last.value(0).toLongLong(), qlonglong(body.size()));
    QCOMPARE(last.value(1).toLongLong(), qlonglong(body.size()));
}

void TestGMExtensionManager::neverFetchesAPresentFile()
{
    QVERIFY(QDir().mkpath(extensionDataPath()));
    QFile present(extensionFile(modelName));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.write("kept");
    present.close();
    m_responder->setDefaultAnswer(dataFile(fileBody(1024, 2)));
    const auto manager = makeManager(m_responder->address());
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    manager->addRequiredExtension(modelName);
    // A file that is present is neither queued nor counted as downloaded.
    QVERIFY(!manager->isDownloadingRequirements());
    QCOMPARE(manager->queuedTotalCount(), 0);
    QCOMPARE(manager->downloadedCount(), 0);

    // A missing file fetched afterwards is the only request the peer ever sees.
    manager->addRequiredExtension(secondName);
    // If the present file had caused this signal, the wait would end at once and the list of
    // requests below would not match.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, timeout);
    QCOMPARE(requestedPaths(), QByteArrayList{downloadPath(secondName)});
    QCOMPARE(readFile(extensionFile(modelName)), QByteArray("kept"));
}

void TestGMExtensionManager::countsANameOnce_data()
{
    QTest::addColumn<QStringList>("enqueued");
    QTest::addColumn<QByteArrayList>("fetched");

    QTest::newRow("while it waits behind another")
        << QStringList{modelName, secondName, secondName}
        << QByteArrayList{downloadPath(modelName), downloadPath(secondName)};
    QTest::newRow("while its own download runs")
        << QStringList{modelName, modelName} << QByteArrayList{downloadPath(modelName)};
}

void TestGMExtensionManager::countsANameOnce()
{
    QFETCH(QStringList, enqueued);
    QFETCH(QByteArrayList, fetched);

    // The first download is held back, so that every name is enqueued while it runs.
    m_responder->enqueue(dataFile(fileBody(1024, 3), LoopbackResponder::Kind::Hold));
    m_responder->setDefaultAnswer(dataFile(fileBody(1024, 4)));
    const auto manager = makeManager(m_responder->address());
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    // enqueueDownload() is called directly, so the names are counted once by the queue itself and
    // not by the check for files on disk.
    for (const QString &name : std::as_const(enqueued))
        manager->enqueueDownload(name);
    // Three calls with two different names give 2, and two calls with one name give 1. The second
    // row shows that the running download is compared too, not just the waiting ones.
    QCOMPARE(manager->queuedTotalCount(), int(fetched.size()));

    // Wait until the answer is really being held, or there would be nothing to release yet.
    QTRY_COMPARE_WITH_TIMEOUT(m_responder->heldCount(), 1, timeout);
    m_responder->releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, timeout);
    QVERIFY(!manager->isDownloadingRequirements());
    QCOMPARE(manager->downloadedCount(), int(fetched.size()));
    QCOMPARE(manager->queuedTotalCount(), int(fetched.size()));
    QCOMPARE(requestedPaths(), fetched);
}

void TestGMExtensionManager::watchdogAbortsAStalledDownload()
{
    // Must come before the manager is made, because its watchdog runs from construction. With the
    // 6 s tick at scale 0.2 noted in the next test, a tick here is about 0.3 s.
    setGmTimeScale(0.01);
    m_responder->setDefaultAnswer(dataFile(fileBody(4096, 5), LoopbackResponder::Kind::Stall));
    const auto manager = makeManager(m_responder->address());
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    manager->addRequiredExtension(modelName);
    QCOMPARE(manager->queuedTotalCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(manager->hasPendingDownloads(), timeout);

    QVERIFY(!manager->isDownloadingRequirements());
    // The aborted file leaves the total, which falls from 1 to 0, and is remembered as pending for
    // a retry. No finished signal comes, so a listener learns of the failure through the pending
    // flag.
    QCOMPARE(manager->queuedTotalCount(), 0);
    QCOMPARE(manager->downloadedCount(), 0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFileInfo::exists(extensionFile(modelName)));
    QVERIFY(temporaryDownloads().isEmpty());
}

void TestGMExtensionManager::downloadStartedLateInTheWatchdogCycleIsNotAborted()
{
    // The watchdog ticks every 6 s from the manager's construction. A download that starts when
    // less than a fifth of a tick is left gets a whole interval to receive its first bytes.
    setGmTimeScale(0.2);
    const QByteArray body = fileBody(2048, 11);
    m_responder->setDefaultAnswer(dataFile(body, LoopbackResponder::Kind::Hold));
    const auto manager = makeManager(m_responder->address());
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);
    // Takes the first timer found below the manager. A further QTimer child could be picked
    // instead, and the checks would then measure the wrong one.
    const auto *watchdog = manager->findChild<QTimer *>();
    QVERIFY(watchdog);
    const int interval = watchdog->interval();

    // With an interval of 6000 ms this waits until fewer than 1200 ms are left.
    QTRY_VERIFY_WITH_TIMEOUT(watchdog->remainingTime() < interval / 5, timeout);
    manager->addRequiredExtension(modelName);
    QVERIFY(manager->isDownloadingRequirements());
    // More than 3000 ms left proves that starting the download restarted the timer. Without a
    // restart, at most 1200 ms would remain and the tick would hit a download that had just begun.
    QVERIFY2(watchdog->remainingTime() > interval / 2, qPrintable(QString::number(watchdog->remainingTime())));
    QTRY_COMPARE_WITH_TIMEOUT(m_responder->heldCount(), 1, timeout);
    QVERIFY(!manager->hasPendingDownloads());
    m_responder->releaseHeld();

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, timeout);
    QVERIFY(!manager->hasPendingDownloads());
    QCOMPARE(readFile(extensionFile(modelName)), body);
}

void TestGMExtensionManager::retryClearsPendingAtOnceAndFetchesAgain()
{
    const QByteArray body = fileBody(2048, 6);
    m_responder->enqueue({LoopbackResponder::Kind::Respond, 404, "no such file", "text/plain"});
    // The second attempt is held back, to look at the manager while it runs.
    m_responder->enqueue(dataFile(body, LoopbackResponder::Kind::Hold));
    const auto manager = makeManager(m_responder->address());
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    manager->addRequiredExtension(modelName);
    // Wait for both conditions, as nothing says that the two flags change in the same step.
    QTRY_VERIFY_WITH_TIMEOUT(manager->hasPendingDownloads() && !manager->isDownloadingRequirements(), timeout);

    manager->retryDownloads();
    // Checked without running the event loop in between: retryDownloads() itself clears the flag
    // and starts the download, so no moment is left in which the old failure still shows.
    QVERIFY(!manager->hasPendingDownloads());
    QVERIFY(manager->isDownloadingRequirements());
    QCOMPARE(manager->queuedTotalCount(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(m_responder->heldCount(), 1, timeout);
    QVERIFY(!manager->hasPendingDownloads());
    m_responder->releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, timeout);
    QVERIFY(!manager->hasPendingDownloads());
    QCOMPARE(manager->downloadedCount(), 1);
    QCOMPARE(readFile(extensionFile(modelName)), body);
    // The same path twice: one request that got the 404 and one from the retry, with no attempt in
    // between.
    QCOMPARE(requestedPaths(), (QByteArrayList{downloadPath(modelName), downloadPath(modelName)}));
}

void TestGMExtensionManager::downloadsOneFileAfterAnother()
{
    const QByteArray firstBody = fileBody(100 * 1024, 7);
    const QByteArray secondBody = fileBody(50 * 1024, 8);
    m_responder->enqueue(dataFile(firstBody));
    m_responder->enqueue(dataFile(secondBody));
    // What the extension data folder holds when each request arrives.
    QList<QStringList> storedAtRequest;
    // Runs when a request arrives and notes the folder's files at that moment, which the final
    // state could not tell.
    m_responder->setRequestObserver([&storedAtRequest](const LoopbackResponder::Request &) {
        storedAtRequest.append(QDir(extensionDataPath()).entryList(QDir::Files));
    });
    const auto manager = makeManager(m_responder->address());
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    manager->addRequiredExtension(modelName);
    manager->addRequiredExtension(secondName);
    QCOMPARE(manager->queuedTotalCount(), 2);

    QTRY_COMPARE_WITH_TIMEOUT(manager->downloadedCount(), 2, timeout);
    // One signal for the whole queue, not one per file, and it has been sent by the time the count
    // is seen at 2.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(requestedPaths(), (QByteArrayList{downloadPath(modelName), downloadPath(secondName)}));
    // The folder is empty at the first request and holds the first file at the second, so a file
    // is stored before the next one is asked for.
    QCOMPARE(storedAtRequest, (QList<QStringList>{{}, {modelName}}));
    QCOMPARE(readFile(extensionFile(modelName)), firstBody);
    QCOMPARE(readFile(extensionFile(secondName)), secondBody);
    // The observer refers to a local list, while the responder lives on until cleanup().
    m_responder->setRequestObserver({});
}

void TestGMExtensionManager::failureLeavesTheWaitingFilesForARetry()
{
    const QByteArray firstBody = fileBody(1024, 12);
    const QByteArray secondBody = fileBody(1024, 13);
    m_responder->enqueue({LoopbackResponder::Kind::Respond, 404, "no such file", "text/plain"});
    m_responder->enqueue(dataFile(firstBody));
    m_responder->enqueue(dataFile(secondBody));
    const auto manager = makeManager(m_responder->address());
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    manager->addRequiredExtension(modelName);
    manager->addRequiredExtension(secondName);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloadingRequirements(), timeout);
    QVERIFY(manager->hasPendingDownloads());
    // One failure stops the queue: the second file is not tried, although its answer stands ready.
    QCOMPARE(requestedPaths(), QByteArrayList{downloadPath(modelName)});
    QCOMPARE(finished.count(), 0);

    manager->retryDownloads();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, timeout);
    QVERIFY(!manager->hasPendingDownloads());
    // The retry begins with the failed file and then takes the waiting one, so the original order
    // is kept.
    QCOMPARE(requestedPaths(), (QByteArrayList{downloadPath(modelName), downloadPath(modelName),
                                               downloadPath(secondName)}));
    // The 404 used up the first answer, so the first body belongs to the retried request.
    QCOMPARE(readFile(extensionFile(modelName)), firstBody);
    QCOMPARE(readFile(extensionFile(secondName)), secondBody);
}

void TestGMExtensionManager::failedDownloadLeavesNothingBehind_data()
{
    QTest::addColumn<LoopbackResponder::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QStringList>("warnings");

    using Kind = LoopbackResponder::Kind;
    QTest::newRow("not found") << Kind::Respond << 404 << Obstacle::None << QStringList();
    QTest::newRow("connection closed at once") << Kind::Close << 200 << Obstacle::None << QStringList();
    QTest::newRow("connection cut in the body") << Kind::Cut << 200 << Obstacle::None << QStringList();
    // Two warnings are expected here: one when the file cannot be opened and another when the
    // download ends without a complete file.
    QTest::newRow("temporary file cannot be opened")
        << Kind::Respond << 200 << Obstacle::TemporaryFolderIsAFile
        << QStringList{QStringLiteral("Unable to open the temporary file"), QStringLiteral("incomplete")};
    QTest::newRow("copy into the folder fails") << Kind::Respond << 200 << Obstacle::FolderInTheWay
                                                << QStringList{QStringLiteral("Unable to copy")};
}

void TestGMExtensionManager::failedDownloadLeavesNothingBehind()
{
    QFETCH(LoopbackResponder::Kind, kind);
    QFETCH(int, status);
    QFETCH(Obstacle, obstacle);
    QFETCH(QStringList, warnings);

    m_responder->setDefaultAnswer({kind, status, fileBody(64 * 1024, 9), "application/octet-stream"});
    const auto manager = makeManager(m_responder->address());
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);
    // Done after the manager is made, so that its construction still sees the normal folder and
    // only the download meets the obstacle.
    if (obstacle == Obstacle::TemporaryFolderIsAFile) {
        const QString notAFolder = QFile::decodeName(m_temporaryFolder) + QStringLiteral("/not-a-folder");
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
    }
    if (obstacle == Obstacle::FolderInTheWay)
        QVERIFY(QDir().mkpath(extensionFile(modelName)));
    // Each expected message must also appear: one that is announced but does not come fails the
    // test.
    for (const QString &warning : std::as_const(warnings))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));

    // Called directly because the folder in the way already has the file's name, which a check for
    // an existing path might take for the file.
    manager->enqueueDownload(modelName);
    QVERIFY(manager->isDownloadingRequirements());
    // Made after the start, so it records the change back to false and not the one to true.
    QSignalSpy downloadingChanged(manager.get(), &GMExtensionManager::isDownloadingRequirementsChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloadingRequirements(), timeout);
    // Restored before the checks, because temporaryDownloads() looks in the folder TMPDIR names.
    qputenv("TMPDIR", m_temporaryFolder);
    QVERIFY(!downloadingChanged.isEmpty());

    QVERIFY(manager->hasPendingDownloads());
    QCOMPARE(manager->downloadedCount(), 0);
    QCOMPARE(manager->queuedTotalCount(), 0);
    QCOMPARE(finished.count(), 0);
    // Asks for a file and not for mere existence, since in the last row the folder of that name is
    // still there.
    QVERIFY(!QFileInfo(extensionFile(modelName)).isFile());
    QVERIFY(temporaryDownloads().isEmpty());
}

void TestGMExtensionManager::storesOnlyAWholeBody_data()
{
    QTest::addColumn<Delivery>("delivery");
    QTest::addColumn<bool>("whole");

    QTest::newRow("announced length met") << Delivery::Whole << true;
    QTest::newRow("no length announced") << Delivery::Unsized << true;
    // The announced length is smaller than the decoded body. Comparing it with the bytes read
    // would reject a whole file, so this row guards against a length check that ignores the
    // encoding.
    QTest::newRow("compressed, its compressed length announced") << Delivery::Compressed << true;
    // The reply reports no error, so only the length can show that the body is incomplete.
    QTest::newRow("body cut short, finished without an error") << Delivery::CutWithoutError << false;
}

void TestGMExtensionManager::storesOnlyAWholeBody()
{
    QFETCH(Delivery, delivery);
    QFETCH(bool, whole);

    const QByteArray body = fileBody(200 * 1024, 14);
    switch (delivery) {
    case Delivery::Whole:
        m_responder->setDefaultAnswer(dataFile(body));
        break;
    case Delivery::Unsized:
        m_responder->setDefaultAnswer(dataFile(body, LoopbackResponder::Kind::Unsized));
        break;
    case Delivery::Compressed: {
        // qCompress puts the length in front of a zlib stream, which is HTTP's "deflate".
        LoopbackResponder::Answer compressed = dataFile(qCompress(body).mid(4));
        // The content length is that of the compressed bytes, while Qt hands the decoded body to
        // the manager.
        compressed.headers = "Content-Encoding: deflate\r\n";
        m_responder->setDefaultAnswer(compressed);
        break;
    }
    case Delivery::CutWithoutError:
        break;
    }
    // Of the 1.06 MiB it announces, the server sends the first 64 KiB.
    ErrorlessNetwork cutNetwork(body.left(64 * 1024), 1114112);
    const LogRecorder log;
    // The cut row never reaches the responder, but the manager still needs a valid address to
    // start a download. cutNetwork is declared earlier and therefore outlives the manager that
    // uses it.
    const auto manager = makeManager(m_responder->address(),
                                     delivery == Delivery::CutWithoutError ? &cutNetwork : nullptr);
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    manager->addRequiredExtension(modelName);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isDownloadingRequirements(), timeout);

    QVERIFY(temporaryDownloads().isEmpty());
    QCOMPARE(manager->hasPendingDownloads(), !whole);
    QCOMPARE(manager->downloadedCount(), whole ? 1 : 0);
    QCOMPARE(manager->queuedTotalCount(), whole ? 1 : 0);
    QCOMPARE(finished.count(), whole ? 1 : 0);
    // A body cut short must not be logged as a success either.
    QCOMPARE(log.linesStartingWith(QStringLiteral("Download successful!")).size(), whole ? 1 : 0);
    if (whole) {
        QCOMPARE(readFile(extensionFile(modelName)), body);
        return;
    }
    QVERIFY(!QFileInfo::exists(extensionFile(modelName)));
    // Still missing, the file is fetched again by a retry.
    manager->retryDownloads();
    // The restarted download is not awaited. It ends with the manager when the function returns.
    QVERIFY(manager->isDownloadingRequirements());
    QCOMPARE(manager->queuedTotalCount(), 1);
}

void TestGMExtensionManager::destroyedDuringADownloadLeavesNoTemporaryFile()
{
    m_responder->setDefaultAnswer(dataFile(fileBody(1024, 10), LoopbackResponder::Kind::Hold));
    auto manager = makeManager(m_responder->address());
    manager->addRequiredExtension(modelName);
    QTRY_COMPARE_WITH_TIMEOUT(m_responder->heldCount(), 1, timeout);
    // The temporary file exists while the answer is held, so finding none after the reset means
    // that it was removed.
    QCOMPARE(temporaryDownloads().size(), 1);

    manager.reset();
    QVERIFY(temporaryDownloads().isEmpty());
    // The answer is let go only after the manager is gone. Its network object is still alive, so
    // this shows that a late reply no longer stores anything.
    m_responder->releaseHeld();
    QCoreApplication::processEvents();
    QVERIFY(!QFileInfo::exists(extensionFile(modelName)));
}

void TestGMExtensionManager::startsNoDownloadWithoutAService_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");

    QTest::newRow("no address") << QString() << false;
    // The address is from a range reserved for documentation, so no real host is contacted even if
    // the refusal did not work.
    QTest::newRow("plain http to another computer") << QStringLiteral("http://192.0.2.1:8080") << true;
}

void TestGMExtensionManager::startsNoDownloadWithoutAService()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);

    // A refused address gives one warning, while a missing one must stay silent, because init()
    // turns an unannounced warning into a failure.
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stays off")));
    const auto manager = makeManager(address);
    QSignalSpy finished(manager.get(), &GMExtensionManager::allDownloadsFinished);

    manager->addRequiredExtension(modelName);
    manager->enqueueDownload(secondName);
    QVERIFY(!manager->isDownloadingRequirements());
    // Without a service the names are dropped, not kept as pending, so there is nothing to retry.
    // Both ways of asking for a file are covered.
    QVERIFY(!manager->hasPendingDownloads());
    QCOMPARE(manager->queuedTotalCount(), 0);
    QCOMPARE(manager->downloadedCount(), 0);
    QCOMPARE(finished.count(), 0);
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMExtensionManager, QCoreApplication)

#include "tst_gmextensionmanager.moc"
