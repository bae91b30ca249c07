#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QJsonObject;

// One record for the analytics service's event endpoint.
class QMixpanelEvent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString event READ event WRITE setEvent)
    Q_PROPERTY(QVariantMap properties READ properties WRITE setProperties)

public:
    explicit QMixpanelEvent(QObject *parent = nullptr);

    qint64 time() const;
    void setTime(qint64 time);
    // The event's name shares its name with QObject's event handler, which stays callable.
    using QObject::event;
    QString event() const;
    void setEvent(const QString &event);
    QString token() const;
    void setToken(const QString &token);
    QString distinctId() const;
    void setDistinctId(const QString &distinctId);
    QVariantMap properties() const;
    // Each record kind decides what the map receives: an event replaces it by the given map and
    // then stamps "distinct_id", "time" (now) and "token" from the record.
    virtual void setProperties(const QVariantMap &properties);

    // The record as the service and the queue files know it: one member per readable property of
    // the record's class, objectName aside.
    QJsonObject toJson() const;
    // Writes the members that name a property of the record's class and convert to its type;
    // others are ignored. The properties map is taken as it stands, never stamped again.
    void readJson(const QJsonObject &json);

protected:
    void replaceProperties(const QVariantMap &properties);

private:
    qint64 m_time = 0;
    QString m_event;
    QString m_token;
    QString m_distinctId;
    QVariantMap m_properties;
};
