/*
 * Checks how a GMCaseMetadata entry is read from JSON text or a variant map, changed through its
 * setters, merged from another entry, written to JSON and printed. A _data function lists the
 * rows, and the function of the same name without the suffix runs once for each. Whole entries are
 * compared through fieldsOf(), whose field order some tests index into, and describedEntry()
 * supplies a fully set one. Signal counts are checked beside the values because the setters differ
 * in what they emit.
 */
#include "storage/GMCaseMetadata.h"

#include "../../support/JsonText.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <limits>

using MetadataEdit = std::function<void(GMCaseMetadata &)>;
using MetadataField = std::function<QVariant(const GMCaseMetadata &)>;
// Registering the two function types lets a test column hold a setter call or a getter as a value,
// which addColumn() and QFETCH() need.
Q_DECLARE_METATYPE(MetadataEdit)
Q_DECLARE_METATYPE(MetadataField)

namespace {

// 2024-03-01T10:00:00.250Z
constexpr qint64 instantMs = 1709287200250;
// Kept in UTC, so a time that the entry turns into local time can be told from one it stores
// untouched. earlier falls on 2024-02-27, counted back over the leap day, and later is
// 10:01:30.250 on the day of instant.
const QDateTime instant = QDateTime::fromMSecsSinceEpoch(instantMs, Qt::UTC);
const QDateTime earlier = instant.addDays(-3);
const QDateTime later = instant.addSecs(90);

// Every field of an entry in one comparable value, times as instants and their zone kind.
QVariantList fieldsOf(const GMCaseMetadata &entry)
{
    // QDateTime's own comparison looks at the instant alone, so equal times in UTC and local time
    // would pass as the same. The text joins milliseconds and time spec to keep them apart.
    const auto time = [](const QDateTime &date) {
        return date.isValid() ? QVariant(QStringLiteral("%1 %2").arg(date.toMSecsSinceEpoch())
                                             .arg(int(date.timeSpec())))
                              : QVariant(QStringLiteral("invalid"));
    };
    // The positions are relied on below: 0 is the id, 8 the last-opened time, 11 the changes
    // sequence id, 12 the face data flag and 13 the cloud confirmation. A field added before the
    // end shifts them, and the literal lists in the tests need it as well.
    return {entry.id(), entry.ownerUID(), entry.firstName(), entry.lastName(),
            entry.thumbnailPath(), entry.isSampleCase(), entry.sampleId(),
            int(entry.storageType()), time(entry.lastOpened()), entry.lastSavedVersion(),
            time(entry.createdAt()), entry.changesSequenceID(), entry.hasFaceData(),
            entry.isConfirmedInCloud()};
}

QString debugText(const GMCaseMetadata *entry)
{
    QString text;
    QDebug(&text).nospace() << entry;
    return text;
}

// A cloud entry as a case document describes it, with every field set.
GMCaseMetadata *describedEntry(QObject *parent)
{
    // parent owns the entry, so callers keep a QObject alive and do not delete the result. The
    // fields mix the accepted forms: lastOpened and storageType are text, createdAt is a number,
    // and hasFaceData() turns true from the frontalFaceData key.
    return new GMCaseMetadata(
        QStringLiteral(R"({"id": "{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}",
                           "owner_uid": "owner-7", "firstName": "Ada", "lastName": "Byron",
                           "thumbnail": "/cases/a/thumb.jpg", "isSampleCase": true,
                           "sampleId": "sample-3", "storageType": "1",
                           "lastOpened": "1709287200250", "lastSavedVersion": "3.4.1",
                           "createdAt": 1709000000000, "changesSequenceID": 12,
                           "frontalFaceData": "eyJ9", "confirmedInCloud": true})"),
        parent);
}

} // namespace

class TestGMCaseMetadata : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryField();
    void identifier_data();
    void identifier();
    void times_data();
    void times();
    void storageType_data();
    void storageType();
    void unreadableText_data();
    void unreadableText();
    void writeJson_data();
    void writeJson();
    void jsonRoundTrip();
    void plainSlots_data();
    void plainSlots();
    void setStorageType_data();
    void setStorageType();
    void setLastOpened_data();
    void setLastOpened();
    void setLastOpenedIfNewer_data();
    void setLastOpenedIfNewer();
    void updateFrom();
    void debugOutput();
};

void TestGMCaseMetadata::readsEveryField()
{
    QObject parent;
    const GMCaseMetadata *entry = describedEntry(&parent);
    QCOMPARE(entry->parent(), &parent);
    // The list is in fieldsOf() order, and the extra parentheses keep its commas from splitting
    // the macro's arguments. Both times, given as milliseconds, come out as local time.
    QCOMPARE(fieldsOf(*entry),
             (QVariantList{QUuid(QStringLiteral("{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}")),
                           "owner-7", "Ada", "Byron", "/cases/a/thumb.jpg", true, "sample-3", 1,
                           QStringLiteral("%1 %2").arg(instantMs).arg(int(Qt::LocalTime)),
                           "3.4.1", QStringLiteral("1709000000000 %1").arg(int(Qt::LocalTime)),
                           12u, true, true}));

    // An entry for an identifier starts empty.
    const GMCaseMetadata empty(QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000002a}")));
    QCOMPARE(fieldsOf(empty),
             (QVariantList{QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000002a}")), "",
                           "", "", "", false, "", 0, "invalid", "", "invalid", 0u, false,
                           false}));
}

// A key that is present but holds no UUID gives the null identifier, while a missing key gives a
// new one. So the text case-17, the number 17 and a null value must not be treated like an absent
// key.
void TestGMCaseMetadata::identifier_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QUuid>("id");

    const QUuid id(QStringLiteral("{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}"));
    QTest::newRow("with braces") << QVariantMap{{"id", id.toString()}} << id;
    QTest::newRow("without braces")
        << QVariantMap{{"id", id.toString(QUuid::WithoutBraces)}} << id;
    QTest::newRow("uuid value") << QVariantMap{{"id", QVariant::fromValue(id)}} << id;
    QTest::newRow("no uuid text") << QVariantMap{{"id", "case-17"}} << QUuid();
    QTest::newRow("empty text") << QVariantMap{{"id", ""}} << QUuid();
    QTest::newRow("number") << QVariantMap{{"id", 17}} << QUuid();
    QTest::newRow("null") << QVariantMap{{"id", QVariant::fromValue(nullptr)}} << QUuid();
}

void TestGMCaseMetadata::identifier()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QUuid, id);

    QCOMPARE(GMCaseMetadata(entry).id(), id);

    // Without the key, every read makes a new identifier.
    entry.remove(QStringLiteral("id"));
    const GMCaseMetadata first(entry);
    const GMCaseMetadata second(entry);
    QVERIFY(!first.id().isNull());
    QVERIFY(!second.id().isNull());
    QVERIFY(first.id() != second.id());
}

// The rows describe two fallback chains. The last-opened time is the first usable one of
// lastOpened, lastModified and lastModifiedDate; the created time comes from createdAt, then
// created, then the last-opened time. That is why rows without a created key expect the same value
// twice. The chain runs one way: a created time does not stand in for a missing last-opened one.
// Numbers and text end up in local time, while a date-time value keeps its own zone.
void TestGMCaseMetadata::times_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QDateTime>("lastOpened");
    QTest::addColumn<QDateTime>("createdAt");

    const QDateTime none;
    const QDateTime local = instant.toLocalTime();
    const QString isoUtc = QStringLiteral("2024-03-01T10:00:00.250Z");

    QTest::newRow("integer milliseconds") << QVariantMap{{"lastOpened", instantMs}} << local
                                          << local;
    QTest::newRow("int and uint milliseconds")
        << QVariantMap{{"lastOpened", int(86400000)}, {"createdAt", uint(3600000)}}
        << QDateTime::fromMSecsSinceEpoch(86400000)
        << QDateTime::fromMSecsSinceEpoch(3600000);
    QTest::newRow("double milliseconds")
        << QVariantMap{{"lastOpened", double(instantMs)}} << local << local;
    QTest::newRow("decimal text") << QVariantMap{{"lastOpened", QString::number(instantMs)}}
                                  << local << local;
    QTest::newRow("negative decimal text") << QVariantMap{{"lastOpened", "-1000"}}
                                           << QDateTime::fromMSecsSinceEpoch(-1000)
                                           << QDateTime::fromMSecsSinceEpoch(-1000);
    QTest::newRow("ISO text in UTC") << QVariantMap{{"lastOpened", isoUtc}} << local << local;
    // 12:00:00.250 at +02:00 is 10:00:00.250 in UTC, the shared instant; the offset itself is not
    // kept.
    QTest::newRow("ISO text with offset")
        << QVariantMap{{"lastOpened", "2024-03-01T12:00:00.250+02:00"}} << local << local;
    QTest::newRow("date-time value kept as it is")
        << QVariantMap{{"lastOpened", instant}} << instant << instant;
    QTest::newRow("unparsable text falls back to lastModified")
        << QVariantMap{{"lastOpened", "yesterday"}, {"lastModified", instantMs}} << local
        << local;
    QTest::newRow("empty text falls back to lastModifiedDate")
        << QVariantMap{{"lastOpened", ""}, {"lastModifiedDate", isoUtc}} << local << local;
    QTest::newRow("lastModified before lastModifiedDate")
        << QVariantMap{{"lastModified", instantMs}, {"lastModifiedDate", "2020-01-01T00:00:00Z"}}
        << local << local;
    QTest::newRow("null falls back")
        << QVariantMap{{"lastOpened", QVariant::fromValue(nullptr)}, {"lastModified", instantMs}}
        << local << local;
    QTest::newRow("createdAt before created")
        << QVariantMap{{"lastOpened", instantMs}, {"createdAt", earlier.toMSecsSinceEpoch()},
                       {"created", later.toMSecsSinceEpoch()}}
        << local << earlier.toLocalTime();
    QTest::newRow("unusable createdAt falls back to created")
        << QVariantMap{{"lastOpened", instantMs}, {"createdAt", "soon"},
                       {"created", QString::number(earlier.toMSecsSinceEpoch())}}
        << local << earlier.toLocalTime();
    QTest::newRow("only created") << QVariantMap{{"created", isoUtc}} << none << local;
    QTest::newRow("no times") << QVariantMap{{"lastOpened", ""}, {"created", "x"}} << none
                              << none;
    // QVariant can convert a bool to a number, so true could pass for one millisecond; both types
    // here count as unusable instead.
    QTest::newRow("not a time")
        << QVariantMap{{"lastOpened", true}, {"lastModified", QVariantList{1}}} << none << none;
    // A double that is not finite or lies outside the 64-bit range has no defined integer value,
    // so all three keys are unusable and no time is left. The digits in the next row exceed the
    // 64-bit maximum of about 9.2e18 and are not clamped to it.
    QTest::newRow("infinite and huge doubles")
        << QVariantMap{{"lastOpened", std::numeric_limits<double>::infinity()},
                       {"lastModified", std::numeric_limits<double>::quiet_NaN()},
                       {"lastModifiedDate", 1e300}}
        << none << none;
    QTest::newRow("integer text beyond 64 bits")
        << QVariantMap{{"lastOpened", "99999999999999999999"}} << none << none;
}

void TestGMCaseMetadata::times()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QDateTime, lastOpened);
    QFETCH(QDateTime, createdAt);

    const GMCaseMetadata read(entry);
    QCOMPARE(read.lastOpened(), lastOpened);
    QCOMPARE(read.createdAt(), createdAt);
    // QCOMPARE on two QDateTime values accepts the same instant in different zones, so the time
    // spec is checked on its own.
    if (lastOpened.isValid())
        QCOMPARE(read.lastOpened().timeSpec(), lastOpened.timeSpec());
    if (createdAt.isValid())
        QCOMPARE(read.createdAt().timeSpec(), createdAt.timeSpec());

    // The same entry as JSON text reads alike wherever JSON can hold the values.
    const QJsonObject json = QJsonObject::fromVariantMap(entry);
    // JSON has no date-time type and no infinity. Rows whose map does not come back equal are
    // checked through the map constructor alone; the others are read again through the text
    // constructor.
    if (json.toVariantMap() == entry) {
        const GMCaseMetadata fromText(QString::fromUtf8(QJsonDocument(json).toJson()));
        QCOMPARE(fromText.lastOpened(), lastOpened);
        QCOMPARE(fromText.createdAt(), createdAt);
    }
}

// Reading takes the type as text or as a number, and a name, a null or a missing key gives 0. The
// range is not checked here: 7 is kept and written back as text, whereas setStorageType() ignores
// a value such as 2.
void TestGMCaseMetadata::storageType_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("storageType");

    QTest::newRow("text") << QByteArray(R"({"storageType": "1"})") << 1;
    QTest::newRow("integer") << QByteArray(R"({"storageType": 1})") << 1;
    QTest::newRow("decimal number") << QByteArray(R"({"storageType": 1.0})") << 1;
    QTest::newRow("local text") << QByteArray(R"({"storageType": "0"})") << 0;
    QTest::newRow("name") << QByteArray(R"({"storageType": "cloud"})") << 0;
    QTest::newRow("absent") << QByteArray("{}") << 0;
    QTest::newRow("null") << QByteArray(R"({"storageType": null})") << 0;
    QTest::newRow("out of range kept") << QByteArray(R"({"storageType": "7"})") << 7;
}

void TestGMCaseMetadata::storageType()
{
    QFETCH(QByteArray, json);
    QFETCH(int, storageType);

    const GMCaseMetadata entry(QString::fromUtf8(json));
    QCOMPARE(int(entry.storageType()), storageType);
    QJsonObject written;
    entry.writeJson(written);
    QCOMPARE(written.value(QStringLiteral("storageType")), QString::number(storageType));
}

// Text that holds no JSON object reads like an object without keys. The malformed row lacks its
// closing brace, and the object inside the array row is not unwrapped.
void TestGMCaseMetadata::unreadableText_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("malformed")
        << QStringLiteral(R"({"id": "{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}")");
    QTest::newRow("array") << QStringLiteral(R"([{"firstName": "Ada", "storageType": 1}])");
    QTest::newRow("string") << QStringLiteral(R"("Ada")");
}

void TestGMCaseMetadata::unreadableText()
{
    QFETCH(QString, text);

    const GMCaseMetadata entry(text);
    QVERIFY(!entry.id().isNull());
    QVariantList fields = fieldsOf(entry);
    // No particular identifier can be expected for such text, so it is only checked for not being
    // null and then taken out.
    fields.removeFirst();
    QCOMPARE(fields, (QVariantList{"", "", "", "", false, "", 0, "invalid", "", "invalid", 0u,
                                   false, false}));
}

void TestGMCaseMetadata::writeJson_data()
{
    QTest::addColumn<MetadataEdit>("edit");
    QTest::addColumn<QByteArray>("json");

    const QString created = QString::number(earlier.toMSecsSinceEpoch());
    // The order of calls matters. setLastOpened(earlier) finds no created time and sets it, and it
    // also replaces the saved version, so setLastSavedVersion() has to come later.
    // setLastOpenedIfNewer(instant) then moves only the last-opened time, which is why the two
    // times in the expected JSON differ.
    QTest::newRow("every field") << MetadataEdit([](GMCaseMetadata &entry) {
        entry.setOwnerUID(QStringLiteral("owner-7"));
        entry.setFirstName(QStringLiteral("Ada"));
        entry.setLastName(QStringLiteral("Byron"));
        entry.setThumbnailPath(QStringLiteral("/cases/a/thumb.jpg"));
        entry.setIsSampleCase(true);
        entry.setSampleId(QStringLiteral("sample-3"));
        entry.setStorageType(GMCaseMetadata::CloudStorage);
        entry.setLastOpened(earlier);
        entry.setLastOpenedIfNewer(instant);
        entry.setLastSavedVersion(QStringLiteral("3.4.1"));
        // Above the signed 32-bit maximum of 2147483647, so a signed conversion on the way to JSON
        // would show as a negative number.
        entry.setChangesSequenceID(4000000000u);
    }) << QStringLiteral(R"({"id": "{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}",
                             "owner_uid": "owner-7", "firstName": "Ada", "lastName": "Byron",
                             "thumbnail": "/cases/a/thumb.jpg", "lastOpened": "%1",
                             "lastSavedVersion": "3.4.1", "changesSequenceID": 4000000000,
                             "storageType": "1", "created": "%2", "isSampleCase": true,
                             "sampleId": "sample-3", "confirmedInCloud": false})")
                 .arg(instantMs)
                 .arg(created)
                 .toUtf8();
    // Times that are not valid are written as empty text and not left out. Only sampleId is
    // missing from the expected object, because writeJson() does not touch that key here.
    QTest::newRow("no times") << MetadataEdit([](GMCaseMetadata &) {})
                              << QByteArray(R"({"id": "{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}",
                                                "owner_uid": "", "firstName": "",
                                                "lastName": "", "thumbnail": "",
                                                "lastOpened": "", "lastSavedVersion": "",
                                                "changesSequenceID": 0, "storageType": "0",
                                                "created": "", "isSampleCase": false,
                                                "confirmedInCloud": false})");
    // The setter used here leaves the entry's created time unset; only the written value borrows
    // the last-opened one. A single arg() call fills both %1 marks.
    QTest::newRow("no created time writes the last-opened one")
        << MetadataEdit([](GMCaseMetadata &entry) { entry.setLastOpenedIfNewer(instant); })
        << QStringLiteral(R"({"id": "{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}",
                             "owner_uid": "", "firstName": "", "lastName": "", "thumbnail": "",
                             "lastOpened": "%1", "lastSavedVersion": "",
                             "changesSequenceID": 0, "storageType": "0", "created": "%1",
                             "isSampleCase": false, "confirmedInCloud": false})")
               .arg(instantMs)
               .toUtf8();
}

void TestGMCaseMetadata::writeJson()
{
    QFETCH(MetadataEdit, edit);
    QFETCH(QByteArray, json);

    GMCaseMetadata entry(QUuid(QStringLiteral("{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}")));
    edit(entry);
    // writeJson() merges into the object it is given, so the test starts with two keys already
    // there. other must survive. sampleId is overwritten by an entry that has one, as in the first
    // row, and otherwise keeps its stale value.
    QJsonObject written{{QStringLiteral("sampleId"), QStringLiteral("stale")},
                        {QStringLiteral("other"), 1}};
    entry.writeJson(written);
    QJsonObject expected = parseJsonObject(json);
    expected.insert(QStringLiteral("other"), 1);
    if (!expected.contains(QStringLiteral("sampleId")))
        expected.insert(QStringLiteral("sampleId"), QStringLiteral("stale"));
    QCOMPARE(written, expected);
}

void TestGMCaseMetadata::jsonRoundTrip()
{
    QObject parent;
    GMCaseMetadata *source = describedEntry(&parent);
    // The extra millisecond shows that the text carries the full 1709287200251, and UTC shows that
    // the zone is lost on the way: the reader returns local time, hence the replaced element 8
    // below. setLastOpened() changes the saved version too, so the expected fields are taken from
    // source afterwards.
    source->setLastOpened(instant.addMSecs(1).toUTC());
    QJsonObject json;
    source->writeJson(json);

    const GMCaseMetadata read(
        QJsonDocument::fromJson(QJsonDocument(json).toJson()).object().toVariantMap());
    QVariantList expected = fieldsOf(*source);
    QVariantList actual = fieldsOf(read);
    QCOMPARE(actual.at(12), false); // has face data is never written
    expected.removeAt(12);
    actual.removeAt(12);
    expected[8] = QStringLiteral("%1 %2").arg(instantMs + 1).arg(int(Qt::LocalTime));
    QCOMPARE(actual, expected);
}

// Each row carries a setter call, the matching getter and the value it must return, so one test
// body serves setters with different argument types.
void TestGMCaseMetadata::plainSlots_data()
{
    QTest::addColumn<MetadataEdit>("edit");
    QTest::addColumn<MetadataField>("field");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("first name")
        << MetadataEdit([](GMCaseMetadata &e) { e.setFirstName(QStringLiteral("Ada")); })
        << MetadataField([](const GMCaseMetadata &e) { return QVariant(e.firstName()); })
        << QVariant(QStringLiteral("Ada"));
    QTest::newRow("last name")
        << MetadataEdit([](GMCaseMetadata &e) { e.setLastName(QStringLiteral("Byron")); })
        << MetadataField([](const GMCaseMetadata &e) { return QVariant(e.lastName()); })
        << QVariant(QStringLiteral("Byron"));
    QTest::newRow("thumbnail")
        << MetadataEdit([](GMCaseMetadata &e) { e.setThumbnailPath(QStringLiteral("t.jpg")); })
        << MetadataField([](const GMCaseMetadata &e) { return QVariant(e.thumbnailPath()); })
        << QVariant(QStringLiteral("t.jpg"));
    QTest::newRow("owner")
        << MetadataEdit([](GMCaseMetadata &e) { e.setOwnerUID(QStringLiteral("owner-7")); })
        << MetadataField([](const GMCaseMetadata &e) { return QVariant(e.ownerUID()); })
        << QVariant(QStringLiteral("owner-7"));
    QTest::newRow("sample flag")
        << MetadataEdit([](GMCaseMetadata &e) { e.setIsSampleCase(true); })
        << MetadataField([](const GMCaseMetadata &e) { return QVariant(e.isSampleCase()); })
        << QVariant(true);
    QTest::newRow("sample id")
        << MetadataEdit([](GMCaseMetadata &e) { e.setSampleId(QStringLiteral("sample-3")); })
        << MetadataField([](const GMCaseMetadata &e) { return QVariant(e.sampleId()); })
        << QVariant(QStringLiteral("sample-3"));
    QTest::newRow("last saved version")
        << MetadataEdit([](GMCaseMetadata &e) { e.setLastSavedVersion(QStringLiteral("2.9")); })
        << MetadataField([](const GMCaseMetadata &e) { return QVariant(e.lastSavedVersion()); })
        << QVariant(QStringLiteral("2.9"));
    QTest::newRow("changes sequence id")
        << MetadataEdit([](GMCaseMetadata &e) { e.setChangesSequenceID(4000000000u); })
        << MetadataField([](const GMCaseMetadata &e) {
               return QVariant(e.changesSequenceID());
           })
        << QVariant(4000000000u);
}

void TestGMCaseMetadata::plainSlots()
{
    QFETCH(MetadataEdit, edit);
    QFETCH(MetadataField, field);
    QFETCH(QVariant, value);

    GMCaseMetadata entry{QUuid::createUuid()};
    // The spies start after construction and count only what edit causes. Two edits with the same
    // value give two metadataChanged signals, so a listener cannot take the signal as proof that
    // something differs.
    QSignalSpy changed(&entry, &GMCaseMetadata::metadataChanged);
    QSignalSpy storageChanged(&entry, &GMCaseMetadata::storageTypeChanged);
    edit(entry);
    QCOMPARE(field(entry), value);
    // A value that does not change still reports a change.
    edit(entry);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(storageChanged.count(), 0);
}

// Numbers other than the two known types, here 2 and -1, are cast to the enum and leave type and
// signals untouched. Setting 0 on a new entry, which already has 0, still emits both signals.
void TestGMCaseMetadata::setStorageType_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("storageType");
    QTest::addColumn<QStringList>("signalsEmitted");

    const QStringList both{QStringLiteral("storageTypeChanged"),
                           QStringLiteral("metadataChanged")};
    QTest::newRow("cloud") << 1 << 1 << both;
    QTest::newRow("local again") << 0 << 0 << both;
    QTest::newRow("two ignored") << 2 << 0 << QStringList();
    QTest::newRow("negative ignored") << -1 << 0 << QStringList();
}

void TestGMCaseMetadata::setStorageType()
{
    QFETCH(int, value);
    QFETCH(int, storageType);
    QFETCH(QStringList, signalsEmitted);

    GMCaseMetadata entry{QUuid::createUuid()};
    QStringList emitted;
    // Two spies would give counts but not the order between the signals. Both lambdas append to
    // one list, which pins storageTypeChanged before metadataChanged. Everything lives in one
    // thread, so the slots run directly and the list is complete once the setter returns.
    connect(&entry, &GMCaseMetadata::storageTypeChanged, this,
            [&emitted] { emitted << QStringLiteral("storageTypeChanged"); });
    connect(&entry, &GMCaseMetadata::metadataChanged, this,
            [&emitted] { emitted << QStringLiteral("metadataChanged"); });
    entry.setStorageType(GMCaseMetadata::StorageType(value));
    QCOMPARE(int(entry.storageType()), storageType);
    QCOMPARE(emitted, signalsEmitted);
}

// The setter stores the time it is given, even an invalid one, records the application's version
// as the last saved one, and fills the created time only if it is missing. The version goes
// through its parsed number: 03.5.10-beta2 loses the leading zero and the suffix and becomes
// 3.5.10.
void TestGMCaseMetadata::setLastOpened_data()
{
    QTest::addColumn<QString>("applicationVersion");
    QTest::addColumn<QDateTime>("createdBefore");
    QTest::addColumn<QDateTime>("lastOpened");
    QTest::addColumn<QString>("lastSavedVersion");
    QTest::addColumn<QDateTime>("createdAfter");

    QTest::newRow("no created time takes it")
        << QStringLiteral("3.5.0") << QDateTime() << instant << QStringLiteral("3.5.0")
        << instant;
    QTest::newRow("created time stays")
        << QStringLiteral("3.5.0") << earlier << instant << QStringLiteral("3.5.0") << earlier;
    QTest::newRow("version printed back from its number")
        << QStringLiteral("03.5.10-beta2") << earlier << instant << QStringLiteral("3.5.10")
        << earlier;
    QTest::newRow("invalid time is still stored")
        << QStringLiteral("3.5.0") << earlier << QDateTime() << QStringLiteral("3.5.0")
        << earlier;
}

void TestGMCaseMetadata::setLastOpened()
{
    QFETCH(QString, applicationVersion);
    QFETCH(QDateTime, createdBefore);
    QFETCH(QDateTime, lastOpened);
    QFETCH(QString, lastSavedVersion);
    QFETCH(QDateTime, createdAfter);

    const QString previousVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(applicationVersion);
    // The application version is global to the process, and a failed QCOMPARE returns from the
    // function at once. The guard puts the old version back on that path as well.
    const auto restore = qScopeGuard(
        [&previousVersion] { QCoreApplication::setApplicationVersion(previousVersion); });

    QVariantMap stored{{QStringLiteral("lastSavedVersion"), QStringLiteral("1.0")}};
    if (createdBefore.isValid())
        stored.insert(QStringLiteral("created"), createdBefore.toMSecsSinceEpoch());
    GMCaseMetadata entry(stored);
    // A last-opened time in the stored map would also fill the created time while reading, which
    // would defeat the row that has none. It is therefore set afterwards, and before the spy
    // exists, so that its signal is not counted.
    entry.setLastOpenedIfNewer(earlier.addDays(-1));
    QSignalSpy changed(&entry, &GMCaseMetadata::metadataChanged);

    entry.setLastOpened(lastOpened);
    QCOMPARE(entry.lastOpened(), lastOpened);
    QCOMPARE(entry.lastSavedVersion(), lastSavedVersion);
    QCOMPARE(entry.createdAt(), createdAfter);
    QCOMPARE(changed.count(), 1);
}

// A time is taken only if it is valid and strictly later than the current one; with no current
// time, a valid one is enough. The comparison goes by instant, so the same moment in local time is
// not newer than in UTC.
void TestGMCaseMetadata::setLastOpenedIfNewer_data()
{
    QTest::addColumn<QDateTime>("current");
    QTest::addColumn<QDateTime>("given");
    QTest::addColumn<bool>("taken");

    QTest::newRow("later") << instant << later << true;
    QTest::newRow("earlier") << instant << earlier << false;
    QTest::newRow("same instant in another zone") << instant << instant.toLocalTime() << false;
    QTest::newRow("invalid given") << instant << QDateTime() << false;
    QTest::newRow("none yet") << QDateTime() << earlier << true;
    QTest::newRow("none yet, invalid given") << QDateTime() << QDateTime() << false;
}

void TestGMCaseMetadata::setLastOpenedIfNewer()
{
    QFETCH(QDateTime, current);
    QFETCH(QDateTime, given);
    QFETCH(bool, taken);

    // createdAt is given explicitly. Otherwise it would be filled from lastOpened, or stay unset,
    // and the last check could not compare it with a fixed time.
    QVariantMap stored{{QStringLiteral("lastSavedVersion"), QStringLiteral("1.0")},
                       {QStringLiteral("createdAt"), earlier.addDays(-1)}};
    if (current.isValid())
        stored.insert(QStringLiteral("lastOpened"), current);
    GMCaseMetadata entry(stored);
    QSignalSpy changed(&entry, &GMCaseMetadata::metadataChanged);

    QCOMPARE(entry.setLastOpenedIfNewer(given), taken);
    QCOMPARE(entry.lastOpened(), taken ? given : current);
    // A refused time emits nothing, unlike the plain setters, which signal even when the value
    // stays the same.
    QCOMPARE(changed.count(), taken ? 1 : 0);
    // Nothing else changes.
    QCOMPARE(entry.lastSavedVersion(), QStringLiteral("1.0"));
    QCOMPARE(entry.createdAt(), earlier.addDays(-1));
}

void TestGMCaseMetadata::updateFrom()
{
    QObject parent;
    const GMCaseMetadata *source = describedEntry(&parent);
    GMCaseMetadata entry(parseJsonObject(R"({"id": "{00000000-0000-0000-0000-00000000002a}",
                                   "firstName": "Old", "changesSequenceID": 5,
                                   "confirmedInCloud": false, "storageType": 0})")
                             .toVariantMap());
    QSignalSpy changed(&entry, &GMCaseMetadata::metadataChanged);
    QSignalSpy storageChanged(&entry, &GMCaseMetadata::storageTypeChanged);

    entry.updateFrom(*source);
    QVariantList expected = fieldsOf(*source);
    // The merge leaves three fields of the receiving entry alone: its identifier, its changes
    // sequence id of 5 and its cloud confirmation. They are put back into the expected list by
    // their fieldsOf() positions; the face data flag at 12 does come from the source.
    expected[0] = QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000002a}"));
    expected[11] = 5u;
    expected[13] = false;
    QCOMPARE(fieldsOf(entry), expected);
    QCOMPARE(changed.count(), 1);
    // The storage type goes from 0 to 1 here without storageTypeChanged, so a listener that
    // depends on the type has to watch metadataChanged to notice a merge.
    QCOMPARE(storageChanged.count(), 0);
}

void TestGMCaseMetadata::debugOutput()
{
    QObject parent;
    GMCaseMetadata *cloud = describedEntry(&parent);
    const GMCaseMetadata local(QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000002a}")));

    // The expected text is built with the same stream operators, so the test fixes the order, the
    // spacing and the storage word, but not how Qt itself prints a QUuid or a QDateTime.
    const auto expected = [](const GMCaseMetadata *entry, const char *storage) {
        QString text;
        QDebug(&text).nospace() << '(' << entry->id() << ' ' << entry->firstName() << ' '
                                << entry->lastName() << ' ' << storage << ' '
                                << entry->lastOpened() << ' ' << entry->createdAt() << ' '
                                << entry->changesSequenceID() << ')';
        return text;
    };
    QCOMPARE(debugText(cloud), expected(cloud, "Cloud"));
    QCOMPARE(debugText(&local), expected(&local, "Local"));
    cloud->setStorageType(GMCaseMetadata::LocalStorage);
    // The word follows the current type and not the one first read. QDebug puts quotes round a
    // QString, hence the quoted name.
    QVERIFY(debugText(cloud).contains(QStringLiteral("\"Byron\" Local QDateTime(")));
    // A null pointer must be caught before any getter is called.
    QCOMPARE(debugText(nullptr), QStringLiteral("(null)"));
}

QTEST_GUILESS_MAIN(TestGMCaseMetadata)
#include "tst_gmcasemetadata.moc"
