/*
 * Turns a stored setting, or the default compiled in where no setting exists, into a base address
 * that passed the checks, or into an empty QUrl. Both public getters share one helper, which reads
 * the settings afresh at each call.
 */
#include "GMServiceAddress.h"

#include "GMLogging.h"

#include <QHostAddress>
#include <QSettings>

namespace GMServiceAddress {

namespace {

QUrl configured(const char *key, const char *buildDefault)
{
    // A setting stored as blank text still overrides the default, so it switches the service off.
    const QString text = QSettings().value(QLatin1String(key), QString::fromUtf8(buildDefault)).toString().trimmed();
    if (text.isEmpty())
        return {};
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !isSecureOrLoopback(url)) {
        qCWarning(lcGmr) << "Service address is neither https nor loopback; the service stays off:" << key
                         << url.toDisplayString(QUrl::RemoveUserInfo);
        return {};
    }
    url.setPath(url.path().endsWith(QLatin1Char('/')) ? url.path().chopped(1) : url.path());
    return url;
}

} // namespace

bool isSecureOrLoopback(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

QUrl contentDelivery()
{
    return configured(contentDeliveryKey, GLIMORA_CONTENT_DELIVERY_ADDRESS);
}

QUrl analytics()
{
    return configured(analyticsKey, GLIMORA_ANALYTICS_ADDRESS);
}

} // namespace GMServiceAddress
