#pragma once

#include <QtGlobal>

class QNetworkReply;

// Whether a network download that finished without an error is whole. Qt can finish a reply
// without an error although the server closed the connection inside the body, so the bytes
// received must also come to the length the server announced (Content-Length), when it announced
// one. A body Qt decompressed carries no announced length: the server's counted the compressed
// bytes.
namespace GMDownloadLength {

// The body length the reply's server announced; -1 when it announced none.
qint64 announced(const QNetworkReply &reply);

// True when received is the announced length, or when no length was announced.
bool isWhole(const QNetworkReply &reply, qint64 received);

} // namespace GMDownloadLength
