#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// An HTTP peer on 127.0.0.1 for tests: records every request it receives and answers each with
// the next scripted answer, or with the default answer once the script is used up. An answer is a
// status with a body, a status with a body whose end is the connection's close (no length
// announced), a stream that sends its headers and part of the body and then falls silent, a
// stream that sends its headers and part of the body and then closes the connection, a
// connection closed without a word, or an answer held back until the test releases it (then
// given as its releasedAs kind).
class LoopbackResponder : public QObject
{
public:
    enum class Kind { Respond, Unsized, Stall, Cut, Close, Hold };

    struct Answer
    {
        Kind kind = Kind::Respond;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Kind releasedAs = Kind::Respond;
        // Further header lines, each ending in "\r\n".
        QByteArray headers = {};
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray head;
        QByteArray body;

        // The value of the first header of that name (any case), trimmed; empty without one.
        QByteArray header(const QByteArray &name) const;
    };

    LoopbackResponder();
    ~LoopbackResponder() override;

    bool listen();
    // "http://127.0.0.1:<port>", without a trailing slash.
    QString address() const;

    void setDefaultAnswer(const Answer &answer);
    void answerWith(int status, const QByteArray &body);
    void enqueue(const Answer &answer);
    // Sends the answers held back so far, in the order their requests came.
    void releaseHeld();
    int heldCount() const;

    // Called with each request as it arrives, before it is answered.
    void setRequestObserver(std::function<void(const Request &)> observer);

    const QList<Request> &requests() const;
    // The raw bytes of each request, as received.
    const QList<QByteArray> &rawRequests() const;

private:
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Answer &answer);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QByteArray> m_rawRequests;
    QList<Request> m_requests;
    QQueue<Answer> m_script;
    QList<QPair<QTcpSocket *, Answer>> m_held;
    std::function<void(const Request &)> m_requestObserver;
    Answer m_defaultAnswer{Kind::Respond, 200, R"({"result":{}})", "application/json"};
};
