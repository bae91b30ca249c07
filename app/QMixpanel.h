#pragma once

#include "QMixpanelProfile.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QJsonArray;
class QNetworkAccessManager;
class QTimer;

// The analytics client: collects event and profile records in two queues and posts them in
// batches to the analytics service, whose base address is read once, at construction. Without
// an address (the service is off) or without a network manager the queues still fill and nothing
// is posted. Records need a token and a distinct id; the owner sets both on the client, and every
// validated record takes them from there. GUI thread only.
//
// A record the caller passes in by pointer stays the caller's and must live while it is queued or
// sent; records the client makes itself are its children and are deleted once the service has
// accepted them.
class QMixpanel : public QObject
{
    Q_OBJECT

public:
    QMixpanel(QNetworkAccessManager *manager, QObject *parent);
    ~QMixpanel() override;

    // Set by the owner; copied into every record that is validated afterwards.
    QString token;
    QString distinctId;

    // The records waiting to be sent. Only an accepted batch takes records out; records leaving a
    // queue are deleted only when the client made them and the service accepted them.
    const QSet<QMixpanelEvent *> &eventQueue() const;
    const QSet<QMixpanelProfile *> &profileQueue() const;

public slots:
    // With instantSync the record is posted on its own, never queued: the answer is true when the
    // request went out, and exactly one of the sending signals follows (none when the record is
    // deleted before the answer comes). Otherwise it joins the queue. A flush of the queue runs
    // either way.
    bool insertEvent(QMixpanelEvent *event, bool instantSync, bool validate);
    bool insertEvent(QMixpanelEvent *event, bool instantSync);
    bool insertEvent(QMixpanelEvent *event);
    bool insertEvent(const QString &eventName, const QVariantMap &properties);
    bool insertEvent(const QString &eventName);
    bool insertProfile(QMixpanelProfile *profile, bool instantSync, bool validate);
    bool insertProfile(QMixpanelProfile *profile, bool instantSync);
    bool insertProfile(QMixpanelProfile *profile);

    // The queues as "events.qmp" and "profiles.qmp", appended to path as they are (no separator).
    // save stops at the first file it cannot write; load changes a queue only when its file reads
    // as an array, and stops at the first file that does not.
    bool save(const QString &path) const;
    bool load(const QString &path);

signals:
    // Only for records sent on their own. An error carries the reply's network error, or
    // QNetworkReply::UnknownServerError when the service answered but refused the record.
    void errorSendingProfile(const QMixpanelProfile &profile, QNetworkReply::NetworkError error);
    void errorSendingEvent(const QMixpanelEvent &event, QNetworkReply::NetworkError error);
    void successSendingProfile(const QMixpanelProfile &profile);
    void successSendingEvent(const QMixpanelEvent &event);

private slots:
    // Posts the event queue once it holds five records, one batch at a time.
    void flushEvents();
    // Posts the profile queue, empty or not, one batch at a time.
    void flushProfiles();

private:
    enum class Kind { Event, Profile };
    using Batch = QList<QPointer<QMixpanelEvent>>;

    // Gives the record the client's token and distinct id when validate is set; false, logged,
    // when the record then lacks either.
    bool acceptRecord(QMixpanelEvent *record, bool validate) const;
    bool canPost() const;
    QNetworkReply *post(Kind kind, const QByteArray &json) const;
    void postBatch(Kind kind, const QJsonArray &records, const Batch &batch);
    void batchAnswered(Kind kind, QNetworkReply *reply, const Batch &batch);
    bool sendAlone(Kind kind, QMixpanelEvent *record);
    void aloneAnswered(Kind kind, QNetworkReply *reply, QMixpanelEvent *record);

    bool m_eventsInFlight = false;
    bool m_profilesInFlight = false;
    QSet<QMixpanelProfile *> m_profileQueue;
    QSet<QMixpanelEvent *> m_eventQueue;
    // Lives under the client's parent and is never started: flushes follow inserts.
    QPointer<QTimer> m_flushTimer;
    QNetworkAccessManager *m_networkManager;
    QUrl m_baseAddress;
};
