#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

class QMixpanelEvent;
class QMixpanelProfile;
class QNetworkAccessManager;
class QTimer;

// The analytics client: collects event and profile records in two queues for the analytics
// service. Records need a token and a distinct id; the owner sets both on the client, and every
// validated record takes them from there. GUI thread only.
class QMixpanel : public QObject
{
    Q_OBJECT

public:
    QMixpanel(QNetworkAccessManager *manager, QObject *parent);
    ~QMixpanel() override;

    // Set by the owner; copied into every record that is validated afterwards.
    QString token;
    QString distinctId;

    // The records waiting to be sent. The client never deletes a record when it leaves a queue.
    const QSet<QMixpanelEvent *> &eventQueue() const;
    const QSet<QMixpanelProfile *> &profileQueue() const;

public slots:
    bool insertEvent(QMixpanelEvent *event, bool instantSync, bool validate);
    bool insertEvent(QMixpanelEvent *event, bool instantSync);
    bool insertEvent(QMixpanelEvent *event);
    bool insertEvent(const QString &eventName, const QVariantMap &properties);
    bool insertEvent(const QString &eventName);
    bool insertProfile(QMixpanelProfile *profile, bool instantSync, bool validate);
    bool insertProfile(QMixpanelProfile *profile, bool instantSync);
    bool insertProfile(QMixpanelProfile *profile);

private:
    // Gives the record the client's token and distinct id when validate is set; false, logged,
    // when the record then lacks either.
    bool acceptRecord(QMixpanelEvent *record, bool validate) const;

    bool m_eventsInFlight = false;
    bool m_profilesInFlight = false;
    QSet<QMixpanelProfile *> m_profileQueue;
    QSet<QMixpanelEvent *> m_eventQueue;
    QTimer *m_flushTimer;
    QNetworkAccessManager *m_networkManager;
};
