#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QNetworkReply;
class QObject;

// The program's own client for the cloud project's callable functions: posts {"data": ...} with
// the user's ID token as bearer credential and parses the reply envelope. Keeps no state between
// calls apart from the process-wide base address.
namespace GMCallable {

// The parsed reply. A call succeeded when errorStatus and transportError are both empty.
struct Response
{
    bool hasStatusCode = false;
    int statusCode = 0;
    QJsonObject result;
    QString errorStatus;
    QString errorMessage;
    QJsonObject errorDetails;
    QString transportError;
};

// The address that function names are appended to; "%1" in it stands for the project id.
// Shipped as the project's endpoint in region us-central1; tests and the local backend point it
// at a loopback server. Set it on the GUI thread.
QString baseAddress();
void setBaseAddress(const QString &address);

// Posts one request and hands the reply to callback before returning; callback owns the reply
// and releases it with deleteLater once it has finished. A null reply means nothing was sent:
// no cloud project, no token, or an address that would carry the token unencrypted off this
// computer. timeoutMs sets a transfer timeout only when above 0.
void post(const QString &functionName, const QJsonObject &data, const QString &idToken, QObject *context,
          const std::function<void(QNetworkReply *)> &callback, int timeoutMs = 0);

// Reads the whole body of a finished reply; a null reply gives the empty record.
Response parseResponse(QNetworkReply *reply);

} // namespace GMCallable
