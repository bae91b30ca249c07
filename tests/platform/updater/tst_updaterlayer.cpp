/*
 * Tests the vpkc_ update functions in two settings. While a TestControl exists, its script decides
 * how managers, checks, downloads and applies answer; without one, a manager reads releases.json
 * from a local feed folder. Objects handed out by the C functions go into owning pointers, and
 * progress and log callbacks fill a Received under its mutex from another thread. Results are
 * compared with the application version 3.5.0 set in initTestCase(), and init() gives every test a
 * new feed folder and an empty download folder.
 */
#include "LocalFeed.h"
#include "UpdaterLayer.h"
#include "UpdaterTestControl.h"

#include "../../support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace updaterlayer;

namespace {

// The C functions return raw pointers and each kind has its own free function, so each gets its
// own deleter. A unique_ptr does not call the deleter for null, so failed calls need no special
// case.
struct ManagerFree
{
    void operator()(vpkc_update_manager_t *manager) const { vpkc_free_update_manager(manager); }
};
struct UpdateFree
{
    void operator()(vpkc_update_info_t *update) const { vpkc_free_update_info(update); }
};
struct AssetFree
{
    void operator()(vpkc_asset_t *asset) const { vpkc_free_asset(asset); }
};
using Manager = std::unique_ptr<vpkc_update_manager_t, ManagerFree>;
using Update = std::unique_ptr<vpkc_update_info_t, UpdateFree>;
using Asset = std::unique_ptr<vpkc_asset_t, AssetFree>;

// Gives an empty Manager when creation fails, because the pointer starts as null; the reason can
// then be read with lastError().
Manager newManager(const QString &feed)
{
    vpkc_update_manager_t *manager = nullptr;
    vpkc_new_update_manager(feed.toUtf8().constData(), &manager);
    return Manager(manager);
}

// The error text belongs to the calling thread and a later successful call clears it, so read it
// on the thread that made the failing call and before the next one.
QString lastError()
{
    return QString::fromUtf8(vpkc_last_error());
}

// Copies the strings, so the Release can still be used after the asset is freed.
Release releaseOf(const vpkc_asset_t &asset)
{
    return {QString::fromUtf8(asset.version), asset.size, QString::fromUtf8(asset.notes_markdown),
            QString::fromUtf8(asset.file_name)};
}

// What the layer's callbacks received, and on which thread.
struct Received
{
    QMutex mutex;
    QList<int> percents;
    QStringList logLines;
    // One entry for every callback, whichever of the two functions below received it.
    QList<Qt::HANDLE> threads;
};

// userData is the Received that the test passed along with this function; it has to outlive the
// download call.
void recordProgress(void *userData, int percent)
{
    auto *received = static_cast<Received *>(userData);
    const QMutexLocker locker(&received->mutex);
    received->percents.append(percent);
    received->threads.append(QThread::currentThreadId());
}

void recordLog(void *userData, const char *level, const char *message)
{
    auto *received = static_cast<Received *>(userData);
    const QMutexLocker locker(&received->mutex);
    // Null pointers are written as "(null)" so that a test can tell them from empty text. Both
    // placeholders are filled in one pass, so a percent sign in the level text is not taken for a
    // placeholder.
    received->logLines.append(QStringLiteral("%1|%2").arg(level ? level : "(null)", message ? message : "(null)"));
    received->threads.append(QThread::currentThreadId());
}

// Installs recordLog for one test.
class LogReceiver
{
public:
    LogReceiver() { vpkc_set_logger(recordLog, &m_received); }
    // The destructor body runs before m_received is destroyed, so the layer loses the pointer
    // while it is still valid.
    ~LogReceiver() { vpkc_set_logger(nullptr, nullptr); }
    // The layer holds the address of m_received, and a copy's destructor would switch logging off
    // while the first receiver still expects lines.
    LogReceiver(const LogReceiver &) = delete;
    LogReceiver &operator=(const LogReceiver &) = delete;

    // Returns a copy made under the lock, so the caller can go through it while more lines arrive.
    QStringList lines()
    {
        const QMutexLocker locker(&m_received.mutex);
        return m_received.logLines;
    }
    QList<Qt::HANDLE> threads()
    {
        const QMutexLocker locker(&m_received.mutex);
        return m_received.threads;
    }

private:
    Received m_received;
};

// Higher than the application version 3.5.0, so it also counts as an update by number.
const Release newer{QStringLiteral("3.6.0"), 2048, QStringLiteral("## Fixes\n- faster"), QStringLiteral("Glimora-3.6.0.pkg")};

} // namespace

// Lets a data column and QFETCH carry these types. The macro specializes a Qt template, so it has
// to stand outside any namespace.
Q_DECLARE_METATYPE(updaterlayer::Release)
Q_DECLARE_METATYPE(std::optional<updaterlayer::Release>)

class TestUpdaterLayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void scriptedManagerCreation_data();
    void scriptedManagerCreation();
    void scriptedChecksAnswerInOrder();
    void scriptedPendingRestart_data();
    void scriptedPendingRestart();
    void downloadReportsProgressOnTheLayersThread();
    void heldCheckWaitsUntilOpened_data();
    void heldCheckWaitsUntilOpened();
    void freedManagerIsCountedNeverUsed();
    void applyIsRecorded();
    void logLinesComeFromTheLayersThread();
    void copiesOwnTheirStrings();
    void lastErrorBelongsToItsThread();

    void onlyAnExistingFolderIsAnInstalledFeed_data();
    void onlyAnExistingFolderIsAnInstalledFeed();
    void localFeedCheck_data();
    void localFeedCheck();
    void localFeedDownloadWaitsForRestartAndApplies();
    void localFeedDownloadOfAMissingPackageFails();
    void localFeedDownloadKeepsOnlyTheAnnouncedSize_data();
    void localFeedDownloadKeepsOnlyTheAnnouncedSize();

private:
    // Returns the feed folder, or an empty string when a file could not be written.
    QString writeFeed(const QJsonObject &releases, const QByteArray &package = {});

    std::unique_ptr<QTemporaryDir> m_feed;
};

void TestUpdaterLayer::initTestCase()
{
    // Set once for the whole run, so a test that changes the version has to put it back.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
}

// Downloads are kept on disk and found again by later managers, so one left from an earlier test
// would be reported as waiting for a restart.
void TestUpdaterLayer::init()
{
    m_feed = std::make_unique<QTemporaryDir>();
    QVERIFY(m_feed->isValid());
    // Inside this test program's own data home.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/updates"))
        .removeRecursively();
}

QString TestUpdaterLayer::writeFeed(const QJsonObject &releases, const QByteArray &package)
{
    QFile file(m_feed->filePath(QStringLiteral("releases.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(releases).toJson()) < 0)
        return {};
    // A null array, the default, means that the feed announces a package without having the file.
    // An empty but non-null array still creates one.
    if (!package.isNull()) {
        // The file takes its name from the "package" entry of the same releases object, so the two
        // cannot differ.
        QFile packageFile(m_feed->filePath(releases.value(QLatin1String("package")).toString()));
        if (!packageFile.open(QIODevice::WriteOnly) || packageFile.write(package) != package.size())
            return {};
    }
    return m_feed->path();
}

// An empty refusal stands for a manager that is created.
void TestUpdaterLayer::scriptedManagerCreation_data()
{
    QTest::addColumn<QString>("refusal");

    QTest::newRow("created") << QString();
    QTest::newRow("refused") << QStringLiteral("not an installed build");
}

void TestUpdaterLayer::scriptedManagerCreation()
{
    QFETCH(QString, refusal);

    TestControl control;
    if (!refusal.isEmpty())
        control.failManagerCreation(refusal);
    const QString feed = QStringLiteral("https://updates.example.invalid/feed/");
    // Starts as a non-null pointer that is not a manager, so the test notices if a refused
    // creation leaves the output untouched instead of setting it to null.
    vpkc_update_manager_t *raw = reinterpret_cast<vpkc_update_manager_t *>(this);
    const bool created = vpkc_new_update_manager(feed.toUtf8().constData(), &raw);
    const Manager manager(raw);

    QCOMPARE(created, refusal.isEmpty());
    QCOMPARE(manager != nullptr, refusal.isEmpty());
    QCOMPARE(lastError(), refusal);
    // The feed is recorded even when creation is refused, while only a created manager counts as
    // live.
    QCOMPARE(control.managerFeeds(), QStringList{feed});
    QCOMPARE(control.liveManagers(), refusal.isEmpty() ? 1 : 0);
}

void TestUpdaterLayer::scriptedChecksAnswerInOrder()
{
    TestControl control;
    // Queued answers are used in order, one per check. The third check below finds the queue
    // empty.
    control.queueCheck(CheckResult::update(newer));
    control.queueCheck(CheckResult::error(QStringLiteral("feed unreachable")));
    const Manager manager = newManager(QStringLiteral("feed"));

    vpkc_update_info_t *raw = nullptr;
    QCOMPARE(vpkc_check_for_updates(manager.get(), &raw), int(VPKC_FOUND));
    // Takes ownership before raw is used again for the next check, so the first update is still
    // freed.
    const Update found(raw);
    QVERIFY(found);
    const Release release = releaseOf(found->target_release);
    QCOMPARE(release.version, newer.version);
    QCOMPARE(release.size, newer.size);
    QCOMPARE(release.notesMarkdown, newer.notesMarkdown);
    QCOMPARE(release.fileName, newer.fileName);

    QCOMPARE(vpkc_check_for_updates(manager.get(), &raw), int(VPKC_ERROR));
    // raw still held the address of the first update before this call, so null here shows that a
    // failing check clears it.
    QCOMPARE(raw, nullptr);
    QCOMPARE(lastError(), QStringLiteral("feed unreachable"));

    // Past the script: nothing newer, and the error is cleared.
    QCOMPARE(vpkc_check_for_updates(manager.get(), &raw), int(VPKC_NOTHING));
    QCOMPARE(raw, nullptr);
    QCOMPARE(lastError(), QString());
    // The check that found no scripted answer is counted too.
    QCOMPARE(control.calls(Call::Check), 3);
}

void TestUpdaterLayer::scriptedPendingRestart_data()
{
    QTest::addColumn<std::optional<Release>>("pending");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("result");

    QTest::newRow("nothing waits") << std::optional<Release>() << QString() << int(VPKC_NOTHING);
    QTest::newRow("a release waits") << std::optional(newer) << QString() << int(VPKC_FOUND);
    // A release is set as well, so this row shows that the failure wins over a waiting release.
    QTest::newRow("failure") << std::optional(newer) << QStringLiteral("locked") << int(VPKC_ERROR);
}

void TestUpdaterLayer::scriptedPendingRestart()
{
    QFETCH(std::optional<Release>, pending);
    QFETCH(QString, error);
    QFETCH(int, result);

    TestControl control;
    if (pending)
        control.setPendingRestart(*pending);
    if (!error.isEmpty())
        control.failPendingRestart(error);
    const Manager manager = newManager(QStringLiteral("feed"));

    vpkc_asset_t *raw = nullptr;
    QCOMPARE(vpkc_update_pending_restart(manager.get(), &raw), result);
    const Asset release(raw);
    QCOMPARE(lastError(), error);
    QCOMPARE(release != nullptr, result == VPKC_FOUND);
    // The row that yields a release also sets pending, so reading pending here is valid.
    if (release)
        QCOMPARE(releaseOf(*release).version, pending->version);
}

void TestUpdaterLayer::downloadReportsProgressOnTheLayersThread()
{
    TestControl control;
    // A scripted download is its list of percents followed by an error, and an empty error means
    // success.
    control.queueDownload({{0, 40, 100}, {}});
    control.queueDownload({{0, 10}, QStringLiteral("disk full")});
    const Manager manager = newManager(QStringLiteral("feed"));
    // Answers can be queued after the manager exists, since the script is consulted when the call
    // is made.
    control.queueCheck(CheckResult::update(newer));
    vpkc_update_info_t *raw = nullptr;
    QCOMPARE(vpkc_check_for_updates(manager.get(), &raw), int(VPKC_FOUND));
    const Update found(raw);

    Received received;
    QVERIFY(vpkc_download_updates(manager.get(), found.get(), recordProgress, &received));
    // Every report has run by the time the call returns.
    QCOMPARE(received.percents, (QList<int>{0, 40, 100}));
    for (Qt::HANDLE thread : std::as_const(received.threads)) {
        QVERIFY(thread != QThread::currentThreadId());
        QCOMPARE(thread, control.callbackThread());
    }

    // Uses the same Received, so the percents of the failing download are appended to the three
    // already there.
    QVERIFY(!vpkc_download_updates(manager.get(), found.get(), recordProgress, &received));
    QCOMPARE(lastError(), QStringLiteral("disk full"));
    QCOMPARE(received.percents, (QList<int>{0, 40, 100, 0, 10}));
    // The version is recorded for both downloads, the failed one included.
    QCOMPARE(control.downloadedVersions(), (QStringList{newer.version, newer.version}));
}

void TestUpdaterLayer::heldCheckWaitsUntilOpened_data()
{
    QTest::addColumn<bool>("endControl");

    QTest::newRow("released") << false;
    QTest::newRow("control ends") << true;
}

void TestUpdaterLayer::heldCheckWaitsUntilOpened()
{
    QFETCH(bool, endControl);

    // Held by pointer so that one row can destroy the control while a check is still waiting
    // inside it.
    auto control = std::make_unique<TestControl>();
    control->hold(Call::Check);
    const Manager manager = newManager(QStringLiteral("feed"));
    // A starting value different from the VPKC_NOTHING expected later, so the test can see whether
    // the check has returned.
    std::atomic<int> result = -2;
    std::thread checker([&] {
        vpkc_update_info_t *raw = nullptr;
        result = vpkc_check_for_updates(manager.get(), &raw);
        vpkc_free_update_info(raw);
    });
    // Waits until the other thread is inside the check. Without this the unchanged result could
    // just mean that the thread had not started.
    QTRY_COMPARE(control->inFlight(Call::Check), 1);
    QCOMPARE(result.load(), -2);

    // Both ways have to let the check go on, otherwise join() would never return.
    if (endControl)
        control.reset();
    else
        control->release(Call::Check);
    checker.join();
    // Nothing was queued, so once it is let through the check answers that there is no update.
    QCOMPARE(result.load(), int(VPKC_NOTHING));
    if (control)
        QCOMPARE(control->inFlight(Call::Check), 0);
}

void TestUpdaterLayer::freedManagerIsCountedNeverUsed()
{
    TestControl control;
    // release() gives up ownership, so the explicit free below is the first one and the Manager
    // does not add another.
    vpkc_update_manager_t *freed = newManager(QStringLiteral("feed")).release();
    vpkc_free_update_manager(freed);
    QCOMPARE(control.freedManagers(), 1);
    QCOMPARE(control.liveManagers(), 0);

    vpkc_update_info_t *update = nullptr;
    vpkc_asset_t *pending = nullptr;
    // Every call with the freed pointer has to fail and be counted, not act on the manager.
    QCOMPARE(vpkc_check_for_updates(freed, &update), int(VPKC_ERROR));
    QCOMPARE(vpkc_update_pending_restart(freed, &pending), int(VPKC_ERROR));
    vpkc_update_info_t empty{};
    QVERIFY(!vpkc_download_updates(freed, &empty, nullptr, nullptr));
    QVERIFY(!vpkc_wait_exit_then_apply_updates(freed, &empty.target_release, false, true, nullptr, 0));
    vpkc_free_update_manager(freed);

    // The check, the pending query, the download, the apply and the second free make five. The
    // first free was proper and appears in freedManagers() alone.
    QCOMPARE(control.freedManagerUses(), 5);
    QCOMPARE(control.freedManagers(), 1);
    QVERIFY(!lastError().isEmpty());
}

void TestUpdaterLayer::applyIsRecorded()
{
    TestControl control;
    const Manager manager = newManager(QStringLiteral("feed"));
    // Built on the stack with only a version, so it must never reach a free function; the copy
    // made from it is what Update owns.
    vpkc_update_info_t source{};
    source.target_release.version = const_cast<char *>("3.6.0");
    const Update copy(vpkc_copy_update_info(&source));
    const char *const arguments[] = {"--after-update", "yes"};

    // The two flags are silent and restart, in that order, as the records below show.
    QVERIFY(vpkc_wait_exit_then_apply_updates(manager.get(), &copy->target_release, false, true, arguments, 2));
    control.failApply(QStringLiteral("helper missing"));
    QVERIFY(!vpkc_wait_exit_then_apply_updates(manager.get(), &copy->target_release, true, false, nullptr, 0));
    QCOMPARE(lastError(), QStringLiteral("helper missing"));

    const QList<ApplyRecord> calls = control.applyCalls();
    // The refused apply is recorded as well as the successful one.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].version, QStringLiteral("3.6.0"));
    QCOMPARE(calls[0].silent, false);
    QCOMPARE(calls[0].restart, true);
    QCOMPARE(calls[0].restartArguments, (QStringList{QStringLiteral("--after-update"), QStringLiteral("yes")}));
    QCOMPARE(calls[1].silent, true);
    QCOMPARE(calls[1].restart, false);
    QVERIFY(calls[1].restartArguments.isEmpty());
}

void TestUpdaterLayer::logLinesComeFromTheLayersThread()
{
    TestControl control;
    {
        // The inner scope removes the logger at its end, which sets up the last line of this test.
        LogReceiver receiver;
        control.emitLog("warn", "disk almost full");
        control.emitLog(nullptr, nullptr);
        // Read straight after emitLog(), so emitLog() may return only when the callback has run.
        QCOMPARE(receiver.lines(), (QStringList{QStringLiteral("warn|disk almost full"), QStringLiteral("(null)|(null)")}));
        for (Qt::HANDLE thread : receiver.threads())
            QCOMPARE(thread, control.callbackThread());
        QVERIFY(control.callbackThread() != QThread::currentThreadId());
    }
    // Without a logger the lines go nowhere.
    control.emitLog("error", "unheard");
}

void TestUpdaterLayer::copiesOwnTheirStrings()
{
    const Release release{QStringLiteral("3.6.0"), 99, QStringLiteral("notes"), QStringLiteral("p.pkg")};
    TestControl control;
    control.setPendingRestart(release);
    control.queueCheck(CheckResult::update(release));
    const Manager manager = newManager(QStringLiteral("feed"));
    vpkc_asset_t *rawAsset = nullptr;
    vpkc_update_info_t *rawUpdate = nullptr;
    QCOMPARE(vpkc_update_pending_restart(manager.get(), &rawAsset), int(VPKC_FOUND));
    QCOMPARE(vpkc_check_for_updates(manager.get(), &rawUpdate), int(VPKC_FOUND));

    const Asset assetCopy(vpkc_copy_asset(rawAsset));
    const Update updateCopy(vpkc_copy_update_info(rawUpdate));
    // The originals are freed before the copies are read, so a copy that shared their strings
    // would now point at freed memory.
    vpkc_free_asset(rawAsset);
    vpkc_free_update_info(rawUpdate);

    // The second pointer refers to a member of updateCopy and is not freed on its own.
    for (const vpkc_asset_t *copy : {assetCopy.get(), &updateCopy->target_release}) {
        const Release copied = releaseOf(*copy);
        QCOMPARE(copied.version, release.version);
        QCOMPARE(copied.size, release.size);
        QCOMPARE(copied.notesMarkdown, release.notesMarkdown);
        QCOMPARE(copied.fileName, release.fileName);
    }
    QCOMPARE(vpkc_copy_asset(nullptr), nullptr);
    vpkc_free_asset(nullptr);
    vpkc_free_update_info(nullptr);
}

void TestUpdaterLayer::lastErrorBelongsToItsThread()
{
    TestControl control;
    control.failManagerCreation(QStringLiteral("elsewhere"));
    QString otherThreads;
    std::thread([&otherThreads] {
        vpkc_update_manager_t *manager = nullptr;
        vpkc_new_update_manager("feed", &manager);
        // Read inside the thread that failed; the main thread can read otherThreads after join()
        // without a lock.
        otherThreads = lastError();
    }).join();
    QCOMPARE(otherThreads, QStringLiteral("elsewhere"));
    // The failure above must not show here, since this thread made no failing call.
    QCOMPARE(lastError(), QString());
}

// No TestControl exists in this test, so the rows go to the local feed code, which accepts an
// existing folder and refuses everything else.
void TestUpdaterLayer::onlyAnExistingFolderIsAnInstalledFeed_data()
{
    QTest::addColumn<QString>("feed");

    QTest::newRow("https address") << QStringLiteral("https://updates.example.invalid/velopack/win/");
    QTest::newRow("loopback address") << QStringLiteral("http://127.0.0.1:9/feed/");
    QTest::newRow("missing folder") << QStringLiteral("/nonexistent/glimora-feed");
    QTest::newRow("empty") << QString();
    QTest::newRow("a file") << QStringLiteral("releases.json");
}

void TestUpdaterLayer::onlyAnExistingFolderIsAnInstalledFeed()
{
    QFETCH(QString, feed);
    const QString folder = writeFeed({{QLatin1String("version"), QLatin1String("3.6.0")}});
    // The row can only name the file, since the feed folder is new for every row. Here it becomes
    // the full path of a file that exists but is not a folder.
    if (feed == QLatin1String("releases.json"))
        feed = QDir(folder).filePath(feed);

    vpkc_update_manager_t *raw = nullptr;
    QVERIFY(!vpkc_new_update_manager(feed.toUtf8().constData(), &raw));
    QCOMPARE(raw, nullptr);
    QCOMPARE(lastError(), QStringLiteral("not an installed build"));
}

void TestUpdaterLayer::localFeedCheck_data()
{
    QTest::addColumn<QByteArray>("releases");
    QTest::addColumn<int>("result");

    // Builds a complete releases file in which a row varies the version, the package name and the
    // size.
    const auto feed = [](const char *version, const char *package, int size) {
        return QJsonDocument(QJsonObject{{QLatin1String("version"), QLatin1String(version)},
                                         {QLatin1String("notes"), QLatin1String("## New")},
                                         {QLatin1String("package"), QLatin1String(package)},
                                         {QLatin1String("size"), size}})
            .toJson();
    };
    QTest::newRow("newer") << feed("3.6.0", "g.pkg", 10) << int(VPKC_FOUND);
    // A size of 0 counts as not known and does not make the feed invalid, unlike the negative size
    // below.
    QTest::newRow("newer, size unknown") << feed("3.5.1", "g.pkg", 0) << int(VPKC_FOUND);
    QTest::newRow("same") << feed("3.5.0", "g.pkg", 10) << int(VPKC_NOTHING);
    QTest::newRow("older") << feed("3.4.9", "g.pkg", 10) << int(VPKC_NOTHING);
    // The package has to be a plain file name: both a path that leaves the folder and one that
    // goes into a subfolder are refused.
    QTest::newRow("package outside the folder") << feed("3.6.0", "../g.pkg", 10) << int(VPKC_ERROR);
    QTest::newRow("package in a subfolder") << feed("3.6.0", "a/g.pkg", 10) << int(VPKC_ERROR);
    QTest::newRow("no version") << feed("", "g.pkg", 10) << int(VPKC_ERROR);
    QTest::newRow("version with letters") << feed("3.6.0-beta", "g.pkg", 10) << int(VPKC_ERROR);
    QTest::newRow("negative size") << feed("3.6.0", "g.pkg", -1) << int(VPKC_ERROR);
    QTest::newRow("not JSON") << QByteArray("version=3.6.0") << int(VPKC_ERROR);
    // The null array makes the test write no releases.json at all, which differs from writing an
    // empty one.
    QTest::newRow("no releases file") << QByteArray() << int(VPKC_ERROR);
}

void TestUpdaterLayer::localFeedCheck()
{
    QFETCH(QByteArray, releases);
    QFETCH(int, result);

    if (!releases.isNull()) {
        QFile file(m_feed->filePath(QStringLiteral("releases.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(releases), releases.size());
    }
    const Manager manager = newManager(m_feed->path());
    // Creation succeeds even when releases.json is missing or broken; the fault comes out in the
    // check.
    QVERIFY(manager);

    vpkc_update_info_t *raw = nullptr;
    QCOMPARE(vpkc_check_for_updates(manager.get(), &raw), result);
    const Update update(raw);
    QCOMPARE(update != nullptr, result == VPKC_FOUND);
    // Error text is expected exactly when the result is VPKC_ERROR, so finding nothing leaves it
    // empty.
    QCOMPARE(lastError().isEmpty(), result != VPKC_ERROR);
    if (update) {
        const QJsonObject expected = QJsonDocument::fromJson(releases).object();
        const Release release = releaseOf(update->target_release);
        QCOMPARE(release.version, expected.value(QLatin1String("version")).toString());
        QCOMPARE(release.notesMarkdown, QStringLiteral("## New"));
        QCOMPARE(qint64(release.size), expected.value(QLatin1String("size")).toInteger());
        QCOMPARE(release.fileName, QStringLiteral("g.pkg"));
    }
}

void TestUpdaterLayer::localFeedDownloadWaitsForRestartAndApplies()
{
    // Several read chunks, so that progress has steps between 0 and 100.
    QByteArray package(300 * 1024, '\0');
    // Multiplying by 7 steps through all 256 byte values before repeating: index 36 gives 252 and
    // index 37 gives 259, stored as 3.
    for (int i = 0; i < package.size(); ++i)
        package[i] = char(i * 7);
    const QString folder = writeFeed({{QLatin1String("version"), QLatin1String("3.6.0")},
                                      {QLatin1String("notes"), QLatin1String("## New")},
                                      {QLatin1String("package"), QLatin1String("Glimora-3.6.0.pkg")},
                                      {QLatin1String("size"), package.size()}},
                                     package);
    LogReceiver log;
    const Manager manager = newManager(folder);
    vpkc_update_info_t *raw = nullptr;
    QCOMPARE(vpkc_check_for_updates(manager.get(), &raw), int(VPKC_FOUND));
    const Update update(raw);
    vpkc_asset_t *pendingRaw = nullptr;
    // Before the download nothing waits for a restart, and applying the release is refused by name
    // even though the check has found it.
    QCOMPARE(vpkc_update_pending_restart(manager.get(), &pendingRaw), int(VPKC_NOTHING));
    QVERIFY(!vpkc_wait_exit_then_apply_updates(manager.get(), &update->target_release, false, true, nullptr, 0));
    QCOMPARE(lastError(), QStringLiteral("The release 3.6.0 has not been downloaded"));

    Received received;
    QVERIFY2(vpkc_download_updates(manager.get(), update.get(), recordProgress, &received), vpkc_last_error());
    QCOMPARE(received.percents.first(), 0);
    QCOMPARE(received.percents.last(), 100);
    // More than three reports means at least two besides the first 0 and the last 100. Sorting
    // allows equal neighbours, so a repeated percent is accepted.
    QVERIFY(received.percents.size() > 3);
    QVERIFY(std::is_sorted(received.percents.cbegin(), received.percents.cend()));
    for (Qt::HANDLE thread : std::as_const(received.threads))
        QVERIFY(thread != QThread::currentThreadId());

    QFile copied(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                 + QStringLiteral("/updates/Glimora-3.6.0.pkg"));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    // Compares the copy in the download folder byte for byte, so a lost or misplaced chunk is seen
    // although progress reached 100.
    QCOMPARE(copied.readAll(), package);

    // The next start finds the downloaded release waiting, while the program is older.
    const Manager nextStart = newManager(folder);
    QCOMPARE(vpkc_update_pending_restart(nextStart.get(), &pendingRaw), int(VPKC_FOUND));
    const Asset pending(pendingRaw);
    QCOMPARE(releaseOf(*pending).version, QStringLiteral("3.6.0"));
    // Acts as the program after the update: the stored release is no longer newer than 3.6.0, so
    // it must stop being reported.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.6.0"));
    // Overwriting pendingRaw loses nothing, because pending already owns the asset it pointed to.
    QCOMPARE(vpkc_update_pending_restart(nextStart.get(), &pendingRaw), int(VPKC_NOTHING));
    // Put back by hand, because the version is set once for the run and the following feed tests
    // need 3.6.0 to be newer.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));

    QVERIFY(vpkc_wait_exit_then_apply_updates(nextStart.get(), pending.get(), false, true, nullptr, 0));
    // With a local feed, applying ends in a log line that names the release and what it would
    // install from.
    QVERIFY(log.lines().last().startsWith(QStringLiteral("info|Would install 3.6.0 from ")));
}

void TestUpdaterLayer::localFeedDownloadOfAMissingPackageFails()
{
    // No package bytes are passed, so writeFeed() announces gone.pkg without creating it. The
    // check still finds the release, and the missing file is noticed by the download.
    const QString folder = writeFeed({{QLatin1String("version"), QLatin1String("3.6.0")},
                                      {QLatin1String("package"), QLatin1String("gone.pkg")}});
    const Manager manager = newManager(folder);
    vpkc_update_info_t *raw = nullptr;
    QCOMPARE(vpkc_check_for_updates(manager.get(), &raw), int(VPKC_FOUND));
    const Update update(raw);

    Received received;
    QVERIFY(!vpkc_download_updates(manager.get(), update.get(), recordProgress, &received));
    QVERIFY(lastError().startsWith(QStringLiteral("Cannot read the package")));
    vpkc_asset_t *pending = nullptr;
    // The failed download must not be remembered as a release that waits for a restart.
    QCOMPARE(vpkc_update_pending_restart(manager.get(), &pending), int(VPKC_NOTHING));
}

// The first two rows differ from the announced size in either direction, 65536 bytes against
// 307200 and 2048 against 1024. An announced 0 gives nothing to compare with, so any length is
// kept.
void TestUpdaterLayer::localFeedDownloadKeepsOnlyTheAnnouncedSize_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("packageSize");
    QTest::addColumn<bool>("downloaded");

    QTest::newRow("cut short") << 300 * 1024 << 64 * 1024 << false;
    QTest::newRow("longer than announced") << 1024 << 2048 << false;
    QTest::newRow("size unknown") << 0 << 2048 << true;
}

void TestUpdaterLayer::localFeedDownloadKeepsOnlyTheAnnouncedSize()
{
    QFETCH(int, announced);
    QFETCH(int, packageSize);
    QFETCH(bool, downloaded);

    const QByteArray package(packageSize, 'p');
    const QString folder = writeFeed({{QLatin1String("version"), QLatin1String("3.6.0")},
                                      {QLatin1String("package"), QLatin1String("Glimora-3.6.0.pkg")},
                                      {QLatin1String("size"), announced}},
                                     package);
    const Manager manager = newManager(folder);
    vpkc_update_info_t *raw = nullptr;
    QCOMPARE(vpkc_check_for_updates(manager.get(), &raw), int(VPKC_FOUND));
    const Update update(raw);

    Received received;
    QCOMPARE(vpkc_download_updates(manager.get(), update.get(), recordProgress, &received), downloaded);
    if (!downloaded)
        QVERIFY2(lastError().contains(QStringLiteral("not the %1 its release announced").arg(announced)),
                 qPrintable(lastError()));
    const QDir downloads(LocalFeed::downloadFolder());
    // A package of the wrong size must not stay under its final name, where it could be taken for
    // a finished download.
    QCOMPARE(downloads.exists(QStringLiteral("Glimora-3.6.0.pkg")), downloaded);
    vpkc_asset_t *pendingRaw = nullptr;
    QCOMPARE(vpkc_update_pending_restart(manager.get(), &pendingRaw), downloaded ? int(VPKC_FOUND) : int(VPKC_NOTHING));
    // Stays null in the rows without a download, which the free function accepts, as
    // copiesOwnTheirStrings() also relies on.
    vpkc_free_asset(pendingRaw);
}

GLIMORA_ISOLATED_TEST_MAIN(TestUpdaterLayer, QCoreApplication)
#include "tst_updaterlayer.moc"
