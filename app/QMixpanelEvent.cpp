/*
 * Stores one record and turns it into JSON and back by walking Qt's property table, so a subclass
 * extends the format by declaring properties. An event declares just "event" and "properties"; its
 * id and token reach the JSON through the map, where setProperties stamps them. They therefore
 * have to be set before it is called.
 */
#include "QMixpanelEvent.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaProperty>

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

// The stamps overwrite equal keys in the given map, and "time" is the clock at this call, not what
// setTime stored.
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

QJsonObject QMixpanelEvent::toJson() const
{
    QJsonObject json;
    // metaObject() is virtual, so a profile seen through an event pointer still yields its "$"
    // members.
    const QMetaObject *meta = metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || qstrcmp(property.name(), "objectName") == 0)
            continue;
        json.insert(QLatin1String(property.name()), QJsonValue::fromVariant(property.read(this)));
    }
    return json;
}

void QMixpanelEvent::readJson(const QJsonObject &json)
{
    const QMetaObject *meta = metaObject();
    for (auto member = json.begin(); member != json.end(); ++member) {
        const int index = meta->indexOfProperty(member.key().toUtf8().constData());
        if (index < 0)
            continue;
        const QMetaProperty property = meta->property(index);
        QVariant value = member.value().toVariant();
        // A value that does not convert, such as "abc" for "$time", leaves the property as it was.
        if (property.metaType() != QMetaType::fromType<QVariant>() && !value.convert(property.metaType()))
            continue;
        // Going through setProperties would stamp an event anew and lose the time and token it was
        // saved with.
        if (qstrcmp(property.name(), "properties") == 0)
            replaceProperties(value.toMap());
        else
            property.write(this, value);
    }
}
