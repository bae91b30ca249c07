/*
 * Serves the registered callable functions over HTTP on the loopback interface, one request per
 * connection. Bytes from a socket go to its own request reader; a complete request is checked for
 * method, canned reply, token and body, in that order, before a fault may change its course. What
 * remains is either parked while its function is held or run through the function registry and
 * answered as JSON. The sockets, readers, held names and waiting calls are handled from Qt signals
 * without locks, so the endpoint is to be used from its own thread.
 */
#include "localcloud/CallableEndpoint.h"

#include "firebase/functions/common.h"
#include "localcloud/Backend.h"
#include "localcloud/Faults.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HttpRequestReader.h"
#include "localcloud/TokenSigner.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <array>

namespace localcloud {

namespace {

struct Status
{
    const char *name;
    int http;
};

// The status names and HTTP statuses of the functions error codes, by code.
constexpr std::array<Status, 17> statuses{{
    {"OK", 200},
    {"CANCELLED", 499},
    {"UNKNOWN", 500},
    {"INVALID_ARGUMENT", 400},
    {"DEADLINE_EXCEEDED", 504},
    {"NOT_FOUND", 404},
    {"ALREADY_EXISTS", 409},
    {"PERMISSION_DENIED", 403},
    {"RESOURCE_EXHAUSTED", 429},
    {"FAILED_PRECONDITION", 400},
    {"ABORTED", 409},
    {"OUT_OF_RANGE", 400},
    {"UNIMPLEMENTED", 501},
    {"INTERNAL", 500},
    {"UNAVAILABLE", 503},
    {"DATA_LOSS", 500},
    {"UNAUTHENTICATED", 401},
}};

Status statusOf(int code)
{
    // The array index is the error code, so entries must keep their order. A code outside 0 to 16
    // is reported as entry 2, UNKNOWN with HTTP 500.
    return code >= 0 && code < int(statuses.size()) ? statuses[size_t(code)] : statuses[2];
}

QByteArray reasonPhrase(int httpStatus)
{
    switch (httpStatus) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        // Covers statuses without a case above: 429 becomes "Client Error" and 504 "Server Error".
        return httpStatus < 500 ? "Client Error" : "Server Error";
    }
}

void respond(QTcpSocket *socket, int httpStatus, const QByteArray &body)
{
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(httpStatus) + ' ' + reasonPhrase(httpStatus) + "\r\n";
    reply += "Content-Type: application/json; charset=utf-8\r\n";
    // The length is in bytes of the encoded body, not in characters.
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += body;
    socket->write(reply);
    // Closes only after the pending bytes are written, so the reply is not cut off.
    socket->disconnectFromHost();
}

QByteArray errorBody(int code, const QString &message)
{
    const QJsonObject error{{QStringLiteral("status"), QString::fromLatin1(statusOf(code).name)},
                            {QStringLiteral("message"), message}};
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact);
}

void respondError(QTcpSocket *socket, int code, const QString &message, int httpStatus = 0)
{
    // An httpStatus of 0 means the status that belongs to the code. Callers pass another one when
    // the HTTP layer itself refuses, such as 405 for a wrong method.
    respond(socket, httpStatus ? httpStatus : statusOf(code).http, errorBody(code, message));
}

} // namespace

CallableEndpoint::CallableEndpoint(Backend &backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &CallableEndpoint::accept);
}

CallableEndpoint::~CallableEndpoint() = default;

bool CallableEndpoint::listen()
{
    // Port 0 lets the system choose a free port, which port() then reports. A second call while
    // listening succeeds and keeps that port.
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 CallableEndpoint::port() const
{
    return m_server->serverPort();
}

QUrl CallableEndpoint::url(const QString &functionName) const
{
    QUrl address;
    address.setScheme(QStringLiteral("http"));
    address.setHost(QStringLiteral("127.0.0.1"));
    address.setPort(port());
    address.setPath(QLatin1Char('/') + functionName);
    return address;
}

void CallableEndpoint::setRawReply(const QString &functionName, int httpStatus, const QByteArray &body)
{
    // Replaces an earlier reply for the same name; serve() sends it until clearRawReply() removes
    // it.
    m_rawReplies.insert(functionName, {httpStatus, body});
}

void CallableEndpoint::clearRawReply(const QString &functionName)
{
    m_rawReplies.remove(functionName);
}

void CallableEndpoint::hold(const QString &functionName)
{
    m_held.insert(functionName);
}

void CallableEndpoint::release(const QString &functionName)
{
    // Lifted first, so calls that arrive from now on are answered directly.
    m_held.remove(functionName);
    QList<Waiting> released;
    // The matching calls leave m_waiting before any is answered, because answering runs a function
    // and writes to sockets, which must not disturb this iteration. They keep their order of
    // arrival.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->call.name == functionName) {
            released.append(*it);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (const Waiting &waiting : std::as_const(released)) {
        // A call without a socket is dropped, and its function does not run.
        if (waiting.socket)
            answer(waiting.socket, waiting.call);
    }
}

int CallableEndpoint::waitingCalls(const QString &functionName) const
{
    return int(std::count_if(m_waiting.cbegin(), m_waiting.cend(),
                             [&functionName](const Waiting &waiting) { return waiting.call.name == functionName; }));
}

void CallableEndpoint::accept()
{
    // One signal may stand for several connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_readers.insert(socket, std::make_shared<HttpRequestReader>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_readers.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no signal would announce them
        // again.
        read(socket);
    }
}

void CallableEndpoint::read(QTcpSocket *socket)
{
    // A shared copy keeps the reader alive through this call even if replying disconnects the
    // socket and the handler above removes its entry.
    const std::shared_ptr<HttpRequestReader> reader = m_readers.value(socket);
    // Once a request is complete or refused, further bytes on the connection are left unread, so
    // it is answered at most once.
    if (!reader || reader->state() != HttpRequestReader::State::Incomplete)
        return;
    switch (reader->feed(socket->readAll())) {
    case HttpRequestReader::State::Incomplete:
        return;
    case HttpRequestReader::State::Refused:
        respondError(socket, firebase::functions::kErrorInvalidArgument, QStringLiteral("Bad Request"),
                     reader->refusal());
        return;
    case HttpRequestReader::State::Complete:
        serve(socket, *reader);
        return;
    }
}

void CallableEndpoint::serve(QTcpSocket *socket, const HttpRequestReader &request)
{
    namespace fn = firebase::functions;
    if (request.method() != "POST") {
        respondError(socket, fn::kErrorInvalidArgument, QStringLiteral("Only POST is served."), 405);
        return;
    }
    const QString path = QString::fromUtf8(request.path()).section(QLatin1Char('?'), 0, 0);
    // The last path segment is the name: "/a/b/gmr-signup?x=1" loses its query and gives
    // "gmr-signup".
    const QString name = path.section(QLatin1Char('/'), -1);
    // Comes before the token and body checks, so a canned reply answers any POST to that name.
    if (const auto raw = m_rawReplies.constFind(name); raw != m_rawReplies.cend()) {
        respond(socket, raw->status, raw->body);
        return;
    }

    const QByteArray authorization = request.header("authorization");
    const QJsonObject claims = authorization.startsWith("Bearer ")
        ? m_backend.tokenSigner().verify(authorization.mid(7).trimmed())
        : QJsonObject();
    const QString uid = claims.value(QLatin1String("sub")).toString();
    // A token expires at the second it names: with exp 1000 it passes at 999 and is refused at
    // 1000. A missing exp reads as 0, and a failed verification gives no claims and so no uid.
    if (uid.isEmpty() || claims.value(QLatin1String("exp")).toInteger() <= m_backend.now()) {
        respondError(socket, fn::kErrorUnauthenticated, QStringLiteral("Unauthenticated"));
        return;
    }

    QJsonParseError error;
    const QJsonDocument body = QJsonDocument::fromJson(request.body(), &error);
    // The "data" member must be present, but its value may be null.
    if (error.error != QJsonParseError::NoError || !body.isObject() || !body.object().contains(QLatin1String("data"))) {
        respondError(socket, fn::kErrorInvalidArgument, QStringLiteral("Bad Request"));
        return;
    }

    CallableCall call{name, body.object().value(QLatin1String("data")), uid,
                      claims.value(QLatin1String("email")).toString()};
    // Taken after authentication and parsing, so a request refused earlier does not use up a
    // fault.
    const std::optional<Fault> fault = m_backend.faults().take(FunctionRegistry::service, FunctionRegistry::operation,
                                                               name, authorization.mid(7).trimmed());
    // Without a fault the switch gets InvalidFuture, a kind without a case here, and so reaches
    // the default branch. The cases that read fault therefore run only when there is one.
    switch (fault ? fault->kind : Fault::Kind::InvalidFuture) {
    case Fault::Kind::Code:
    case Fault::Kind::DenyUntilRefresh:
        respondError(socket, fault->code, QString::fromStdString(fault->reportedMessage()));
        return;
    case Fault::Kind::NoResult:
        // A successful status whose body lacks the "result" member that answer() would send.
        respond(socket, 200, "{}");
        return;
    case Fault::Kind::Hang:
        // Leaves the connection open without a reply, so the client waits until it gives up.
        return;
    case Fault::Kind::Delay:
        // With the socket as context, the timer does not fire once the socket is destroyed. The
        // call is captured by value because it outlives this function.
        QTimer::singleShot(fault->delayMs, socket, [this, socket, call] { dispatch(socket, call); });
        return;
    default:
        // The other kinds have no meaning for a request over the wire.
        dispatch(socket, call);
        return;
    }
}

void CallableEndpoint::dispatch(QTcpSocket *socket, const CallableCall &call)
{
    // Checked after any delay, so a hold set while the delay runs still catches the call.
    if (m_held.contains(call.name))
        m_waiting.append({socket, call});
    else
        answer(socket, call);
}

void CallableEndpoint::answer(QTcpSocket *socket, const CallableCall &call)
{
    // The function runs within this call, so other sockets are not served until it returns.
    const CallableReply reply = m_backend.functions().call(call);
    if (reply.code != firebase::functions::kErrorNone) {
        respondError(socket, reply.code, reply.message);
        return;
    }
    respond(socket, 200,
            QJsonDocument(QJsonObject{{QStringLiteral("result"), reply.result}}).toJson(QJsonDocument::Compact));
}

} // namespace localcloud
