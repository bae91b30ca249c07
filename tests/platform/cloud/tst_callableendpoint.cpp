/*
 * Exercises a local HTTP endpoint for callable functions over loopback connections, checking the
 * status, the body and the call log behind its answers. One backend with a fixed clock and one
 * endpoint are set up before the first test and shared by the rest, so an armed fault, a raw reply
 * or a held function outlives its test unless it is used up or taken back. Ordinary calls sign a
 * token, post a JSON body and wait for the reply in a running event loop. Requests that a
 * well-behaved HTTP client would not send are written byte by byte to a plain socket instead.
 */
#include "localcloud/Backend.h"
#include "localcloud/CallableEndpoint.h"
#include "localcloud/Faults.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/TokenSigner.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The backend's clock is pinned to this second, so token lifetimes are measured from here and not
// from the real time. A token expiring at fixedNow + 60 is accepted, while one expiring exactly at
// fixedNow already counts as expired.
constexpr qint64 fixedNow = 1'800'000'000;

struct Answer
{
    // Zero means that no HTTP status came back, for instance because the connection failed, and so
    // it never equals an expected status of a finished call.
    int status = 0;
    QByteArray body;

    // A body that is not a JSON object gives an empty object, so checks for a missing member still
    // work on HTML or broken text.
    QJsonObject envelope() const { return QJsonDocument::fromJson(body).object(); }
};

} // namespace

class TestCallableEndpoint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void answersCalls_data();
    void answersCalls();
    void rawReplyIsSentAsIs();
    void heldCallsWaitForRelease();
    void faultsShapeAnswers_data();
    void faultsShapeAnswers();
    void refusesMalformedRequests_data();
    void refusesMalformedRequests();
    void readsRequestsArrivingInPieces();

private:
    // The signer is a parameter so that the same claims can be signed with the backend's key or
    // with a foreign one.
    QByteArray token(const QString &uid, qint64 expiresAt, const localcloud::TokenSigner &signer) const;
    // The caller has to dispose of the returned reply, either by handing it to answerOf() or by
    // calling deleteLater() on it.
    QNetworkReply *post(const QString &function, const QByteArray &authorization, const QByteArray &body);
    Answer answerOf(QNetworkReply *reply) const;
    Answer rawExchange(const QList<QByteArray> &pieces) const;

    QTemporaryDir m_folder;
    // Not deleted through this pointer; cleanupTestCase() ends the backend with Backend::close().
    localcloud::Backend *m_backend = nullptr;
    std::unique_ptr<localcloud::CallableEndpoint> m_endpoint;
    QNetworkAccessManager m_network;
};

void TestCallableEndpoint::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_backend = localcloud::Backend::open(m_folder.path());
    // Set before any token is checked, since expiry is judged by this clock.
    m_backend->setClock([] { return fixedNow; });
    // Echoes the caller and the payload, so a test can tell from the answer who the endpoint took
    // the caller to be and which of several calls was answered.
    m_backend->functions().registerFunction(QStringLiteral("test-echo"), [](const localcloud::CallableCall &call) {
        const QJsonObject result{{QStringLiteral("uid"), call.uid}, {QStringLiteral("data"), call.data}};
        return localcloud::CallableReply{0, {}, result};
    });
    m_endpoint = std::make_unique<localcloud::CallableEndpoint>(*m_backend);
    QVERIFY(m_endpoint->listen());
    // No port is asked for here; the endpoint's own choice is read back and used by the raw socket
    // tests.
    QVERIFY(m_endpoint->port() != 0);
    QCOMPARE(m_endpoint->url(QStringLiteral("gmr-logActivity")).host(), QStringLiteral("127.0.0.1"));
}

void TestCallableEndpoint::cleanupTestCase()
{
    // The endpoint was built on the backend, so it goes first.
    m_endpoint.reset();
    localcloud::Backend::close();
}

QByteArray TestCallableEndpoint::token(const QString &uid, qint64 expiresAt,
                                       const localcloud::TokenSigner &signer) const
{
    // The issue time is derived from the expiry: for fixedNow + 60 it is fixedNow - 3540, which
    // lies in the past, so a token of this kind is not refused for being issued in the future.
    return signer.sign({{QStringLiteral("sub"), uid},
                        {QStringLiteral("email"), uid + QStringLiteral("@example.com")},
                        {QStringLiteral("iat"), expiresAt - 3600},
                        {QStringLiteral("exp"), expiresAt}});
}

QNetworkReply *TestCallableEndpoint::post(const QString &function, const QByteArray &authorization,
                                          const QByteArray &body)
{
    QNetworkRequest request(m_endpoint->url(function));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // An empty value sends no header at all, which is what the "none" rows need; an empty header
    // would be a different case.
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    return m_network.post(request, body);
}

Answer TestCallableEndpoint::answerOf(QNetworkReply *reply) const
{
    // A failing QTRY macro leaves its function with a plain return, which would not compile in a
    // function returning an Answer. Inside the lambda it leaves only the lambda: the failure is
    // recorded and the code below still runs.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000); }();
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    // The reply is used up here, so callers must not touch it after the event loop has run again.
    reply->deleteLater();
    return answer;
}

Answer TestCallableEndpoint::rawExchange(const QList<QByteArray> &pieces) const
{
    // A bare socket sends exactly the given bytes, including broken ones that
    // QNetworkAccessManager would never produce.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_endpoint->port());
    if (!socket.waitForConnected(5000))
        return {};
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        // Pushes the piece out at once; otherwise several pieces could gather in the socket's
        // buffer and go out together.
        socket.flush();
        // Let the endpoint read each piece on its own before the next is sent.
        [&] { QTRY_VERIFY(socket.bytesToWrite() == 0); }();
        QCoreApplication::processEvents();
    }
    // The endpoint closes the connection once it has answered; the answer stays readable.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 10000); }();
    const QByteArray received = socket.readAll();
    // The status is the second word of the first line: "HTTP/1.1 405 ..." gives 405. If nothing
    // was received there is only one empty word, and the status stays 0.
    const QList<QByteArray> statusLine = received.left(received.indexOf("\r\n")).split(' ');
    return {statusLine.size() > 1 ? statusLine.at(1).toInt() : 0, received.mid(received.indexOf("\r\n\r\n") + 4)};
}

void TestCallableEndpoint::answersCalls_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("tokenKind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorStatus");

    const QByteArray callable = R"({"data":{"event":"login","success":true}})";
    QTest::newRow("result") << "test-echo" << "valid" << callable << 200 << "";
    QTest::newRow("built-in") << "gmr-logActivity" << "valid" << callable << 200 << "";
    // The function is found and fails by itself, so the call passes the token and envelope checks
    // and is logged although the answer is an error.
    QTest::newRow("function error") << "gmr-detectFaceLandmarks" << "valid" << callable << 501 << "UNIMPLEMENTED";
    // A name that is not registered is expected in the call log too, because the lookup comes
    // after the token and envelope checks.
    QTest::newRow("unknown function") << "gmr-nothing" << "valid" << callable << 404 << "NOT_FOUND";
    QTest::newRow("no token") << "test-echo" << "none" << callable << 401 << "UNAUTHENTICATED";
    // Carries a token that would be valid, so only the scheme word in front of it can cause the
    // refusal.
    QTest::newRow("not bearer") << "test-echo" << "basic" << callable << 401 << "UNAUTHENTICATED";
    QTest::newRow("forged token") << "test-echo" << "forged" << callable << 401 << "UNAUTHENTICATED";
    QTest::newRow("expired token") << "test-echo" << "expired" << callable << 401 << "UNAUTHENTICATED";
    // Valid JSON, but the payload is not wrapped in the "data" member that the envelope requires.
    QTest::newRow("no data member") << "test-echo" << "valid" << QByteArray(R"({"event":"login"})") << 400
                                    << "INVALID_ARGUMENT";
    QTest::newRow("not json") << "test-echo" << "valid" << QByteArray("{data:") << 400 << "INVALID_ARGUMENT";
}

void TestCallableEndpoint::answersCalls()
{
    QFETCH(QString, function);
    QFETCH(QString, tokenKind);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, errorStatus);

    // Any key other than the backend's will do; the forged token has the same claims as the valid
    // one and differs only in its signature.
    const localcloud::TokenSigner forger(QByteArray(32, 'x'));
    QByteArray authorization;
    if (tokenKind == QLatin1String("valid"))
        authorization = "Bearer " + token(QStringLiteral("caller"), fixedNow + 60, m_backend->tokenSigner());
    else if (tokenKind == QLatin1String("basic"))
        authorization = "Basic " + token(QStringLiteral("caller"), fixedNow + 60, m_backend->tokenSigner());
    else if (tokenKind == QLatin1String("forged"))
        authorization = "Bearer " + token(QStringLiteral("caller"), fixedNow + 60, forger);
    else if (tokenKind == QLatin1String("expired"))
        authorization = "Bearer " + token(QStringLiteral("caller"), fixedNow, m_backend->tokenSigner());
    // The log is shared and grows from row to row, so only the difference made by this call can be
    // checked.
    const qsizetype loggedBefore = m_backend->functions().callLog().size();

    const Answer answer = answerOf(post(function, authorization, body));
    QCOMPARE(answer.status, status);
    const QJsonObject envelope = answer.envelope();
    if (errorStatus.isEmpty()) {
        // Success and failure exclude each other: an envelope holds either "result" or "error".
        // The body is printed if the check fails.
        QVERIFY2(envelope.contains(QStringLiteral("result")) && !envelope.contains(QStringLiteral("error")),
                 answer.body.constData());
    } else {
        QVERIFY(!envelope.contains(QStringLiteral("result")));
        const QJsonObject error = envelope.value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("status")).toString(), errorStatus);
        QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
    }
    if (function == QLatin1String("test-echo") && status == 200) {
        const QJsonObject result = envelope.value(QStringLiteral("result")).toObject();
        QCOMPARE(result.value(QStringLiteral("uid")).toString(), QStringLiteral("caller"));
        QCOMPARE(result.value(QStringLiteral("data")).toObject().value(QStringLiteral("event")).toString(),
                 QStringLiteral("login"));
    }
    // Only calls that passed the token and the envelope reach a function and its log.
    const bool reached = status != 401 && status != 400;
    // With 3 entries before the call, a 404 or 501 row must end at 4 and a 401 or 400 row must
    // stay at 3.
    QCOMPARE(m_backend->functions().callLog().size(), loggedBefore + (reached ? 1 : 0));
}

void TestCallableEndpoint::faultsShapeAnswers_data()
{
    using localcloud::Fault;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<int>("atLeastMs");

    // Status 0: no answer while a later call is answered.
    QTest::newRow("code") << int(Fault::Kind::Code) << 500 << false << 0;
    QTest::newRow("no result") << int(Fault::Kind::NoResult) << 200 << false << 0;
    // The call still succeeds, only no sooner than 150 ms after it was posted.
    QTest::newRow("delay") << int(Fault::Kind::Delay) << 200 << true << 150;
    QTest::newRow("hang") << int(Fault::Kind::Hang) << 0 << false << 0;
    QTest::newRow("denied until refresh") << int(Fault::Kind::DenyUntilRefresh) << 403 << false << 0;
}

void TestCallableEndpoint::faultsShapeAnswers()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(bool, hasResult);
    QFETCH(int, atLeastMs);

    localcloud::Fault fault;
    fault.kind = localcloud::Fault::Kind(kind);
    // The rows expect code 7 to be answered with 403 and code 13 with 500; the kinds that do not
    // fail with a code are given 13 as well.
    fault.code = kind == int(localcloud::Fault::Kind::DenyUntilRefresh) ? 7 : 13;
    fault.delayMs = atLeastMs;
    // Armed for test-echo alone, so calls of other functions are not affected.
    m_backend->faults().add(localcloud::FunctionRegistry::service, localcloud::FunctionRegistry::operation,
                            QStringLiteral("test-echo"), fault);
    const QByteArray authorization = "Bearer " + token(QStringLiteral("caller"), fixedNow + 60, m_backend->tokenSigner());
    const QByteArray body = R"({"data":1})";

    // Started before the post, so the measured time covers the whole exchange and cannot fall
    // short of the delay.
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *faulted = post(QStringLiteral("test-echo"), authorization, body);
    if (status == 0) {
        // The same call sent again is answered, which shows both that the fault caught just the
        // first call and that the endpoint goes on serving while that one hangs.
        QCOMPARE(answerOf(post(QStringLiteral("test-echo"), authorization, body)).status, 200);
        QVERIFY(!faulted->isFinished());
        // This reply would never finish and does not pass through answerOf(), so it is ended and
        // released by hand.
        faulted->abort();
        faulted->deleteLater();
        return;
    }
    const Answer answer = answerOf(faulted);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.envelope().contains(QStringLiteral("result")), hasResult);
    QVERIFY(clock.elapsed() >= atLeastMs);

    if (kind == int(localcloud::Fault::Kind::DenyUntilRefresh)) {
        // Repeating the call with the same token must not wear the fault out.
        QCOMPARE(answerOf(post(QStringLiteral("test-echo"), authorization, body)).status, 403);
        // The later expiry makes this a different token from the denied one, as after a refresh by
        // the client.
        const QByteArray refreshed = "Bearer " + token(QStringLiteral("caller"), fixedNow + 120, m_backend->tokenSigner());
        QCOMPARE(answerOf(post(QStringLiteral("test-echo"), refreshed, body)).status, 200);
    }
}

void TestCallableEndpoint::rawReplyIsSentAsIs()
{
    const QByteArray authorization = "Bearer " + token(QStringLiteral("caller"), fixedNow + 60, m_backend->tokenSigner());
    const QByteArray html = "<html><body>Internal error</body></html>";
    m_endpoint->setRawReply(QStringLiteral("gmr-logActivity"), 500, html);
    const qsizetype loggedBefore = m_backend->functions().callLog().size();

    Answer answer = answerOf(post(QStringLiteral("gmr-logActivity"), authorization, R"({"data":{}})"));
    QCOMPARE(answer.status, 500);
    QCOMPARE(answer.body, html);
    // The raw reply takes the place of the function, so the call must leave no trace in the log.
    QCOMPARE(m_backend->functions().callLog().size(), loggedBefore);

    // The endpoint is shared, so a raw reply left in place would also answer the later calls of
    // this function.
    m_endpoint->clearRawReply(QStringLiteral("gmr-logActivity"));
    answer = answerOf(post(QStringLiteral("gmr-logActivity"), authorization, R"({"data":{}})"));
    QCOMPARE(answer.status, 200);
}

void TestCallableEndpoint::heldCallsWaitForRelease()
{
    const QByteArray authorization = "Bearer " + token(QStringLiteral("caller"), fixedNow + 60, m_backend->tokenSigner());
    // Holds by function name: the call of gmr-logActivity below has to go through while both
    // test-echo calls wait.
    m_endpoint->hold(QStringLiteral("test-echo"));
    QNetworkReply *kept = post(QStringLiteral("test-echo"), authorization, R"({"data":1})");
    QNetworkReply *dropped = post(QStringLiteral("test-echo"), authorization, R"({"data":2})");
    QNetworkReply *other = post(QStringLiteral("gmr-logActivity"), authorization, R"({"data":{}})");

    QCOMPARE(answerOf(other).status, 200);
    // The held calls travel on their own connections and may arrive after the other one was
    // answered, hence the retry.
    QTRY_COMPARE(m_endpoint->waitingCalls(QStringLiteral("test-echo")), 2);
    QVERIFY(!kept->isFinished());
    // A caller that gives up while held is passed over at the release.
    dropped->abort();
    dropped->deleteLater();

    // Has to end the hold as well as answer the waiting calls, because a later test calls
    // test-echo and expects an answer without releasing it again.
    m_endpoint->release(QStringLiteral("test-echo"));
    const Answer answer = answerOf(kept);
    QCOMPARE(answer.status, 200);
    // The payload 1 belongs to the kept call, so the answer was not mixed up with that of the
    // dropped one, which sent 2.
    QCOMPARE(answer.envelope().value(QStringLiteral("result")).toObject().value(QStringLiteral("data")).toInt(), 1);
    QCOMPARE(m_endpoint->waitingCalls(QStringLiteral("test-echo")), 0);
}

void TestCallableEndpoint::refusesMalformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // Ends after a complete header line but without the blank line that closes the head, so each
    // row can add its own headers.
    const QByteArray head = "POST /gmr-logActivity HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    QTest::newRow("not a post") << QByteArray("GET /gmr-logActivity HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << 405;
    QTest::newRow("no length") << head + "\r\n" << 411;
    // One byte more than 1024 * 1024 = 1048576. No body follows, so the refusal has to come from
    // the announced length alone.
    QTest::newRow("body too large") << head + "Content-Length: 1048577\r\n\r\n" << 413;
    QTest::newRow("negative length") << head + "Content-Length: -1\r\n\r\n" << 400;
    // The lengths disagree, and the two bytes sent would fit the first; the request must be
    // refused and not read by either of them.
    QTest::newRow("two lengths") << head + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}" << 400;
    QTest::newRow("chunked") << head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" << 501;
    // The blank line never comes, so the endpoint has to give up on the size while it is still
    // reading the head.
    QTest::newRow("head too large") << head + "X-Filler: " + QByteArray(20000, 'f') << 431;
    QTest::newRow("not http") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("header without colon") << head + "Broken\r\n\r\n" << 400;
}

void TestCallableEndpoint::refusesMalformedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    // rawExchange() waits for the endpoint to close the connection, so a refusal that left it open
    // would fail here even with the right status.
    QCOMPARE(rawExchange({request}).status, status);
}

void TestCallableEndpoint::readsRequestsArrivingInPieces()
{
    const QByteArray body = R"({"data":{"piece":true}})";
    // The function name follows two other path segments here, while the malformed requests use it
    // directly after the slash. The length counts the body's 23 bytes.
    const QByteArray request = "POST /v1/project/test-echo HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
        + token(QStringLiteral("caller"), fixedNow + 60, m_backend->tokenSigner())
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QList<QByteArray> pieces;
    // Seven bytes at a time give "POST /v", "1/proje" and so on, so the cuts fall inside words,
    // header lines and the body. The last piece may be shorter.
    for (qsizetype at = 0; at < request.size(); at += 7)
        pieces.append(request.mid(at, 7));

    const Answer answer = rawExchange(pieces);
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.envelope().value(QStringLiteral("result")).toObject().value(QStringLiteral("data")).toObject().value(
        QStringLiteral("piece")).toBool());
}

QTEST_GUILESS_MAIN(TestCallableEndpoint)
#include "tst_callableendpoint.moc"
