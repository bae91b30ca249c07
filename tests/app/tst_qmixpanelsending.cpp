/*
 * Runs a QMixpanel client against a loopback HTTP responder and checks what it posts, what stays
 * queued, and which signals and log lines follow. init() gives each test a new responder, network
 * manager and client; the responder's address reaches the client through QSettings. Inserted
 * records wait in the client's queues, a flush posts them as Base64 JSON, and the answer decides
 * whether they leave. Several tests hold an answer back to look at the client while a request is
 * out, then release it and wait for the log, the queue or a signal. Posted and queued records are
 * compared as sorted JSON text.
 */
#include "GMServiceAddress.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "QMixpanelProfile.h"

#include "../support/IsolatedEnvironment.h"
#include "../support/LogRecorder.h"
#include "../support/LoopbackResponder.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

using Kind = LoopbackResponder::Kind;
using Answer = LoopbackResponder::Answer;

// The token and id that makeClient() assigns; posted events have to carry these two values even
// when the caller supplied others under the same keys.
const QString clientToken = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString clientId = QStringLiteral("installation-1");
// Text whose Base64 form needs the alphabet's two last characters, wherever it lands.
const QString awkwardText = QStringLiteral("~>?~>>?~~>?>~?>>~");
// Upper bound for the QTRY waits below, in milliseconds. A wait ends as soon as its condition
// holds, so a passing test does not spend the whole time.
constexpr int timeoutMs = 10000;

// What a request carried after "data=": the decoded JSON, or null when the body is not in the
// service's form (URL-safe alphabet, padding kept).
QJsonDocument decodedBody(const QByteArray &body)
{
    // A missing prefix yields a null document, which is neither an array nor an object, so the
    // callers' checks on the content fail instead of comparing half-read text.
    if (!body.startsWith("data="))
        return {};
    const QByteArray text = body.mid(5);
    // Stripped padding shows in the length: "W10=" has four characters and passes, "W10" has three
    // and is rejected. The decoder alone would accept both.
    if (text.size() % 4 != 0)
        return {};
    // Without the abort flag the decoder would skip characters outside the alphabet, so a body
    // written with '+' or '/' would turn into different bytes instead of an error.
    const auto decoded = QByteArray::fromBase64Encoding(
            text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    // Text that is not valid JSON also ends as a null document, so the caller sees one kind of
    // failure for all three stages.
    return QJsonDocument::fromJson(*decoded);
}

// The JSON forms as compact text, sorted: queues and batches have no order.
QStringList forms(const QJsonArray &records)
{
    QStringList texts;
    for (const QJsonValue record : records)
        texts.append(QString::fromUtf8(QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact)));
    texts.sort();
    return texts;
}

// Takes the expected side of a comparison straight from live records. It goes through the array
// overload above, so expected and posted records get the same compact text and the same sorting.
// The records must still exist, which means calling this before the event loop can deliver an
// accepting answer.
template<typename Record>
QStringList forms(const QList<Record *> &records)
{
    QJsonArray array;
    for (const Record *record : records)
        array.append(record->toJson());
    return forms(array);
}

// The order of the result is that of the set and therefore arbitrary. Compare it through forms(),
// or directly only when a single record is expected.
template<typename Record>
QList<Record *> queued(const QSet<Record *> &queue)
{
    return QList<Record *>(queue.cbegin(), queue.cend());
}

// Only the kind is set; status and body keep their defaults, since no HTTP answer is sent.
Answer closedConnection()
{
    Answer closed;
    closed.kind = Kind::Close;
    return closed;
}

// Turns an answer into one that the responder keeps back until releaseHeld(). The original kind
// moves to releasedAs, so a held Close still ends as a closed connection and a held Respond as a
// normal answer.
Answer held(const Answer &answer)
{
    Answer holding = answer;
    holding.kind = Kind::Hold;
    holding.releasedAs = answer.kind;
    return holding;
}

// Every signal of a client, in the order they came.
struct SendingSignals
{
    // The lambdas capture this, while the connections last as long as the client. The object
    // therefore has to stay where it was built, uncopied, for as long as the client may emit.
    explicit SendingSignals(QMixpanel *client)
    {
        QObject::connect(client, &QMixpanel::errorSendingProfile, client,
                         [this](const QMixpanelProfile &profile, QNetworkReply::NetworkError error) {
                             received.append({QStringLiteral("errorSendingProfile"), &profile, error});
                         });
        QObject::connect(client, &QMixpanel::errorSendingEvent, client,
                         [this](const QMixpanelEvent &event, QNetworkReply::NetworkError error) {
                             received.append({QStringLiteral("errorSendingEvent"), &event, error});
                         });
        QObject::connect(client, &QMixpanel::successSendingProfile, client, [this](const QMixpanelProfile &profile) {
            received.append({QStringLiteral("successSendingProfile"), &profile, QNetworkReply::NoError});
        });
        QObject::connect(client, &QMixpanel::successSendingEvent, client, [this](const QMixpanelEvent &event) {
            received.append({QStringLiteral("successSendingEvent"), &event, QNetworkReply::NoError});
        });
    }

    struct Received
    {
        QString name;
        // Profiles are stored here too, through their base class. The pointer is the address of
        // the signal's argument, so comparing it with the inserted record shows that the signal
        // carried that very object and not a copy.
        const QMixpanelEvent *record;
        // Success signals have no error argument; NoError is filled in so that one comparison
        // covers all four signals.
        QNetworkReply::NetworkError error;
    };
    QList<Received> received;
};

} // namespace

// Each test function starts from the state that init() builds, so tests do not depend on each
// other's queues or requests. Functions ending in _data supply the rows for the test of the same
// name.
class TestQMixpanelSending : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fifthEventPostsOneBatchOfAllQueued();
    void batchAnswerDecidesWhatLeavesTheQueue_data();
    void batchAnswerDecidesWhatLeavesTheQueue();
    void profilesFlushOnEveryInsert();
    void emptyProfileQueuePostsAnEmptyArray();
    void singleRecordEmitsExactlyOneSignal_data();
    void singleRecordEmitsExactlyOneSignal();
    void withoutAnAddressNothingIsPosted_data();
    void withoutAnAddressNothingIsPosted();

private:
    // A client made after the address setting points at the responder.
    void makeClient();
    // Returns the events that the client created for these calls, in no particular order, or an
    // empty list if an insert failed.
    QList<QMixpanelEvent *> insertEvents(int count);
    // The batch bodies posted so far to path, decoded.
    QList<QJsonArray> batches(const QByteArray &path) const;

    std::unique_ptr<LoopbackResponder> m_responder;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::unique_ptr<QMixpanel> m_client;
    // Runs on across calls, and across tests since they share this object, so no two events from
    // insertEvents() have the same index and their JSON forms differ.
    int m_inserted = 0;
};

void TestQMixpanelSending::init()
{
    m_responder = std::make_unique<LoopbackResponder>();
    QVERIFY(m_responder->listen());
    // An accepting answer is the default; tests that need a refusal, an error or a held answer
    // replace it or queue another in front.
    m_responder->answerWith(200, "1");
    QSettings().setValue(QLatin1String(GMServiceAddress::analyticsKey), m_responder->address());
    m_manager = std::make_unique<QNetworkAccessManager>();
    makeClient();
}

// The client goes before the manager it was built on, and the manager before the responder its
// connections lead to. Removing the setting keeps this test's address, which is dead from here on,
// out of later clients.
void TestQMixpanelSending::cleanup()
{
    m_client.reset();
    m_manager.reset();
    m_responder.reset();
    QSettings().remove(QLatin1String(GMServiceAddress::analyticsKey));
}

// Also used in the middle of a test to replace the client after the address setting has changed.
// The assignment destroys the former client together with its queues.
void TestQMixpanelSending::makeClient()
{
    m_client = std::make_unique<QMixpanel>(m_manager.get(), nullptr);
    m_client->token = clientToken;
    m_client->distinctId = clientId;
}

QList<QMixpanelEvent *> TestQMixpanelSending::insertEvents(int count)
{
    // insertEvent() with a name and properties creates the event inside the client and does not
    // hand it out. The new events are found by subtracting this earlier copy of the queue, which
    // is why it has to be taken before the first insert.
    const QSet<QMixpanelEvent *> before = m_client->eventQueue();
    for (int i = 0; i < count; ++i) {
        // The awkward text goes into each event, so a batch body needs the two characters in which
        // the URL-safe and the standard Base64 alphabets differ.
        const QVariantMap properties{{"index", ++m_inserted}, {"note", awkwardText}};
        // An empty list makes a failed insert visible to callers that compare the size, such as
        // the check for 4 of 4.
        if (!m_client->insertEvent(QStringLiteral("Step"), properties))
            return {};
    }
    return queued(m_client->eventQueue() - before);
}

QList<QJsonArray> TestQMixpanelSending::batches(const QByteArray &path) const
{
    QList<QJsonArray> arrays;
    for (const LoopbackResponder::Request &request : m_responder->requests()) {
        // A body that decodedBody() rejects is still counted, as an empty array, so a malformed
        // post cannot disappear from the result.
        if (request.path == path)
            arrays.append(decodedBody(request.body).array());
    }
    return arrays;
}

void TestQMixpanelSending::fifthEventPostsOneBatchOfAllQueued()
{
    const LogRecorder log;
    // Four events stay one below the batch size. The log shows that a flush was attempted with 4
    // in the set, and the request count further down shows that it posted nothing.
    QCOMPARE(insertEvents(4).size(), 4);
    QCOMPARE(log.linesStartingWith("Flush mixpanel events: ").constLast(),
             u"Flush mixpanel events: 4 in set, isSynchingEvents? 0");

    // The fifth insert completes the batch. Its three properties collide on purpose with keys that
    // the client fills in itself.
    QVERIFY(m_client->insertEvent(QStringLiteral("Mine"),
                                  {{"token", "caller-token"}, {"time", 1}, {"distinct_id", "caller-id"}}));
    // Taken before the event loop runs again: once the answer arrives, the accepted events leave
    // the queue and the client's own ones are deleted.
    const QStringList sentForms = forms(queued(m_client->eventQueue()));

    QTRY_COMPARE_WITH_TIMEOUT(m_responder->requests().size(), 1, timeoutMs);
    const LoopbackResponder::Request request = m_responder->requests().constFirst();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/track/");
    QCOMPARE(request.header("content-type"), "application/x-www-form-urlencoded");
    // '-' and '_' replace '+' and '/' in the URL-safe alphabet. At least one has to occur here,
    // otherwise the text could not show which alphabet was used.
    QVERIFY(request.body.contains('-') || request.body.contains('_'));
    const QJsonArray batch = decodedBody(request.body).array();
    QCOMPARE(batch.size(), 5);
    QCOMPARE(forms(batch), sentForms);

    // The caller's "token", "time" and "distinct_id" gave way to the client's.
    for (const QJsonValue record : batch) {
        const QJsonObject properties = record[QLatin1String("properties")].toObject();
        QCOMPARE(properties.value("token").toString(), clientToken);
        QCOMPARE(properties.value("distinct_id").toString(), clientId);
        // The caller passed 1, so a larger number proves that the client wrote its own time over
        // it.
        QVERIFY(properties.value("time").toInteger() > 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_client->eventQueue().isEmpty(), timeoutMs);
    // Checked again after the queue has emptied: the five events went out in one post, and the
    // attempt at four added none.
    QCOMPARE(m_responder->requests().size(), 1);
}

// The body has to parse as a non-zero number and the request has to succeed. For example "7"
// accepts, while "1 ok" is not a number and refuses. The last column is the error name expected in
// the log; an empty one means that no error line may appear, even for a refusal.
void TestQMixpanelSending::batchAnswerDecidesWhatLeavesTheQueue_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("networkError");

    // The line break after the number must not spoil the parsing.
    QTest::newRow("1 accepts") << Answer{Kind::Respond, 200, "1\n", "text/plain"} << true << QString();
    QTest::newRow("any non-zero accepts") << Answer{Kind::Respond, 200, "7", "text/plain"} << true << QString();
    QTest::newRow("0 refuses") << Answer{Kind::Respond, 200, "0", "text/plain"} << false << QString();
    QTest::newRow("not a number") << Answer{Kind::Respond, 200, "1 ok", "text/plain"} << false << QString();
    QTest::newRow("empty answer") << Answer{Kind::Respond, 200, "", "text/plain"} << false << QString();
    // The body alone would accept the batch; the HTTP status has to win.
    QTest::newRow("server error, even saying 1")
            << Answer{Kind::Respond, 500, "1", "text/plain"} << false << "InternalServerError";
    QTest::newRow("connection closed") << closedConnection() << false << "RemoteHostClosedError";
}

void TestQMixpanelSending::batchAnswerDecidesWhatLeavesTheQueue()
{
    QFETCH(Answer, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, networkError);

    const LogRecorder log;
    // A connection closed before any answer is tried again by the network layer, which then
    // meets the same answer.
    m_responder->setDefaultAnswer(answer);
    // The queued answer serves the first request and the default serves what follows. The first
    // post therefore stays open while the test looks at the client, and a repeated post after a
    // closed connection is answered without being held.
    m_responder->enqueue(held(answer));
    // Lives on the test's stack, so the client must not delete it. It makes up the batch of five
    // together with the four events inserted next.
    QMixpanelEvent callers;
    QVERIFY(m_client->insertEvent(&callers));
    const QList<QMixpanelEvent *> made = insertEvents(4);
    QTRY_COMPARE_WITH_TIMEOUT(m_responder->heldCount(), 1, timeoutMs);
    // QPointer turns null when its object is deleted, so the list can later tell deleted events
    // from living ones without touching freed memory.
    QList<QPointer<QMixpanelEvent>> batch{&callers};
    for (QMixpanelEvent *event : made)
        batch.append(event);

    // Queued while the batch is out: it waits, and nothing more is posted.
    const QList<QMixpanelEvent *> later = insertEvents(1);
    // Five events are out and one is waiting, hence 6 in the set. The flag of 1 is what keeps this
    // flush from posting.
    QCOMPARE(log.linesStartingWith("Flush mixpanel events: ").constLast(),
             u"Flush mixpanel events: 6 in set, isSynchingEvents? 1");

    m_responder->releaseHeld();
    // This line is logged for failed requests as well, so it marks the end of the exchange in
    // every row.
    QTRY_VERIFY_WITH_TIMEOUT(!log.linesStartingWith("MP event response: ").isEmpty(), timeoutMs);
    const QStringList errors = log.linesStartingWith("MP Network error: ");
    // Comparing the whole list also limits the count: a connection closed twice, because of the
    // repeated attempt, is still reported once.
    QCOMPARE(errors, networkError.isEmpty() ? QStringList() : QStringList{"MP Network error: " + networkError});

    if (accepted) {
        // Only what was in the posted batch may leave; the event inserted meanwhile was not sent
        // yet and has to stay.
        QCOMPARE(queued(m_client->eventQueue()), later);
        // The client's own records are gone; the caller's stays the caller's.
        for (const QPointer<QMixpanelEvent> &record : std::as_const(batch))
            QCOMPARE(record.isNull(), record != &callers);
        return;
    }
    // The five refused events plus the later one.
    QCOMPARE(m_client->eventQueue().size(), 6);
    for (const QPointer<QMixpanelEvent> &record : std::as_const(batch))
        QVERIFY(record && m_client->eventQueue().contains(record));

    // The refused batch goes out again, whole, with the next insert.
    const QStringList firstBatch = forms(batches("/track/").constFirst());
    // Has to precede the next insert, because that insert posts the batch.
    m_responder->answerWith(200, "1");
    QList<QMixpanelEvent *> all = queued(m_client->eventQueue());
    all += insertEvents(1);
    // Seven records: six still queued and one new. Their forms are taken now because acceptance
    // deletes the client's own events.
    const QStringList allForms = forms(all);
    QTRY_VERIFY_WITH_TIMEOUT(m_client->eventQueue().isEmpty(), timeoutMs);
    QList<QJsonArray> posted = batches("/track/");
    // takeLast() also removes the final post from the list, which leaves the refused attempts: one
    // normally, more if the network layer repeated the request. Each of them has to carry the
    // original five events without the later one.
    QCOMPARE(forms(posted.takeLast()), allForms);
    for (const QJsonArray &attempt : std::as_const(posted))
        QCOMPARE(forms(attempt), firstBatch);
}

// Profiles have no batch size: one queued profile is enough for a post, and only a post already
// under way delays the next. The sequence is one profile held, a second waiting, then a third
// insert that sends the two remaining ones.
void TestQMixpanelSending::profilesFlushOnEveryInsert()
{
    const LogRecorder log;
    m_responder->enqueue(held(Answer{Kind::Respond, 200, "1", "text/plain"}));
    QMixpanelProfile first;
    QMixpanelProfile second;
    QMixpanelProfile third;
    first.setProperties({{"$name", "First"}});
    QVERIFY(m_client->insertProfile(&first));
    QTRY_COMPARE_WITH_TIMEOUT(m_responder->heldCount(), 1, timeoutMs);
    QCOMPARE(forms(batches("/engage/").constFirst()), forms(QList<QMixpanelProfile *>{&first}));

    QVERIFY(m_client->insertProfile(&second));
    // Two profiles are in the set but the first post is still out, so the flag is 1 and the second
    // profile waits.
    QCOMPARE(log.linesStartingWith("Flush mixpanel profile events: ").constLast(),
             u"Flush mixpanel profile events: 2 in set, _isSyncingProfiles? 1");
    m_responder->releaseHeld();
    // Only the first profile was in the answered post, so accepting it must not take the second
    // one along.
    QTRY_COMPARE_WITH_TIMEOUT(queued(m_client->profileQueue()), QList<QMixpanelProfile *>{&second}, timeoutMs);
    QCOMPARE(log.linesStartingWith("MP profile response: "), QStringList{"MP profile response: 1"});

    m_responder->answerWith(200, "0");
    QVERIFY(m_client->insertProfile(&third));
    QTRY_COMPARE_WITH_TIMEOUT(log.linesStartingWith("MP profile response: ").size(), 2, timeoutMs);
    const QList<QJsonArray> posted = batches("/engage/");
    // Two posts for three inserts: the second profile was not sent when the first answer came, but
    // together with the third.
    QCOMPARE(posted.size(), 2);
    QCOMPARE(forms(posted.constLast()), forms(QList<QMixpanelProfile *>{&second, &third}));
    // The answer "0" refuses, so both stay queued. As the HTTP exchange itself succeeded, no
    // network error may be logged.
    QCOMPARE(m_client->profileQueue().size(), 2);
    QVERIFY(log.linesStartingWith("MP Network error: ").isEmpty());
}

void TestQMixpanelSending::emptyProfileQueuePostsAnEmptyArray()
{
    // The method is invoked by name through the meta-object, and the call returns false if no such
    // method can be invoked.
    QVERIFY(QMetaObject::invokeMethod(m_client.get(), "flushProfiles"));
    QTRY_COMPARE_WITH_TIMEOUT(m_responder->requests().size(), 1, timeoutMs);
    QCOMPARE(m_responder->requests().constFirst().path, "/engage/");
    // "W10=" is the Base64 form of "[]": the two bytes fill three characters and one padding sign.
    QCOMPARE(m_responder->requests().constFirst().body, "data=W10=");
}

// Two kinds of record times four answers give eight rows. A refusal by "0" arrives with a
// successful HTTP status and is reported as UnknownServerError, while real network failures keep
// their own code.
void TestQMixpanelSending::singleRecordEmitsExactlyOneSignal_data()
{
    QTest::addColumn<bool>("profile");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QNetworkReply::NetworkError>("error");

    const Answer one{Kind::Respond, 200, "1", "text/plain"};
    const Answer zero{Kind::Respond, 200, "0", "text/plain"};
    // The accepting body under status 503 shows that the status decides.
    const Answer failed{Kind::Respond, 503, "1", "text/plain"};
    const Answer closed = closedConnection();
    for (const bool profile : {false, true}) {
        const char *kind = profile ? "profile" : "event";
        const QString name = profile ? QStringLiteral("Profile") : QStringLiteral("Event");
        QTest::addRow("%s accepted", kind) << profile << one << "successSending" + name << QNetworkReply::NoError;
        QTest::addRow("%s refused", kind)
                << profile << zero << "errorSending" + name << QNetworkReply::UnknownServerError;
        QTest::addRow("%s server error", kind)
                << profile << failed << "errorSending" + name << QNetworkReply::ServiceUnavailableError;
        QTest::addRow("%s connection closed", kind)
                << profile << closed << "errorSending" + name << QNetworkReply::RemoteHostClosedError;
    }
}

void TestQMixpanelSending::singleRecordEmitsExactlyOneSignal()
{
    QFETCH(bool, profile);
    QFETCH(Answer, answer);
    QFETCH(QString, signal);
    QFETCH(QNetworkReply::NetworkError, error);

    m_responder->setDefaultAnswer(answer);
    // Connected before the insert, so that no signal can be missed.
    const SendingSignals emitted(m_client.get());
    // The test keeps ownership. Holding the profile through its base pointer lets both kinds share
    // the code below; the static_cast further down is valid because that branch created a
    // QMixpanelProfile.
    const std::unique_ptr<QMixpanelEvent> record(profile ? new QMixpanelProfile : new QMixpanelEvent);
    record->setEvent(QStringLiteral("Alone"));
    record->setProperties({{"note", awkwardText}});
    // The second argument asks for the record to be sent at once and on its own instead of being
    // queued. The result tells whether a request was made.
    const bool posted = profile ? m_client->insertProfile(static_cast<QMixpanelProfile *>(record.get()), true)
                                : m_client->insertEvent(record.get(), true);
    QVERIFY(posted);

    QTRY_COMPARE_WITH_TIMEOUT(emitted.received.size(), 1, timeoutMs);
    QCOMPARE(emitted.received.constFirst().name, signal);
    QCOMPARE(emitted.received.constFirst().record, record.get());
    QCOMPARE(emitted.received.constFirst().error, error);

    // The record goes alone as an object. A flush of its queue follows the send: a profile's posts
    // the empty profile queue as an array, an event's posts nothing under five queued events.
    const auto queuePosts = [this] {
        QList<LoopbackResponder::Request> posts;
        for (const LoopbackResponder::Request &request : m_responder->requests()) {
            if (decodedBody(request.body).isArray())
                posts.append(request);
        }
        return posts;
    };
    // The profile flush is sure to post, so it is waited for. For an event the empty queue is
    // below the batch size and no array may turn up.
    if (profile)
        QTRY_VERIFY_WITH_TIMEOUT(!queuePosts().isEmpty(), timeoutMs);
    else
        QVERIFY(queuePosts().isEmpty());
    for (const LoopbackResponder::Request &post : queuePosts()) {
        QCOMPARE(post.path, "/engage/");
        // The record sent alone must not appear in the queue's post as well.
        QVERIFY(decodedBody(post.body).array().isEmpty());
    }
    QList<LoopbackResponder::Request> alone;
    for (const LoopbackResponder::Request &request : m_responder->requests()) {
        if (decodedBody(request.body).isObject())
            alone.append(request);
    }
    QVERIFY(!alone.isEmpty());
    // A closed connection is tried again by the network layer: every attempt is the same request.
    const LoopbackResponder::Request request = alone.constFirst();
    for (const LoopbackResponder::Request &attempt : std::as_const(alone))
        QCOMPARE(attempt.body, request.body);
    QCOMPARE(request.path, profile ? "/engage/" : "/track/");
    QCOMPARE(request.header("content-type"), "application/x-www-form-urlencoded");
    const QJsonDocument sent = decodedBody(request.body);
    QVERIFY(sent.isObject());
    // Compared with the record after the answer, which also requires that sending and signalling
    // left its JSON form unchanged.
    QCOMPARE(sent.object(), record->toJson());
    // A record sent alone never enters a queue, not even when it was refused: the error signal is
    // all the caller gets.
    QVERIFY(m_client->eventQueue().isEmpty());
    QVERIFY(m_client->profileQueue().isEmpty());
}

void TestQMixpanelSending::withoutAnAddressNothingIsPosted_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("none") << QString();
    // The .invalid ending is reserved and resolves nowhere, so even a request made by mistake
    // could not reach a real host.
    QTest::newRow("plain http to another host") << QStringLiteral("http://analytics.example.invalid");
}

void TestQMixpanelSending::withoutAnAddressNothingIsPosted()
{
    QFETCH(QString, address);

    QSettings().setValue(QLatin1String(GMServiceAddress::analyticsKey), address);
    // The client from init() was made with the responder's address, so a new one is needed for the
    // changed setting to count.
    makeClient();
    const LogRecorder log;
    const SendingSignals emitted(m_client.get());
    QMixpanelEvent alone;
    QMixpanelProfile profile;

    // Six events exceed the batch size of five, so only the unusable address can be what stops the
    // post. Queueing still succeeds without an address.
    QCOMPARE(insertEvents(6).size(), 6);
    QVERIFY(m_client->insertProfile(&profile));
    // Sending alone has no queue to fall back on, so the missing address shows in the result, and
    // the queue keeps its six events.
    QVERIFY(!m_client->insertEvent(&alone, true));
    QCOMPARE(m_client->eventQueue().size(), 6);
    QCOMPARE(m_client->profileQueue().size(), 1);
    // The flush at five events came first. A flag of 0 at the sixth shows that it did not leave
    // the client marked as sending, which would block later flushes.
    QCOMPARE(log.linesStartingWith("Flush mixpanel events: ").constLast(),
             u"Flush mixpanel events: 6 in set, isSynchingEvents? 0");
    QCOMPARE(log.linesStartingWith("Flush mixpanel profile events: ").constLast(),
             u"Flush mixpanel profile events: 1 in set, _isSyncingProfiles? 0");
    QVERIFY(emitted.received.isEmpty());
}

GLIMORA_ISOLATED_TEST_MAIN(TestQMixpanelSending, QCoreApplication)
#include "tst_qmixpanelsending.moc"
