/*
 * Runs GMSessionController against a local cloud backend in this process, from sign-in to sign-out
 * and program end. Each test starts an application controller, whose session hears the Auth
 * module, and reads a journal that records the session's signals and "gmr" warnings in one order.
 * Sign-in goes through an ID token and a minimum version check before the session is created;
 * tests hold, fail or reorder these answers through the backend's gates and faults. Activity
 * records are checked in the backend's call log, counted from where the test began. The backend
 * lives across tests, so cleanup() must restore all that a test changed in it.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "../../support/IsolatedEnvironment.h"
#include "CrashReporting.h"
#include "CrashSdk.h"
#include "GMAnalyticsClient.h"
#include "GMPlatform.h"
#include "GMTimeScale.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "cloud/FbPermissionRetry.h"
#include "cloud/GMCallable.h"
#include "cloud/GMClientToken.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMSessionController.h"

#include "firebase/app.h"
#include "firebase/auth.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/CallableEndpoint.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Fault.h"
#include "localcloud/Faults.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOperatingSystemVersion>
#include <QPromise>
#include <QSettings>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimeZone>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

using cloudtest::LayerBlock;
using firebase::auth::Auth;

// Lets a Firestore value travel in a QVariant, as the rows with a minimum version need it.
Q_DECLARE_METATYPE(firebase::firestore::FieldValue)

namespace {

// What the session announced and logged, in order: its signals and the warnings of the "gmr"
// category.
class Journal
{
public:
    // Locked because a log message is handled on the thread that wrote it, which may be one of the
    // cloud layer's and not the test's.
    void add(const QString &entry)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry);
    }

    // Returns a copy, so a caller can compare or search it while other threads go on adding
    // entries.
    QStringList entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
};

// Signals and warnings share this one list so that a test can check their order against each
// other, as with a failed token fetch that must warn before the session ends.
Journal s_journal;
// Every message that reached the log, of any category and level.
Journal s_messages;
QtMessageHandler s_previousHandler = nullptr;

// Keeps each message in s_messages, copies "gmr" warnings to s_journal and passes the message on
// to the handler that was there before. Only the exact category name and the warning level count,
// so debug output of the same category does not disturb the comparisons of the journal.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_messages.add(message);
    if (type == QtWarningMsg && qstrcmp(context.category, "gmr") == 0)
        s_journal.add(QStringLiteral("warning: ") + message);
    s_previousHandler(type, context, message);
}

// Reads the URLs the program asks the system browser to open, and then fails to start a browser
// the way Qt does: with a warning that quotes the whole address.
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    // The addresses in the order they were asked for; a test finds its one request at index 0.
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url)
    {
        opened.append(url);
        qWarning("Unable to detect a web browser to launch '%s'", url.toEncoded().constData());
    }
};

// The end of a session, in its exact order. The first entry comes while the user's data can still
// be read, and the last once it is cleared. The same list is sent when the program starts with
// nobody signed in.
const QStringList sessionEnd{
    QStringLiteral("sessionAboutToBeDestroyed"), QStringLiteral("loggedInChanged"), QStringLiteral("userIdChanged"),
    QStringLiteral("fnameChanged"), QStringLiteral("lnameChanged"), QStringLiteral("sessionDestroyed"),
};

// userIdChanged is not part of this list: it comes at the sign-in itself, before the token and the
// version check, while these two follow only when both have passed.
const QStringList sessionStart{QStringLiteral("loggedInChanged"), QStringLiteral("sessionCreated")};

const QString password = QStringLiteral("correct horse");
const QString ada = QStringLiteral("ada@example.com");
const QString bob = QStringLiteral("bob@example.com");
const QString authService = QStringLiteral("auth");
const QString signInOperation = QStringLiteral("signIn");
const QString tokenOperation = QStringLiteral("getToken");
const QString configPath = QStringLiteral("gmr_config/general");
const QString activityFunction = QStringLiteral("gmr-logActivity");
// Seconds since the epoch from which each test's clock starts. A fixed time makes the sign-up
// token computable and lets a test make an ID token stale by moving m_now.
constexpr qint64 startTime = 1'800'000'000;

// The default app, made for the test's cloud project so that callable functions can be posted.
firebase::App *defaultApp()
{
    firebase::AppOptions options;
    options.set_project_id("glimora-test");
    return firebase::App::Create(options);
}

QNetworkAccessManager *network()
{
    return GMPlatform::instance()->networkAccessManager();
}

// A reply of the shared network access manager lives until it finished and was released.
bool requestsInFlight()
{
    return !network()->findChildren<QNetworkReply *>().isEmpty();
}

// Gives an object as one line of JSON. QJsonObject keeps its keys sorted, so the text does not
// depend on the order in which the program filled them in, and a value that is no object comes out
// as {}.
QString compact(const QJsonValue &value)
{
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

// One backend and one set of users serve the whole run, while each test makes its own application
// controller through startController() or startSignedOut(). Tests that need a sign-in from before
// the program's start call restoreSignIn() first.
class TestGMSessionController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startWithoutSignInRunsTheSignedOutPath();
    void signInLogsTheUserIdOnly();
    void sessionStartsThroughTokenAndGate_data();
    void sessionStartsThroughTokenAndGate();
    void olderProgramIsRejected_data();
    void olderProgramIsRejected();
    void firstTokenFailureEndsTheSession();
    void laterTokenFailureOnlyWarns();
    void answersForAnEarlierSignInAreDropped_data();
    void answersForAnEarlierSignInAreDropped();
    void legacyIdFollowsTheClaim_data();
    void legacyIdFollowsTheClaim();
    void repeatedEndLeavesTheSameState();
    void signOutWaitsForTheHolds_data();
    void signOutWaitsForTheHolds();
    void sessionTokenNeverWaits();
    void refresherIsInstalledAndOutlivesTheSession();
    void becomingActiveRefreshesTheToken();
    void loginErrors_data();
    void loginErrors();
    void quittingDuringSignInTouchesNoDeadObject_data();
    void quittingDuringSignInTouchesNoDeadObject();
    void signup_data();
    void signup();
    void newUserSignsUpInAndOut();
    void activityCarriesTheClientAndTheToken();
    void activityNeedsASessionToken_data();
    void activityNeedsASessionToken();
    void failedActivityIsLoggedAndReleased();
    void clientInfoDescribesThisProgram();
    void osVersionText_data();
    void osVersionText();
    void openWebsiteHandsTheTokenOver_data();
    void openWebsiteHandsTheTokenOver();
    void openWebsiteSignedOutOpensNothing();

private:
    // Opens the backend in folder, with the test's clock and a callable endpoint.
    void openBackend(const QString &folder);
    // Closes the open backend and opens the one in folder, by default the test case's.
    void reopenBackend(const QString &folder = {});
    // beforeListening runs once the session exists, before it hears the Auth module.
    GMSessionController *startController(const std::function<void()> &beforeListening = {});
    // Starts with nobody signed in and waits for the first (signed-out) notification.
    GMSessionController *startSignedOut();
    // Signs in the way a sign-in stored by an earlier run comes back: not through login.
    void restoreSignIn(const QString &email);
    // Checks that the session shows no user data and that the Auth module has no current user. A
    // failed check returns only from this helper; the test is marked as failed but goes on.
    void verifySignedOut() const;
    // Waits until every posted request was answered and released.
    void settleRequests() const;
    // The activity records the backend received during this test: event, outcome and details.
    QStringList activities() const;
    // The same calls as activities(), but whole, for tests that also need the caller's uid or the
    // client data.
    QList<localcloud::FunctionRegistry::LoggedCall> activityCalls() const;

    // Declared first and so removed last, after the objects that work with the backend stored in
    // it.
    QTemporaryDir m_folder;
    // Holds a reference to the open backend, so it must be reset before the backend is closed and
    // made anew after the next one opens.
    std::unique_ptr<localcloud::CallableEndpoint> m_endpoint;
    std::unique_ptr<GMApplicationController> m_appController;
    // The backend and the sign-up token both read this as their clock. It is atomic because the
    // backend may ask from another thread while a test moves the time.
    std::atomic<qint64> m_now = startTime;
    // The length of the activity log when the test began. The log is not emptied between tests, so
    // activityCalls() skips this many entries.
    qsizetype m_activitiesBefore = 0;
};

void TestGMSessionController::openBackend(const QString &folder)
{
    // The clock is set before the endpoint listens, so no call can be served by the system's time.
    // The port is known only after listen(), which is why the base address is set last.
    localcloud::Backend *backend = localcloud::Backend::open(folder);
    backend->setClock([this] { return m_now.load(); });
    m_endpoint = std::make_unique<localcloud::CallableEndpoint>(*backend);
    QVERIFY(m_endpoint->listen());
    GMCallable::setBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(m_endpoint->port()));
}

void TestGMSessionController::reopenBackend(const QString &folder)
{
    // Work under way still uses the open backend, so it is waited for first. The endpoint goes
    // next, because it refers to the backend that close() ends.
    QVERIFY(localcloud::Backend::waitIdle(5000));
    m_endpoint.reset();
    localcloud::Backend::close();
    openBackend(folder.isEmpty() ? m_folder.path() : folder);
}

void TestGMSessionController::initTestCase()
{
    QVERIFY(m_folder.isValid());
    openBackend(m_folder.path());
    localcloud::Backend *backend = localcloud::Backend::current();
    // The users differ in their legacy id so that each form of the claim is covered: a number, a
    // text holding a number, none at all, a text that is no number, and 2^53 + 1, which a double
    // would round to 9007199254740992.
    QVERIFY(!backend->addUser(QStringLiteral("ada@example.com"), password, 4711).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("bob@example.com"), password, QStringLiteral("123")).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("cy@example.com"), password).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("dee@example.com"), password, QStringLiteral("L-77")).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("eli@example.com"), password, Q_INT64_C(9007199254740993)).isEmpty());
    // The version check compares this with the minimum in the cloud, so the rows around 3.4.9, 3.5
    // and 3.6.0 all depend on it.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    // The program dates its sign-up token by the test's clock, as the backend checks it.
    GMClientToken::setClock([this] { return m_now.load(); });
    // Debug messages are switched on because one test looks for the sign-in line in the log and
    // checks that no message holds the email address.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
    // Installed before the crash reporting's handler, so the teardown takes that one off first and
    // then puts back the handler found here.
    s_previousHandler = qInstallMessageHandler(recordMessage);
    // Every message becomes a breadcrumb of a crash report, as in the program, whatever the
    // environment says.
    qunsetenv("GMR_DISABLE_CRASH_REPORTING");
    qunsetenv("GMR_SENTRY_DSN");
    QVERIFY(CrashReporting::init());
    CrashReporting::installMessageHandler();
}

void TestGMSessionController::cleanupTestCase()
{
    CrashReporting::close();
    qInstallMessageHandler(s_previousHandler);
    // The clock captures this test object, so it is taken back before the object is destroyed.
    GMClientToken::setClock({});
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    m_endpoint.reset();
    localcloud::Backend::close();
}

void TestGMSessionController::init()
{
    m_activitiesBefore = localcloud::Backend::current()->functions().callLog(activityFunction).size();
}

void TestGMSessionController::cleanup()
{
    // The controller goes first, so the sign-out and the changes to the backend below are heard by
    // no session and leave no activity record.
    m_appController.reset();
    settleRequests();
    localcloud::Backend *backend = localcloud::Backend::current();
    // Held requests are let go before the waits below, as a request still at a gate could not
    // complete.
    backend->gates().releaseAll();
    Auth::GetAuth(defaultApp())->SignOut();
    backend->currentDevice()->setOnline(true);
    backend->faults().clear();
    // Seeding with no value removes the document, so the next test starts without a minimum
    // version.
    backend->documents().seed(configPath, std::nullopt);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // The app is deleted only after the backend is idle, as running requests may still refer to
    // it. The next test then gets a new app without a signed-in user.
    firebase::App *app = firebase::App::GetInstance();
    delete app;
    setAnalyticsClient(nullptr);
    // The stored setting and the key remembered in memory both go, otherwise a sign-up row with
    // its own key would leave it to the next one.
    QSettings().remove(GMClientToken::keySetting);
    GMClientToken::forgetKeyForTesting();
    m_now = startTime;
    setGmTimeScale(1);
    // Emptied last, so that what the teardown itself logs does not show up in the next test.
    s_journal.clear();
    s_messages.clear();
}

// Makes the application controller and waits up to ten seconds until it has its session. Returns
// null when none came in that time; the test has then been marked as failed.
GMSessionController *TestGMSessionController::startController(const std::function<void()> &beforeListening)
{
    // The default app has to exist before the controller, so that it works on the test's project.
    // With restoreSignIn() the app is there already, with its signed-in user.
    defaultApp();
    m_appController = std::make_unique<GMApplicationController>();
    // The controller serves the functions on an endpoint of its own; calls go to the test's.
    GMCallable::setBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(m_endpoint->port()));
    // The session is recorded from its creation on, before it hears the Auth module's first
    // notification.
    GMApplicationController *application = m_appController.get();
    // Runs in the middle of the controller's start, as soon as the session exists. Connecting
    // after this function returned could lose the first notification, which some tests expect as
    // the journal's first entries.
    connect(application, &GMApplicationController::sessionControllerChanged, this, [application, beforeListening] {
        GMSessionController *session = application->sessionController();
        // The application's gallery follows the session too; these tests leave it out, as its
        // hand-over is the application controller's to test.
        disconnect(session, nullptr, application, nullptr);
        // The session is also the context object, so these connections end with it. The journal is
        // a global, so entries remain readable after the controller is gone.
        const auto record = [session](auto signal, const char *name) {
            QObject::connect(session, signal, session, [name] { s_journal.add(QString::fromLatin1(name)); });
        };
        record(&GMSessionController::sessionAboutToBeDestroyed, "sessionAboutToBeDestroyed");
        record(&GMSessionController::sessionDestroyed, "sessionDestroyed");
        record(&GMSessionController::sessionCreated, "sessionCreated");
        record(&GMSessionController::loggedInChanged, "loggedInChanged");
        record(&GMSessionController::userIdChanged, "userIdChanged");
        record(&GMSessionController::fnameChanged, "fnameChanged");
        record(&GMSessionController::lnameChanged, "lnameChanged");
        // Written with the required version first and the program's second, for example
        // "applicationVersionUnsupported 3.6.0 3.5.0".
        connect(session, &GMSessionController::applicationVersionUnsupported, session,
                [](const QString &required, const QString &current) {
            s_journal.add(QStringLiteral("applicationVersionUnsupported %1 %2").arg(required, current));
        });
        connect(session, &GMSessionController::loginFailed, session,
                [](const QString &message) { s_journal.add(QStringLiteral("loginFailed ") + message); });
        // Called directly within the signal, so a block on the cloud layer made here is in place
        // before the session can ask for a token.
        if (beforeListening)
            beforeListening();
    });
    // The QTRY macros leave the enclosing function with a plain return, which a function returning
    // a pointer does not allow. The lambda takes that return, and the line after it still runs.
    [this] { QTRY_VERIFY_WITH_TIMEOUT(m_appController->sessionController(), 10000); }();
    return m_appController->sessionController();
}

GMSessionController *TestGMSessionController::startSignedOut()
{
    // Waiting for sessionDestroyed and then clearing the journal takes the first signed-out
    // notification out of the picture, so the test that follows sees only its own signals.
    GMSessionController *session = startController();
    [&] { QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionDestroyed"))); }();
    s_journal.clear();
    return session;
}

void TestGMSessionController::restoreSignIn(const QString &email)
{
    // Signs in on the Auth module itself, before any session exists. The session then finds a user
    // it did not sign in, which is what makes the sign-in count as restored and not interactive.
    Auth *auth = Auth::GetAuth(defaultApp());
    const auto future = auth->SignInWithEmailAndPassword(email.toUtf8().constData(), password.toUtf8().constData());
    QTRY_COMPARE(future.status(), firebase::kFutureStatusComplete);
    QCOMPARE(future.error(), 0);
}

void TestGMSessionController::verifySignedOut() const
{
    const GMSessionController *session = m_appController->sessionController();
    QVERIFY(!session->loggedIn());
    QVERIFY(session->userId().isEmpty());
    QVERIFY(session->email().isEmpty());
    QVERIFY(session->legacyId().isEmpty());
    QVERIFY(session->sessionToken().isEmpty());
    QVERIFY(session->fname().isEmpty());
    QVERIFY(session->lname().isEmpty());
    QVERIFY(!m_appController->firebaseAuth()->current_user().is_valid());
}

void TestGMSessionController::settleRequests() const
{
    QTRY_VERIFY_WITH_TIMEOUT(!requestsInFlight(), 10000);
}

QList<localcloud::FunctionRegistry::LoggedCall> TestGMSessionController::activityCalls() const
{
    // The call log covers the whole run, so the entries from before this test are cut off at the
    // front.
    return localcloud::Backend::current()->functions().callLog(activityFunction).mid(m_activitiesBefore);
}

QStringList TestGMSessionController::activities() const
{
    // Gives one text per record, such as "login true {}", so that a list of expected records can
    // be written and compared as plain strings.
    QStringList records;
    for (const localcloud::FunctionRegistry::LoggedCall &call : activityCalls()) {
        const QJsonObject data = call.data.toObject();
        records.append(QStringLiteral("%1 %2 %3").arg(data.value(QLatin1String("event")).toString(),
                                                      data.value(QLatin1String("success")).toBool() ? "true" : "false",
                                                      compact(data.value(QLatin1String("details")))));
    }
    return records;
}

void TestGMSessionController::startWithoutSignInRunsTheSignedOutPath()
{
    GMSessionController *session = startController();
    QCOMPARE(GMSessionController::instance(), session);
    const QUrl website(m_appController->websiteBaseURL());
    QCOMPARE(website.scheme(), QStringLiteral("https"));
    QVERIFY(!website.host().isEmpty());
    QVERIFY(!m_appController->websiteBaseURL().endsWith(QLatin1Char('/')));

    // Starting with nobody signed in sends the whole end of a session, although no session was
    // there before.
    QTRY_COMPARE(s_journal.entries(), sessionEnd);
    verifySignedOut();
    QCOMPARE(session->cloudVersion(), QStringLiteral("V2"));
    QCOMPARE(session->cloudQuota(), 300u);

    // The static instance must be null once the controller is gone, as code without a pointer of
    // its own reaches the session through it.
    m_appController.reset();
    QCOMPARE(GMSessionController::instance(), nullptr);
}

void TestGMSessionController::signInLogsTheUserIdOnly()
{
    GMSessionController *session = startSignedOut();
    session->login(ada, password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    settleRequests();
    // The email address is personal data; the user id names the user in the log.
    const QStringList messages = s_messages.entries();
    // Looks for the sign-in line first. Without it, the search for the address below would pass on
    // a log that had recorded nothing.
    QVERIFY(!messages.filter(QStringLiteral("OnAuthStateChanged: signed_in ") + session->userId()).isEmpty());
    for (const QString &message : messages)
        QVERIFY2(!message.contains(ada), qPrintable(message));
}

void TestGMSessionController::sessionStartsThroughTokenAndGate_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QVariant>("minVersion");
    QTest::addColumn<bool>("readFails");

    // An invalid QVariant marks a row without a configuration document at all.
    const QVariant none;
    const QVariant text35 = QVariant::fromValue(firebase::firestore::FieldValue::String("3.5"));
    QTest::newRow("restored, no document") << false << none << false;
    QTest::newRow("interactive, no document") << true << none << false;
    // Missing parts of a version count as zero, so a program of version 3.5.0 meets a required
    // "3.5".
    QTest::newRow("interactive, 3.5 equals 3.5.0") << true << text35 << false;
    QTest::newRow("restored, older required")
        << false << QVariant::fromValue(firebase::firestore::FieldValue::String("3.4.9")) << false;
    // Read as a version, 3.6 would be newer than 3.5.0 and would shut the user out. As it is a
    // number and not a text, it is ignored and the session starts.
    QTest::newRow("interactive, a number is no version")
        << true << QVariant::fromValue(firebase::firestore::FieldValue::Double(3.6)) << false;
    QTest::newRow("restored, unparseable text")
        << false << QVariant::fromValue(firebase::firestore::FieldValue::String("latest")) << false;
    // A minimum version that cannot be read lets the user in and logs a warning, so an outage of
    // this one document does not lock anybody out.
    QTest::newRow("interactive, read failure") << true << text35 << true;
}

void TestGMSessionController::sessionStartsThroughTokenAndGate()
{
    QFETCH(bool, interactive);
    QFETCH(QVariant, minVersion);
    QFETCH(bool, readFails);

    localcloud::Backend *backend = localcloud::Backend::current();
    if (minVersion.isValid()) {
        backend->documents().seed(configPath, firebase::firestore::MapFieldValue{
            {"min_application_version", minVersion.value<firebase::firestore::FieldValue>()}});
    }
    if (readFails)
        backend->faults().add(QStringLiteral("firestore"), QStringLiteral("get"), configPath,
                              localcloud::Fault::failing(14, QStringLiteral("config unavailable")));

    GMSessionController *session = nullptr;
    // An interactive sign-in needs a running session to call login() on, while a restored one must
    // be there before the controller starts. Hence the opposite order in the two branches.
    if (interactive) {
        session = startSignedOut();
        session->login(QStringLiteral("ada@example.com"), password);
    } else {
        restoreSignIn(QStringLiteral("ada@example.com"));
        session = startController();
    }
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(localcloud::Backend::waitIdle(5000));

    // The user id is known first, then comes the warning if the read failed, and only then the
    // start of the session.
    QStringList expected{QStringLiteral("userIdChanged")};
    if (readFails)
        expected << QStringLiteral("warning: Minimum version fetch failed, allowing session: config unavailable");
    expected << sessionStart;
    QCOMPARE(s_journal.entries(), expected);
    QVERIFY(session->loggedIn());
    QCOMPARE(session->email(), QStringLiteral("ada@example.com"));
    QVERIFY(!session->userId().isEmpty());
    QVERIFY(!session->sessionToken().isEmpty());

    // The gate posts the record before the session starts, so it is in flight by now.
    settleRequests();
    // Only a sign-in through login() is recorded as "login"; one restored from an earlier run
    // leaves no record.
    QCOMPARE(activities(), interactive ? QStringList{QStringLiteral("login true {}")} : QStringList());
}

void TestGMSessionController::olderProgramIsRejected_data()
{
    QTest::addColumn<bool>("interactive");

    QTest::newRow("restored") << false;
    QTest::newRow("interactive") << true;
}

void TestGMSessionController::olderProgramIsRejected()
{
    QFETCH(bool, interactive);

    // 3.6.0 is newer than the 3.5.0 set in initTestCase(), so both kinds of sign-in have to be
    // turned away.
    localcloud::Backend::current()->documents().seed(configPath, firebase::firestore::MapFieldValue{
        {"min_application_version", firebase::firestore::FieldValue::String("3.6.0")}});
    if (interactive) {
        startSignedOut()->login(QStringLiteral("ada@example.com"), password);
    } else {
        restoreSignIn(QStringLiteral("ada@example.com"));
        startController();
    }
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("applicationVersionUnsupported 3.6.0 3.5.0")));
    QVERIFY(localcloud::Backend::waitIdle(5000));

    QStringList expected{QStringLiteral("userIdChanged")};
    // The session is ended completely before the version is reported, so a listener that shows the
    // message already finds nobody signed in.
    expected << sessionEnd << QStringLiteral("applicationVersionUnsupported 3.6.0 3.5.0");
    // The sign-out may be reported once more; it ends the same way and logs nothing.
    QStringList entries = s_journal.entries();
    if (entries.size() > expected.size())
        QCOMPARE(entries.mid(expected.size()), sessionEnd);
    QCOMPARE(entries.mid(0, expected.size()), expected);
    QVERIFY(!entries.contains(QStringLiteral("sessionCreated")));
    verifySignedOut();

    // Both records go out at once and may reach the backend in either order.
    const QString version = QStringLiteral(R"("current_version":"3.5.0","enforced_by":"client","interactive":%1,)")
                                .arg(interactive ? "true" : "false");
    // Kept apart from the shared part because the keys are sorted: "reason" stands between
    // "interactive" and "required_version" in the logout record and is absent from the login
    // record.
    const QString required = QStringLiteral(R"("required_version":"3.6.0")");
    settleRequests();
    QStringList records = activities();
    // Sorting brings "login" before "logout", whichever of the two arrived first.
    records.sort();
    QCOMPARE(records, (QStringList{
        QStringLiteral("login false {%1%2}").arg(version, required),
        QStringLiteral(R"(logout true {%1"reason":"version_unsupported",%2})").arg(version, required),
    }));
}

void TestGMSessionController::firstTokenFailureEndsTheSession()
{
    restoreSignIn(QStringLiteral("ada@example.com"));
    // The device goes offline after the sign-in is complete, so the token fetch is the first
    // request that fails.
    localcloud::Backend::current()->currentDevice()->setOnline(false);
    startController();
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionDestroyed")));
    QVERIFY(localcloud::Backend::waitIdle(5000));

    const QStringList entries = s_journal.entries();
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries.at(0), QStringLiteral("userIdChanged"));
    // Only the start of the warning is compared, as the rest is the error text of the token
    // request.
    QVERIFY2(entries.at(1).startsWith(QLatin1String("warning: Error fetching ID token: ")), qPrintable(entries.at(1)));
    QCOMPARE(entries.mid(2, sessionEnd.size()), sessionEnd);
    QVERIFY(!entries.contains(QStringLiteral("sessionCreated")));
    verifySignedOut();

    // Without a first ID token the "logout" record has nothing to be sent with.
    QVERIFY(!requestsInFlight());
    QVERIFY(activities().isEmpty());
}

void TestGMSessionController::laterTokenFailureOnlyWarns()
{
    GMSessionController *session = startSignedOut();
    // Tells the later refreshes apart from the first token, which must not be counted: the spy
    // still reads 0 after the sign-in and the failed refresh.
    QSignalSpy refreshed(session, &GMSessionController::idTokenRefreshed);
    session->login(ada, password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(localcloud::Backend::waitIdle(5000));

    // The refresh runs every 45 minutes; the test fires the timer in their place.
    auto *timer = session->findChild<QTimer *>(QStringLiteral("idTokenRefreshTimer"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 45 * 60 * 1000);
    // Sends the timer's own signal, so the session's connection to it is tested without waiting
    // for the 2,700,000 ms to pass.
    const auto refresh = [timer] { QVERIFY(QMetaObject::invokeMethod(timer, "timeout")); };

    localcloud::Backend::current()->currentDevice()->setOnline(false);
    s_journal.clear();
    refresh();
    QVERIFY(localcloud::Backend::waitIdle(5000));
    const QStringList entries = s_journal.entries();
    // The warning is the only entry. Unlike the first token, a later one that fails must not end
    // the session.
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries.at(0).startsWith(QLatin1String("warning: Error fetching ID token: ")), qPrintable(entries.at(0)));
    QCOMPARE(refreshed.size(), 0);
    QVERIFY(session->loggedIn());
    QVERIFY(!session->userId().isEmpty());

    localcloud::Backend::current()->currentDevice()->setOnline(true);
    refresh();
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(refreshed.size(), 1);
    // The successful refresh adds nothing to the journal, so the list is still the one with the
    // single warning.
    QCOMPARE(s_journal.entries(), entries);
    QVERIFY(session->loggedIn());
}

void TestGMSessionController::answersForAnEarlierSignInAreDropped_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("answeredBeforeSignOut");

    // In the first row Ada signs out while her token request is still held, so the answer is made
    // without her. In the other two the answer is ready before she signs out but has not been
    // delivered yet.
    QTest::newRow("token failure") << authService << tokenOperation << false;
    QTest::newRow("token") << authService << tokenOperation << true;
    QTest::newRow("minimum version") << QStringLiteral("firestore") << QStringLiteral("get") << true;
}

void TestGMSessionController::answersForAnEarlierSignInAreDropped()
{
    QFETCH(QString, service);
    QFETCH(QString, operation);
    QFETCH(bool, answeredBeforeSignOut);

    // Ada's request waits at the gate while she signs in; its answer, made before or after she
    // signs out, reaches the session only once Bob has signed in.
    localcloud::HoldGates &gates = localcloud::Backend::current()->gates();
    // waitForDone() on this pool blocks without running the event loop. An answer finished by a
    // worker therefore stays queued for this thread while the test goes on with the sign-out and
    // the next sign-in.
    QThreadPool *layer = localcloud::LayerThreads::pool();
    GMSessionController *session = startSignedOut();
    gates.hold(service, operation);
    session->login(ada, password);
    // Goes on only when the request has reached the gate, as otherwise the sign-out could come
    // before there was an answer to drop.
    QTRY_COMPARE(gates.inFlight(service, operation), 1);
    if (answeredBeforeSignOut) {
        gates.release(service, operation);
        QVERIFY(layer->waitForDone(10000));
        session->logout();
    } else {
        session->logout();
        gates.release(service, operation);
        QVERIFY(layer->waitForDone(10000));
    }

    // Bob's first token waits at the gate in turn, so nothing of his session may start yet.
    gates.hold(authService, tokenOperation);
    s_journal.clear();
    session->login(bob, password);
    QVERIFY(layer->waitForDone(10000));
    // Delivers the queued answers by hand, Ada's late one among them, now that Bob is the current
    // user.
    QCoreApplication::sendPostedEvents();
    QVERIFY(session->loggedIn());
    QCOMPARE(session->email(), bob);
    // Had Ada's token been accepted, her legacy id 4711 would stand here. Bob's own token is still
    // held, so the id has to be empty.
    QVERIFY(session->legacyId().isEmpty());
    // Ada's sign-out may be reported after Bob's sign-in, and then reads as his once more.
    QStringList entries = s_journal.entries();
    // At least one userIdChanged is Bob's own. Once these are removed nothing may be left: no
    // start, no end and no warning from the answer that came too late.
    QVERIFY(entries.removeAll(QStringLiteral("userIdChanged")) >= 1);
    QCOMPARE(entries, QStringList());

    gates.release(authService, tokenOperation);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // Exactly one start shows that Ada's answer did not count as a second one, even after the gate
    // was opened.
    QCOMPARE(s_journal.entries().count(QStringLiteral("sessionCreated")), 1);
    QVERIFY(!s_journal.entries().contains(QStringLiteral("sessionDestroyed")));
    QCOMPARE(session->email(), bob);
    QCOMPARE(session->legacyId(), QStringLiteral("123"));

    // Bob's sign-in is the last record, made with his own token.
    settleRequests();
    QCOMPARE(activities().constLast(), QStringLiteral("login true {}"));
    // The uid comes from the token the record was sent with, so it shows that Ada's token was not
    // used for Bob's record.
    QCOMPARE(activityCalls().constLast().uid, localcloud::Backend::current()->userByEmail(bob)->uid);
}

void TestGMSessionController::legacyIdFollowsTheClaim_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("legacyId");

    QTest::newRow("number") << "ada@example.com" << "4711";
    // This is 2^53 + 1. A conversion by way of a double would show ...992 at the end.
    QTest::newRow("number beyond a double's precision") << "eli@example.com" << "9007199254740993";
    QTest::newRow("text holding a number") << "bob@example.com" << "123";
    // A claim that is there but holds no number reads as "0", while an absent claim leaves the id
    // empty.
    QTest::newRow("text without a number") << "dee@example.com" << "0";
    QTest::newRow("no claim") << "cy@example.com" << "";
}

void TestGMSessionController::legacyIdFollowsTheClaim()
{
    QFETCH(QString, email);
    QFETCH(QString, legacyId);

    GMSessionController *session = startSignedOut();
    session->login(email, password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QCOMPARE(session->legacyId(), legacyId);

    session->logout();
    // Checked directly after logout(), with no event loop in between: without a hold the id is
    // cleared before the call returns.
    QVERIFY(session->legacyId().isEmpty());
}

void TestGMSessionController::repeatedEndLeavesTheSameState()
{
    GMSessionController *session = startSignedOut();
    session->login(QStringLiteral("ada@example.com"), password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    s_journal.clear();

    session->logout();
    // With no hold set, logout() sends the whole end before it returns, so no waiting is needed.
    QCOMPARE(s_journal.entries(), sessionEnd);
    verifySignedOut();
    const QStringList records{QStringLiteral("login true {}"), QStringLiteral(R"(logout true {"reason":"user"})")};
    settleRequests();
    QCOMPARE(activities(), records);

    // The Auth module reports the sign-out as well: the same end again, nothing logged.
    QTRY_COMPARE(s_journal.entries(), sessionEnd + sessionEnd);
    verifySignedOut();

    // Signed out, the end has no user to record it for.
    session->logout();
    // The two ends before take up the first 12 entries, so what follows them has to be one more
    // complete end.
    QCOMPARE(s_journal.entries().mid(2 * sessionEnd.size()), sessionEnd);
    verifySignedOut();
    QVERIFY(!requestsInFlight());
    QCOMPARE(activities(), records);
}

void TestGMSessionController::signOutWaitsForTheHolds_data()
{
    // The names are also parsed in the test: one that starts with "sign-in" lets Bob sign in, and
    // one that ends with "limit" leaves the work unfinished so that the time limit ends the wait.
    QTest::addColumn<QString>("ending");

    QTest::newRow("the work finishes") << QStringLiteral("finished");
    QTest::newRow("the work outlasts the limit") << QStringLiteral("limit");
    QTest::newRow("someone signs in") << QStringLiteral("sign-in");
    QTest::newRow("someone signs in, the work outlasts the limit") << QStringLiteral("sign-in past the limit");
    QTest::newRow("the program quits") << QStringLiteral("quit");
}

// Work under the user is still under way when the session ends: the end is announced at once,
// while the user stays signed in to the cloud; the sign-out and the rest of the end follow once
// the work is done, at the time limit or at quit, whichever comes first. A sign-in meanwhile
// follows the sign-out: the work goes on as the user who left.
void TestGMSessionController::signOutWaitsForTheHolds()
{
    QFETCH(QString, ending);
    // The limit is out of reach but where it is what ends the wait.
    const bool pastTheLimit = ending.endsWith(QLatin1String("limit"));
    // A scale of 0.001 makes the limit pass almost at once, and 100 puts it far beyond the length
    // of the test.
    setGmTimeScale(pastTheLimit ? 0.001 : 100);
    GMSessionController *session = startSignedOut();
    session->login(ada, password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    s_journal.clear();

    QPromise<void> work;
    // Belongs to an owner that is destroyed before the sign-out. If it were waited for all the
    // same, the rows out of reach of the limit would never get to the end.
    QPromise<void> unanswered;
    work.start();
    unanswered.start();
    // The owners stay alive to the end of the test, as the session asks only those that still
    // exist.
    QObject owner;
    QObject done;
    session->setSignOutHold(&owner, [&work] { return work.future(); });
    // A hold whose work is already done must not delay the sign-out, nor make it go ahead while
    // the other hold is pending.
    session->setSignOutHold(&done, [] { return QtFuture::makeReadyFuture(); });
    {
        // An owner that is gone is not asked.
        QObject gone;
        session->setSignOutHold(&gone, [&unanswered] { return unanswered.future(); });
    }

    session->logout();
    // A second call during the wait must neither announce the end again nor make a second logout
    // record.
    session->logout();
    const QStringList announced{QStringLiteral("sessionAboutToBeDestroyed")};
    QCOMPARE(s_journal.entries(), announced);
    // During the wait the user and the token are still there, since the work that is under way
    // goes on needing them.
    QVERIFY(session->loggedIn());
    QCOMPARE(session->email(), ada);
    QVERIFY(!session->sessionToken().isEmpty());

    const bool signsIn = ending.startsWith(QLatin1String("sign-in"));
    if (ending == QLatin1String("finished")) {
        work.finish();
    } else if (signsIn) {
        session->login(bob, password);
        // Within the limit, Bob's sign-in must not be carried out yet: nothing new is in the
        // journal and the address is still Ada's until the work finishes.
        if (!pastTheLimit) {
            QVERIFY(localcloud::Backend::waitIdle(5000));
            QCOMPARE(s_journal.entries(), announced);
            QCOMPARE(session->email(), ada);
            work.finish();
        }
    } else if (ending == QLatin1String("quit")) {
        // Ends the wait at once with the work still unfinished, as a program that quits cannot
        // wait for it.
        session->finishPendingSignOut();
    }
    // The first announcement was already in the journal, so this compares it together with the
    // five signals that follow after the wait. A second sessionAboutToBeDestroyed in between would
    // fail it.
    QTRY_COMPARE(s_journal.entries().mid(0, sessionEnd.size()), sessionEnd);

    QStringList records{QStringLiteral("login true {}"), QStringLiteral(R"(logout true {"reason":"user"})")};
    if (signsIn) {
        QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
        QCOMPARE(session->email(), bob);
        records.append(QStringLiteral("login true {}"));
    } else {
        verifySignedOut();
    }
    // The work that ends afterwards ends nothing more.
    if (!work.future().isFinished())
        work.finish();
    unanswered.finish();
    QVERIFY(localcloud::Backend::waitIdle(5000));
    settleRequests();
    QCOMPARE(s_journal.entries().count(QStringLiteral("sessionCreated")), signsIn ? 1 : 0);
    if (signsIn)
        QCOMPARE(session->email(), bob);
    else
        verifySignedOut();
    // One logout record in every row, although logout() was called twice and the wait may have
    // ended in several ways.
    QCOMPARE(activities(), records);
}

void TestGMSessionController::sessionTokenNeverWaits()
{
    GMSessionController *session = startSignedOut();
    QVERIFY(session->sessionToken().isEmpty());
    session->login(QStringLiteral("ada@example.com"), password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(!session->sessionToken().isEmpty());

    // Once the token is stale a new one takes a round trip, which the busy layer cannot make
    // now: the answer is empty at once, where waiting for it would never return.
    LayerBlock block;
    // Moves the clock on by 86,400 seconds, which makes the token too old to be handed out.
    m_now += 24 * 3600;
    QVERIFY(session->sessionToken().isEmpty());
    // The clock is put back before the layer is released, so the requests that then run see the
    // time the token was made for.
    m_now -= 24 * 3600;
    block.release();
    QVERIFY(localcloud::Backend::waitIdle(5000));
}

void TestGMSessionController::refresherIsInstalledAndOutlivesTheSession()
{
    GMSessionController *session = startSignedOut();
    // The session installs this function when it is created. It is kept in a global place, so it
    // can still be called when the session no longer exists.
    const FbPermissionRetry::TokenRefresher refresher = FbPermissionRetry::tokenRefresher();
    QVERIFY(refresher);

    // With nobody signed in there is no token to fetch, and the answer is a finished false, so a
    // caller is not left waiting.
    QFuture<bool> signedOut = refresher();
    QVERIFY(signedOut.isFinished());
    QVERIFY(!signedOut.result());

    session->login(QStringLiteral("ada@example.com"), password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    s_journal.clear();
    QSignalSpy refreshed(session, &GMSessionController::idTokenRefreshed);

    QFuture<bool> fresh = FbPermissionRetry::tokenRefresher()();
    QTRY_VERIFY(fresh.isFinished());
    QVERIFY(fresh.result());
    // A refresh asked for by a retry is reported through its future alone; idTokenRefreshed is
    // left to the session's own refreshes.
    QCOMPARE(refreshed.size(), 0);
    QVERIFY(s_journal.entries().isEmpty());

    m_appController.reset();
    // The function has to notice that its session is gone and answer false at once, without
    // touching it.
    QFuture<bool> gone = FbPermissionRetry::tokenRefresher()();
    QVERIFY(gone.isFinished());
    QVERIFY(!gone.result());
}

void TestGMSessionController::becomingActiveRefreshesTheToken()
{
    // Without a platform notion of application state, the state follows window activation, and
    // no window of this test has been active yet.
    QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
    GMSessionController *session = startSignedOut();
    QSignalSpy refreshed(session, &GMSessionController::idTokenRefreshed);
    session->login(QStringLiteral("ada@example.com"), password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // Signing in is no refresh, so the count starts at 0 and the one found later can only come
    // from the activation.
    QCOMPARE(refreshed.size(), 0);

    QWindow window;
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QTRY_COMPARE(refreshed.size(), 1);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // Counted again after the backend is idle, as QTRY_COMPARE stops at the first match and would
    // not see a second refresh that came a little later.
    QCOMPARE(refreshed.size(), 1);
    QVERIFY(session->loggedIn());
}

void TestGMSessionController::loginErrors_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("analytics");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("reasonPattern");

    // The password differs only in its first letter's case, which must be enough to refuse it.
    QTest::newRow("wrong password") << "ada@example.com" << "Correct horse" << true << "12" << "^Password Incorrect$";
    // This error has no wording of its own, so only the shape is checked: some text followed by
    // the error code.
    QTest::newRow("unknown user") << "eve@example.com" << "correct horse" << true << "14" << "^.+ 14$";
    QTest::newRow("no analytics client") << "ada@example.com" << "wrong" << false << "12" << "^Password Incorrect$";
}

void TestGMSessionController::loginErrors()
{
    QFETCH(QString, email);
    // Hides the password constant of the same name, so login() below gets the one from the row.
    QFETCH(QString, password);
    QFETCH(bool, analytics);
    QFETCH(QString, code);
    QFETCH(QString, reasonPattern);

    QNetworkAccessManager network;
    QMixpanel client(&network, nullptr);
    client.token = QStringLiteral("analytics-token");
    client.distinctId = QStringLiteral("device-1");
    if (analytics)
        setAnalyticsClient(&client);

    GMSessionController *session = startSignedOut();
    QSignalSpy failed(session, &GMSessionController::loginFailed);
    session->login(email, password);
    QTRY_COMPARE(failed.size(), 1);

    const QString message = failed.at(0).at(0).toString();
    QVERIFY2(message.startsWith(QLatin1String("Error: ")), qPrintable(message));
    // Cuts off "Error: ", which is 7 characters long. What remains must also be the reason sent to
    // analytics.
    const QString reason = message.mid(7);
    QVERIFY2(QRegularExpression(reasonPattern).match(reason).hasMatch(), qPrintable(reason));
    QVERIFY(!session->loggedIn());

    if (!analytics) {
        // The client exists but was not registered, so nothing may have reached its queue, and the
        // failed login must work without it.
        QVERIFY(client.eventQueue().isEmpty());
        return;
    }
    QCOMPARE(client.eventQueue().size(), 1);
    const QMixpanelEvent *event = *client.eventQueue().cbegin();
    QCOMPARE(event->event(), QStringLiteral("Login Error"));
    QCOMPARE(event->properties().value(QStringLiteral("LoginErrorReason")).toString(), reason);
    QCOMPARE(event->properties().value(QStringLiteral("FirebaseAuthErrorCode")).toString(), code);
    // The event is dated by the system's clock and not by the test's, hence the comparison with
    // the real time and the tolerance of a minute.
    QVERIFY(qAbs(event->time() - QDateTime::currentSecsSinceEpoch()) < 60);
    // The service reads whose record it is from inside the properties.
    QCOMPARE(event->properties().value(QStringLiteral("token")).toString(), client.token);
    QCOMPARE(event->properties().value(QStringLiteral("distinct_id")).toString(), client.distinctId);
    // The client lives on this function's stack, so it is unregistered before it goes out of
    // scope.
    setAnalyticsClient(nullptr);
}

void TestGMSessionController::quittingDuringSignInTouchesNoDeadObject_data()
{
    QTest::addColumn<QString>("password");

    // Both outcomes are covered, because success and failure each have their own way back to a
    // session that is no longer there.
    QTest::newRow("signed in") << password;
    QTest::newRow("refused") << "wrong";
}

void TestGMSessionController::quittingDuringSignInTouchesNoDeadObject()
{
    QFETCH(QString, password);

    // The sign-in is under way when the program quits, and completes only afterwards.
    localcloud::HoldGates &gates = localcloud::Backend::current()->gates();
    gates.hold(authService, signInOperation);
    startSignedOut()->login(ada, password);
    QTRY_COMPARE(gates.inFlight(authService, signInOperation), 1);
    // Destroys the session with the sign-in still at the gate; its answer must then find no
    // listener and cause neither a signal nor a record.
    m_appController.reset();
    gates.release(authService, signInOperation);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QVERIFY(s_journal.entries().isEmpty());
    settleRequests();
    QVERIFY(activities().isEmpty());
}

void TestGMSessionController::signup_data()
{
    // keySetting is stored before the cloud starts and laterKeySetting after it. An empty failure
    // means that the sign-up has to succeed, and any other text must match the message exactly.
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<QString>("keySetting");
    QTest::addColumn<QString>("laterKeySetting");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("backendFails");
    QTest::addColumn<QString>("failure");

    // Shown when the backend gives no message of its own, and also when there is no cloud app to
    // send the request with.
    const QString fallback = QStringLiteral("Unable to create account. Please try again.");
    QTest::newRow("new account") << true << "" << "" << "fay@example.com" << "long enough" << false << "";
    QTest::newRow("new account, key from the settings") << true << "QWERTYUI" << "" << "gus@example.com"
                                                        << "long enough" << false << "";
    // The backend was given the key at the cloud's start; the sign-up keeps to it.
    QTest::newRow("key setting changed after the start") << true << "QWERTYUI" << "ZXCVBNMA" << "gil@example.com"
                                                         << "long enough" << false << "";
    QTest::newRow("key setting added after the start") << true << "" << "ZXCVBNMA" << "gwen@example.com"
                                                       << "long enough" << false << "";
    QTest::newRow("address taken") << true << "" << "" << "ada@example.com" << "long enough" << false
                                   << "Email already in use";
    QTest::newRow("short password") << true << "" << "" << "hal@example.com" << "short" << false
                                    << "Password must be at least 8 characters";
    QTest::newRow("backend error without message") << true << "" << "" << "ivy@example.com" << "long enough" << true
                                                   << fallback;
    QTest::newRow("no cloud app") << false << "" << "" << "jon@example.com" << "long enough" << false << fallback;
}

void TestGMSessionController::signup()
{
    QFETCH(bool, cloud);
    QFETCH(QString, keySetting);
    QFETCH(QString, laterKeySetting);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, backendFails);
    QFETCH(QString, failure);

    localcloud::Backend *backend = localcloud::Backend::current();
    // The run reads the key afresh when the cloud starts.
    GMClientToken::forgetKeyForTesting();
    if (!keySetting.isEmpty())
        QSettings().setValue(GMClientToken::keySetting, keySetting);
    // Reopening brings the backend's own functions back.
    const auto restoreFunctions = qScopeGuard([this, backendFails] {
        if (backendFails)
            reopenBackend();
    });
    if (backendFails) {
        // Fails with an empty message, so the session has nothing to pass on and must use its
        // general text.
        backend->functions().registerFunction(QStringLiteral("gmr-signup"), [](const localcloud::CallableCall &) {
            return localcloud::CallableReply::failure(13, {});
        });
    }

    // A session that was never connected to a cloud app, for the row that has none. signup() must
    // still report a failure on it and not stay silent.
    GMSessionController bare;
    GMSessionController *session = cloud ? startSignedOut() : &bare;
    if (!laterKeySetting.isEmpty())
        QSettings().setValue(GMClientToken::keySetting, laterKeySetting);
    QSignalSpy succeeded(session, &GMSessionController::signupSucceeded);
    QSignalSpy failed(session, &GMSessionController::signupFailed);
    session->signup(email, password, QStringLiteral("Fay"), QStringLiteral("Lind"), QStringLiteral("Sweden"),
                    QStringLiteral("+46 70 123"));
    // Waits for either signal and fails if both come, as each sign-up has exactly one outcome.
    QTRY_COMPARE(succeeded.size() + failed.size(), 1);
    QCOMPARE(succeeded.size(), failure.isEmpty() ? 1 : 0);
    if (!failure.isEmpty())
        QCOMPARE(failed.at(0).at(0).toString(), failure);
    if (!cloud)
        return;

    // After a failure no account may exist, except for Ada's, which was there before and is why
    // her address is refused.
    QCOMPARE(backend->userByEmail(email).has_value(), failure.isEmpty() || email == QLatin1String("ada@example.com"));
    // Creating the account signs nobody in.
    QVERIFY(!session->loggedIn());
    if (backendFails)
        return;
    const QJsonObject request = backend->functions().callLog(QStringLiteral("gmr-signup")).constLast().data.toObject();
    const GMPlatform *platform = GMPlatform::instance();
    // The token is copied from the request itself, so this comparison covers all other fields and
    // still fails on one too many. The password reaches the log only as a fixed text.
    const QJsonObject expected{
        {QStringLiteral("email"), email},
        {QStringLiteral("password"), QStringLiteral("(not logged)")},
        {QStringLiteral("first_name"), QStringLiteral("Fay")},
        {QStringLiteral("last_name"), QStringLiteral("Lind")},
        {QStringLiteral("country"), QStringLiteral("Sweden")},
        {QStringLiteral("phone_number"), QStringLiteral("+46 70 123")},
        {QStringLiteral("client_token"), request.value(QLatin1String("client_token"))},
        {QStringLiteral("device_id"), platform->deviceIdentifier()},
        {QStringLiteral("device_name"), platform->deviceName()},
        {QStringLiteral("device_model"), QStringLiteral("WindowsPC")},
        {QStringLiteral("platform"), QStringLiteral("Windows")},
        {QStringLiteral("os_version"), GMSessionController::osVersionText(QOperatingSystemVersion::current())},
    };
    QCOMPARE(request, expected);
    // The token is made with the key the run started with.
    const QString key = keySetting.isEmpty() ? GMClientToken::defaultKey() : keySetting;
    // The expected token is computed from the key of the start, the test's clock and the token's
    // time zone. A key set later would give a different one and fail here.
    QCOMPARE(request.value(QLatin1String("client_token")).toString(),
             GMClientToken::forTime(key, QDateTime::fromSecsSinceEpoch(m_now.load(), Qt::UTC),
                                    GMClientToken::tokenZone()));
}

void TestGMSessionController::newUserSignsUpInAndOut()
{
    QTemporaryDir fresh;
    QVERIFY(fresh.isValid());
    // Made after the folder object and so run before the folder is deleted: the controller goes
    // first, then the backend moves back to the test case's folder.
    const auto restoreBackend = qScopeGuard([this] {
        m_appController.reset();
        reopenBackend();
    });
    reopenBackend(fresh.path());
    // The new folder has an empty call log, so the count taken in init() for the other backend
    // would cut off records of this one.
    m_activitiesBefore = 0;
    GMSessionController *session = startSignedOut();
    QSignalSpy succeeded(session, &GMSessionController::signupSucceeded);
    const QString email = QStringLiteral("kim@example.com");
    session->signup(email, password, QStringLiteral("Kim"), QStringLiteral("Berg"), QStringLiteral("Norway"),
                    QStringLiteral("+47 400"));
    QTRY_COMPARE(succeeded.size(), 1);

    session->login(email, password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    session->logout();
    settleRequests();

    // The records stay in the backend folder's database, under the new user.
    const QString uid = localcloud::Backend::current()->userByEmail(email)->uid;
    m_appController.reset();
    // Opening the same folder again shows that the records were stored on disk and not only kept
    // in memory.
    reopenBackend(fresh.path());

    QCOMPARE(activities(), (QStringList{QStringLiteral("login true {}"), QStringLiteral(R"(logout true {"reason":"user"})")}));
    for (const localcloud::FunctionRegistry::LoggedCall &call : activityCalls())
        QCOMPARE(call.uid, uid);
}

void TestGMSessionController::activityCarriesTheClientAndTheToken()
{
    GMSessionController *session = startSignedOut();
    session->login(QStringLiteral("ada@example.com"), password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    settleRequests();
    // The sign-in has already left its own record, so only what comes after this count belongs to
    // the call below.
    const qsizetype before = activityCalls().size();

    const QVariantMap details{
        {QStringLiteral("case_id"), QStringLiteral("{4b1c0e7a-90f3-4f52-9d0e-6a1f2b3c4d5e}")},
        {QStringLiteral("sample_id"), 7},
    };
    GMSessionController::logActivity(QStringLiteral("sample_case_opened"), details, true);
    settleRequests();

    const QList<localcloud::FunctionRegistry::LoggedCall> calls = activityCalls().mid(before);
    QCOMPARE(calls.size(), 1);
    // The backend takes the caller from the bearer token.
    QCOMPARE(calls.at(0).uid, session->userId());
    const QJsonObject expected{
        {QStringLiteral("event"), QStringLiteral("sample_case_opened")},
        {QStringLiteral("success"), true},
        {QStringLiteral("details"), QJsonObject::fromVariantMap(details)},
        {QStringLiteral("client"), QJsonObject::fromVariantMap(GMSessionController::clientInfo())},
    };
    // Compares the whole request, so an additional field fails the test as well as a wrong one.
    QCOMPARE(calls.at(0).data.toObject(), expected);
}

void TestGMSessionController::activityNeedsASessionToken_data()
{
    QTest::addColumn<bool>("signedIn");

    QTest::newRow("signed out") << false;
    QTest::newRow("signed in, before the first ID token") << true;
}

void TestGMSessionController::activityNeedsASessionToken()
{
    QFETCH(bool, signedIn);

    if (signedIn)
        restoreSignIn(QStringLiteral("ada@example.com"));
    // With the layer busy the first ID token cannot arrive yet.
    std::unique_ptr<LayerBlock> block;
    // The block is made once the session exists but before it hears the Auth module. The signed-in
    // row thus has a user whose first token cannot arrive while the record is logged.
    GMSessionController *session = startController([&block] { block = std::make_unique<LayerBlock>(); });
    QVERIFY(block);
    // The user counts as signed in even without a token, which is the state this test is about.
    QCOMPARE(session->loggedIn(), signedIn);

    GMSessionController::logActivity(QStringLiteral("case_created"), {{QStringLiteral("case_id"), QStringLiteral("{c}")}}, true);
    // A request would exist by now: posting is immediate.
    QVERIFY(!requestsInFlight());
    block->release();
    QVERIFY(localcloud::Backend::waitIdle(5000));
    settleRequests();
    // The record was dropped and not kept for later: it does not arrive even when the token can be
    // fetched. A restored sign-in adds no login record either.
    QVERIFY(activities().isEmpty());
    QVERIFY(s_journal.entries().filter(QStringLiteral("warning:")).isEmpty());
}

void TestGMSessionController::failedActivityIsLoggedAndReleased()
{
    GMSessionController *session = startSignedOut();
    session->login(QStringLiteral("ada@example.com"), password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    settleRequests();
    s_journal.clear();

    const QByteArray body = R"({"error":{"status":"INTERNAL","message":"log store down"}})";
    // Lets the endpoint answer this function with a plain server error, so the request reaches the
    // network and fails there.
    m_endpoint->setRawReply(activityFunction, 500, body);
    GMSessionController::logActivity(QStringLiteral("case_created"), {}, true);
    // Without a request under way, the wait below would end at once and prove nothing about the
    // release of the reply.
    QVERIFY(requestsInFlight());
    settleRequests();
    m_endpoint->clearRawReply(activityFunction);

    const QStringList entries = s_journal.entries();
    QCOMPARE(entries.size(), 1);
    // The reply's error string, then its body.
    const QString prefix = QStringLiteral("warning: Activity log failed: ");
    const QString suffix = QLatin1Char(' ') + QString::fromUtf8(body);
    QVERIFY2(entries.at(0).startsWith(prefix), qPrintable(entries.at(0)));
    QVERIFY2(entries.at(0).endsWith(suffix), qPrintable(entries.at(0)));
    // Prefix and body alone would make up the sum of both lengths. A longer entry shows that the
    // error string stands between them.
    QVERIFY(entries.at(0).size() > prefix.size() + suffix.size());
    QVERIFY(session->loggedIn());
}

void TestGMSessionController::clientInfoDescribesThisProgram()
{
    const QVariantMap expected{
        {QStringLiteral("platform"), QStringLiteral("Windows")},
        {QStringLiteral("os_version"), GMSessionController::osVersionText(QOperatingSystemVersion::current())},
        {QStringLiteral("app_version"), QStringLiteral("3.5.0")},
        {QStringLiteral("device_id"), GMPlatform::instance()->deviceIdentifier()},
    };
    QCOMPARE(GMSessionController::clientInfo(), expected);
    QVERIFY(!expected.value(QStringLiteral("device_id")).toString().isEmpty());

    // The same data for calls made through Firebase's own type. Its size is checked so that no
    // entry is lost or added in the conversion.
    const firebase::Variant converted = GMSessionController::clientInfoVariant();
    QCOMPARE(converted.map().size(), 4u);
    QVERIFY(converted.map().at(firebase::Variant("platform")) == firebase::Variant("Windows"));
    QVERIFY(converted.map().at(firebase::Variant("app_version")) == firebase::Variant("3.5.0"));
}

void TestGMSessionController::osVersionText_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("micro");
    QTest::addColumn<QString>("text");

    QTest::newRow("all three") << 10 << 0 << 19045 << "10.0.19045";
    // A negative part means that it is not known and is left out along with its dot, while 0 is a
    // real number and is shown.
    QTest::newRow("no micro version") << 6 << 1 << -1 << "6.1";
    QTest::newRow("major only") << 11 << -1 << -1 << "11";
    QTest::newRow("zeros are numbers") << 0 << 0 << 0 << "0.0.0";
}

void TestGMSessionController::osVersionText()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, micro);
    QFETCH(QString, text);

    QCOMPARE(GMSessionController::osVersionText(QOperatingSystemVersion(QOperatingSystemVersion::Windows, major, minor, micro)),
             text);
}

void TestGMSessionController::openWebsiteHandsTheTokenOver_data()
{
    QTest::addColumn<QString>("nextPath");
    QTest::addColumn<QByteArray>("encodedNext");

    QTest::newRow("plain path") << "/account" << QByteArray("%2Faccount");
    // Characters that would split the address, such as ?, = and &, must be encoded, or the website
    // would take "q" as a parameter of its own. A space becomes %20 and not a plus sign.
    QTest::newRow("query delimiters and spaces") << "/cases?sort=new&q=lower jaw"
                                                 << QByteArray("%2Fcases%3Fsort%3Dnew%26q%3Dlower%20jaw");
    QTest::newRow("plus and fragment") << "/plans+extras#top" << QByteArray("%2Fplans%2Bextras%23top");
    // Characters beyond ASCII are encoded byte by byte from UTF-8, so é becomes %C3%A9.
    QTest::newRow("beyond ASCII") << "/préférences" << QByteArray("%2Fpr%C3%A9f%C3%A9rences");
    // Without a page the parameter is still sent, only empty.
    QTest::newRow("no page") << "" << QByteArray();
}

void TestGMSessionController::openWebsiteHandsTheTokenOver()
{
    QFETCH(QString, nextPath);
    QFETCH(QByteArray, encodedNext);

    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
    // Declared after the browser object, so the handler is taken off before the object it points
    // to is destroyed, also when a check returns early.
    const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });

    GMSessionController *session = startSignedOut();
    session->login(QStringLiteral("ada@example.com"), password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    const QString token = session->sessionToken();
    QVERIFY(!token.isEmpty());

    session->openWebsite(nextPath);
    QTRY_COMPARE(browser.opened.size(), 1);
    // The encoded form is compared, as the decoded one would hide whether the path was escaped
    // correctly.
    QCOMPARE(browser.opened.at(0).toEncoded(),
             "https://www.glimora.app/sessions/from_app?id_token=" + token.toLatin1() + "&next=" + encodedNext);

    // The address is a credential: neither the log nor a crash report's breadcrumbs hold it.
    settleRequests();
    // The browser object logs a warning with the full address, so there was a message with the
    // token in it that had to be kept from arriving here.
    for (const QString &message : s_messages.entries())
        QVERIFY2(!message.contains(token), qPrintable(message));
    // An empty list would let the loop below pass without having checked anything.
    QVERIFY(!CrashSdk::breadcrumbs().isEmpty());
    for (const CrashSdk::Breadcrumb &breadcrumb : CrashSdk::breadcrumbs())
        QVERIFY2(!breadcrumb.message.contains(token.toLatin1()), breadcrumb.message.constData());
}

void TestGMSessionController::openWebsiteSignedOutOpensNothing()
{
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
    const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });

    // Two ways of having no token: a session that was never connected to the cloud, and one that
    // runs with nobody signed in.
    GMSessionController bare;
    bare.openWebsite(QStringLiteral("/account"));
    startSignedOut()->openWebsite(QStringLiteral("/account"));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // An address could be opened from a queued event, so the queue is emptied before the list is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(browser.opened.isEmpty());
}

// The classes with Q_OBJECT are declared in this source file, so the generated moc code has to be
// included at its end.
GLIMORA_ISOLATED_TEST_MAIN(TestGMSessionController, QGuiApplication)
#include "tst_gmsessioncontroller.moc"
