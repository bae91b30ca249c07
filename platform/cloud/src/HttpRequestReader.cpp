/*
 * Builds one HTTP request from bytes that arrive in pieces of any size. Bytes gather in the buffer
 * until the head is whole and parsed, then until the announced body is there. Completion and
 * refusal are final: further bytes are ignored.
 */
#include "localcloud/HttpRequestReader.h"

#include <QList>

namespace localcloud {

HttpRequestReader::State HttpRequestReader::refuse(int status)
{
    // The status is kept for the answer, and the buffered bytes are dropped.
    m_refusal = status;
    m_buffer.clear();
    m_state = State::Refused;
    return m_state;
}

bool HttpRequestReader::parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.constFirst().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.") || requestLine.at(0).isEmpty()
        || !requestLine.at(1).startsWith('/')) {
        return false;
    }
    m_method = requestLine.at(0);
    m_path = requestLine.at(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming also removes the carriage return that splitting at the newline leaves.
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = line.left(colon).trimmed().toLower();
        // A second length would make the body's end ambiguous; for other repeated headers the last
        // value stays.
        if (m_headers.contains(name) && name == "content-length")
            return false;
        m_headers.insert(name, line.mid(colon + 1).trimmed());
    }
    return true;
}

HttpRequestReader::State HttpRequestReader::feed(const QByteArray &bytes)
{
    if (m_state != State::Incomplete)
        return m_state;
    m_buffer.append(bytes);
    if (!m_headRead) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        // The limit applies before the head has ended too, so an endless head cannot grow the
        // buffer.
        if (end < 0)
            return m_buffer.size() > maxHeadBytes ? refuse(431) : m_state;
        if (end > maxHeadBytes)
            return refuse(431);
        if (!parseHead(m_buffer.left(end)))
            return refuse(400);
        m_buffer.remove(0, end + 4);
        m_headRead = true;
        if (m_headers.contains("transfer-encoding"))
            return refuse(501);
        const QByteArray length = header("content-length");
        // Without a length a POST is refused, while other methods are complete with no body.
        if (length.isEmpty())
            return m_method == "POST" ? refuse(411) : (m_state = State::Complete);
        bool valid = false;
        const qlonglong announced = length.toLongLong(&valid);
        if (!valid || announced < 0)
            return refuse(400);
        if (announced > maxBodyBytes)
            return refuse(413);
        m_contentLength = qsizetype(announced);
    }
    if (m_buffer.size() < m_contentLength)
        return m_state;
    // Bytes after the announced length are not part of the body and are discarded.
    m_body = m_buffer.left(m_contentLength);
    m_buffer.clear();
    m_state = State::Complete;
    return m_state;
}

} // namespace localcloud
