/*
 * Tests sign-in, tokens, listeners and devices of the local authentication service against three
 * stored users. Backend, app and service object are made once; after each test the current device
 * is signed out and put back online, while the test clock keeps the time it was advanced to. Work
 * is done on the layer's threads, so tests wait for a future to complete or for the layer to be
 * idle before they look at the outcome. A restart is played by opening the backend again on the
 * same folder.
 */
#include "firebase/app.h"
#include "firebase/auth.h"
#include "localcloud/Backend.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/Device.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/TokenSigner.h"

#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using firebase::auth::Auth;

namespace {

// Records what it heard, in order, and whether a watched sign-in had completed by then.
class Journal : public firebase::auth::AuthStateListener
{
public:
    void OnAuthStateChanged(Auth *auth) override
    {
        // Waits while the test holds the gate. Without it the notification could arrive before the
        // new future is stored in watched, and the entry would wrongly say "before sign-in".
        QMutexLocker hold(&gate);
        const firebase::auth::User user = auth->current_user();
        // A notification carries no reason; an invalid current user is how signing out shows.
        if (!user.is_valid()) {
            add(QStringLiteral("out"));
            return;
        }
        const bool completed = watched.status() == firebase::kFutureStatusComplete;
        add("in:" + QString::fromStdString(user.email()) + (completed ? " after sign-in" : " before sign-in"));
    }

    // Held by the test while it starts a sign-in, so the listener sees the watched future.
    QMutex gate;
    firebase::Future<firebase::auth::AuthResult> watched;

    void add(const QString &entry)
    {
        // A different mutex from the gate, which the listener still holds when it calls this.
        // QMutex is not recursive, so locking the gate again would block forever.
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry);
    }

    // Returns a copy taken under the lock, so the test can compare it while the listener goes on
    // adding.
    QStringList entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
};

// Waits for a layer future and returns it completed.
template<typename T>
firebase::Future<T> finished(const firebase::Future<T> &future)
{
    // The lambda confines the return of a failing QTRY macro, which would not compile in a
    // function with a result. After a timeout the failure is recorded and the unfinished future is
    // returned.
    [&] { QTRY_COMPARE(future.status(), firebase::kFutureStatusComplete); }();
    return future;
}

// Goes through the current backend each time, so it also works after a restart. A token that does
// not verify gives an empty object, and checks on its claims then fail.
QJsonObject claimsOf(const std::string &token)
{
    return localcloud::Backend::current()->tokenSigner().verify(QByteArray::fromStdString(token));
}

} // namespace

class TestCloudAuth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void signIn_data();
    void signIn();
    void listenersHearAfterTheSignInFuture();
    void tokenClaims_data();
    void tokenClaims();
    void tokenIsReusedWhileFreshAndRenewedWhenForced();
    void passwordsAreSaltedHashes();
    void devicesSignInApart();
    void signInLastsAcrossRestarts_data();
    void signInLastsAcrossRestarts();

private:
    // Closes the backend and opens it again on the same folder, as the next start of the program
    // does.
    void restartBackend();

    QTemporaryDir m_folder;
    std::unique_ptr<firebase::App> m_app;
    Auth *m_auth = nullptr;
    // Atomic because the clock function may be called from the layer's threads while a test moves
    // the time forward.
    std::atomic<qint64> m_now = 1'800'000'000;
};

void TestCloudAuth::initTestCase()
{
    QVERIFY(m_folder.isValid());
    localcloud::Backend *backend = localcloud::Backend::open(m_folder.path());
    backend->setClock([this] { return m_now.load(); });
    // The three users differ in their legacy id, which is a number, a text or absent, since the
    // token has to keep these apart. Ada and Bob share a password on purpose: the hash test relies
    // on it.
    QVERIFY(!backend->addUser(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"), 4711).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("bob@example.com"), QStringLiteral("correct horse"),
                              QStringLiteral("L-77")).isEmpty());
    QVERIFY(!backend->addUser(QStringLiteral("cy@example.com"), QStringLiteral("battery staple")).isEmpty());
    // An empty return means refused. The address is taken, and the first password stays valid for
    // the tests below.
    QVERIFY(backend->addUser(QStringLiteral("ada@example.com"), QStringLiteral("other")).isEmpty());
    m_app.reset(firebase::App::Create());
    m_auth = Auth::GetAuth(m_app.get());
    QVERIFY(m_auth);
}

void TestCloudAuth::cleanupTestCase()
{
    // The store's thread ends before the process does, so the random generator state that
    // libcrypto keeps for it is freed at its exit rather than left to the leak check.
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

void TestCloudAuth::cleanup()
{
    // The users and the service object are shared, so a sign-in left over would change what the
    // next test's listener or current user shows.
    m_auth->SignOut();
    localcloud::Backend::current()->currentDevice()->setOnline(true);
    // Lets notifications of the sign-out run out now, so that they do not reach a listener of the
    // next test.
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
}

void TestCloudAuth::signIn_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("error");

    QTest::newRow("signed in") << "ada@example.com" << "correct horse" << true << 0;
    // Differs from the right password only in the capital C, so the comparison has to respect
    // case.
    QTest::newRow("wrong password") << "ada@example.com" << "Correct horse" << true << 12;
    // The password belongs to other users; an unknown address must give an error of its own, not
    // that of a wrong password.
    QTest::newRow("unknown user") << "eve@example.com" << "correct horse" << true << 14;
    // The credentials are right, so only the missing connection can be the cause.
    QTest::newRow("offline") << "ada@example.com" << "correct horse" << false << 19;
}

void TestCloudAuth::signIn()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, online);
    QFETCH(int, error);

    localcloud::Backend::current()->currentDevice()->setOnline(online);
    // The temporary byte arrays live until the end of the whole expression, including the wait in
    // finished(), so the pointers stay valid during the sign-in.
    const auto future = finished(m_auth->SignInWithEmailAndPassword(email.toUtf8().constData(),
                                                                   password.toUtf8().constData()));
    QCOMPARE(future.error(), error);
    QCOMPARE(m_auth->current_user().is_valid(), error == 0);
    if (error == 0) {
        QCOMPARE(QString::fromStdString(future.result()->user.email()), email);
        QCOMPARE(future.result()->user.uid(), m_auth->current_user().uid());
    } else {
        // A failed sign-in has no result to read, so callers must check the error before they
        // follow the pointer.
        QVERIFY(future.result() == nullptr);
        QVERIFY(!QByteArray(future.error_message()).isEmpty());
    }
}

void TestCloudAuth::listenersHearAfterTheSignInFuture()
{
    Journal journal;
    m_auth->AddAuthStateListener(&journal);
    // A new listener is told the present state without any change having happened. Waiting for
    // that entry fixes where the sequence starts.
    QTRY_COMPARE(journal.entries(), QStringList{QStringLiteral("out")});

    {
        // Starting the sign-in and storing its future become one step for the listener, which
        // cannot pass the gate in between.
        QMutexLocker hold(&journal.gate);
        journal.watched = m_auth->SignInWithEmailAndPassword("bob@example.com", "correct horse");
    }
    // Without this wait the sign-out could overtake the notification, and the "in" entry would be
    // missing.
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
    m_auth->SignOut();
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
    // The journal is a local object, so it has to be removed before it goes out of scope. The
    // sign-in that follows shows that it hears nothing more.
    m_auth->RemoveAuthStateListener(&journal);
    m_auth->SignInWithEmailAndPassword("bob@example.com", "correct horse");
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));

    QCOMPARE(journal.entries(), (QStringList{QStringLiteral("out"), QStringLiteral("in:bob@example.com after sign-in"),
                                             QStringLiteral("out")}));
}

void TestCloudAuth::tokenClaims_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QJsonValue>("legacyId");

    QTest::newRow("number") << "ada@example.com" << QJsonValue(4711);
    QTest::newRow("text") << "bob@example.com" << QJsonValue(QStringLiteral("L-77"));
    // Looking up a missing member of a JSON object gives Undefined, so this row demands that the
    // claim is absent and not merely null.
    QTest::newRow("none") << "cy@example.com" << QJsonValue(QJsonValue::Undefined);
}

void TestCloudAuth::tokenClaims()
{
    QFETCH(QString, email);
    QFETCH(QJsonValue, legacyId);

    const QByteArray password = email.startsWith(QLatin1String("cy")) ? "battery staple" : "correct horse";
    QCOMPARE(finished(m_auth->SignInWithEmailAndPassword(email.toUtf8().constData(), password.constData())).error(), 0);
    const auto token = finished(m_auth->current_user().GetToken(false));
    QCOMPARE(token.error(), 0);

    const QJsonObject claims = claimsOf(*token.result());
    QCOMPARE(claims.value(QStringLiteral("sub")).toString(), QString::fromStdString(m_auth->current_user().uid()));
    QCOMPARE(claims.value(QStringLiteral("email")).toString(), email);
    QCOMPARE(claims.value(QStringLiteral("iat")).toInteger(), m_now.load());
    // Tokens last one hour: issued at 1'800'000'000, one expires at 1'800'003'600.
    QCOMPARE(claims.value(QStringLiteral("exp")).toInteger(), m_now.load() + 3600);
    QVERIFY(!claims.value(QStringLiteral("jti")).toString().isEmpty());
    QCOMPARE(claims.value(QStringLiteral("legacy_id")), legacyId);

    // A token signed under another key is refused.
    const localcloud::TokenSigner stranger(QByteArray(32, 'x'));
    QVERIFY(stranger.verify(QByteArray::fromStdString(*token.result())).isEmpty());
}

void TestCloudAuth::tokenIsReusedWhileFreshAndRenewedWhenForced()
{
    QCOMPARE(finished(m_auth->SignInWithEmailAndPassword("ada@example.com", "correct horse")).error(), 0);
    const firebase::auth::User user = m_auth->current_user();
    // Copied out of the future, because the temporary future that holds the result is gone after
    // this line.
    const std::string first = *finished(user.GetToken(false)).result();

    // Ten minutes on, 3000 of the 3600 seconds are left, which still counts as fresh.
    m_now += 600;
    const auto fresh = user.GetToken(false);
    // Checked without waiting: a token that can be reused must be handed out in an already
    // completed future.
    QCOMPARE(fresh.status(), firebase::kFutureStatusComplete);
    QCOMPARE(*fresh.result(), first);

    // Forcing has to bring a new token although the old one would last another 3000 seconds.
    const auto forced = finished(user.GetToken(true));
    QCOMPARE(forced.error(), 0);
    QVERIFY(*forced.result() != first);
    QCOMPARE(claimsOf(*forced.result()).value(QStringLiteral("iat")).toInteger(), m_now.load());

    // Near its end a token is renewed without being asked.
    m_now += 3600 - 200;
    // The clock has moved 3400 seconds since the forced token was issued, so 200 are left. That is
    // little enough for a renewal although the token has not expired.
    const auto renewed = finished(user.GetToken(false));
    QVERIFY(*renewed.result() != *forced.result());

    localcloud::Backend::current()->currentDevice()->setOnline(false);
    // A forced renewal needs the connection and must not fall back on the token still held; the
    // error is that of an offline sign-in.
    QCOMPARE(finished(user.GetToken(true)).error(), 19);
}

void TestCloudAuth::passwordsAreSaltedHashes()
{
    const auto ada = localcloud::Backend::current()->userByEmail(QStringLiteral("ada@example.com"));
    const auto bob = localcloud::Backend::current()->userByEmail(QStringLiteral("bob@example.com"));
    QVERIFY(ada && bob);
    QVERIFY(ada->salt != bob->salt);
    // Both users have the same password, so only the salt can make the hashes differ.
    QVERIFY(ada->hash != bob->hash);
    QVERIFY(!ada->hash.contains("correct horse"));
}

void TestCloudAuth::devicesSignInApart()
{
    localcloud::Backend *backend = localcloud::Backend::current();
    localcloud::Device *first = backend->currentDevice();
    localcloud::Device *second = backend->addDevice();
    // Adding a device must not switch to it; that takes makeCurrent().
    QCOMPARE(backend->currentDevice(), first);

    QCOMPARE(finished(m_auth->SignInWithEmailAndPassword("ada@example.com", "correct horse")).error(), 0);
    second->makeCurrent();
    // The same service object follows the current device, so Ada's sign-in on the first device is
    // not seen on the second.
    QVERIFY(!m_auth->current_user().is_valid());
    second->setOnline(false);
    // Being offline belongs to the device as well; the first one is found online again below.
    QCOMPARE(finished(m_auth->SignInWithEmailAndPassword("bob@example.com", "correct horse")).error(), 19);
    second->setOnline(true);
    QCOMPARE(finished(m_auth->SignInWithEmailAndPassword("bob@example.com", "correct horse")).error(), 0);
    QCOMPARE(QString::fromStdString(m_auth->current_user().email()), QStringLiteral("bob@example.com"));

    first->makeCurrent();
    QCOMPARE(QString::fromStdString(m_auth->current_user().email()), QStringLiteral("ada@example.com"));
    QVERIFY(first->isOnline());
    // cleanup() signs out only the current device, which is the first again, so Bob's sign-in on
    // this one is cleared by hand.
    second->clearSignIn();
}

void TestCloudAuth::restartBackend()
{
    // Lets pending work finish before the backend is replaced, so the stored sign-in is settled
    // when it is read again.
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
    localcloud::Backend *backend = localcloud::Backend::open(m_folder.path());
    // The clock has to be set again after reopening, or tokens would carry a time other than the
    // one the tests compare with.
    backend->setClock([this] { return m_now.load(); });
}

void TestCloudAuth::signInLastsAcrossRestarts_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("signOut");
    QTest::addColumn<QJsonValue>("legacyId");

    QTest::newRow("number legacy id") << "ada@example.com" << "correct horse" << false << QJsonValue(4711);
    QTest::newRow("text legacy id") << "bob@example.com" << "correct horse" << false
                                    << QJsonValue(QStringLiteral("L-77"));
    QTest::newRow("no legacy id") << "cy@example.com" << "battery staple" << false
                                  << QJsonValue(QJsonValue::Undefined);
    // The legacy id is not looked at in this row, because the test ends once it has seen that
    // nobody is signed in.
    QTest::newRow("signed out before") << "ada@example.com" << "correct horse" << true
                                       << QJsonValue(QJsonValue::Undefined);
}

void TestCloudAuth::signInLastsAcrossRestarts()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, signOut);
    QFETCH(QJsonValue, legacyId);

    QCOMPARE(finished(m_auth->SignInWithEmailAndPassword(email.toUtf8().constData(), password.toUtf8().constData()))
                 .error(),
             0);
    // Kept as a copy from before the restart, to prove that the same user comes back and not just
    // the same address.
    const std::string uid = m_auth->current_user().uid();
    if (signOut)
        m_auth->SignOut();
    restartBackend();

    // Asked through the service object from before the restart, which has to find the sign-in in
    // the reopened backend.
    const firebase::auth::User user = m_auth->current_user();
    QCOMPARE(user.is_valid(), !signOut);
    if (signOut)
        return;
    QCOMPARE(user.uid(), uid);
    QCOMPARE(QString::fromStdString(user.email()), email);
    // The restored sign-in has no token yet: the first request gets a new one of the same user.
    const auto token = finished(user.GetToken(false));
    QCOMPARE(token.error(), 0);
    const QJsonObject claims = claimsOf(*token.result());
    QCOMPARE(claims.value(QStringLiteral("sub")).toString(), QString::fromStdString(uid));
    // The token is made after the restart, so the legacy id must have been stored with its type:
    // 4711 has to come back as a number, not as text.
    QCOMPARE(claims.value(QStringLiteral("legacy_id")), legacyId);
}

QTEST_GUILESS_MAIN(TestCloudAuth)
#include "tst_cloudauth.moc"
