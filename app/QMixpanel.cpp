/*
 * Records reach the service by two routes. The insert methods pass a record through acceptRecord,
 * then either queue it or hand it to sendAlone, and finally start a flush. A flush posts the whole
 * queue as one JSON array and raises the in-flight flag of that kind; batchAnswered lowers the
 * flag and, if the service accepted, takes just the posted records out. A refused or failed batch
 * stays queued and goes out again with a later flush. Saving and loading use the same JSON form,
 * packed as CBOR.
 */
#include "QMixpanel.h"

#include "GMLogging.h"
#include "GMServiceAddress.h"
#include "QMixpanelEvent.h"
#include "QMixpanelProfile.h"

#include <QCborValue>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

namespace {

// Four queued events stay put and the fifth insert can post all five; profiles have no such
// minimum.
constexpr int minimumEventBatchSize = 5;

// The path must end with its separator: "data/" gives "data/events.qmp", while "data" gives
// "dataevents.qmp".
QString eventsFile(const QString &path)
{
    return path + QLatin1String("events.qmp");
}

QString profilesFile(const QString &path)
{
    return path + QLatin1String("profiles.qmp");
}

// Serves the requests and the queue files alike. A QSet has no fixed order, so the array's order
// says nothing about when records were inserted.
template<typename Record>
QJsonArray queueJson(const QSet<Record *> &queue)
{
    QJsonArray records;
    for (const Record *record : queue)
        records.append(record->toJson());
    return records;
}

// QSaveFile writes to a temporary file until commit() puts it in place, so a failed open, write or
// commit leaves an earlier queue file as it was.
template<typename Record>
bool saveQueue(const QSet<Record *> &queue, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QCborValue::fromJsonValue(queueJson(queue)).toCbor();
    return file.write(bytes) == bytes.size() && file.commit();
}

// The records of a queue file, made as children of owner; false, with nothing made, when the file
// cannot be read or does not hold an array.
template<typename Record>
bool loadQueue(const QString &fileName, QObject *owner, QSet<Record *> *queue)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(file.readAll(), &error);
    if (error.error != QCborError::NoError || !value.isArray())
        return false;
    // Filled apart and assigned at the end, so the file's records replace the queue's former
    // contents instead of joining them.
    QSet<Record *> records;
    for (const QJsonValue element : value.toJsonValue().toArray()) {
        auto *record = new Record(owner);
        // An element that is not an object reads as an empty one and yields a record with default
        // values.
        record->readJson(element.toObject());
        records.insert(record);
    }
    *queue = records;
    return true;
}

// The service's answer: a decimal number, non-zero when it took the records. Anything else, and
// a reply that failed, counts as 0.
qlonglong answerValue(QNetworkReply *reply, const QByteArray &body)
{
    if (reply->error() != QNetworkReply::NoError)
        return 0;
    bool isNumber = false;
    // A body of "1\n" gives 1; "ok" or an empty body does not parse and gives 0.
    const qlonglong value = body.trimmed().toLongLong(&isNumber);
    return isNumber ? value : 0;
}

} // namespace

QMixpanel::QMixpanel(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_flushTimer(new QTimer(parent))
    , m_networkManager(manager)
    , m_baseAddress(GMServiceAddress::analytics())
{
    m_flushTimer->setInterval(30000);
    // With the client as context object the connection ends with the client, even where the parent
    // keeps the timer alive longer.
    connect(m_flushTimer.data(), &QTimer::timeout, this, [this] {
        flushEvents();
        flushProfiles();
    });
}

// The timer sits under the parent, which may outlive the client; without a parent nothing else
// would free it.
QMixpanel::~QMixpanel()
{
    // The QPointer is null if the parent has already deleted the timer, and the delete then does
    // nothing.
    delete m_flushTimer;
}

const QSet<QMixpanelEvent *> &QMixpanel::eventQueue() const
{
    return m_eventQueue;
}

const QSet<QMixpanelProfile *> &QMixpanel::profileQueue() const
{
    return m_profileQueue;
}

// Profiles pass through here too, as they derive from the event class. The record must not be
// null. Setting the token and id does not touch its properties map, so what setProperties stamped
// there earlier stays.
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

// The result covers this record alone: true once queued, otherwise what sendAlone answers; the
// flush at the end does not change it. Queuing the same pointer twice keeps one entry.
bool QMixpanel::insertEvent(QMixpanelEvent *event, bool instantSync, bool validate)
{
    if (!acceptRecord(event, validate))
        return false;
    bool result = true;
    if (instantSync)
        result = sendAlone(Kind::Event, event);
    else
        m_eventQueue.insert(event);
    flushEvents();
    return result;
}

// The shorter forms validate, so the client's token and id overwrite the record's own.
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
    // The id and token go in before setProperties, which copies both into the map; set afterwards,
    // they would be missing there.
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

// Unlike events, a single queued profile is posted right away, provided canPost() holds and no
// profile batch is under way.
bool QMixpanel::insertProfile(QMixpanelProfile *profile, bool instantSync, bool validate)
{
    if (!acceptRecord(profile, validate))
        return false;
    bool result = true;
    if (instantSync)
        result = sendAlone(Kind::Profile, profile);
    else
        m_profileQueue.insert(profile);
    flushProfiles();
    return result;
}

bool QMixpanel::insertProfile(QMixpanelProfile *profile, bool instantSync)
{
    return insertProfile(profile, instantSync, true);
}

bool QMixpanel::insertProfile(QMixpanelProfile *profile)
{
    return insertProfile(profile, false, true);
}

bool QMixpanel::save(const QString &path) const
{
    return saveQueue(m_eventQueue, eventsFile(path)) && saveQueue(m_profileQueue, profilesFile(path));
}

// Loaded records become the client's children, so an accepted batch deletes them. They do not pass
// through acceptRecord, and nothing is posted until the next flush.
bool QMixpanel::load(const QString &path)
{
    return loadQueue(eventsFile(path), this, &m_eventQueue) && loadQueue(profilesFile(path), this, &m_profileQueue);
}

void QMixpanel::flushEvents()
{
    qCDebug(lcGmr, "Flush mixpanel events: %lld in set, isSynchingEvents? %d", qlonglong(m_eventQueue.size()),
            int(m_eventsInFlight));
    // While a batch is out, further events just collect: with five posted and two added meanwhile,
    // an accepted answer leaves two, which wait for three more.
    if (m_eventQueue.size() < minimumEventBatchSize || m_eventsInFlight || !canPost())
        return;
    // The batch holds guarded pointers because a record may be deleted before the answer arrives.
    Batch batch;
    for (QMixpanelEvent *event : std::as_const(m_eventQueue))
        batch.append(event);
    postBatch(Kind::Event, queueJson(m_eventQueue), batch);
}

void QMixpanel::flushProfiles()
{
    qCDebug(lcGmr, "Flush mixpanel profile events: %lld in set, _isSyncingProfiles? %d",
            qlonglong(m_profileQueue.size()), int(m_profilesInFlight));
    if (m_profilesInFlight || !canPost())
        return;
    Batch batch;
    for (QMixpanelProfile *profile : std::as_const(m_profileQueue))
        batch.append(profile);
    postBatch(Kind::Profile, queueJson(m_profileQueue), batch);
}

// post() uses the manager unchecked, so both flushes and sendAlone ask here first.
bool QMixpanel::canPost() const
{
    return m_networkManager && !m_baseAddress.isEmpty();
}

QNetworkReply *QMixpanel::post(Kind kind, const QByteArray &json) const
{
    QUrl endpoint = m_baseAddress;
    endpoint.setPath(m_baseAddress.path() + (kind == Kind::Event ? QLatin1String("/track/") : QLatin1String("/engage/")));
    // The URL-safe alphabet avoids "+", which a form decoder would read as a space. The JSON "{}"
    // becomes "data=e30=".
    const QByteArray body = "data=" + json.toBase64(QByteArray::Base64UrlEncoding);
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    return m_networkManager->post(request, body);
}

// The caller has checked canPost() and that no batch of this kind is under way. The flag raised
// here is lowered only in batchAnswered.
void QMixpanel::postBatch(Kind kind, const QJsonArray &records, const Batch &batch)
{
    (kind == Kind::Event ? m_eventsInFlight : m_profilesInFlight) = true;
    QNetworkReply *reply = post(kind, QJsonDocument(records).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, kind, reply, batch] { batchAnswered(kind, reply, batch); });
}

void QMixpanel::batchAnswered(Kind kind, QNetworkReply *reply, const Batch &batch)
{
    // The deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (kind == Kind::Event && reply->error() != QNetworkReply::NoError) {
        qCDebug(lcGmr).nospace() << "MP Network error: "
                                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    }
    const QByteArray body = reply->readAll();
    qCDebug(lcGmr).nospace().noquote() << (kind == Kind::Event ? "MP event response: " : "MP profile response: ")
                                       << QString::fromUtf8(body);
    // Lowered before the answer is judged, so that a refused batch does not block later ones.
    if (kind == Kind::Event)
        m_eventsInFlight = false;
    else
        m_profilesInFlight = false;
    if (answerValue(reply, body) == 0)
        return;
    // A record deleted since the batch went out is skipped: its address may already belong to a
    // record queued since.
    for (const QPointer<QMixpanelEvent> &record : batch) {
        if (!record)
            continue;
        if (kind == Kind::Event)
            m_eventQueue.remove(record);
        else
            m_profileQueue.remove(static_cast<QMixpanelProfile *>(record.data()));
        // Parentage decides: a caller's record that is a child of the client is deleted too, while
        // others merely leave the queue.
        if (record->parent() == this)
            delete record;
    }
}

// Posts a single object rather than an array and leaves the in-flight flags alone, so it can
// overlap a batch.
bool QMixpanel::sendAlone(Kind kind, QMixpanelEvent *record)
{
    if (!canPost())
        return false;
    QNetworkReply *reply = post(kind, QJsonDocument(record->toJson()).toJson(QJsonDocument::Compact));
    const QPointer<QMixpanelEvent> guarded(record);
    connect(reply, &QNetworkReply::finished, this, [this, kind, reply, guarded] {
        // Runs even when the record is gone, since the reply has to be released either way.
        reply->deleteLater();
        if (guarded)
            aloneAnswered(kind, reply, guarded);
    });
    // Tells only that a request is under way or done; the service's verdict comes through the
    // signals.
    return reply->isRunning() || reply->isFinished();
}

void QMixpanel::aloneAnswered(Kind kind, QNetworkReply *reply, QMixpanelEvent *record)
{
    const QByteArray body = reply->readAll();
    const bool sent = answerValue(reply, body) != 0;
    // A body of "0" on an error-free reply yields UnknownServerError, so listeners do not receive
    // NoError as an error.
    const QNetworkReply::NetworkError error =
            reply->error() != QNetworkReply::NoError ? reply->error() : QNetworkReply::UnknownServerError;
    if (kind == Kind::Event) {
        if (sent)
            emit successSendingEvent(*record);
        else
            emit errorSendingEvent(*record, error);
    } else {
        // The cast holds because Kind::Profile reaches sendAlone only from insertProfile.
        const auto &profile = static_cast<const QMixpanelProfile &>(*record);
        if (sent)
            emit successSendingProfile(profile);
        else
            emit errorSendingProfile(profile, error);
    }
}
