#pragma once

#include "../PlatformSingleton.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqml.h>

// Stands in for the application controller as the login pages reach it: the language
// notification, the usage events they record and the web site's address.
class FakeApplicationController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)
    Q_PROPERTY(QStringList trackedEvents READ trackedEvents NOTIFY trackedEventsChanged)

public:
    using QObject::QObject;

    QString emptyString() const { return {}; }
    QStringList trackedEvents() const { return m_trackedEvents; }

    Q_INVOKABLE QString currentLocale() const { return m_language; }
    Q_INVOKABLE QString websiteBaseURL() const { return QStringLiteral("https://website.invalid"); }

    Q_INVOKABLE void clearTrackedEvents()
    {
        m_trackedEvents.clear();
        emit trackedEventsChanged();
    }

public slots:
    void trackAnalyticsEvent(const QString &eventName)
    {
        m_trackedEvents.append(eventName);
        emit trackedEventsChanged();
    }

    void setLanguage(const QString &langCode)
    {
        m_language = langCode;
        emit languageChanged();
    }

signals:
    void languageChanged();
    void trackedEventsChanged();

private:
    QString m_language;
    QStringList m_trackedEvents;
};
