/*
 * Tests the update controller from two sides. With a fake updater the test sends the signals
 * itself and compares the controller's state, texts and signals; with the updater the controller
 * makes for itself, whole checks and downloads run in thread pool tasks whose outcomes are queued
 * in a TestControl. Much depends on whether the user asked for a step: the interactive flag
 * decides if a result is announced in the background and if a failure is shown. Outcomes and
 * delays have to be set before the controller is built.
 */
#include "GMAutoUpdater.h"
#include "GMUpdatesController.h"
#include "RegistryStore.h"
#include "UpdaterTestControl.h"
#include "WindowsSystem.h"

#include "../support/IsolatedEnvironment.h"
#include "../support/LogRecorder.h"
#include "../support/MarkingTranslator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QWindow>

#include <memory>

using namespace updaterlayer;

namespace {

// The release most tests offer. Its 1536 bytes are one and a half KiB, which makes a wrong unit or
// a lost fraction visible in the formatted size.
const Release newer{QStringLiteral("3.6.0"), 1536, QStringLiteral("## New\n- faster"), QStringLiteral("Glimora-3.6.0.pkg")};

// An updater whose signals the test sends itself.
class FakeUpdater : public GMAutoUpdater
{
public:
    FakeUpdater()
        : GMAutoUpdater(nullptr)
    {
    }
    bool hasNativeUi() const override { return false; }
    // Records the flag of each call, so a test sees both how often a check was asked for and on
    // whose behalf. No signal follows, and the controller's state moves only when the test emits
    // one.
    void checkForUpdate(bool interactive) override { checks.append(interactive); }
    void downloadUpdate() override { ++downloads; }
    void installAndRestart() override { ++installs; }

    QList<bool> checks;
    int downloads = 0;
    int installs = 0;
};

GMAutoUpdater *updaterOf(const GMUpdatesController &controller)
{
    // Finds the updater by type among the controller's children, which gives tests access to one
    // that the controller made itself. The result is null if there is none.
    return controller.findChild<GMAutoUpdater *>();
}

} // namespace

class TestGMUpdatesController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reactions_data();
    void reactions();
    void signalsOnlyOnChange();
    void dismiss_data();
    void dismiss();
    void slotsPassTheUserOn();
    void withoutUpdaterUpdatesAreUnavailable();

    // From here to the deletion tests the controller builds its own updater, and m_control decides
    // what its checks and downloads return.
    void backgroundCheck_data();
    void backgroundCheck();
    void interactivePathEndsByClosingTheMainWindow();
    void withoutManagerUsersSeeTheTranslatedError();
    void releaseFromAnEarlierRunIsReadyOnceTheLoopRuns();
    void dismissKeepsTheRunningDownload();
    void checkDuringABackgroundDownloadShowsIt();
    void deletedWhileATaskRuns_data();
    void deletedWhileATaskRuns();

    void legacyCleanupPassesThrough();

private:
    // Replaced for every test and data row, so queued outcomes, held calls and call counts don't
    // carry over.
    std::unique_ptr<TestControl> m_control;
};

void TestGMUpdatesController::init()
{
    m_control = std::make_unique<TestControl>();
    // An hour is longer than any test runs, so no background check starts by itself. Tests that
    // want one set the startup delay to 0 before they build the controller.
    qputenv("GMR_UPDATE_STARTUP_DELAY_MS", "3600000");
    qputenv("GMR_UPDATE_INTERVAL_MS", "3600000");
    qunsetenv("GMR_UPDATE_FEED");
}

void TestGMUpdatesController::cleanup()
{
    m_control.reset();
    // Tasks may outlive the controller that started them. They are waited for here, and the events
    // they posted are delivered next, so nothing late reaches the following test.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::processEvents();
}

// The signal column is a label that reactions() translates into an emission; the remaining columns
// are what the controller must show afterwards. The same signal appears with and without the user
// where the two cases differ: "ready" is announced only in the background, and "failed" becomes
// the Error state only for the user.
void TestGMUpdatesController::reactions_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("availableVersion");
    QTest::addColumn<QString>("formattedSize");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("background");
    QTest::addColumn<QStringList>("log");

    // Built with the system locale and not written out, because the decimal sign and the unit text
    // vary between machines.
    const QString size = QLocale::system().formattedDataSize(1536, 2, QLocale::DataSizeIecFormat);
    using C = GMUpdatesController;
    QTest::newRow("checking") << true << "checking" << int(C::Checking) << "" << "" << 0 << "" << QStringList()
                              << QStringList();
    QTest::newRow("up to date") << false << "upToDate" << int(C::UpToDate) << "" << "" << 0 << "" << QStringList()
                                << QStringList();
    QTest::newRow("available") << true << "available" << int(C::Available) << "3.6.0" << size << 0 << ""
                               << QStringList() << QStringList();
    // A size of 0 means unknown and gives an empty text rather than a formatted zero.
    QTest::newRow("available, size unknown") << true << "available, 0 bytes" << int(C::Available) << "3.6.0" << ""
                                             << 0 << "" << QStringList() << QStringList();
    QTest::newRow("progress") << true << "progress" << int(C::Downloading) << "" << "" << 42 << "" << QStringList()
                              << QStringList();
    QTest::newRow("ready for the user") << true << "ready" << int(C::Ready) << "3.6.0" << "" << 0 << ""
                                        << QStringList() << QStringList();
    QTest::newRow("ready in the background") << false << "ready" << int(C::Ready) << "3.6.0" << "" << 0 << ""
                                             << QStringList{QStringLiteral("3.6.0")} << QStringList();
    // A list holding one empty string is not an empty list: the announcement is still expected
    // once, only without a version.
    QTest::newRow("ready without a version") << false << "ready, no version" << int(C::Ready) << "" << "" << 0 << ""
                                             << QStringList{QString()} << QStringList();
    QTest::newRow("user's step failed") << true << "failed" << int(C::Error) << "" << "" << 0 << "offline"
                                        << QStringList() << QStringList();
    // A failed background step returns to Idle and leaves a log line, so the user is not
    // disturbed, yet the error text stays readable.
    QTest::newRow("background step failed") << false << "failed" << int(C::Idle) << "" << "" << 0 << "offline"
                                            << QStringList()
                                            << QStringList{QStringLiteral("Background update failed: \"offline\"")};
}

void TestGMUpdatesController::reactions()
{
    QFETCH(bool, interactive);
    QFETCH(QString, signal);
    QFETCH(int, state);
    QFETCH(QString, availableVersion);
    QFETCH(QString, formattedSize);
    QFETCH(int, progress);
    QFETCH(QString, error);
    QFETCH(QStringList, background);
    QFETCH(QStringList, log);

    auto *updater = new FakeUpdater;
    GMUpdatesController controller(updater, nullptr);
    // Any step of the user would do to set the flag; the fake only counts the call, so the state
    // is still Idle when the signal is sent.
    if (interactive)
        controller.downloadUpdate();
    QCOMPARE(controller.interactive(), interactive);
    // Attached after the setup so that only the reaction to the one signal below is counted.
    QSignalSpy readyInBackground(&controller, &GMUpdatesController::updateReadyInBackground);
    const LogRecorder recorder;

    if (signal == QLatin1String("checking"))
        emit updater->checking();
    else if (signal == QLatin1String("upToDate"))
        emit updater->upToDate();
    else if (signal == QLatin1String("available"))
        emit updater->updateAvailable(newer.version, newer.notesMarkdown, 1536);
    else if (signal == QLatin1String("available, 0 bytes"))
        emit updater->updateAvailable(newer.version, newer.notesMarkdown, 0);
    else if (signal == QLatin1String("progress"))
        emit updater->downloadProgress(42);
    else if (signal == QLatin1String("ready"))
        emit updater->updateReady(newer.version);
    else if (signal == QLatin1String("ready, no version"))
        emit updater->updateReady(QString());
    else if (signal == QLatin1String("failed"))
        emit updater->failed(QStringLiteral("offline"));

    QCOMPARE(int(controller.state()), state);
    QCOMPARE(controller.availableVersion(), availableVersion);
    // Notes arrive with the "available" signals alone. The prefix match covers the row with 0
    // bytes as well.
    QCOMPARE(controller.releaseNotes(), signal.startsWith(QLatin1String("available")) ? newer.notesMarkdown : QString());
    QCOMPARE(controller.formattedSize(), formattedSize);
    QCOMPARE(controller.downloadProgress(), progress);
    QCOMPARE(controller.errorString(), error);
    QStringList versions;
    for (const QList<QVariant> &arguments : std::as_const(readyInBackground))
        versions.append(arguments.at(0).toString());
    // Comparing the whole list checks the number of announcements and their versions in one go.
    QCOMPARE(versions, background);
    QCOMPARE(recorder.linesStartingWith(QStringLiteral("Background update failed")), log);
}

void TestGMUpdatesController::signalsOnlyOnChange()
{
    auto *updater = new FakeUpdater;
    GMUpdatesController controller(updater, nullptr);
    QSignalSpy state(&controller, &GMUpdatesController::stateChanged);
    QSignalSpy version(&controller, &GMUpdatesController::availableVersionChanged);
    QSignalSpy notes(&controller, &GMUpdatesController::releaseNotesChanged);
    QSignalSpy size(&controller, &GMUpdatesController::formattedSizeChanged);
    QSignalSpy progress(&controller, &GMUpdatesController::downloadProgressChanged);

    emit updater->updateAvailable(newer.version, newer.notesMarkdown, 1536);
    // The exact repeat must stay silent, so each of the four counts below remains at 1.
    emit updater->updateAvailable(newer.version, newer.notesMarkdown, 1536);
    QCOMPARE(state.size(), 1);
    QCOMPARE(version.size(), 1);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(size.size(), 1);

    // Progress 0 moves the state to Downloading, but the value was 0 already and isn't signalled.
    // The first 10 is signalled and the second is not, which gives two state changes in total and
    // one progress change.
    emit updater->downloadProgress(0);
    emit updater->downloadProgress(10);
    emit updater->downloadProgress(10);
    QCOMPARE(state.size(), 2);
    QCOMPARE(progress.size(), 1);
    // The ready release's version is the one already shown.
    emit updater->updateReady(newer.version);
    QCOMPARE(version.size(), 1);
    QCOMPARE(state.size(), 3);
}

// Dismissing closes what the user has seen and returns to Idle, except while a download runs or a
// release is ready: that work is kept.
void TestGMUpdatesController::dismiss_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    using C = GMUpdatesController;
    QTest::newRow("idle") << "" << int(C::Idle) << int(C::Idle);
    QTest::newRow("checking") << "checking" << int(C::Checking) << int(C::Idle);
    QTest::newRow("available") << "available" << int(C::Available) << int(C::Idle);
    QTest::newRow("downloading") << "progress" << int(C::Downloading) << int(C::Downloading);
    QTest::newRow("ready") << "ready" << int(C::Ready) << int(C::Ready);
    QTest::newRow("up to date") << "upToDate" << int(C::UpToDate) << int(C::Idle);
    QTest::newRow("error") << "failed" << int(C::Error) << int(C::Idle);
}

void TestGMUpdatesController::dismiss()
{
    QFETCH(QString, signal);
    QFETCH(int, before);
    QFETCH(int, after);

    auto *updater = new FakeUpdater;
    GMUpdatesController controller(updater, nullptr);
    // Makes the controller interactive. The "idle" row emits nothing afterwards and remains Idle,
    // because the fake's check has no result.
    controller.checkForUpdates();
    if (signal == QLatin1String("checking"))
        emit updater->checking();
    else if (signal == QLatin1String("available"))
        emit updater->updateAvailable(newer.version, {}, 0);
    else if (signal == QLatin1String("progress"))
        emit updater->downloadProgress(5);
    else if (signal == QLatin1String("ready"))
        emit updater->updateReady(newer.version);
    else if (signal == QLatin1String("upToDate"))
        emit updater->upToDate();
    else if (signal == QLatin1String("failed"))
        emit updater->failed(QStringLiteral("x"));
    QCOMPARE(int(controller.state()), before);
    // Created after the check, so it counts only the change made by dismiss().
    QSignalSpy interactiveChanged(&controller, &GMUpdatesController::interactiveChanged);

    controller.dismiss();

    QCOMPARE(int(controller.state()), after);
    QVERIFY(!controller.interactive());
    // The flag is dropped exactly once in every row, also in those where the state survives.
    QCOMPARE(interactiveChanged.size(), 1);
}

void TestGMUpdatesController::slotsPassTheUserOn()
{
    auto *updater = new FakeUpdater;
    GMUpdatesController controller(updater, nullptr);
    QSignalSpy dialog(&controller, &GMUpdatesController::showUpdateDialog);
    QVERIFY(!controller.hasNativeUi());

    controller.checkForUpdates();
    QCOMPARE(dialog.size(), 1);
    QCOMPARE(updater->checks, QList<bool>{true});
    QVERIFY(controller.interactive());
    // Clears the interactive flag, so the check after downloadUpdate() proves that this call sets
    // it again by itself.
    controller.dismiss();
    controller.downloadUpdate();
    QCOMPARE(updater->downloads, 1);
    QVERIFY(controller.interactive());
    controller.installAndRestart();
    QCOMPARE(updater->installs, 1);
}

void TestGMUpdatesController::withoutUpdaterUpdatesAreUnavailable()
{
    // Marks translated texts with their context in brackets, which shows that the message went
    // through translation and under which context.
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // An explicit null updater stands for a platform without updates. It differs from the default
    // constructor, which makes an updater.
    GMUpdatesController controller(nullptr, nullptr);
    QSignalSpy dialog(&controller, &GMUpdatesController::showUpdateDialog);
    QSignalSpy interactive(&controller, &GMUpdatesController::interactiveChanged);
    QSignalSpy errorChanged(&controller, &GMUpdatesController::errorStringChanged);

    // Without an updater these two calls must leave no trace; the dialog count below comes from
    // the two checks alone.
    controller.downloadUpdate();
    controller.installAndRestart();
    // Every check the user asks for opens the dialog with the reason, the second as the first.
    controller.checkForUpdates();
    controller.checkForUpdates();
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(controller.state(), GMUpdatesController::Error);
    QCOMPARE(controller.errorString(),
             QStringLiteral("[GMUpdatesController] Updates are not available on this platform."));
    QCOMPARE(dialog.size(), 2);
    // The second check signals the error again although its text is unchanged, unlike the signals
    // that are sent only on change.
    QCOMPARE(errorChanged.size(), 2);
    // With nothing to wait for, the controller never becomes interactive.
    QCOMPARE(interactive.size(), 0);
    QVERIFY(!controller.hasNativeUi());
}

// A background check passes from Checking straight to Downloading without stopping at Available,
// since nobody is there to confirm. A failed one ends in Idle and shows no error state.
void TestGMUpdatesController::backgroundCheck_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QStringList>("background");

    using C = GMUpdatesController;
    QTest::newRow("newer release") << int(CheckResult::Kind::Update)
                                   << QList<int>{C::Checking, C::Downloading, C::Ready} << QStringList{newer.version};
    QTest::newRow("nothing newer") << int(CheckResult::Kind::Nothing) << QList<int>{C::Checking, C::UpToDate}
                                   << QStringList();
    QTest::newRow("check fails") << int(CheckResult::Kind::Error) << QList<int>{C::Checking, C::Idle} << QStringList();
}

void TestGMUpdatesController::backgroundCheck()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, background);

    m_control->queueCheck({CheckResult::Kind(kind), newer, QStringLiteral("offline")});
    // Has to be set before the next line builds the controller, as init() has put the delay at an
    // hour.
    qputenv("GMR_UPDATE_STARTUP_DELAY_MS", "0");
    GMUpdatesController controller;
    QSignalSpy available(updaterOf(controller), &GMAutoUpdater::updateAvailable);
    QSignalSpy readyInBackground(&controller, &GMUpdatesController::updateReadyInBackground);
    QList<int> seen;
    // A signal spy would count the changes but not keep the state that belonged to each. The
    // lambda reads it at the moment of the signal.
    connect(&controller, &GMUpdatesController::stateChanged, this, [&] { seen.append(controller.state()); });

    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), states.size(), 30000);
    // The wait above ends as soon as enough states were seen. Draining the pool and the event
    // queue lets a surplus state turn up before the lists are compared.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::processEvents();

    QCOMPARE(seen, states);
    // updateAvailable must stay silent in the background, as the download starts without asking.
    QCOMPARE(available.size(), 0);
    QStringList versions;
    for (const QList<QVariant> &arguments : std::as_const(readyInBackground))
        versions.append(arguments.at(0).toString());
    QCOMPARE(versions, background);
    QCOMPARE(m_control->calls(Call::Check), 1);
}

void TestGMUpdatesController::interactivePathEndsByClosingTheMainWindow()
{
    m_control->queueCheck(CheckResult::update(newer));
    // The queued download reports 0, 50 and 100 percent, hence the final progress of 100 further
    // down.
    m_control->queueDownload({{0, 50, 100}, {}});
    QWindow window;
    window.show();
    // The main window is found through this application property, so the window has to be
    // published before installAndRestart() can close it.
    qApp->setProperty("mainWindow", QVariant::fromValue<QObject *>(&window));
    GMUpdatesController controller;
    QSignalSpy dialog(&controller, &GMUpdatesController::showUpdateDialog);
    QSignalSpy readyInBackground(&controller, &GMUpdatesController::updateReadyInBackground);

    controller.checkForUpdates();
    QCOMPARE(dialog.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), GMUpdatesController::Available, 30000);
    QCOMPARE(controller.availableVersion(), newer.version);
    QCOMPARE(controller.releaseNotes(), newer.notesMarkdown);
    QVERIFY(!controller.formattedSize().isEmpty());

    controller.downloadUpdate();
    // No waiting here: the state changes within the call itself, before the task has reported any
    // progress.
    QCOMPARE(controller.state(), GMUpdatesController::Downloading);
    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), GMUpdatesController::Ready, 30000);
    QCOMPARE(controller.downloadProgress(), 100);
    // The user started this download and is still interactive, so its end isn't announced as a
    // background event.
    QCOMPARE(readyInBackground.size(), 0);

    controller.installAndRestart();
    // The property holds a plain pointer to a local window. It is cleared before the window goes
    // out of scope, so no later code finds a dangling one.
    qApp->setProperty("mainWindow", QVariant());
    QCOMPARE(m_control->applyCalls().size(), 1);
    QCOMPARE(m_control->applyCalls().first().version, newer.version);
    QVERIFY(!window.isVisible());
}

void TestGMUpdatesController::withoutManagerUsersSeeTheTranslatedError()
{
    // Must come before the controller is built. The reason given here is not what the user reads:
    // the expected text below is the updater's own translated message.
    m_control->failManagerCreation(QStringLiteral("not an installed build"));
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    GMUpdatesController controller;
    QSignalSpy dialog(&controller, &GMUpdatesController::showUpdateDialog);

    controller.checkForUpdates();
    // The text is made during the check, so the translator can go before the comparisons.
    // Otherwise a failing one would leave it installed while it is destroyed.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(dialog.size(), 1);
    QCOMPARE(controller.state(), GMUpdatesController::Error);
    QCOMPARE(controller.errorString(),
             QStringLiteral("[GMAutoUpdaterVelopack] Updates are only available in installed builds."));
}

void TestGMUpdatesController::releaseFromAnEarlierRunIsReadyOnceTheLoopRuns()
{
    // Stands for a release that an earlier run downloaded but did not install.
    m_control->setPendingRestart(newer);
    GMUpdatesController controller;
    QSignalSpy readyInBackground(&controller, &GMUpdatesController::updateReadyInBackground);
    // Still Idle right after construction: the ready state is reported later from the event loop,
    // which gives listeners such as the spy above time to connect.
    QCOMPARE(controller.state(), GMUpdatesController::Idle);

    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), GMUpdatesController::Ready, 30000);
    QCOMPARE(readyInBackground.size(), 1);
    QCOMPARE(readyInBackground.first().at(0).toString(), newer.version);
    QCOMPARE(controller.availableVersion(), newer.version);

    // The user's check shows the ready release without checking again.
    controller.checkForUpdates();
    QCOMPARE(controller.state(), GMUpdatesController::Ready);
    QCOMPARE(readyInBackground.size(), 1);
    // No check ran at all, neither at the start nor for the user, because the pending release
    // already answers the question.
    QCOMPARE(m_control->calls(Call::Check), 0);
}

void TestGMUpdatesController::dismissKeepsTheRunningDownload()
{
    m_control->queueCheck(CheckResult::update(newer));
    GMUpdatesController controller;
    QSignalSpy readyInBackground(&controller, &GMUpdatesController::updateReadyInBackground);
    controller.checkForUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), GMUpdatesController::Available, 30000);

    // Held only now, after the check is through, so that the download stops inside its task and
    // stays in flight while the dialog is dismissed.
    m_control->hold(Call::Download);
    controller.downloadUpdate();
    // Waits until the task has really entered the download; dismissing earlier would test a moment
    // before the work began.
    QTRY_COMPARE(m_control->inFlight(Call::Download), 1);
    controller.dismiss();
    QCOMPARE(controller.state(), GMUpdatesController::Downloading);
    m_control->release(Call::Download);

    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), GMUpdatesController::Ready, 30000);
    // Dismissing ended the user's interest, so the download the user started is announced like a
    // background one when it finishes.
    QCOMPARE(readyInBackground.size(), 1);
}

void TestGMUpdatesController::checkDuringABackgroundDownloadShowsIt()
{
    m_control->queueCheck(CheckResult::update(newer));
    // The hold is set before the controller exists, since with a startup delay of 0 the check and
    // the download follow without further action from the test.
    m_control->hold(Call::Download);
    qputenv("GMR_UPDATE_STARTUP_DELAY_MS", "0");
    GMUpdatesController controller;
    QSignalSpy dialog(&controller, &GMUpdatesController::showUpdateDialog);
    QSignalSpy readyInBackground(&controller, &GMUpdatesController::updateReadyInBackground);
    QTRY_COMPARE_WITH_TIMEOUT(m_control->inFlight(Call::Download), 1, 30000);
    // The task can be in flight before its state has reached the controller, so the state needs a
    // wait of its own.
    QTRY_COMPARE(controller.state(), GMUpdatesController::Downloading);

    controller.checkForUpdates();
    QCOMPARE(dialog.size(), 1);
    // The user's check joins the running download. It opens the dialog but starts no second check,
    // as the call counts at the end confirm.
    QCOMPARE(controller.state(), GMUpdatesController::Downloading);
    m_control->release(Call::Download);

    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), GMUpdatesController::Ready, 30000);
    // The user is watching: no banner.
    QCOMPARE(readyInBackground.size(), 0);
    QCOMPARE(m_control->calls(Call::Check), 1);
    QCOMPARE(m_control->calls(Call::Download), 1);
}

void TestGMUpdatesController::deletedWhileATaskRuns_data()
{
    QTest::addColumn<bool>("duringDownload");

    QTest::newRow("check") << false;
    QTest::newRow("download") << true;
}

void TestGMUpdatesController::deletedWhileATaskRuns()
{
    QFETCH(bool, duringDownload);

    m_control->queueCheck(CheckResult::update(newer));
    m_control->queueDownload({{0, 20, 60, 100}, {}});
    // One test body covers both stages: the task is stopped either in the check or in the
    // download.
    const Call held = duringDownload ? Call::Download : Call::Check;
    m_control->hold(held);
    // A background check, whose result would start a download if it reached the updater.
    qputenv("GMR_UPDATE_STARTUP_DELAY_MS", "0");
    auto controller = std::make_unique<GMUpdatesController>();
    QTRY_COMPARE_WITH_TIMEOUT(m_control->inFlight(held), 1, 30000);

    // Deletes the controller while a pool thread is blocked inside a manager call. The destructor
    // must return without waiting for that task, which is released only further down.
    controller.reset();
    // The task still holds the manager.
    QCOMPARE(m_control->freedManagers(), 0);
    m_control->release(held);
    // The manager is freed once the task lets go of it, so it is the last holder and not the
    // controller that ends its life.
    QTRY_COMPARE_WITH_TIMEOUT(m_control->freedManagers(), 1, 30000);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    // Delivers results that were queued for the deleted updater, so that a wrong delivery would
    // happen here and not after the test.
    QCoreApplication::processEvents();

    QCOMPARE(m_control->freedManagers(), 1);
    QCOMPARE(m_control->freedManagerUses(), 0);
    QCOMPARE(m_control->liveManagers(), 0);
    // Nothing reached the gone updater.
    QCOMPARE(m_control->calls(Call::Download), duringDownload ? 1 : 0);
}

void TestGMUpdatesController::legacyCleanupPassesThrough()
{
    // An older installation in the program files, registered, with an uninstaller that succeeds.
    QTemporaryDir machine;
    QVERIFY(machine.isValid());
    const QString folder = machine.filePath(QStringLiteral("Program Files/Glimora"));
    QVERIFY(QDir().mkpath(folder));
    QFile uninstaller(folder + QStringLiteral("/Uninstall.exe"));
    QVERIFY(uninstaller.open(QIODevice::WriteOnly));
    uninstaller.write("#!/bin/sh\nexit 0\n");
    // Closed before it is run: the script has to be written out in full, and Unix systems commonly
    // refuse to execute a file that is open for writing.
    uninstaller.close();
    QVERIFY(uninstaller.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The store path and the program folders are process-wide, so both are remembered here and put
    // back at the end of the test.
    const QString previousStore = WindowsLayer::RegistryStore::storeFilePath();
    const QStringList previousFolders = WindowsLayer::programFilesFolders();
    WindowsLayer::RegistryStore::setStoreFilePath(machine.filePath(QStringLiteral("registry.ini")));
    WindowsLayer::setProgramFilesFolders({machine.filePath(QStringLiteral("Program Files"))});
    const QString legacyKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Glimora");
    WindowsLayer::RegistryStore::writeValue(legacyKey, QStringLiteral("."), QDir::toNativeSeparators(folder));
    QSettings().setValue(QStringLiteral("legacyCleanup"), QStringLiteral("offered"));

    auto *updater = new FakeUpdater;
    GMUpdatesController controller(updater, nullptr);
    QStringList emitted;
    // Both handlers write to one list because the order matters: the folder must be known before
    // the dialog that shows it opens. Two separate spies could not tell which signal came first.
    connect(&controller, &GMUpdatesController::legacyInstallDirChanged, this,
            [&emitted] { emitted.append(QStringLiteral("legacyInstallDirChanged")); });
    connect(&controller, &GMUpdatesController::showLegacyCleanupDialog, this,
            [&emitted] { emitted.append(QStringLiteral("showLegacyCleanupDialog")); });
    QVERIFY(emitted.isEmpty());
    // The search for the old installation reports from the event loop, after the constructor has
    // returned, so the connections made above catch both signals.
    QTRY_COMPARE_WITH_TIMEOUT(emitted.size(), 2, 30000);
    QCOMPARE(emitted, (QStringList{QStringLiteral("legacyInstallDirChanged"), QStringLiteral("showLegacyCleanupDialog")}));
    // Compared in canonical form, since the temporary folder may itself lie behind a symbolic
    // link.
    QCOMPARE(controller.legacyInstallDir(), QFileInfo(folder).canonicalFilePath());

    // Skipping removes the stored marker but keeps the folder, which is why the removal below
    // still has something to work on.
    controller.skipLegacyCleanup();
    QVERIFY(!QSettings().contains(QStringLiteral("legacyCleanup")));

    emitted.clear();
    const LogRecorder log;
    controller.removeLegacyInstall();
    // Checked without waiting: the folder is cleared and signalled before removeLegacyInstall()
    // returns.
    QCOMPARE(emitted, QStringList{QStringLiteral("legacyInstallDirChanged")});
    QCOMPARE(controller.legacyInstallDir(), QString());
    // The folder is empty by now, so this call signals no further change. The two calls together
    // leave exactly one log line.
    controller.removeLegacyInstall();
    QCOMPARE(emitted.size(), 1);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Legacy uninstall cancelled or failed")).size(), 1);

    WindowsLayer::RegistryStore::setStoreFilePath(previousStore);
    WindowsLayer::setProgramFilesFolders(previousFolders);
}

// A QGuiApplication is needed because one of the tests opens a QWindow.
GLIMORA_ISOLATED_TEST_MAIN(TestGMUpdatesController, QGuiApplication)
#include "tst_gmupdatescontroller.moc"
