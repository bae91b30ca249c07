#pragma once

#include <QByteArray>
#include <QHash>

namespace localcloud {

// Reads one HTTP/1.1 request from bytes as they arrive, within fixed bounds: the head may
// not pass maxHeadBytes and the body must announce its length, at most maxBodyBytes. A
// request that breaks a rule is refused with the HTTP status that names the rule.
class HttpRequestReader
{
public:
    static constexpr qsizetype maxHeadBytes = 16 * 1024;
    static constexpr qsizetype maxBodyBytes = 1024 * 1024;

    enum class State { Incomplete, Complete, Refused };

    State feed(const QByteArray &bytes);
    State state() const { return m_state; }

    // Status of a refused request: 400, 411, 413, 431 or 501.
    int refusal() const { return m_refusal; }

    QByteArray method() const { return m_method; }
    QByteArray path() const { return m_path; }
    // The value of a header by its name in any case; empty when it is missing.
    QByteArray header(const QByteArray &name) const { return m_headers.value(name.toLower()); }
    QByteArray body() const { return m_body; }

private:
    State refuse(int status);
    bool parseHead(const QByteArray &head);

    QByteArray m_buffer;
    State m_state = State::Incomplete;
    int m_refusal = 0;
    bool m_headRead = false;
    qsizetype m_contentLength = 0;
    QByteArray m_method;
    QByteArray m_path;
    QHash<QByteArray, QByteArray> m_headers;
    QByteArray m_body;
};

} // namespace localcloud
