#include "QMixpanel.h"

#include "GMLogging.h"
#include "QMixpanelEvent.h"
#include "QMixpanelProfile.h"

#include <QDateTime>
#include <QTimer>

QMixpanel::QMixpanel(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_flushTimer(new QTimer(this))
    , m_networkManager(manager)
{
    m_flushTimer->setInterval(30000);
}

QMixpanel::~QMixpanel() = default;

const QSet<QMixpanelEvent *> &QMixpanel::eventQueue() const
{
    return m_eventQueue;
}

const QSet<QMixpanelProfile *> &QMixpanel::profileQueue() const
{
    return m_profileQueue;
}

bool QMixpanel::acceptRecord(QMixpanelEvent *record, bool validate) const
{
    if (validate) {
        record->setDistinctId(distinctId);
        record->setToken(token);
    }
    if (record->token().isEmpty() || record->distinctId().isEmpty()) {
        qCDebug(lcGmr) << "MP Event has invalid token or id, ignoring.";
        return false;
    }
    return true;
}

bool QMixpanel::insertEvent(QMixpanelEvent *event, bool instantSync, bool validate)
{
    if (!acceptRecord(event, validate))
        return false;
    // A record sent on its own is never queued; single sends need the service's wire format,
    // which this client does not speak yet.
    if (instantSync)
        return false;
    m_eventQueue.insert(event);
    return true;
}

bool QMixpanel::insertEvent(QMixpanelEvent *event, bool instantSync)
{
    return insertEvent(event, instantSync, true);
}

bool QMixpanel::insertEvent(QMixpanelEvent *event)
{
    return insertEvent(event, false, true);
}

bool QMixpanel::insertEvent(const QString &eventName, const QVariantMap &properties)
{
    auto *event = new QMixpanelEvent(this);
    event->setDistinctId(distinctId);
    event->setToken(token);
    event->setEvent(eventName);
    event->setTime(QDateTime::currentSecsSinceEpoch());
    event->setProperties(properties);
    return insertEvent(event, false, true);
}

bool QMixpanel::insertEvent(const QString &eventName)
{
    return insertEvent(eventName, QVariantMap());
}

bool QMixpanel::insertProfile(QMixpanelProfile *profile, bool instantSync, bool validate)
{
    if (!acceptRecord(profile, validate))
        return false;
    if (instantSync)
        return false;
    m_profileQueue.insert(profile);
    return true;
}

bool QMixpanel::insertProfile(QMixpanelProfile *profile, bool instantSync)
{
    return insertProfile(profile, instantSync, true);
}

bool QMixpanel::insertProfile(QMixpanelProfile *profile)
{
    return insertProfile(profile, false, true);
}
