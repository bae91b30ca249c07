/*
 * Compares the bytes received with the announced length.
 */
#include "GMDownloadLength.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace GMDownloadLength {

qint64 announced(const QNetworkReply &reply)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

bool isWhole(const QNetworkReply &reply, qint64 received)
{
    const qint64 length = announced(reply);
    // With 100 announced, 80 received is not whole; the -1 for no announcement accepts any count.
    return length < 0 || received == length;
}

} // namespace GMDownloadLength
