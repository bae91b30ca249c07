#pragma once

#include "localcloud/CallableCall.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace localcloud {

class Backend;
class HttpRequestReader;

// Serves the backend's callable functions over HTTP on 127.0.0.1: a POST to a path whose last
// segment names the function, with "Authorization: Bearer <ID token>" and the JSON body
// {"data": ...}, answered with {"result": ...} or {"error": {"status", "message"}}. A missing,
// forged or expired token gives 401. Each connection serves one request and is then closed;
// the functions run on the endpoint's thread. Faults armed for a function's calls apply here
// too: a code, an answer without a result, a delay, a hang, or a denial until the caller's
// token changes.
class CallableEndpoint : public QObject
{
    Q_OBJECT

public:
    explicit CallableEndpoint(Backend &backend, QObject *parent = nullptr);
    ~CallableEndpoint() override;

    // Starts listening on an ephemeral port; false when no port could be had.
    bool listen();
    quint16 port() const;
    // The address of a function.
    QUrl url(const QString &functionName) const;

    // Answers every call of the function with this status and body, as they are.
    void setRawReply(const QString &functionName, int httpStatus, const QByteArray &body);
    void clearRawReply(const QString &functionName);

    // Calls of a held function wait, unanswered, until it is released.
    void hold(const QString &functionName);
    void release(const QString &functionName);
    int waitingCalls(const QString &functionName) const;

private:
    struct RawReply
    {
        int status = 200;
        QByteArray body;
    };
    struct Waiting
    {
        QPointer<QTcpSocket> socket;
        CallableCall call;
    };

    void accept();
    void read(QTcpSocket *socket);
    void serve(QTcpSocket *socket, const HttpRequestReader &request);
    // Answers the call now, or keeps it waiting while its function is held.
    void dispatch(QTcpSocket *socket, const CallableCall &call);
    void answer(QTcpSocket *socket, const CallableCall &call);

    Backend &m_backend;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, std::shared_ptr<HttpRequestReader>> m_readers;
    QHash<QString, RawReply> m_rawReplies;
    QSet<QString> m_held;
    QList<Waiting> m_waiting;
};

} // namespace localcloud
