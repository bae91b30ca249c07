/*
 * Sends requests to the cloud project's functions and decodes the answers. post combines the base
 * address, the project id of the default Firebase app and the function name into a URL, and gives
 * the callback either the running reply or null. parseResponse then sorts a finished reply into a
 * result, an error reported by the function or a transport error.
 */
#include "GMCallable.h"

#include "GMLogging.h"
#include "GMPlatform.h"
#include "GMServiceAddress.h"

#include "firebase/app.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace GMCallable {

namespace {

QString &currentBaseAddress()
{
    static QString address = QStringLiteral("https://us-central1-%1.cloudfunctions.net");
    return address;
}

QString defaultProjectId()
{
    // There is no default app until Firebase has been started; the empty id then makes post send
    // nothing.
    const firebase::App *app = firebase::App::GetInstance();
    return app ? QString::fromUtf8(app->options().project_id()) : QString();
}

} // namespace

QString baseAddress()
{
    return currentBaseAddress();
}

void setBaseAddress(const QString &address)
{
    currentBaseAddress() = address;
}

void post(const QString &functionName, const QJsonObject &data, const QString &idToken, QObject *context,
          const std::function<void(QNetworkReply *)> &callback, int timeoutMs)
{
    Q_UNUSED(context)
    const QString projectId = defaultProjectId();
    if (projectId.isEmpty() || idToken.isEmpty()) {
        callback(nullptr);
        return;
    }

    const QString base = baseAddress();
    // With project id demo, us-central1-%1 becomes us-central1-demo. An address without %1 is used
    // as it stands, because arg would find nothing to replace and log a warning.
    const QString resolved = base.contains(QLatin1String("%1")) ? base.arg(projectId) : base;
    const QUrl url(resolved + QLatin1Char('/') + functionName);
    // The ID token is a credential: it may leave this computer only encrypted.
    if (!url.isValid() || !GMServiceAddress::isSecureOrLoopback(url)) {
        qCWarning(lcGmr) << "Callable function address is neither https nor loopback; not sending:"
                         << url.toDisplayString(QUrl::RemoveUserInfo);
        callback(nullptr);
        return;
    }

    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + idToken.toUtf8());
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    callback(GMPlatform::instance()->networkAccessManager()->post(request, body));
}

Response parseResponse(QNetworkReply *reply)
{
    Response response;
    if (!reply)
        return response;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.hasStatusCode = status.isValid();
    // Without a status this is 0, so hasStatusCode tells whether an HTTP answer arrived.
    response.statusCode = status.toInt();

    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonObject error = envelope.value(QStringLiteral("error")).toObject();
    // Looked at before the network error: Qt also reports HTTP error codes as reply errors, and
    // the function's own status and message in the body say more than errorString.
    if (!error.isEmpty()) {
        // An error must never read as success, so an empty status counts as unknown too.
        const QString errorStatus = error.value(QStringLiteral("status")).toString();
        response.errorStatus = errorStatus.isEmpty() ? QStringLiteral("UNKNOWN") : errorStatus;
        response.errorMessage = error.value(QStringLiteral("message")).toString();
        response.errorDetails = error.value(QStringLiteral("details")).toObject();
        return response;
    }

    const bool networkFailed = reply->error() != QNetworkReply::NoError;
    // The key's presence decides: {"result": 5} counts as success with an empty result object,
    // while a body without the key is malformed.
    if (!networkFailed && envelope.contains(QStringLiteral("result"))) {
        response.result = envelope.value(QStringLiteral("result")).toObject();
        return response;
    }

    response.transportError = networkFailed
        ? reply->errorString()
        : QStringLiteral("Malformed callable response (HTTP %1)").arg(response.statusCode);
    return response;
}

} // namespace GMCallable
