/*
 * Takes GMAutoUpdaterVelopack through checks, downloads and installs, with TestControl deciding
 * what the update library answers and counting how often it is asked. Checks and downloads run on
 * the thread pool and their signals come back through the event loop, so tests wait on a
 * QSignalSpy or a QTRY macro before they compare. The updater reads the feed and the timer
 * settings when it is constructed, which is why the environment and TestControl are prepared
 * before that. init() sets quiet defaults, and cleanup() waits until no task is left running.
 */
#include "GMAutoUpdaterVelopack.h"
#include "UpdaterTestControl.h"

#include "../support/LogRecorder.h"
#include "../support/MarkingTranslator.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <memory>

using namespace updaterlayer;

namespace {

// Used where size and release notes are compared, since both are filled in here.
const Release newer{QStringLiteral("3.6.0"), 4096, QStringLiteral("## New"), QStringLiteral("Glimora-3.6.0.pkg")};
// A second version, so that installAndRestart() can tell a release found by a check from one left
// by an earlier run.
const Release later{QStringLiteral("3.7.0"), 0, {}, QStringLiteral("g.pkg")};

// A null value removes the variable and an empty one sets it to nothing. Rows can ask for either,
// because QByteArray() is null while a QByteArray made from an empty literal is not.
void setVariable(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

class TestGMAutoUpdaterVelopack : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void feedFromTheEnvironment_data();
    void feedFromTheEnvironment();
    void timersFromTheEnvironment_data();
    void timersFromTheEnvironment();
    void withoutManagerNothingRunsAndUsersAreTold();
    void libraryLogLevels_data();
    void libraryLogLevels();

    void checkWhileBusyStartsNothing();
    void readyReleaseAnswersOnlyInteractiveChecks();
    void checkResults_data();
    void checkResults();
    void progressArrivesOnTheGuiThread();
    void failedDownloadMayBeStartedAgain();
    void installAndRestart_data();
    void installAndRestart();

private:
    // Made anew by init() ahead of the updater, which the tests create as a local variable, so
    // that it is gone again before cleanup() runs.
    std::unique_ptr<TestControl> m_control;
};

void TestGMAutoUpdaterVelopack::init()
{
    m_control = std::make_unique<TestControl>();
    // No check on its own unless a test asks for one.
    qputenv("GMR_UPDATE_STARTUP_DELAY_MS", "3600000");
    // One hour for both timers, far beyond the length of a test, so neither fires while one runs.
    qputenv("GMR_UPDATE_INTERVAL_MS", "3600000");
    // A feed set in the shell that starts the tests would otherwise take the place of the built-in
    // one.
    qunsetenv("GMR_UPDATE_FEED");
}

void TestGMAutoUpdaterVelopack::cleanup()
{
    m_control.reset();
    // A task may still be running after its updater is gone. Waiting up to 30 seconds for the pool
    // keeps it from reaching into the next test.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    // Deliveries of tasks that outlived their updater.
    QCoreApplication::processEvents();
}

// An empty feed column stands for a refused address.
void TestGMAutoUpdaterVelopack::feedFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("feed");

    const QString builtIn = QStringLiteral("https://storage.quorvane.invalid/glimora/velopack/win/");
    QTest::newRow("unset") << QByteArray() << builtIn;
    // Set but empty counts as not set.
    QTest::newRow("empty") << QByteArray("") << builtIn;
    // File URLs are turned into plain paths with their escapes decoded, so %20 becomes a space.
    // The URL without a path in the next row leaves nothing to use and is refused.
    QTest::newRow("file URL") << QByteArray("file:///srv/glimora%20feed/") << QStringLiteral("/srv/glimora feed/");
    QTest::newRow("file URL without a path") << QByteArray("file:") << QString();
    QTest::newRow("folder") << QByteArray("/srv/feed") << QStringLiteral("/srv/feed");
    QTest::newRow("relative folder") << QByteArray("feeds/local") << QStringLiteral("feeds/local");
    // A drive letter looks like a URL scheme, yet the value has to be kept as a folder.
    QTest::newRow("drive folder") << QByteArray("C:/Glimora/feed") << QStringLiteral("C:/Glimora/feed");
    QTest::newRow("https") << QByteArray("https://updates.example.com/win/") << QStringLiteral("https://updates.example.com/win/");
    // Plain http is accepted for this computer; for the other host below it is refused, as ftp is.
    QTest::newRow("http to loopback") << QByteArray("http://127.0.0.1:8080/feed/") << QStringLiteral("http://127.0.0.1:8080/feed/");
    QTest::newRow("http to localhost") << QByteArray("http://localhost/feed/") << QStringLiteral("http://localhost/feed/");
    QTest::newRow("http elsewhere") << QByteArray("http://updates.example.com/win/") << QString();
    QTest::newRow("ftp") << QByteArray("ftp://updates.example.com/win/") << QString();
    // The scheme is matched with its case: the lower-case form is accepted further up, this one is
    // not.
    QTest::newRow("file URL, upper case") << QByteArray("FILE:///srv/feed") << QString();
}

void TestGMAutoUpdaterVelopack::feedFromTheEnvironment()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, feed);

    setVariable("GMR_UPDATE_FEED", variable);
    // The feed is judged in the constructor, so the recorder has to exist before the updater.
    const LogRecorder log;
    const GMAutoUpdaterVelopack updater(nullptr);

    // A refused feed must not reach the library: no manager is created for it, and the log gets
    // one line instead.
    QCOMPARE(m_control->managerFeeds(), feed.isEmpty() ? QStringList() : QStringList{feed});
    QCOMPARE(log.linesStartingWith(QStringLiteral("Update feed refused")).size(), feed.isEmpty() ? 1 : 0);
    QCOMPARE(m_control->liveManagers(), feed.isEmpty() ? 0 : 1);
}

void TestGMAutoUpdaterVelopack::timersFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("delayVariable");
    QTest::addColumn<QByteArray>("intervalVariable");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("interval");

    // The defaults are 30 seconds until the first check and 86400000 ms, which is one day, between
    // checks.
    QTest::newRow("unset") << QByteArray() << QByteArray() << 30000 << 86400000;
    QTest::newRow("a second, then every minute") << QByteArray("1000") << QByteArray("60000") << 1000 << 60000;
    // The delay may be 0, but the interval has a lower limit of 1000 ms.
    QTest::newRow("zero") << QByteArray("0") << QByteArray("0") << 0 << 1000;
    // Text that is not a number counts as 0, so the interval ends up at its lower limit.
    QTest::newRow("not numbers") << QByteArray("soon") << QByteArray("often") << 0 << 1000;
    // A negative delay becomes 0, and 999 is raised to 1000.
    QTest::newRow("below the least interval") << QByteArray("-5") << QByteArray("999") << 0 << 1000;
}

void TestGMAutoUpdaterVelopack::timersFromTheEnvironment()
{
    QFETCH(QByteArray, delayVariable);
    QFETCH(QByteArray, intervalVariable);
    QFETCH(int, delay);
    QFETCH(int, interval);

    setVariable("GMR_UPDATE_STARTUP_DELAY_MS", delayVariable);
    setVariable("GMR_UPDATE_INTERVAL_MS", intervalVariable);
    const GMAutoUpdaterVelopack updater(nullptr);

    // Both timers are found by object name, so renaming them in the updater breaks this test.
    const auto *startup = updater.findChild<QTimer *>(QStringLiteral("startupCheckTimer"));
    const auto *repeating = updater.findChild<QTimer *>(QStringLiteral("checkTimer"));
    QVERIFY(startup && repeating);
    // Holds even for a delay of 0, because a timer fires from the event loop, which has not run
    // since the constructor.
    QVERIFY(startup->isActive());
    QVERIFY(startup->isSingleShot());
    QCOMPARE(startup->interval(), delay);
    // Started with the updater, not after the first check.
    QVERIFY(repeating->isActive());
    QVERIFY(!repeating->isSingleShot());
    QCOMPARE(repeating->interval(), interval);
}

void TestGMAutoUpdaterVelopack::withoutManagerNothingRunsAndUsersAreTold()
{
    // Has to be set before the updater is constructed, since that is when the manager is created.
    m_control->failManagerCreation(QStringLiteral("not an installed build"));
    // The shortest delays give a timer that was started in spite of the missing manager the chance
    // to fire in processEvents() below.
    qputenv("GMR_UPDATE_STARTUP_DELAY_MS", "0");
    qputenv("GMR_UPDATE_INTERVAL_MS", "0");
    // The translator marks each text with its context in brackets, so the expected strings also
    // prove that the messages go through translation, under the class name.
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const LogRecorder log;
    GMAutoUpdaterVelopack updater(nullptr);
    QSignalSpy failed(&updater, &GMAutoUpdater::failed);
    QSignalSpy checking(&updater, &GMAutoUpdater::checking);

    // The inner quotes come from QDebug, which puts a QString in quotes.
    QCOMPARE(log.linesStartingWith(QStringLiteral("Velopack UpdateManager unavailable (not an installed build?):")),
             QStringList{QStringLiteral("Velopack UpdateManager unavailable (not an installed build?): \"not an installed build\"")});
    for (const QTimer *timer : updater.findChildren<QTimer *>())
        QVERIFY(!timer->isActive());
    QCoreApplication::processEvents();

    // Nobody asked for a background check, so it stays quiet; the interactive one must give an
    // answer.
    updater.checkForUpdate(false);
    QCOMPARE(failed.size(), 0);
    updater.checkForUpdate(true);
    updater.downloadUpdate();
    updater.installAndRestart();
    QCoreApplication::removeTranslator(&translator);

    // One message for each of the three calls made on behalf of the user, in their order. The
    // download has a text of its own, as what it lacks is a release to fetch.
    const QStringList expected{QStringLiteral("[GMAutoUpdaterVelopack] Updates are only available in installed builds."),
                               QStringLiteral("[GMAutoUpdaterVelopack] No update is available to download."),
                               QStringLiteral("[GMAutoUpdaterVelopack] Updates are only available in installed builds.")};
    QStringList messages;
    for (const QList<QVariant> &arguments : std::as_const(failed))
        messages.append(arguments.at(0).toString());
    QCOMPARE(messages, expected);
    QCOMPARE(checking.size(), 0);
    QCOMPARE(m_control->calls(Call::Check), 0);
}

// Level and message reach the updater as C strings; a null QByteArray in a row stands for a null
// pointer.
void TestGMAutoUpdaterVelopack::libraryLogLevels_data()
{
    QTest::addColumn<QByteArray>("level");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");

    QTest::newRow("error") << QByteArray("error") << QByteArray("disk failed") << int(QtCriticalMsg)
                           << QStringLiteral("Velopack: \"disk failed\"");
    // Levels are compared without regard to case.
    QTest::newRow("error, upper case") << QByteArray("ERROR") << QByteArray("x") << int(QtCriticalMsg)
                                       << QStringLiteral("Velopack: \"x\"");
    QTest::newRow("warn") << QByteArray("Warn") << QByteArray("slow") << int(QtWarningMsg)
                          << QStringLiteral("Velopack: \"slow\"");
    // Just error and warn are raised to Qt's critical and warning types. The other levels in the
    // table, including info and a missing one, are logged as debug.
    QTest::newRow("warning is not warn") << QByteArray("warning") << QByteArray("w") << int(QtDebugMsg)
                                         << QStringLiteral("Velopack: \"w\"");
    QTest::newRow("info") << QByteArray("info") << QByteArray("checking") << int(QtDebugMsg)
                          << QStringLiteral("Velopack: \"checking\"");
    QTest::newRow("no level") << QByteArray() << QByteArray("m") << int(QtDebugMsg) << QStringLiteral("Velopack: \"m\"");
    QTest::newRow("no message") << QByteArray("error") << QByteArray() << int(QtCriticalMsg)
                                << QStringLiteral("Velopack: \"\"");
    QTest::newRow("UTF-8") << QByteArray("info") << QByteArray("Größe") << int(QtDebugMsg)
                           << QStringLiteral("Velopack: \"Größe\"");
}

void TestGMAutoUpdaterVelopack::libraryLogLevels()
{
    QFETCH(QByteArray, level);
    QFETCH(QByteArray, message);
    QFETCH(int, type);
    QFETCH(QString, line);

    // Constructed before the recorder, so that lines logged by the constructor cannot add to the
    // one entry expected.
    const GMAutoUpdaterVelopack updater(nullptr);
    const LogRecorder log;
    // constData() of a null QByteArray points to an empty string, so the null pointer has to be
    // chosen explicitly for the rows without a level or a message.
    m_control->emitLog(level.isNull() ? nullptr : level.constData(), message.isNull() ? nullptr : message.constData());

    const QList<LogRecorder::Entry> entries = log.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(int(entries.first().type), type);
    QCOMPARE(entries.first().message, line);
}

void TestGMAutoUpdaterVelopack::checkWhileBusyStartsNothing()
{
    m_control->queueCheck(CheckResult::update(newer));
    // Held calls stay in flight until they are released, which gives the test a steady busy state
    // to call into.
    m_control->hold(Call::Check);
    m_control->hold(Call::Download);
    GMAutoUpdaterVelopack updater(nullptr);
    QSignalSpy checking(&updater, &GMAutoUpdater::checking);
    QSignalSpy progress(&updater, &GMAutoUpdater::downloadProgress);

    updater.checkForUpdate(false);
    // The check runs on another thread, so its arrival in the library has to be waited for.
    QTRY_COMPARE(m_control->inFlight(Call::Check), 1);
    updater.checkForUpdate(true);
    updater.checkForUpdate(false);
    // Three calls but one signal: the two made during the check are dropped, the interactive one
    // included.
    QCOMPARE(checking.size(), 1);

    // The background check downloads what it found; checks wait for the download.
    m_control->release(Call::Check);
    QTRY_COMPARE(m_control->inFlight(Call::Download), 1);
    updater.checkForUpdate(true);
    updater.downloadUpdate();
    QCOMPARE(checking.size(), 1);
    // The start of the download announces its progress once; the call refused above must not
    // announce it again.
    QCOMPARE(progress.size(), 1);
    m_control->release(Call::Download);
    // Connecting the spy after the release loses nothing, because the signal is delivered by the
    // event loop, which does not run again before wait().
    QSignalSpy ready(&updater, &GMAutoUpdater::updateReady);
    QVERIFY(ready.wait(30000));
    QCOMPARE(m_control->calls(Call::Check), 1);
    QCOMPARE(m_control->calls(Call::Download), 1);
}

void TestGMAutoUpdaterVelopack::readyReleaseAnswersOnlyInteractiveChecks()
{
    // Stands for a release downloaded in an earlier run, so it is in place before the updater
    // exists.
    m_control->setPendingRestart(newer);
    GMAutoUpdaterVelopack updater(nullptr);
    QSignalSpy ready(&updater, &GMAutoUpdater::updateReady);
    // The updater announces the release from the event loop, not in its constructor, so receivers
    // connected afterwards still hear of it.
    QCOMPARE(ready.size(), 0);
    QVERIFY(ready.wait(30000));
    QCOMPARE(ready.takeFirst().at(0).toString(), newer.version);

    // The background check stays silent, as the release has been announced already. The
    // interactive one is answered during the call itself, without a turn of the event loop.
    updater.checkForUpdate(false);
    QCOMPARE(ready.size(), 0);
    updater.checkForUpdate(true);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.takeFirst().at(0).toString(), newer.version);
    // A ready release is neither checked past nor downloaded again.
    updater.downloadUpdate();
    QCOMPARE(m_control->calls(Call::Check), 0);
    QCOMPARE(m_control->calls(Call::Download), 0);
}

void TestGMAutoUpdaterVelopack::checkResults_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<int>("kind");
    // Signals in order, with their first argument where they have one.
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QStringList>("log");

    const int update = int(CheckResult::Kind::Update);
    const int nothing = int(CheckResult::Kind::Nothing);
    const int error = int(CheckResult::Kind::Error);
    // A user's check stops at the announcement and leaves the download to the user; the background
    // check in the next row goes on to download by itself.
    QTest::newRow("user finds an update") << true << update
                                          << QStringList{QStringLiteral("checking"), QStringLiteral("updateAvailable 3.6.0")}
                                          << QStringList();
    // The first 0 comes from the updater as the download starts, the second 0 and the 100 from the
    // progress that the library reports.
    QTest::newRow("background finds an update")
        << false << update
        << QStringList{QStringLiteral("checking"), QStringLiteral("downloadProgress 0"),
                       QStringLiteral("downloadProgress 0"), QStringLiteral("downloadProgress 100"),
                       QStringLiteral("updateReady 3.6.0")}
        << QStringList();
    QTest::newRow("user, nothing newer") << true << nothing << QStringList{QStringLiteral("checking"), QStringLiteral("upToDate")}
                                         << QStringList();
    QTest::newRow("background, nothing newer") << false << nothing
                                               << QStringList{QStringLiteral("checking"), QStringLiteral("upToDate")}
                                               << QStringList();
    QTest::newRow("user, check fails") << true << error
                                       << QStringList{QStringLiteral("checking"), QStringLiteral("failed offline")}
                                       << QStringList{QStringLiteral("Velopack check failed: \"offline\"")};
    // A failed background check is signalled and logged just like a failed check by the user.
    QTest::newRow("background, check fails") << false << error
                                             << QStringList{QStringLiteral("checking"), QStringLiteral("failed offline")}
                                             << QStringList{QStringLiteral("Velopack check failed: \"offline\"")};
}

void TestGMAutoUpdaterVelopack::checkResults()
{
    QFETCH(bool, interactive);
    QFETCH(int, kind);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, log);

    // The release and the error text are filled in for each kind; the kind decides which of them
    // counts.
    m_control->queueCheck({CheckResult::Kind(kind), newer, QStringLiteral("offline")});
    const LogRecorder recorder;
    GMAutoUpdaterVelopack updater(nullptr);
    QStringList received;
    // Builds a receiver that fits signals with or without an argument. The name is copied into the
    // inner lambda, because the reference passed in points to a temporary that is gone by the time
    // a signal arrives.
    const auto record = [&received](const QString &name) {
        return [&received, name](const auto &...arguments) {
            // The name comes first, then each argument as text, so downloadProgress with the value
            // 100 is recorded as downloadProgress 100.
            QStringList parts{name};
            (parts.append(QVariant::fromValue(arguments).toString()), ...);
            received.append(parts.join(QLatin1Char(' ')));
        };
    };
    connect(&updater, &GMAutoUpdater::checking, this, record(QStringLiteral("checking")));
    connect(&updater, &GMAutoUpdater::upToDate, this, record(QStringLiteral("upToDate")));
    // Of the three arguments just the version goes into the list; notes and size are compared on
    // the spot.
    connect(&updater, &GMAutoUpdater::updateAvailable, this,
            [&received](const QString &version, const QString &notes, qlonglong bytes) {
                received.append(QStringLiteral("updateAvailable ") + version);
                QCOMPARE(notes, newer.notesMarkdown);
                QCOMPARE(bytes, qlonglong(newer.size));
            });
    connect(&updater, &GMAutoUpdater::downloadProgress, this, record(QStringLiteral("downloadProgress")));
    connect(&updater, &GMAutoUpdater::updateReady, this, record(QStringLiteral("updateReady")));
    connect(&updater, &GMAutoUpdater::failed, this, record(QStringLiteral("failed")));

    updater.checkForUpdate(interactive);
    // Waiting for the expected number of signals alone would miss a surplus one. The pool has to
    // be idle too, and the processEvents() that follows delivers what the last task has queued.
    QTRY_COMPARE_WITH_TIMEOUT(received.size() >= emitted.size() && QThreadPool::globalInstance()->activeThreadCount() == 0,
                              true, 30000);
    QCoreApplication::processEvents();
    QCOMPARE(received, emitted);
    QCOMPARE(recorder.linesStartingWith(QStringLiteral("Velopack check failed")), log);
}

void TestGMAutoUpdaterVelopack::progressArrivesOnTheGuiThread()
{
    m_control->queueCheck(CheckResult::update(newer));
    // The percentages the library reports, followed by an error text; an empty one means success.
    m_control->queueDownload({{0, 25, 75, 100}, {}});
    GMAutoUpdaterVelopack updater(nullptr);
    QSignalSpy available(&updater, &GMAutoUpdater::updateAvailable);
    updater.checkForUpdate(true);
    QVERIFY(available.wait(30000));

    QList<int> percents;
    QList<QThread *> threads;
    // With the default connection type Qt would move the call to the thread of this object, and
    // the comparison would pass wherever the signal came from. The direct connection runs the
    // lambda on the emitting thread.
    connect(&updater, &GMAutoUpdater::downloadProgress, this, [&](int percent) {
        percents.append(percent);
        threads.append(QThread::currentThread());
    }, Qt::DirectConnection);
    QSignalSpy ready(&updater, &GMAutoUpdater::updateReady);
    updater.downloadUpdate();
    QVERIFY(ready.wait(30000));

    // Four values were queued; the extra 0 in front is sent by the updater itself.
    QCOMPARE(percents, (QList<int>{0, 0, 25, 75, 100}));
    for (QThread *thread : std::as_const(threads))
        QCOMPARE(thread, QCoreApplication::instance()->thread());
    QCOMPARE(m_control->downloadedVersions(), QStringList{newer.version});
}

void TestGMAutoUpdaterVelopack::failedDownloadMayBeStartedAgain()
{
    m_control->queueCheck(CheckResult::update(newer));
    // Just the first download has a queued failure; the second one finds no queued result and
    // succeeds.
    m_control->queueDownload({{0, 30}, QStringLiteral("connection reset")});
    const LogRecorder log;
    GMAutoUpdaterVelopack updater(nullptr);
    QSignalSpy available(&updater, &GMAutoUpdater::updateAvailable);
    QSignalSpy failed(&updater, &GMAutoUpdater::failed);
    QSignalSpy ready(&updater, &GMAutoUpdater::updateReady);
    updater.checkForUpdate(true);
    QVERIFY(available.wait(30000));

    updater.downloadUpdate();
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.takeFirst().at(0).toString(), QStringLiteral("connection reset"));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Velopack download failed:")),
             QStringList{QStringLiteral("Velopack download failed: \"connection reset\"")});

    // There is no new check in between: the release found earlier is kept when its download fails.
    updater.downloadUpdate();
    QVERIFY(ready.wait(30000));
    QCOMPARE(ready.takeFirst().at(0).toString(), newer.version);
    QCOMPARE(m_control->calls(Call::Download), 2);
}

// applyError is what the library answers when asked to apply, and failure is the text the user
// must get. With an empty failure the program must be asked to exit instead.
void TestGMAutoUpdaterVelopack::installAndRestart_data()
{
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("applyError");
    QTest::addColumn<QString>("appliedVersion");
    QTest::addColumn<QString>("failure");

    QTest::newRow("nothing to install") << false << false << QString() << QString()
                                        << QStringLiteral("No downloaded update is ready to install.");
    QTest::newRow("release from an earlier run") << true << false << QString() << newer.version << QString();
    // The expected version is that of later, which shows that the release from the check is the
    // one applied.
    QTest::newRow("found by a check") << false << true << QString() << later.version << QString();
    // The library was asked before it refused, so the call is on record although it failed.
    QTest::newRow("library refuses") << true << false << QStringLiteral("helper missing") << newer.version
                                     << QStringLiteral("helper missing");
}

void TestGMAutoUpdaterVelopack::installAndRestart()
{
    QFETCH(bool, pending);
    QFETCH(bool, found);
    QFETCH(QString, applyError);
    QFETCH(QString, appliedVersion);
    QFETCH(QString, failure);

    if (pending)
        m_control->setPendingRestart(newer);
    if (!applyError.isEmpty())
        m_control->failApply(applyError);
    // Queued for each row but used just where found is set, since the other rows make no check.
    m_control->queueCheck(CheckResult::update(later));
    GMAutoUpdaterVelopack updater(nullptr);
    if (found) {
        QSignalSpy available(&updater, &GMAutoUpdater::updateAvailable);
        updater.checkForUpdate(true);
        QVERIFY(available.wait(30000));
    }
    // Connected after the check, so the spies count just what installAndRestart() emits.
    QSignalSpy failed(&updater, &GMAutoUpdater::failed);
    QSignalSpy exitRequested(&updater, &GMAutoUpdater::requestAppExit);

    // Its signals are emitted during the call, so the comparisons need no waiting.
    updater.installAndRestart();

    QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty())
        QCOMPARE(failed.first().at(0).toString(), failure);
    // Exactly one of the two signals comes: after a failure the program must not be asked to exit.
    QCOMPARE(exitRequested.size(), failure.isEmpty() ? 1 : 0);
    const QList<ApplyRecord> applied = m_control->applyCalls();
    QCOMPARE(applied.size(), appliedVersion.isEmpty() ? 0 : 1);
    if (!applied.isEmpty()) {
        QCOMPARE(applied.first().version, appliedVersion);
        QCOMPARE(applied.first().silent, false);
        QCOMPARE(applied.first().restart, true);
        QVERIFY(applied.first().restartArguments.isEmpty());
    }
}

// No GUI is needed, but an application object is: timers and queued signals depend on its event
// loop.
QTEST_GUILESS_MAIN(TestGMAutoUpdaterVelopack)
#include "tst_gmautoupdatervelopack.moc"
