#include "GMAnalyticsClient.h"
#include "GMTimeScale.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "cloud/FbPermissionRetry.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMSessionController.h"

#include "firebase/app.h"
#include "firebase/auth.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Fault.h"
#include "localcloud/Faults.h"
#include "localcloud/LayerThreads.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <memory>

using firebase::auth::Auth;

Q_DECLARE_METATYPE(firebase::firestore::FieldValue)

namespace {

// What the session announced and logged, in order: its signals, its activity records and the
// warnings of the "gmr" category.
class Journal
{
public:
    void add(const QString &entry)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry);
    }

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

Journal s_journal;
QtMessageHandler s_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "gmr") == 0) {
        if (type == QtWarningMsg)
            s_journal.add(QStringLiteral("warning: ") + message);
        else if (message.startsWith(QLatin1String("Activity ")))
            s_journal.add(message);
    }
    s_previousHandler(type, context, message);
}

const QStringList sessionEnd{
    QStringLiteral("sessionAboutToBeDestroyed"), QStringLiteral("loggedInChanged"), QStringLiteral("userIdChanged"),
    QStringLiteral("fnameChanged"), QStringLiteral("lnameChanged"), QStringLiteral("sessionDestroyed"),
};

const QStringList sessionStart{QStringLiteral("loggedInChanged"), QStringLiteral("sessionCreated")};

const QString password = QStringLiteral("correct horse");
const QString configPath = QStringLiteral("gmr_config/general");

} // namespace

class TestGMSessionController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void startWithoutSignInRunsTheSignedOutPath();
    void sessionStartsThroughTokenAndGate_data();
    void sessionStartsThroughTokenAndGate();
    void olderProgramIsRejected_data();
    void olderProgramIsRejected();
    void firstTokenFailureEndsTheSession();
    void laterTokenFailureOnlyWarns();
    void legacyIdFollowsTheClaim_data();
    void legacyIdFollowsTheClaim();
    void repeatedEndLeavesTheSameState();
    void sessionTokenNeverWaits();
    void refresherIsInstalledAndOutlivesTheSession();
    void becomingActiveRefreshesTheToken();
    void loginErrors_data();
    void loginErrors();
    void quittingDuringSignInTouchesNoDeadObject_data();
    void quittingDuringSignInTouchesNoDeadObject();

private:
    GMSessionController *startController();
    // Starts with nobody signed in and waits for the first (signed-out) notification.
    GMSessionController *startSignedOut();
    // Signs in the way a sign-in stored by an earlier run comes back: not through login.
    void restoreSignIn(const QString &email);
    void verifySignedOut() const;

    QTemporaryDir m_folder;
    std::unique_ptr<GMApplicationController> m_appController;
    std::atomic<qint64> m_now = 1'800'000'000;
};

void TestGMSessionController::initTestCase()
{
    QVERIFY(m_folder.isValid());
    localcloud::Backend *backend = localcloud::Backend::open(m_folder.path());
    backend->setClock([this] { return m_now.load(); });
    QVERIFY(!backend->addUser(QStringLiteral("ada@example.com"), password, 4711).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("bob@example.com"), password, QStringLiteral("123")).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("cy@example.com"), password).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("dee@example.com"), password, QStringLiteral("L-77")).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("fay@example.com"), password, Q_INT64_C(9007199254740993)).isEmpty());
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
    s_previousHandler = qInstallMessageHandler(recordMessage);
}

void TestGMSessionController::cleanupTestCase()
{
    qInstallMessageHandler(s_previousHandler);
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    localcloud::Backend::close();
}

void TestGMSessionController::cleanup()
{
    m_appController.reset();
    localcloud::Backend *backend = localcloud::Backend::current();
    Auth::GetAuth(firebase::App::Create())->SignOut();
    backend->currentDevice()->setOnline(true);
    backend->faults().clear();
    backend->documents().seed(configPath, std::nullopt);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    firebase::App *app = firebase::App::GetInstance();
    delete app;
    setGmTimeScale(1.0);
    setAnalyticsClient(nullptr);
    s_journal.clear();
}

GMSessionController *TestGMSessionController::startController()
{
    m_appController = std::make_unique<GMApplicationController>();
    m_appController->initCloud();
    GMSessionController *session = m_appController->sessionController();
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
    connect(session, &GMSessionController::applicationVersionUnsupported, session,
            [](const QString &required, const QString &current) {
        s_journal.add(QStringLiteral("applicationVersionUnsupported %1 %2").arg(required, current));
    });
    connect(session, &GMSessionController::loginFailed, session,
            [](const QString &message) { s_journal.add(QStringLiteral("loginFailed ") + message); });
    return session;
}

GMSessionController *TestGMSessionController::startSignedOut()
{
    GMSessionController *session = startController();
    [&] { QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionDestroyed"))); }();
    s_journal.clear();
    return session;
}

void TestGMSessionController::restoreSignIn(const QString &email)
{
    Auth *auth = Auth::GetAuth(firebase::App::Create());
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

void TestGMSessionController::startWithoutSignInRunsTheSignedOutPath()
{
    GMSessionController *session = startController();
    QCOMPARE(GMSessionController::instance(), session);
    const QUrl website(m_appController->websiteBaseURL());
    QCOMPARE(website.scheme(), QStringLiteral("https"));
    QVERIFY(!website.host().isEmpty());
    QVERIFY(!m_appController->websiteBaseURL().endsWith(QLatin1Char('/')));

    QTRY_COMPARE(s_journal.entries(), sessionEnd);
    verifySignedOut();
    QCOMPARE(session->cloudVersion(), QStringLiteral("V2"));
    QCOMPARE(session->cloudQuota(), 300u);

    m_appController.reset();
    QCOMPARE(GMSessionController::instance(), nullptr);
}

void TestGMSessionController::sessionStartsThroughTokenAndGate_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QVariant>("minVersion");
    QTest::addColumn<bool>("readFails");

    const QVariant none;
    const QVariant text35 = QVariant::fromValue(firebase::firestore::FieldValue::String("3.5"));
    QTest::newRow("restored, no document") << false << none << false;
    QTest::newRow("interactive, no document") << true << none << false;
    QTest::newRow("interactive, 3.5 equals 3.5.0") << true << text35 << false;
    QTest::newRow("restored, older required")
        << false << QVariant::fromValue(firebase::firestore::FieldValue::String("3.4.9")) << false;
    QTest::newRow("interactive, a number is no version")
        << true << QVariant::fromValue(firebase::firestore::FieldValue::Double(3.6)) << false;
    QTest::newRow("restored, unparseable text")
        << false << QVariant::fromValue(firebase::firestore::FieldValue::String("latest")) << false;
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
    if (interactive) {
        session = startSignedOut();
        session->login(QStringLiteral("ada@example.com"), password);
    } else {
        restoreSignIn(QStringLiteral("ada@example.com"));
        session = startController();
    }
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QVERIFY(localcloud::Backend::waitIdle(5000));

    QStringList expected{QStringLiteral("userIdChanged")};
    if (readFails)
        expected << QStringLiteral("warning: Minimum version fetch failed, allowing session: config unavailable");
    if (interactive)
        expected << QStringLiteral("Activity login success true {}");
    expected << sessionStart;
    QCOMPARE(s_journal.entries(), expected);
    QVERIFY(session->loggedIn());
    QCOMPARE(session->email(), QStringLiteral("ada@example.com"));
    QVERIFY(!session->userId().isEmpty());
    QVERIFY(!session->sessionToken().isEmpty());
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

    const QString version = QStringLiteral(R"("current_version":"3.5.0","enforced_by":"client","interactive":%1,)")
                                .arg(interactive ? "true" : "false");
    const QString required = QStringLiteral(R"("required_version":"3.6.0")");
    QStringList expected{
        QStringLiteral("userIdChanged"),
        QStringLiteral("Activity login success false {%1%2}").arg(version, required),
        QStringLiteral(R"(Activity logout success true {%1"reason":"version_unsupported",%2})").arg(version, required),
    };
    expected << sessionEnd << QStringLiteral("applicationVersionUnsupported 3.6.0 3.5.0");
    // The sign-out may be reported once more; it ends the same way and logs nothing.
    QStringList entries = s_journal.entries();
    if (entries.size() > expected.size())
        QCOMPARE(entries.mid(expected.size()), sessionEnd);
    QCOMPARE(entries.mid(0, expected.size()), expected);
    QVERIFY(!entries.contains(QStringLiteral("sessionCreated")));
    verifySignedOut();
}

void TestGMSessionController::firstTokenFailureEndsTheSession()
{
    restoreSignIn(QStringLiteral("ada@example.com"));
    localcloud::Backend::current()->currentDevice()->setOnline(false);
    startController();
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionDestroyed")));
    QVERIFY(localcloud::Backend::waitIdle(5000));

    const QStringList entries = s_journal.entries();
    QVERIFY(entries.size() >= 3);
    QCOMPARE(entries.at(0), QStringLiteral("userIdChanged"));
    QVERIFY2(entries.at(1).startsWith(QLatin1String("warning: Error fetching ID token: ")), qPrintable(entries.at(1)));
    QCOMPARE(entries.at(2), QStringLiteral(R"(Activity logout success true {"reason":"token_refresh_failed"})"));
    QCOMPARE(entries.mid(3, sessionEnd.size()), sessionEnd);
    QVERIFY(!entries.contains(QStringLiteral("sessionCreated")));
    verifySignedOut();
}

void TestGMSessionController::laterTokenFailureOnlyWarns()
{
    // The 45-minute refresh timer then fires every 270 ms.
    setGmTimeScale(0.0001);
    GMSessionController *session = startSignedOut();
    QSignalSpy refreshed(session, &GMSessionController::idTokenRefreshed);
    session->login(QStringLiteral("ada@example.com"), password);
    QTRY_VERIFY(s_journal.entries().contains(QStringLiteral("sessionCreated")));
    QTRY_VERIFY(refreshed.size() >= 1);

    localcloud::Backend::current()->currentDevice()->setOnline(false);
    const auto warned = [] {
        const QStringList entries = s_journal.entries();
        return std::any_of(entries.cbegin(), entries.cend(), [](const QString &entry) {
            return entry.startsWith(QLatin1String("warning: Error fetching ID token:"));
        });
    };
    QTRY_VERIFY(warned());
    QVERIFY(session->loggedIn());
    QVERIFY(!session->userId().isEmpty());

    refreshed.clear();
    localcloud::Backend::current()->currentDevice()->setOnline(true);
    QTRY_VERIFY(refreshed.size() >= 1);
    QVERIFY(!s_journal.entries().contains(QStringLiteral("sessionDestroyed")));
}

void TestGMSessionController::legacyIdFollowsTheClaim_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("legacyId");

    QTest::newRow("number") << "ada@example.com" << "4711";
    QTest::newRow("number beyond a double's precision") << "fay@example.com" << "9007199254740993";
    QTest::newRow("text holding a number") << "bob@example.com" << "123";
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
    QStringList expected{QStringLiteral(R"(Activity logout success true {"reason":"user"})")};
    expected << sessionEnd;
    QCOMPARE(s_journal.entries(), expected);
    verifySignedOut();

    // The Auth module reports the sign-out as well: the same end again, nothing logged.
    QTRY_COMPARE(s_journal.entries(), expected + sessionEnd);
    verifySignedOut();

    session->logout();
    QCOMPARE(s_journal.entries().mid(expected.size() + sessionEnd.size()), expected);
    verifySignedOut();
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
    const int threads = localcloud::LayerThreads::pool()->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < threads; ++i) {
        localcloud::LayerThreads::run([&] {
            started.release();
            release.acquire();
        });
    }
    started.acquire(threads);
    m_now += 24 * 3600;
    QVERIFY(session->sessionToken().isEmpty());
    m_now -= 24 * 3600;
    release.release(threads);
    QVERIFY(localcloud::Backend::waitIdle(5000));
}

void TestGMSessionController::refresherIsInstalledAndOutlivesTheSession()
{
    GMSessionController *session = startSignedOut();
    const FbPermissionRetry::TokenRefresher refresher = FbPermissionRetry::tokenRefresher();
    QVERIFY(refresher);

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
    QCOMPARE(refreshed.size(), 0);
    QVERIFY(s_journal.entries().isEmpty());

    m_appController.reset();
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
    QCOMPARE(refreshed.size(), 0);

    QWindow window;
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QTRY_COMPARE(refreshed.size(), 1);
    QVERIFY(localcloud::Backend::waitIdle(5000));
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

    QTest::newRow("wrong password") << "ada@example.com" << "Correct horse" << true << "12" << "^Password Incorrect$";
    QTest::newRow("unknown user") << "eve@example.com" << "correct horse" << true << "14" << "^.+ 14$";
    QTest::newRow("no analytics client") << "ada@example.com" << "wrong" << false << "12" << "^Password Incorrect$";
}

void TestGMSessionController::loginErrors()
{
    QFETCH(QString, email);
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
    const QString reason = message.mid(7);
    QVERIFY2(QRegularExpression(reasonPattern).match(reason).hasMatch(), qPrintable(reason));
    QVERIFY(!session->loggedIn());

    if (!analytics) {
        QVERIFY(client.eventQueue().isEmpty());
        return;
    }
    QCOMPARE(client.eventQueue().size(), 1);
    const QMixpanelEvent *event = *client.eventQueue().cbegin();
    QCOMPARE(event->event(), QStringLiteral("Login Error"));
    QCOMPARE(event->properties().value(QStringLiteral("LoginErrorReason")).toString(), reason);
    QCOMPARE(event->properties().value(QStringLiteral("FirebaseAuthErrorCode")).toString(), code);
    QVERIFY(qAbs(event->time() - QDateTime::currentSecsSinceEpoch()) < 60);
    setAnalyticsClient(nullptr);
}

void TestGMSessionController::quittingDuringSignInTouchesNoDeadObject_data()
{
    QTest::addColumn<QString>("password");

    QTest::newRow("signed in") << password;
    QTest::newRow("refused") << "wrong";
}

void TestGMSessionController::quittingDuringSignInTouchesNoDeadObject()
{
    QFETCH(QString, password);

    localcloud::Backend::current()->faults().add(QStringLiteral("auth"), QStringLiteral("signIn"),
                                                  QStringLiteral("ada@example.com"), localcloud::Fault::delay(50));
    startSignedOut()->login(QStringLiteral("ada@example.com"), password);
    m_appController.reset();
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QVERIFY(s_journal.entries().isEmpty());
}

QTEST_MAIN(TestGMSessionController)
#include "tst_gmsessioncontroller.moc"
