/*
 * Tests the analytics client and its event and profile records: how records are stamped, accepted
 * or refused, turned into JSON, and kept in files between runs. Records enter a client by name or
 * as objects, receive a token and an id, and wait in two sets, one per kind. save() and load()
 * carry these sets through two CBOR files whose names start with a given path. The helpers read
 * and write those files directly, so the stored format is checked apart from the client's own
 * code, and forms() compares queues by content because loading creates new record objects.
 */
#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "QMixpanelProfile.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QString clientToken = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString clientId = QStringLiteral("installation-1");
// Has to equal the client's debug message exactly: QTest::ignoreMessage fails a test whose
// announced message does not arrive, which makes it a check that the refusal was reported.
const char refusal[] = "MP Event has invalid token or id, ignoring.";

using Insert = std::function<bool(QMixpanel &, QObject *owner)>;

// The JSON forms of a queue as compact text, sorted: a queue has no order.
template<typename Record>
QStringList forms(const QSet<Record *> &queue)
{
    // QJsonObject keeps its keys sorted, so records with equal content give equal text whatever
    // order their members were set in.
    QStringList texts;
    for (const Record *record : queue)
        texts.append(QString::fromUtf8(QJsonDocument(record->toJson()).toJson(QJsonDocument::Compact)));
    texts.sort();
    return texts;
}

// True only if the whole content was written. The file is closed on return, so its content is on
// disk for whoever opens it next.
bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array.
QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the content of a cache file without the client, for tests that prepare files or compare
// their bytes.
QByteArray cborArray(const QJsonArray &records)
{
    return QCborValue::fromJsonValue(records).toCbor();
}

// A client whose queues hold a few records of its own and of a caller, with every kind of value.
struct FilledClient
{
    FilledClient()
    {
        // Token and id come before the first insertion, since a client without them refuses
        // records.
        client.token = clientToken;
        client.distinctId = clientId;
        client.insertEvent(QStringLiteral("Case Opened"),
                           {{"caseCount", 3}, {"ratio", 0.25}, {"tags", QStringList{"a", "b"}},
                            {"view", QVariantMap{{"zoom", 2}, {"mode", "smile"}}}});
        client.insertEvent(QStringLiteral("App Started"));
        profile.setEvent(QStringLiteral("signup"));
        // Insertion leaves this fixed time as it is, which lets saveThenLoadGivesTheSameForms
        // recognise it after the round trip.
        profile.setTime(1700000000);
        profile.setProperties({{"$name", "Jane"}, {"$visits", 4}});
        client.insertProfile(&profile);
    }

    QMixpanel client{nullptr, nullptr};
    QMixpanelProfile profile;
};

} // namespace

// Slots that need a client build their own, so they can run in any order. The one piece of global
// state, the pointer set in analyticsClientPointerIsGuarded, is null again when that slot ends.
class TestQMixpanel : public QObject
{
    Q_OBJECT

private slots:
    void eventWriterStampsTheRecord();
    void profileWriterAddsNothing();
    void insertByNameQueuesAStampedChildRecord();
    void recordsWithoutTokenOrIdAreRefused_data();
    void recordsWithoutTokenOrIdAreRefused();
    void validationDecidesWhoseTokenAndIdCount_data();
    void validationDecidesWhoseTokenAndIdCount();
    void queueHoldsARecordOnce();
    void analyticsClientPointerIsGuarded();
    void jsonFormHoldsEveryReadableProperty();
    void readingBackConvertsOrSkips_data();
    void readingBackConvertsOrSkips();
    void saveThenLoadGivesTheSameForms();
    void loadKeepsSavedStamps();
    void failedLoadLeavesQueuesAlone_data();
    void failedLoadLeavesQueuesAlone();
    void saveStopsAtTheFirstUnwritableFile_data();
    void saveStopsAtTheFirstUnwritableFile();
};

void TestQMixpanel::eventWriterStampsTheRecord()
{
    QMixpanelEvent event;
    QCOMPARE(event.time(), 0);
    event.setToken(clientToken);
    event.setDistinctId(clientId);
    // Times are whole seconds, so the stamp is checked against a range taken around the call; an
    // exact comparison would fail whenever a second ticks over in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Set by name, this goes through the declared property and its writer; setProperty would
    // return false for a name the class does not declare.
    QVERIFY(event.setProperty("properties",
                              QVariantMap{{"page", "editor"}, {"token", "caller"}, {"time", 5},
                                          {"distinct_id", "caller"}}));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const QVariantMap properties = event.properties();
    // One entry of the caller's, page, plus the stamps token, time and distinct_id. The caller's
    // values for these three are replaced, not kept beside them.
    QCOMPARE(properties.size(), 4);
    QCOMPARE(properties.value("page"), QVariant("editor"));
    QCOMPARE(properties.value("token"), QVariant(clientToken));
    QCOMPARE(properties.value("distinct_id"), QVariant(clientId));
    const qint64 time = properties.value("time").toLongLong();
    QVERIFY(time >= before && time <= after);

    // The readable properties that make up the record's form.
    const QMetaObject *meta = event.metaObject();
    // Subtracting the offset leaves out what QObject declares, such as objectName. The two left
    // are event and properties, so a further property in the class would show up here before it
    // changes the JSON form unnoticed.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 2);
    QVERIFY(meta->indexOfProperty("event") >= 0);
}

void TestQMixpanel::profileWriterAddsNothing()
{
    QMixpanelProfile profile;
    profile.setToken(clientToken);
    profile.setDistinctId(clientId);
    profile.setTime(1700000000);
    // Contains a token that differs from the profile's own, so a writer that stamped like the
    // event's would change the map and fail the comparison.
    const QVariantMap given{{"$name", "Jane"}, {"token", "caller"}};
    QVERIFY(profile.setProperty("properties", given));
    QCOMPARE(profile.properties(), given);
    // "$set" and "properties" are two names for one map. Writing through the second name replaces
    // what the first one stored: $name is gone, not merged with $email.
    QVERIFY(profile.setProperty("$set", QVariantMap{{"$email", "j@example.invalid"}}));
    QCOMPARE(profile.property("properties").toMap(), (QVariantMap{{"$email", "j@example.invalid"}}));

    QCOMPARE(profile.property("$set").toMap(), profile.properties());
    QCOMPARE(profile.property("$time").toLongLong(), 1700000000);
    QCOMPARE(profile.property("$distinct_id").toString(), clientId);
    QCOMPARE(profile.property("$token").toString(), clientToken);
}

void TestQMixpanel::insertByNameQueuesAStampedChildRecord()
{
    QMixpanel client(nullptr, nullptr);
    client.token = clientToken;
    client.distinctId = clientId;

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(client.insertEvent(QStringLiteral("Case Opened"),
                               QVariantMap{{"caseCount", 3}, {"token", "caller"}, {"time", 1}}));
    QVERIFY(client.insertEvent(QStringLiteral("App Started")));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(client.eventQueue().size(), 2);
    // A set has no fixed order, so the two events are told apart by name inside the loop.
    for (QMixpanelEvent *event : client.eventQueue()) {
        // The client created these records from a name, so it is their parent and they are deleted
        // with it.
        QCOMPARE(event->parent(), &client);
        QCOMPARE(event->token(), clientToken);
        QCOMPARE(event->distinctId(), clientId);
        QVERIFY(event->time() >= before && event->time() <= after);
        const QVariantMap properties = event->properties();
        QCOMPARE(properties.value("token"), QVariant(clientToken));
        QCOMPARE(properties.value("distinct_id"), QVariant(clientId));
        const qint64 time = properties.value("time").toLongLong();
        QVERIFY(time >= before && time <= after);
        if (event->event() == u"Case Opened") {
            // caseCount plus the three stamps; the caller's token and time were overwritten and
            // add nothing to the count.
            QCOMPARE(properties.size(), 4);
            QCOMPARE(properties.value("caseCount"), QVariant(3));
        } else {
            QCOMPARE(event->event(), u"App Started");
            // Inserted without properties, the event still carries the three stamps.
            QCOMPARE(properties.size(), 3);
        }
    }
    QVERIFY(client.profileQueue().isEmpty());
}

void TestQMixpanel::recordsWithoutTokenOrIdAreRefused_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("distinctId");
    QTest::addColumn<Insert>("insert");

    // Each way of inserting is combined with a missing id, a missing token and both missing, which
    // makes nine rows. The records created here have the owner as parent, since a refused record
    // does not pass to the client.
    const QList<std::pair<const char *, Insert>> inserts{
        {"event by name", [](QMixpanel &c, QObject *) { return c.insertEvent(QStringLiteral("E")); }},
        {"event record", [](QMixpanel &c, QObject *owner) { return c.insertEvent(new QMixpanelEvent(owner)); }},
        {"profile record", [](QMixpanel &c, QObject *owner) { return c.insertProfile(new QMixpanelProfile(owner)); }},
    };
    for (const auto &[name, insert] : inserts) {
        QTest::addRow("%s without id", name) << clientToken << QString() << insert;
        QTest::addRow("%s without token", name) << QString() << clientId << insert;
        QTest::addRow("%s without both", name) << QString() << QString() << insert;
    }
}

void TestQMixpanel::recordsWithoutTokenOrIdAreRefused()
{
    QFETCH(QString, token);
    QFETCH(QString, distinctId);
    QFETCH(Insert, insert);

    QMixpanel client(nullptr, nullptr);
    client.token = token;
    client.distinctId = distinctId;
    // Deletes the refused records at the end of the test.
    QObject owner;
    // The second round shows that a refusal leaves nothing behind that would let a later record
    // in.
    for (int i = 0; i < 2; ++i) {
        // One call covers one message, so each round has to announce its own.
        QTest::ignoreMessage(QtDebugMsg, refusal);
        QVERIFY(!insert(client, &owner));
    }
    QVERIFY(client.eventQueue().isEmpty());
    QVERIFY(client.profileQueue().isEmpty());
}

void TestQMixpanel::validationDecidesWhoseTokenAndIdCount_data()
{
    QTest::addColumn<bool>("validate");
    QTest::addColumn<QString>("recordToken");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("finalToken");

    // With validation the client's token wins even over one the record already has.
    QTest::newRow("validated: the client's") << true << "record-token" << true << clientToken;
    QTest::newRow("validated: client's fill a bare record") << true << "" << true << clientToken;
    QTest::newRow("not validated: the record's") << false << "record-token" << true << "record-token";
    // Without validation the client's token and id do not help: the record has to bring its own.
    QTest::newRow("not validated: bare record refused") << false << "" << false << "";
}

void TestQMixpanel::validationDecidesWhoseTokenAndIdCount()
{
    QFETCH(bool, validate);
    QFETCH(QString, recordToken);
    QFETCH(bool, accepted);
    QFETCH(QString, finalToken);

    QMixpanel client(nullptr, nullptr);
    client.token = clientToken;
    client.distinctId = clientId;
    QMixpanelEvent event;
    QMixpanelProfile profile;
    // The cast gives both list elements the same pointer type, without which the loop's list could
    // not be deduced. A profile is an event by inheritance, so the same setters serve both.
    for (QMixpanelEvent *record : {&event, static_cast<QMixpanelEvent *>(&profile)}) {
        record->setToken(recordToken);
        // Token and id are either both given or both empty, so a row never tests a record with
        // just one of them.
        record->setDistinctId(recordToken.isEmpty() ? QString() : QStringLiteral("record-id"));
    }

    if (!accepted) {
        // One message for the event and one for the profile.
        QTest::ignoreMessage(QtDebugMsg, refusal);
        QTest::ignoreMessage(QtDebugMsg, refusal);
    }
    QCOMPARE(client.insertEvent(&event, false, validate), accepted);
    QCOMPARE(client.insertProfile(&profile, false, validate), accepted);

    // Checked on the record itself: validation writes the client's token into the caller's object,
    // and a refused record keeps its empty one.
    QCOMPARE(event.token(), finalToken);
    QCOMPARE(profile.token(), finalToken);
    QCOMPARE(client.eventQueue().contains(&event), accepted);
    QCOMPARE(client.profileQueue().contains(&profile), accepted);
    // A record the caller made stays the caller's.
    QCOMPARE(event.parent(), nullptr);
}

void TestQMixpanel::queueHoldsARecordOnce()
{
    QMixpanel client(nullptr, nullptr);
    client.token = clientToken;
    client.distinctId = clientId;
    QMixpanelEvent event;
    QMixpanelProfile profile;
    QVERIFY(client.insertEvent(&event));
    // Inserting a record that is already queued succeeds and changes nothing, so the return value
    // does not tell whether the queue grew. The queue holds pointers: two objects with the same
    // content would count as two records.
    QVERIFY(client.insertEvent(&event, false));
    QVERIFY(client.insertProfile(&profile));
    QVERIFY(client.insertProfile(&profile, false));
    QCOMPARE(client.eventQueue().size(), 1);
    QCOMPARE(client.profileQueue().size(), 1);
}

void TestQMixpanel::analyticsClientPointerIsGuarded()
{
    // Nothing may have registered a client before this slot runs.
    QVERIFY(!analyticsClient());
    auto client = std::make_unique<QMixpanel>(nullptr, nullptr);
    setAnalyticsClient(client.get());
    QCOMPARE(analyticsClient(), client.get());
    // The client is destroyed without being unregistered first. The accessor then has to give
    // null, so code that reports events late in a shutdown can test the pointer instead of using a
    // deleted object.
    client.reset();
    QVERIFY(!analyticsClient());
}

void TestQMixpanel::jsonFormHoldsEveryReadableProperty()
{
    QMixpanelEvent event;
    event.setToken(clientToken);
    event.setDistinctId(clientId);
    event.setEvent(QStringLiteral("Case Opened"));
    // objectName is a readable property as well, but belongs to QObject and has to stay out of the
    // form.
    event.setObjectName(QStringLiteral("not sent"));
    event.setProperties({{"caseCount", 3}, {"view", QVariantMap{{"zoom", 2}}}});
    const QJsonObject eventForm = event.toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical, not in order of
    // declaration.
    QCOMPARE(eventForm.keys(), (QStringList{"event", "properties"}));
    QCOMPARE(eventForm.value("event").toString(), u"Case Opened");
    const QJsonObject properties = eventForm.value("properties").toObject();
    QCOMPARE(properties.value("caseCount").toInteger(), 3);
    QCOMPARE(properties.value("view").toObject().value("zoom").toInteger(), 2);
    QCOMPARE(properties.value("token").toString(), clientToken);
    // Compared with the event's own stamp, not with the clock, so a second passing in between does
    // no harm.
    QCOMPARE(properties.value("time").toInteger(), event.properties().value("time").toLongLong());

    QMixpanelProfile profile;
    profile.setToken(clientToken);
    profile.setDistinctId(clientId);
    profile.setTime(1700000000);
    profile.setProperties({{"$name", "Jane"}});
    const QJsonObject profileForm = profile.toJson();
    // The profile adds its own names to the inherited event and properties. The dollar sign sorts
    // before letters, which puts the added names first.
    QCOMPARE(profileForm.keys(),
             (QStringList{"$distinct_id", "$set", "$time", "$token", "event", "properties"}));
    // The shared map is written under both names.
    QCOMPARE(profileForm.value("$set"), profileForm.value("properties"));
    QCOMPARE(profileForm.value("$set").toObject(), (QJsonObject{{"$name", "Jane"}}));
    QCOMPARE(profileForm.value("$time").toInteger(), 1700000000);
    QCOMPARE(profileForm.value("$distinct_id").toString(), clientId);
    QCOMPARE(profileForm.value("$token").toString(), clientToken);
    // The event name was never set; the member is still present, as empty text.
    QCOMPARE(profileForm.value("event").toString(), QString());
}

void TestQMixpanel::readingBackConvertsOrSkips_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("event");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QVariantMap>("properties");

    // The id is read too, but has no column and is not compared.
    QTest::newRow("every member")
            << QByteArray(R"({"event":"e","$time":12,"$token":"t","$distinct_id":"d","$set":{"a":1}})") << "e"
            << qint64(12) << "t" << QVariantMap{{"a", 1}};
    // A profile's members carry a dollar sign; the same names without it are not taken for them,
    // so the fields keep their defaults.
    QTest::newRow("unknown members ignored") << QByteArray(R"({"time":5,"token":"t","distinct_id":"d"})") << ""
                                             << qint64(0) << "" << QVariantMap();
    // Conversion works both ways: the text "42" becomes the number 42 and the number 7 the text
    // "7".
    QTest::newRow("numbers as text convert") << QByteArray(R"({"$time":"42","event":7})") << "7" << qint64(42) << ""
                                             << QVariantMap();
    // Text that is no number, a map as token and text as map are each passed over. The event after
    // them is still read, so one bad member does not end the reading.
    QTest::newRow("unconvertible skipped")
            << QByteArray(R"({"$time":"soon","$token":{"t":1},"$set":"x","event":"kept"})") << "kept" << qint64(0)
            << "" << QVariantMap();
    QTest::newRow("nothing") << QByteArray("{}") << "" << qint64(0) << "" << QVariantMap();
}

void TestQMixpanel::readingBackConvertsOrSkips()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, event);
    QFETCH(qint64, time);
    QFETCH(QString, token);
    QFETCH(QVariantMap, properties);

    // A fresh profile, so a skipped member shows up as its default: time 0, empty text or an empty
    // map.
    QMixpanelProfile profile;
    profile.readJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(profile.event(), event);
    QCOMPARE(profile.time(), time);
    QCOMPARE(profile.token(), token);
    QCOMPARE(profile.properties(), properties);
}

void TestQMixpanel::saveThenLoadGivesTheSameForms()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("cache"));
    // Constant, so saving can be seen to leave the client's queues alone.
    const FilledClient filled;
    QVERIFY(filled.client.save(path));
    // The names continue the path as it is given.
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("cacheevents.qmp"))));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("cacheprofiles.qmp"))));

    // A number keeps its kind on disk: a time stays an integer.
    const QCborValue stored = QCborValue::fromCbor(readFile(path + QStringLiteral("events.qmp")));
    QVERIFY(stored.isArray());
    QCOMPARE(stored.toArray().size(), 2);
    for (const QCborValue record : stored.toArray()) {
        const QCborValue properties = record.toMap().value(QStringLiteral("properties"));
        QVERIFY(properties.toMap().value(QStringLiteral("time")).isInteger());
    }

    QMixpanel restored(nullptr, nullptr);
    // On the stack and queued below, so loading may take this record out of the queue but must not
    // delete it.
    QMixpanelEvent replaced;
    restored.token = clientToken;
    restored.distinctId = clientId;
    QVERIFY(restored.insertEvent(&replaced));
    QVERIFY(restored.load(path));
    // Loading creates new records, so comparing the sets themselves would compare different
    // pointers and fail.
    QCOMPARE(forms(restored.eventQueue()), forms(filled.client.eventQueue()));
    QCOMPARE(forms(restored.profileQueue()), forms(filled.client.profileQueue()));
    QVERIFY(!restored.eventQueue().contains(&replaced));
    for (const QMixpanelEvent *event : restored.eventQueue())
        QCOMPARE(event->parent(), &restored);
    for (const QMixpanelProfile *profile : restored.profileQueue()) {
        QCOMPARE(profile->parent(), &restored);
        QCOMPARE(profile->time(), 1700000000);
        QCOMPARE(profile->event(), u"signup");
    }

    // Empty queues are stored as empty arrays.
    QMixpanel empty(nullptr, nullptr);
    // Writes over the two files saved above.
    QVERIFY(empty.save(path));
    QCOMPARE(readFile(path + QStringLiteral("profiles.qmp")), cborArray({}));
    // Empty arrays load successfully and clear the queues; they do not count as a failure that
    // keeps the old records.
    QVERIFY(restored.load(path));
    QVERIFY(restored.eventQueue().isEmpty());
    QVERIFY(restored.profileQueue().isEmpty());
}

void TestQMixpanel::loadKeepsSavedStamps()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("cache"));
    // Every stamp differs from what the client would set, so a load that went through the stamping
    // writer would be noticed.
    const QJsonObject saved{
            {"event", "Old"},
            {"properties", QJsonObject{{"time", 1000}, {"token", "saved-token"}, {"distinct_id", "saved-id"}}}};
    // The 5 is no record, yet it is not dropped: it becomes an event without name or properties,
    // which is why two events are expected.
    QVERIFY(writeFile(path + QStringLiteral("events.qmp"), cborArray({saved, 5})));
    QVERIFY(writeFile(path + QStringLiteral("profiles.qmp"), cborArray({})));

    QMixpanel client(nullptr, nullptr);
    client.token = clientToken;
    client.distinctId = clientId;
    QVERIFY(client.load(path));
    QCOMPARE(client.eventQueue().size(), 2);
    QStringList expected{QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)),
                         QStringLiteral(R"({"event":"","properties":{}})")};
    // Sorted the same way as the result of forms(), to which it is compared.
    expected.sort();
    QCOMPARE(forms(client.eventQueue()), expected);
}

void TestQMixpanel::failedLoadLeavesQueuesAlone_data()
{
    QTest::addColumn<QByteArray>("events");
    QTest::addColumn<QByteArray>("profiles");
    QTest::addColumn<bool>("eventsReplaced");

    const QByteArray anArray = cborArray({QJsonObject{{"event", "Saved"}}});
    // Valid CBOR, but with a map at the top level where load() needs an array.
    const QByteArray aMap = QCborValue(QCborMap{{QStringLiteral("event"), QStringLiteral("Saved")}}).toCbor();
    // Empty content stands for a missing file.
    QTest::newRow("no files") << QByteArray() << QByteArray() << false;
    QTest::newRow("events hold a map") << aMap << anArray << false;
    QTest::newRow("events are not CBOR") << QByteArray("\xff\xff") << anArray << false;
    // In this row and the next the events file is good and is taken over before the profiles file
    // fails.
    QTest::newRow("profiles missing") << anArray << QByteArray() << true;
    QTest::newRow("profiles hold a map") << anArray << aMap << true;
}

void TestQMixpanel::failedLoadLeavesQueuesAlone()
{
    QFETCH(QByteArray, events);
    QFETCH(QByteArray, profiles);
    QFETCH(bool, eventsReplaced);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("cache"));
    // Left out when empty, so that the file is really missing.
    if (!events.isEmpty())
        QVERIFY(writeFile(path + QStringLiteral("events.qmp"), events));
    if (!profiles.isEmpty())
        QVERIFY(writeFile(path + QStringLiteral("profiles.qmp"), profiles));

    FilledClient filled;
    // Copies of the sets with the same pointers. Comparing against them later shows that the very
    // same records are still queued, not merely equal ones.
    const QSet<QMixpanelEvent *> eventsBefore = filled.client.eventQueue();
    const QSet<QMixpanelProfile *> profilesBefore = filled.client.profileQueue();
    QVERIFY(!filled.client.load(path));
    // Holds in every row. Where the events file is bad the profiles file is good, so an unchanged
    // profile queue shows that load() gives up at the first failure.
    QCOMPARE(filled.client.profileQueue(), profilesBefore);
    // A false result does not mean that nothing changed: with a good events file the earlier
    // events are already replaced by the saved one.
    if (eventsReplaced)
        QCOMPARE(forms(filled.client.eventQueue()), QStringList{R"({"event":"Saved","properties":{}})"});
    else
        QCOMPARE(filled.client.eventQueue(), eventsBefore);
}

void TestQMixpanel::saveStopsAtTheFirstUnwritableFile_data()
{
    QTest::addColumn<QString>("blocked");

    QTest::newRow("events") << QStringLiteral("events.qmp");
    QTest::newRow("profiles") << QStringLiteral("profiles.qmp");
}

void TestQMixpanel::saveStopsAtTheFirstUnwritableFile()
{
    QFETCH(QString, blocked);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("cache"));
    // Content that save() would never write, so it shows whether a file was touched.
    const QByteArray earlier("earlier");
    QVERIFY(writeFile(path + QStringLiteral("events.qmp"), earlier));
    QVERIFY(writeFile(path + QStringLiteral("profiles.qmp"), earlier));
    // A folder where the file belongs cannot be opened for writing.
    QVERIFY(QFile::remove(path + blocked));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("cache") + blocked));

    const FilledClient filled;
    QVERIFY(!filled.client.save(path));
    // Events are written first. If they fail, the profiles file keeps its earlier content; if the
    // profiles fail, the events file already holds the two new records, so a failed save can leave
    // a new file beside an old one.
    if (blocked == u"events.qmp")
        QCOMPARE(readFile(path + QStringLiteral("profiles.qmp")), earlier);
    else
        QCOMPARE(QCborValue::fromCbor(readFile(path + QStringLiteral("events.qmp"))).toArray().size(), 2);
}

// Creates a QCoreApplication without a GUI, which is enough here, as no test opens a window.
QTEST_GUILESS_MAIN(TestQMixpanel)
#include "tst_qmixpanel.moc"
