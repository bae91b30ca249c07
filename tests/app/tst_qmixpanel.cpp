#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "QMixpanelProfile.h"

#include <QDateTime>
#include <QTest>

#include <functional>

namespace {

const QString clientToken = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString clientId = QStringLiteral("installation-1");
const char refusal[] = "MP Event has invalid token or id, ignoring.";

using Insert = std::function<bool(QMixpanel &, QObject *owner)>;

} // namespace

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
};

void TestQMixpanel::eventWriterStampsTheRecord()
{
    QMixpanelEvent event;
    QCOMPARE(event.time(), 0);
    event.setToken(clientToken);
    event.setDistinctId(clientId);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(event.setProperty("properties",
                              QVariantMap{{"page", "editor"}, {"token", "caller"}, {"time", 5},
                                          {"distinct_id", "caller"}}));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const QVariantMap properties = event.properties();
    QCOMPARE(properties.size(), 4);
    QCOMPARE(properties.value("page"), QVariant("editor"));
    QCOMPARE(properties.value("token"), QVariant(clientToken));
    QCOMPARE(properties.value("distinct_id"), QVariant(clientId));
    const qint64 time = properties.value("time").toLongLong();
    QVERIFY(time >= before && time <= after);

    // The readable properties that make up the record's form.
    const QMetaObject *meta = event.metaObject();
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 2);
    QVERIFY(meta->indexOfProperty("event") >= 0);
}

void TestQMixpanel::profileWriterAddsNothing()
{
    QMixpanelProfile profile;
    profile.setToken(clientToken);
    profile.setDistinctId(clientId);
    profile.setTime(1700000000);
    const QVariantMap given{{"$name", "Jane"}, {"token", "caller"}};
    QVERIFY(profile.setProperty("properties", given));
    QCOMPARE(profile.properties(), given);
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
    for (QMixpanelEvent *event : client.eventQueue()) {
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
            QCOMPARE(properties.size(), 4);
            QCOMPARE(properties.value("caseCount"), QVariant(3));
        } else {
            QCOMPARE(event->event(), u"App Started");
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
    QObject owner;
    for (int i = 0; i < 2; ++i) {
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

    QTest::newRow("validated: the client's") << true << "record-token" << true << clientToken;
    QTest::newRow("validated: client's fill a bare record") << true << "" << true << clientToken;
    QTest::newRow("not validated: the record's") << false << "record-token" << true << "record-token";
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
    for (QMixpanelEvent *record : {&event, static_cast<QMixpanelEvent *>(&profile)}) {
        record->setToken(recordToken);
        record->setDistinctId(recordToken.isEmpty() ? QString() : QStringLiteral("record-id"));
    }

    if (!accepted) {
        QTest::ignoreMessage(QtDebugMsg, refusal);
        QTest::ignoreMessage(QtDebugMsg, refusal);
    }
    QCOMPARE(client.insertEvent(&event, false, validate), accepted);
    QCOMPARE(client.insertProfile(&profile, false, validate), accepted);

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
    QVERIFY(client.insertEvent(&event, false));
    QVERIFY(client.insertProfile(&profile));
    QVERIFY(client.insertProfile(&profile, false));
    QCOMPARE(client.eventQueue().size(), 1);
    QCOMPARE(client.profileQueue().size(), 1);
}

void TestQMixpanel::analyticsClientPointerIsGuarded()
{
    QVERIFY(!analyticsClient());
    auto client = std::make_unique<QMixpanel>(nullptr, nullptr);
    setAnalyticsClient(client.get());
    QCOMPARE(analyticsClient(), client.get());
    client.reset();
    QVERIFY(!analyticsClient());
}

QTEST_GUILESS_MAIN(TestQMixpanel)
#include "tst_qmixpanel.moc"
