/*
 * Exercises GMCallable against an HTTP responder on the loopback interface: the request it sends,
 * the cases in which it sends nothing, and how a reply becomes a Response. The base address and
 * the Firebase App are shared state outside the test object, so init() sets both before every data
 * row and cleanup() puts the address back and destroys the App. The tests send through the post()
 * helper, which captures what the callback received, and then wait in finish() before they look at
 * the outcome.
 */
#include "cloud/GMCallable.h"

#include "firebase/app.h"
#include "localcloud/Backend.h"

#include "../../support/LoopbackResponder.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString projectId = QStringLiteral("glimora-test");
// The %1 takes the project id; the "project in address" row shows the same substitution on a path.
const QString shippedAddress = QStringLiteral("https://us-central1-%1.cloudfunctions.net");

// What the callback saw. A null reply together with calledBeforeReturn set means that the callback
// ran but no request was sent.
struct Posted
{
    bool calledBeforeReturn = false;
    // Does not own the reply, and turns null by itself once the reply is deleted.
    QPointer<QNetworkReply> reply;
};

} // namespace

class TestGMCallable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sendsTheRequest_data();
    void sendsTheRequest();
    void sendsNothingWithoutProjectTokenOrSafeAddress_data();
    void sendsNothingWithoutProjectTokenOrSafeAddress();
    void parsesEveryReplyShape_data();
    void parsesEveryReplyShape();

private:
    void useProject(const QString &id);
    Posted post(const QString &token, int timeoutMs = 0);
    // Waits for the reply to finish; false when it did not.
    bool finish(QNetworkReply *reply) const;

    // Holds the backend's data and is removed with the test object, which is after
    // cleanupTestCase() has closed the backend.
    QTemporaryDir m_folder;
    std::unique_ptr<firebase::App> m_app;
    std::unique_ptr<LoopbackResponder> m_responder;
};

void TestGMCallable::initTestCase()
{
    QVERIFY(m_folder.isValid());
    localcloud::Backend::open(m_folder.path());
    // The default can only be checked here, since init() replaces the address before the first
    // test runs.
    QCOMPARE(GMCallable::baseAddress(), shippedAddress);
}

void TestGMCallable::init()
{
    useProject(projectId);
    // A new responder for each row starts with no recorded requests, which the tests rely on when
    // they expect exactly one.
    m_responder = std::make_unique<LoopbackResponder>();
    QVERIFY(m_responder->listen());
    GMCallable::setBaseAddress(m_responder->address());
}

void TestGMCallable::cleanup()
{
    m_responder.reset();
    m_app.reset();
    GMCallable::setBaseAddress(shippedAddress);
}

void TestGMCallable::cleanupTestCase()
{
    localcloud::Backend::close();
}

void TestGMCallable::useProject(const QString &id)
{
    // The old App has to go first: reset(Create()) alone would call Create() while the previous
    // default App still existed.
    m_app.reset();
    firebase::AppOptions options;
    options.set_project_id(id.toUtf8().constData());
    m_app.reset(firebase::App::Create(options));
}

// Sends a fixed payload and reports what the callback had received by the time GMCallable::post()
// came back. `returned` turns true only after that call, so a callback that runs inside it reads
// false and sets calledBeforeReturn to true.
Posted TestGMCallable::post(const QString &token, int timeoutMs)
{
    auto posted = std::make_shared<Posted>();
    bool returned = false;
    const QJsonObject data{{QStringLiteral("event"), QStringLiteral("login")}, {QStringLiteral("success"), true}};
    GMCallable::post(QStringLiteral("gmr-logActivity"), data, token, this,
                     [&returned, posted](QNetworkReply *reply) {
                         posted->calledBeforeReturn = !returned;
                         posted->reply = reply;
                     },
                     timeoutMs);
    returned = true;
    return *posted;
}

bool TestGMCallable::finish(QNetworkReply *reply) const
{
    if (!reply)
        return false;
    // qWaitFor() keeps the event loop running, without which neither the reply nor the responder
    // would make progress. It gives up after 10 seconds.
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
}

void TestGMCallable::sendsTheRequest_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("transferTimeout");

    QTest::newRow("no timeout") << QString() << 0 << QByteArray("/gmr-logActivity") << 0;
    // A negative timeout counts as none: -5 must leave the request's transfer timeout at 0.
    QTest::newRow("negative timeout") << QString() << -5 << QByteArray("/gmr-logActivity") << 0;
    QTest::newRow("timeout") << QString() << 2500 << QByteArray("/gmr-logActivity") << 2500;
    // With "/%1" appended to the responder's address, the placeholder becomes the project id and
    // the path starts with /glimora-test.
    QTest::newRow("project in address") << QStringLiteral("/%1") << 0 << QByteArray("/glimora-test/gmr-logActivity") << 0;
}

void TestGMCallable::sendsTheRequest()
{
    QFETCH(QString, base);
    QFETCH(int, timeoutMs);
    QFETCH(QByteArray, path);
    QFETCH(int, transferTimeout);

    GMCallable::setBaseAddress(m_responder->address() + base);
    const Posted posted = post(QStringLiteral("token-ü"), timeoutMs);
    QVERIFY(posted.calledBeforeReturn);
    QVERIFY(posted.reply);
    // Checks the value set on the request; no row waits for a timeout to expire.
    QCOMPARE(posted.reply->request().transferTimeout(), transferTimeout);
    QVERIFY(finish(posted.reply));
    // The remaining checks read the responder's record, so the reply is no longer needed.
    posted.reply->deleteLater();

    QCOMPARE(m_responder->requests().size(), 1);
    const LoopbackResponder::Request request = m_responder->requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The ü in the token shows that the header carries UTF-8, where that letter takes two bytes.
    QCOMPARE(request.header("Authorization"), "Bearer " + QStringLiteral("token-ü").toUtf8());
    // An exact byte comparison works because QJsonObject writes its keys in sorted order, "event"
    // before "success". The arguments are wrapped in a "data" object.
    QCOMPARE(request.body, QByteArray(R"({"data":{"event":"login","success":true}})"));
}

void TestGMCallable::sendsNothingWithoutProjectTokenOrSafeAddress_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("warns");

    // An empty base keeps the responder's address from init(), so in the first two rows a request
    // sent by mistake would be recorded there.
    QTest::newRow("no project") << QString() << "token" << QString() << false;
    QTest::newRow("no token") << projectId << "" << QString() << false;
    QTest::newRow("plain http elsewhere") << projectId << "token" << "http://example.com" << true;
    QTest::newRow("other scheme") << projectId << "token" << "ftp://127.0.0.1" << true;
}

void TestGMCallable::sendsNothingWithoutProjectTokenOrSafeAddress()
{
    QFETCH(QString, project);
    QFETCH(QString, token);
    QFETCH(QString, base);
    QFETCH(bool, warns);

    useProject(project);
    if (!base.isEmpty())
        GMCallable::setBaseAddress(base);
    // Has to be set up before the post. It also makes the warning mandatory, as QTest fails a test
    // whose expected message never appears.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("neither https nor loopback")));

    const Posted posted = post(token);
    // Even when nothing is sent, the callback must run, with a null reply, before post() returns.
    QVERIFY(posted.calledBeforeReturn);
    QVERIFY(!posted.reply);
    // A request already on its way would reach the responder before this one is answered.
    GMCallable::setBaseAddress(m_responder->address());
    // Brings back a project for the "no project" row, so that the probe can go out. One recorded
    // request is then the probe alone; a leaked one would make it two.
    useProject(projectId);
    const Posted probe = post(QStringLiteral("token"));
    QVERIFY(finish(probe.reply));
    probe.reply->deleteLater();
    QCOMPARE(m_responder->requests().size(), 1);
}

void TestGMCallable::parsesEveryReplyShape_data()
{
    QTest::addColumn<int>("status"); // -1: no reply at all; 0: nothing listens
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("errorStatus");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QByteArray>("errorDetails");
    QTest::addColumn<QString>("transportError"); // "network": the reply's own error text

    const QString malformed = QStringLiteral("Malformed callable response (HTTP 200)");
    QTest::newRow("result") << 200 << QByteArray(R"({"result":{"ok":true}})") << QByteArray(R"({"ok":true})")
                            << "" << "" << QByteArray("{}") << "";
    // A result that is not an object, such as 5, reads as an empty object and is not an error.
    QTest::newRow("result not an object") << 200 << QByteArray(R"({"result":5})") << QByteArray("{}") << "" << ""
                                          << QByteArray("{}") << "";
    // The "result" key being present is enough, even with null; without the key, the "empty
    // object" row counts as malformed.
    QTest::newRow("null result") << 200 << QByteArray(R"({"result":null})") << QByteArray("{}") << "" << ""
                                 << QByteArray("{}") << "";
    // An empty error object does not count as an error, so the result beside it is still used.
    QTest::newRow("empty error object") << 200 << QByteArray(R"({"error":{},"result":{"a":1}})")
                                        << QByteArray(R"({"a":1})") << "" << "" << QByteArray("{}") << "";
    // A readable error body takes the place of the network error: transportError stays empty
    // despite the 503.
    QTest::newRow("full error") << 503
                                << QByteArray(R"({"error":{"status":"UNAVAILABLE","message":"down","details":{"retry":true}}})")
                                << QByteArray("{}") << "UNAVAILABLE" << "down" << QByteArray(R"({"retry":true})") << "";
    QTest::newRow("error without status") << 400 << QByteArray(R"({"error":{"message":"bad"}})") << QByteArray("{}")
                                          << "UNKNOWN" << "bad" << QByteArray("{}") << "";
    // Values of the wrong type are treated as absent: the number 7 becomes UNKNOWN and the array
    // [1] an empty details object.
    QTest::newRow("numeric status") << 400 << QByteArray(R"({"error":{"status":7,"details":[1]}})")
                                    << QByteArray("{}") << "UNKNOWN" << "" << QByteArray("{}") << "";
    QTest::newRow("empty status") << 400 << QByteArray(R"({"error":{"status":""}})") << QByteArray("{}") << "UNKNOWN"
                                  << "" << QByteArray("{}") << "";
    // A filled error wins over a result, which is dropped even though the HTTP status is 200.
    QTest::newRow("error beside result") << 200 << QByteArray(R"({"result":{"ok":true},"error":{"status":"INTERNAL"}})")
                                         << QByteArray("{}") << "INTERNAL" << "" << QByteArray("{}") << "";
    QTest::newRow("empty object") << 200 << QByteArray("{}") << QByteArray("{}") << "" << "" << QByteArray("{}")
                                  << malformed;
    QTest::newRow("not json") << 200 << QByteArray("not json") << QByteArray("{}") << "" << "" << QByteArray("{}")
                              << malformed;
    QTest::newRow("array") << 200 << QByteArray("[1]") << QByteArray("{}") << "" << "" << QByteArray("{}") << malformed;
    QTest::newRow("html server error") << 500 << QByteArray("<html>Internal error</html>") << QByteArray("{}") << ""
                                       << "" << QByteArray("{}") << "network";
    // A failed HTTP status without an error object discards the result and reports the network
    // error.
    QTest::newRow("result with failed status") << 500 << QByteArray(R"({"result":{"ok":true}})") << QByteArray("{}")
                                               << "" << "" << QByteArray("{}") << "network";
    QTest::newRow("no connection") << 0 << QByteArray() << QByteArray("{}") << "" << "" << QByteArray("{}")
                                   << "network";
    QTest::newRow("no reply") << -1 << QByteArray() << QByteArray("{}") << "" << "" << QByteArray("{}") << "";
}

void TestGMCallable::parsesEveryReplyShape()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, result);
    QFETCH(QString, errorStatus);
    QFETCH(QString, errorMessage);
    QFETCH(QByteArray, errorDetails);
    QFETCH(QString, transportError);

    // Stays null for status -1, so parseResponse() is then called with a null pointer. Otherwise
    // it owns the reply and deletes it before cleanup() destroys the App and the responder.
    std::unique_ptr<QNetworkReply> reply;
    if (status == 0) {
        // A port that was just free and is closed again refuses the connection.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port must be read while the server still listens. The server closes at the end of
        // this block, before the post below.
        GMCallable::setBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    }
    if (status > 0)
        m_responder->answerWith(status, body);
    if (status >= 0) {
        reply.reset(post(QStringLiteral("token")).reply);
        QVERIFY(finish(reply.get()));
    }

    const GMCallable::Response response = GMCallable::parseResponse(reply.get());
    QCOMPARE(response.hasStatusCode, status > 0);
    // Both 0 and -1 expect a status code of 0, so hasStatusCode is what separates a missing code
    // from a received one.
    QCOMPARE(response.statusCode, std::max(status, 0));
    QCOMPARE(response.result, QJsonDocument::fromJson(result).object());
    QCOMPARE(response.errorStatus, errorStatus);
    QCOMPARE(response.errorMessage, errorMessage);
    QCOMPARE(response.errorDetails, QJsonDocument::fromJson(errorDetails).object());
    // The wording of a network error comes from Qt, so the row only marks it and the text is
    // compared with the reply's own. Rows marked this way have status 0 or 500, so the reply is
    // not null here.
    if (transportError == QLatin1String("network")) {
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QVERIFY(!response.transportError.isEmpty());
        QCOMPARE(response.transportError, reply->errorString());
    } else {
        QCOMPARE(response.transportError, transportError);
    }
}

QTEST_GUILESS_MAIN(TestGMCallable)
#include "tst_gmcallable.moc"
