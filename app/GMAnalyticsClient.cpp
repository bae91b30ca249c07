/*
 * Keeps one pointer to the analytics client without owning it; QPointer resets it when the client
 * is destroyed.
 */
#include "GMAnalyticsClient.h"

#include "QMixpanel.h"

#include <QPointer>

namespace {

QPointer<QMixpanel> &clientPointer()
{
    static QPointer<QMixpanel> client;
    return client;
}

} // namespace

QMixpanel *analyticsClient()
{
    return clientPointer().data();
}

void setAnalyticsClient(QMixpanel *client)
{
    clientPointer() = client;
}
