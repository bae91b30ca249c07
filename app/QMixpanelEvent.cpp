#include "QMixpanelEvent.h"

#include <QDateTime>

QMixpanelEvent::QMixpanelEvent(QObject *parent)
    : QObject(parent)
{
}

qint64 QMixpanelEvent::time() const
{
    return m_time;
}

void QMixpanelEvent::setTime(qint64 time)
{
    m_time = time;
}

QString QMixpanelEvent::event() const
{
    return m_event;
}

void QMixpanelEvent::setEvent(const QString &event)
{
    m_event = event;
}

QString QMixpanelEvent::token() const
{
    return m_token;
}

void QMixpanelEvent::setToken(const QString &token)
{
    m_token = token;
}

QString QMixpanelEvent::distinctId() const
{
    return m_distinctId;
}

void QMixpanelEvent::setDistinctId(const QString &distinctId)
{
    m_distinctId = distinctId;
}

QVariantMap QMixpanelEvent::properties() const
{
    return m_properties;
}

void QMixpanelEvent::setProperties(const QVariantMap &properties)
{
    m_properties = properties;
    m_properties.insert(QStringLiteral("distinct_id"), m_distinctId);
    m_properties.insert(QStringLiteral("time"), QDateTime::currentSecsSinceEpoch());
    m_properties.insert(QStringLiteral("token"), m_token);
}

void QMixpanelEvent::replaceProperties(const QVariantMap &properties)
{
    m_properties = properties;
}
