/*
 * Collects the bytes of each socket until a whole HTTP request is there, records it, and takes the
 * answer from the script or the default. A held answer is stored with its socket and later goes
 * through the same sending code as the others. No thread is started, so requests are served only
 * while the event loop of the owner's thread runs.
 */
#include "LoopbackResponder.h"

#include <QPointer>
#include <QTcpSocket>

QByteArray LoopbackResponder::Request::header(const QByteArray &name) const
{
    // Splitting at the line feed leaves a carriage return, which trimming removes:
    // "Content-Length: 12\r" gives "12".
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

LoopbackResponder::LoopbackResponder()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LoopbackResponder::~LoopbackResponder() = default;

bool LoopbackResponder::listen()
{
    // With no port given the system picks a free one, so address() is meaningful only after this
    // has succeeded.
    return m_server.listen(QHostAddress::LocalHost);
}

QString LoopbackResponder::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void LoopbackResponder::setDefaultAnswer(const Answer &answer)
{
    m_defaultAnswer = answer;
}

void LoopbackResponder::answerWith(int status, const QByteArray &body)
{
    // Keeps the content type of the earlier default but drops its further headers.
    m_defaultAnswer = Answer{Kind::Respond, status, body, m_defaultAnswer.contentType};
}

void LoopbackResponder::enqueue(const Answer &answer)
{
    m_script.enqueue(answer);
}

void LoopbackResponder::releaseHeld()
{
    // The list is emptied first, so the loop works on a copy that nothing else changes.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, heldAnswer] : held) {
        Answer released = heldAnswer;
        released.kind = heldAnswer.releasedAs;
        answer(socket, released);
    }
}

int LoopbackResponder::heldCount() const
{
    return int(m_held.size());
}

void LoopbackResponder::setRequestObserver(std::function<void(const Request &)> observer)
{
    m_requestObserver = std::move(observer);
}

const QList<LoopbackResponder::Request> &LoopbackResponder::requests() const
{
    return m_requests;
}

const QList<QByteArray> &LoopbackResponder::rawRequests() const
{
    return m_rawRequests;
}

void LoopbackResponder::read(QTcpSocket *socket)
{
    QByteArray &received = m_pending[socket];
    received += socket->readAll();
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    request.head = received.left(headEnd);
    // Without the header this is 0, and the request ends with its head.
    const qsizetype length = request.header("content-length").toLongLong();
    // A head of 120 bytes with a length of 30 needs 154 bytes, 4 of them for the blank line; until
    // then the bytes stay in m_pending for the next read.
    if (received.size() < headEnd + 4 + length)
        return;
    const QList<QByteArray> requestLine = request.head.left(request.head.indexOf("\r\n")).split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    request.body = received.mid(headEnd + 4, length);
    m_rawRequests.append(received);
    m_requests.append(request);
    // This ends the life of what "received" refers to, so it comes after the last use.
    m_pending.remove(socket);
    // Runs before the answer is chosen, so an observer can still enqueue the one for this very
    // request.
    if (m_requestObserver)
        m_requestObserver(request);

    const Answer next = m_script.isEmpty() ? m_defaultAnswer : m_script.dequeue();
    if (next.kind == Kind::Hold)
        m_held.append({socket, next});
    else
        answer(socket, next);
}

void LoopbackResponder::answer(QTcpSocket *socket, const Answer &answer)
{
    // The peer may have gone while its answer was held.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (answer.kind == Kind::Close) {
        socket->abort();
        return;
    }
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\nContent-Type: "
                            + answer.contentType + "\r\n" + answer.headers;
    const QByteArray length = "Content-Length: ";
    if (answer.kind == Kind::Stall || answer.kind == Kind::Cut) {
        // Promises more than it sends, so the reader waits for the rest, or sees it cut off.
        socket->write(head + length + QByteArray::number(answer.body.size() + 1024 * 1024) + "\r\n\r\n"
                      + answer.body);
        // Bytes already written are still sent before the connection closes, so the reader does
        // get the partial body.
        if (answer.kind == Kind::Cut)
            socket->disconnectFromHost();
        return;
    }
    const QByteArray announced =
        answer.kind == Kind::Unsized ? QByteArray() : length + QByteArray::number(answer.body.size()) + "\r\n";
    socket->write(head + announced + "Connection: close\r\n\r\n" + answer.body);
    socket->disconnectFromHost();
}
