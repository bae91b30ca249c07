/*
 * Exercises callable cloud functions end to end through the firebase::functions API, with a
 * localcloud Backend on a temporary folder answering the calls. One backend, one App and one
 * Functions instance serve the whole run, with a fixed clock and token key so that client tokens
 * can be predicted. A typical test sets the device's sign-in and connection, calls a function by
 * name through finished(), then checks the returned error or data and what the call left in the
 * backend: users, files, documents or the call log. Variant conversions, the JSON form of call
 * data and the client token rule are also checked directly, without a call.
 */
#include "CloudTestSupport.h"
#include "firebase/app.h"
#include "firebase/functions.h"
#include "localcloud/Backend.h"
#include "localcloud/ClientToken.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/VariantJson.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using firebase::Variant;
using namespace firebase::functions;

// Makes Variant known to Qt's meta-type system, through which QTest data columns store and check
// their values; variantConversions_data has such a column.
Q_DECLARE_METATYPE(firebase::Variant)

using cloudtest::finished;
using cloudtest::signInAs;

namespace {

// Shared by the backend setup, the tokens the tests send and the hash computed in
// clientTokenFollowsNewYorkDate, so all three have to use this one constant.
constexpr const char *tokenKey = "QWERTZUI";
// Seconds since the epoch. The instant is 08:00 UTC, which is 03:00 in New York, so both zones
// agree on the date and moving back 86400 seconds lands on the previous New York date.
constexpr qint64 fixedNow = 1'800'000'000;

// Uses the same key and instant that initTestCase gives the backend. If either differed, the
// "created" row of signup would be refused for its token instead of succeeding.
std::string todaysToken()
{
    return localcloud::ClientToken::forTime(QString::fromLatin1(tokenKey), QDateTime::fromSecsSinceEpoch(fixedNow, Qt::UTC))
        .toStdString();
}

// Builds the argument map for gmr-signup. Only the three parameters vary between rows; the names
// and the platform stay constant, so a different outcome comes from the email, the password or the
// token.
Variant signupData(const std::string &email, const std::string &password, const std::string &token)
{
    return std::map<Variant, Variant>{{"email", email},       {"password", password}, {"first_name", "Ada"},
                                      {"last_name", "Byron"}, {"client_token", token}, {"platform", "Windows"}};
}

} // namespace

// Backend state carries over from one test to the next, because cleanup resets only the connection
// and the sign-in. Registered handlers, accounts, files, documents and log entries remain, so a
// new test should use its own function names and ids, as "test-echo" and "test-caller" do.
class TestCloudFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void variantConversions_data();
    void variantConversions();
    void variantsCrossJsonUnchanged();
    void callFailures_data();
    void callFailures();
    void handlersSeeTheCallerAndAreLogged();
    void callActsForWhoeverMadeIt();
    void signup_data();
    void signup();
    void clientTokenFollowsNewYorkDate_data();
    void clientTokenFollowsNewYorkDate();
    void deleteCaseRemovesTheCallersCase();

private:
    // Looks the backend up on each use instead of keeping a pointer. It is meant for the time
    // between open() in initTestCase and close() in cleanupTestCase.
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }

    // Declared before m_app and therefore destroyed after it, so the folder outlives the objects
    // that work on it.
    QTemporaryDir m_folder;
    std::unique_ptr<firebase::App> m_app;
    // Fetched from m_app in initTestCase and not deleted by this class. It must not be used once
    // cleanupTestCase has reset m_app.
    Functions *m_functions = nullptr;
};

// QTest runs this once before the other tests. The clock and the key are installed before the
// first call is made, since gmr-signup judges tokens by them.
void TestCloudFunctions::initTestCase()
{
    QVERIFY(m_folder.isValid());
    localcloud::Backend *opened = localcloud::Backend::open(m_folder.path());
    opened->setClock([] { return fixedNow; });
    opened->setClientTokenKey(QString::fromLatin1(tokenKey));
    m_app.reset(firebase::App::Create());
    m_functions = Functions::GetInstance(m_app.get());
    QVERIFY(m_functions);
    // Asking for the region by name must give the very same instance as asking without one, which
    // shows that us-central1 is the default and that instances are shared per app and region.
    QCOMPARE(Functions::GetInstance(m_app.get(), "us-central1"), m_functions);
}

// Takes things down in the reverse order of initTestCase: the App goes while the backend is still
// open, then the backend closes.
void TestCloudFunctions::cleanupTestCase()
{
    // The backend's threads end before the process does, with the libraries they use still
    // in place.
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

// QTest runs this after each test function and after each data row. Waiting comes first so that
// work still in progress does not see the device change under it. The "offline" row of
// callFailures leaves the device offline, and both signup and deleteCaseRemovesTheCallersCase
// count on starting with nobody signed in.
void TestCloudFunctions::cleanup()
{
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    backend()->currentDevice()->setOnline(true);
    backend()->currentDevice()->clearSignIn();
}

void TestCloudFunctions::variantConversions_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<qint64>("asInt64");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<QString>("asString");

    QTest::newRow("null") << Variant() << false << qint64(0) << 0.0 << "";
    QTest::newRow("int") << Variant(42) << true << qint64(42) << 42.0 << "42";
    QTest::newRow("zero") << Variant(int64_t(0)) << false << qint64(0) << 0.0 << "0";
    // Conversion to an integer drops the fraction: 2.5 gives 2, and in the next row -7.75 gives -7
    // and not -8, so it goes toward zero and does not round down.
    QTest::newRow("double") << Variant(2.5) << true << qint64(2) << 2.5 << "2.5";
    QTest::newRow("negative double") << Variant(-7.75) << true << qint64(-7) << -7.75 << "-7.75";
    QTest::newRow("true") << Variant(true) << true << qint64(1) << 1.0 << "true";
    QTest::newRow("false") << Variant(false) << false << qint64(0) << 0.0 << "false";
    // Text is read by its content and not merely by being non-empty: "17" gives 17 and true, while
    // "false" gives false and 0 although it has characters.
    QTest::newRow("numeric text") << Variant("17") << true << qint64(17) << 17.0 << "17";
    QTest::newRow("text false") << Variant("false") << false << qint64(0) << 0.0 << "false";
    QTest::newRow("empty text") << Variant("") << false << qint64(0) << 0.0 << "";
}

// Checks the type of each converted value before reading it. Even a null Variant converts to a
// real bool, integer, double or string, namely false, 0, 0.0 and empty text, and not to another
// null.
void TestCloudFunctions::variantConversions()
{
    QFETCH(Variant, value);
    QFETCH(bool, asBool);
    QFETCH(qint64, asInt64);
    QFETCH(double, asDouble);
    QFETCH(QString, asString);

    QVERIFY(value.AsBool().is_bool());
    QCOMPARE(value.AsBool().bool_value(), asBool);
    QVERIFY(value.AsInt64().is_int64());
    QCOMPARE(qint64(value.AsInt64().int64_value()), asInt64);
    QVERIFY(value.AsDouble().is_double());
    QCOMPARE(value.AsDouble().double_value(), asDouble);
    QVERIFY(value.AsString().is_string());
    QCOMPARE(QString::fromUtf8(value.AsString().string_value()), asString);
}

// Sends one value holding scalars, a null, a mixed list with an empty list inside and a nested map
// to JSON and back, and expects an equal Variant.
void TestCloudFunctions::variantsCrossJsonUnchanged()
{
    // The count needs more than 32 bits yet lies below 2^53, so it catches a cut to int while
    // staying exactly representable as a double.
    const Variant value = std::map<Variant, Variant>{
        {"count", int64_t(9007199254740)},
        {"ratio", 0.125},
        {"ok", true},
        {"name", "Zoë"},
        {"none", Variant::Null()},
        {"points", std::vector<Variant>{1, 2.5, "three", std::vector<Variant>{}}},
        {"nested", std::map<Variant, Variant>{{"inner", false}}},
    };
    const QJsonValue json = localcloud::VariantJson::toJson(value);
    QCOMPARE(json.toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Zoë"));
    QCOMPARE(localcloud::VariantJson::fromJson(json), value);
    // Containers have no scalar form.
    QVERIFY(value.AsString().is_null());
    // Unlike the scalars and the null in variantConversions, a list or map converts to null, so
    // callers have to check the type before reading the result.
    QVERIFY(value.map().at("points").AsInt64().is_null());
}

void TestCloudFunctions::callFailures_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("unknown") << "gmr-noSuchFunction" << true << int(kErrorNotFound) << "not found";
    QTest::newRow("offline") << "gmr-logActivity" << false << int(kErrorUnavailable) << "offline";
    QTest::newRow("no landmark model") << "gmr-detectFaceLandmarks" << true << int(kErrorUnimplemented)
                                       << "no landmark model";
}

// Every row is signed in and sends the same data, so the outcome depends only on the function name
// and the connection. The message is matched by a fragment regardless of case, which leaves its
// exact wording free, and a failed call must carry no result at all.
void TestCloudFunctions::callFailures()
{
    QFETCH(QString, function);
    QFETCH(bool, online);
    QFETCH(int, error);
    QFETCH(QString, messagePart);

    signInAs(QStringLiteral("caller"));
    backend()->currentDevice()->setOnline(online);
    const auto call = finished(m_functions->GetHttpsCallable(function.toUtf8().constData())
                                   .Call(std::map<Variant, Variant>{{"imageData", "AAAA"}}));
    QCOMPARE(call.error(), error);
    QVERIFY2(QString::fromUtf8(call.error_message()).contains(messagePart, Qt::CaseInsensitive), call.error_message());
    QVERIFY(call.result() == nullptr);
}

void TestCloudFunctions::handlersSeeTheCallerAndAreLogged()
{
    QMutex mutex;
    localcloud::CallableCall seen;
    // The handler writes seen while the test body reads it, hence the mutex on both sides. Both
    // are captured by reference, so this handler may only be called while this method is running.
    backend()->functions().registerFunction(QStringLiteral("test-echo"), [&](const localcloud::CallableCall &call) {
        QMutexLocker lock(&mutex);
        seen = call;
        // Code 0 means success. The data comes back under "echo", so the checks below cover the
        // way of the arguments to the handler and of the reply to the caller.
        return localcloud::CallableReply{0, {}, QJsonObject{{QStringLiteral("echo"), call.data}}};
    });
    signInAs(QStringLiteral("echo-user"));

    const auto call = finished(m_functions->GetHttpsCallable("test-echo")
                                   .Call(std::map<Variant, Variant>{{"n", 3}, {"tags", std::vector<Variant>{"a"}}}));
    QCOMPARE(call.error(), 0);
    const Variant &echo = call.result()->data().map().at("echo");
    QCOMPARE(echo.map().at("n"), Variant(3));
    QCOMPARE(echo.map().at("tags").vector().at(0), Variant("a"));
    {
        QMutexLocker lock(&mutex);
        QCOMPARE(seen.uid, QStringLiteral("echo-user"));
        QCOMPARE(seen.email, QStringLiteral("echo-user@example.com"));
    }

    // A later registration replaces the handler.
    backend()->functions().registerFunction(QStringLiteral("test-echo"), [](const localcloud::CallableCall &) {
        return localcloud::CallableReply::failure(kErrorAborted, QStringLiteral("replaced"));
    });
    // Called without arguments on purpose: the log entry for this call must then hold null data,
    // as checked at the end.
    const auto replaced = finished(m_functions->GetHttpsCallable("test-echo").Call());
    QCOMPARE(replaced.error(), int(kErrorAborted));
    QCOMPARE(QByteArray(replaced.error_message()), QByteArray("replaced"));

    const QList<localcloud::FunctionRegistry::LoggedCall> log = backend()->functions().callLog(QStringLiteral("test-echo"));
    // The log is kept per function name, oldest entry first, and includes calls whose handler
    // reported a failure. The count is exact because no other test calls "test-echo".
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).uid, QStringLiteral("echo-user"));
    QCOMPARE(log.at(0).code, 0);
    QCOMPARE(log.at(0).data.toObject().value(QStringLiteral("n")).toInteger(), 3);
    QCOMPARE(log.at(1).code, int(kErrorAborted));
    QVERIFY(log.at(1).data.isNull());
}

// Checks that the identity is fixed when Call() is made and not when the handler runs: the user
// changes in between, and the handler must still see "maker".
void TestCloudFunctions::callActsForWhoeverMadeIt()
{
    QMutex mutex;
    QString caller;
    backend()->functions().registerFunction(QStringLiteral("test-caller"), [&](const localcloud::CallableCall &call) {
        QMutexLocker lock(&mutex);
        caller = call.uid;
        return localcloud::CallableReply{0, {}, QJsonObject()};
    });
    signInAs(QStringLiteral("maker"));
    // Has to exist before the call is made, as it holds the call back until release(). Without it
    // the handler could run before the second sign-in, and the test would pass without proving
    // anything.
    cloudtest::LayerBlock block;
    const auto call = m_functions->GetHttpsCallable("test-caller").Call();
    signInAs(QStringLiteral("next-user"));
    block.release();

    QCOMPARE(finished(call).error(), 0);
    QMutexLocker lock(&mutex);
    QCOMPARE(caller, QStringLiteral("maker"));
}

void TestCloudFunctions::signup_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("validToken");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("created") << "new@example.com" << "long enough" << true << 0 << "";
    QTest::newRow("email in use") << "taken@example.com" << "long enough" << true << int(kErrorAlreadyExists)
                                  << "Email already in use";
    // "seven77" has 7 characters, one below the minimum, so this row sits right at the limit.
    QTest::newRow("short password") << "short@example.com" << "seven77" << true << int(kErrorInvalidArgument)
                                    << "Password must be at least 8 characters";
    QTest::newRow("yesterday's token") << "late@example.com" << "long enough" << false
                                       << int(kErrorPermissionDenied) << "Invalid client token";
}

void TestCloudFunctions::signup()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, validToken);
    QFETCH(int, error);
    QFETCH(QString, message);

    backend()->addUser(QStringLiteral("taken@example.com"), QStringLiteral("whatever1"));
    // The invalid token is well formed and made with the right key, but for an instant 86400
    // seconds earlier. Only the date in it is wrong.
    const std::string token = validToken
        ? todaysToken()
        : localcloud::ClientToken::forTime(QString::fromLatin1(tokenKey),
                                           QDateTime::fromSecsSinceEpoch(fixedNow - 86400, Qt::UTC))
              .toStdString();
    const auto call = finished(m_functions->GetHttpsCallable("gmr-signup")
                                   .Call(signupData(email.toStdString(), password.toStdString(), token)));
    QCOMPARE(call.error(), error);
    QCOMPARE(QString::fromUtf8(call.error_message()), message);
    // An account must exist after a success, and also for the address in use, since addUser
    // created that one above. The two other refusals must leave no account behind.
    QCOMPARE(backend()->userByEmail(email).has_value(), error == 0 || error == kErrorAlreadyExists);
    // Signing up signs nobody in, and the password never reaches the call log.
    QVERIFY(!backend()->currentDevice()->signIn().isValid());
    // Rows share one log, so this row's call is the last entry. Refused sign-ups are logged too. A
    // missing password entry reads as an empty string, which also satisfies the check below.
    const QJsonObject logged = backend()->functions().callLog(QStringLiteral("gmr-signup")).constLast().data.toObject();
    QCOMPARE(logged.value(QStringLiteral("email")).toString(), email);
    QVERIFY(logged.value(QStringLiteral("password")).toString() != password);
}

void TestCloudFunctions::clientTokenFollowsNewYorkDate_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("date");

    // New York is five hours behind UTC in winter, so 04:30 is still 23:30 on the previous day and
    // 05:30 is already 00:30. In the summer rows the gap is four hours: 03:59 becomes 23:59 and
    // 04:01 becomes 00:01.
    QTest::newRow("new year's eve in New York") << QDateTime(QDate(2026, 1, 1), QTime(4, 30), Qt::UTC) << "2025-12-31";
    QTest::newRow("new year in New York") << QDateTime(QDate(2026, 1, 1), QTime(5, 30), Qt::UTC) << "2026-01-01";
    QTest::newRow("summer time, before midnight") << QDateTime(QDate(2026, 7, 2), QTime(3, 59), Qt::UTC)
                                                  << "2026-07-01";
    QTest::newRow("summer time, after midnight") << QDateTime(QDate(2026, 7, 2), QTime(4, 1), Qt::UTC)
                                                 << "2026-07-02";
}

void TestCloudFunctions::clientTokenFollowsNewYorkDate()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, date);

    // The token is the lowercase hex SHA-256 of the key directly followed by the ISO date, with no
    // separator. Building it here independently of ClientToken pins the format down.
    const QByteArray expected =
        QCryptographicHash::hash(QByteArray(tokenKey) + date.toLatin1(), QCryptographicHash::Sha256).toHex();
    QCOMPARE(localcloud::ClientToken::forTime(QString::fromLatin1(tokenKey), time), QString::fromLatin1(expected));
}

// Seeds cases of two users, tries the refused calls first and the valid one last. In that order
// the refused calls run while everything they might wrongly remove is still there, and the final
// checks cover them as well.
void TestCloudFunctions::deleteCaseRemovesTheCallersCase()
{
    localcloud::FileStore &files = backend()->files();
    // File paths carry the user id before the case id, while document paths carry only the case
    // id. The second path has the same case id under another user, so deletion must go by both
    // parts.
    const QStringList kept{QStringLiteral("gmr_cases/owner/{case-2}/photo.jpg"),
                           QStringLiteral("gmr_cases/other/{case-1}/photo.jpg")};
    const QStringList removed{QStringLiteral("gmr_cases/owner/{case-1}/photo.jpg"),
                              QStringLiteral("gmr_cases/owner/{case-1}/thumbnails/RequiredFrontal.jpg")};
    for (const QString &path : kept + removed)
        QVERIFY(files.write(path, "bytes", {}));
    using firebase::firestore::FieldValue;
    localcloud::DocumentEngine &documents = backend()->documents();
    documents.seed(QStringLiteral("gmr_cases/{case-1}"), {{{"owner_uid", FieldValue::String("owner")}}});
    documents.seed(QStringLiteral("gmr_cases/{case-1}/scenes/s1"), {{{"name", FieldValue::String("first")}}});
    documents.seed(QStringLiteral("gmr_cases/{case-1}/changes/00001"), {{{"seq", FieldValue::Integer(1)}}});
    documents.seed(QStringLiteral("gmr_cases/{case-10}"), {{{"owner_uid", FieldValue::String("owner")}}});
    documents.seed(QStringLiteral("gmr_cases/{case-other}"), {{{"owner_uid", FieldValue::String("other")}}});
    const Variant data = std::map<Variant, Variant>{{"caseId", "{case-1}"}};
    // Made before anyone signs in and reused afterwards; each Call() acts for the user signed in
    // at that moment.
    HttpsCallableReference deleteCase = m_functions->GetHttpsCallable("gmr-deleteCase");

    QCOMPARE(finished(deleteCase.Call(data)).error(), int(kErrorUnauthenticated));
    signInAs(QStringLiteral("owner"));
    QCOMPARE(finished(deleteCase.Call(std::map<Variant, Variant>{{"caseId", ""}})).error(), int(kErrorInvalidArgument));
    // A case id that tries to climb out of the caller's folder removes nothing of another user.
    QCOMPARE(finished(deleteCase.Call(std::map<Variant, Variant>{{"caseId", "../other"}})).error(),
             int(kErrorInvalidArgument));
    QCOMPARE(finished(deleteCase.Call(std::map<Variant, Variant>{{"caseId", ".."}})).error(), int(kErrorNotFound));
    // Files for {case-2} exist but no document does, and the document decides: the call reports
    // not found and the photo stays.
    QCOMPARE(finished(deleteCase.Call(std::map<Variant, Variant>{{"caseId", "{case-2}"}})).error(), int(kErrorNotFound));
    QCOMPARE(finished(deleteCase.Call(std::map<Variant, Variant>{{"caseId", "{case-other}"}})).error(),
             int(kErrorPermissionDenied));
    QCOMPARE(finished(deleteCase.Call(data)).error(), 0);

    for (const QString &path : removed)
        QVERIFY2(!files.object(path), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(files.object(path), qPrintable(path));
    // The scene and the change are documents of their own below the case, so each must be gone as
    // well, not just the case document.
    for (const char *path : {"gmr_cases/{case-1}", "gmr_cases/{case-1}/scenes/s1", "gmr_cases/{case-1}/changes/00001"})
        QVERIFY2(!documents.document(QString::fromLatin1(path)), path);
    // A case whose id starts like the removed one's stays, as does another user's.
    QVERIFY(documents.document(QStringLiteral("gmr_cases/{case-10}")));
    QVERIFY(documents.document(QStringLiteral("gmr_cases/{case-other}")));
}

// Runs the tests with a QCoreApplication and no GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCloudFunctions)
#include "tst_cloudfunctions.moc"
