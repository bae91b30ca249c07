/*
 * Checks how a GMCaseFile turns into JSON and back: which keys appear, how ids, dates, the user
 * photo counter and variation kinds are converted, and what the reader does with absent or
 * mistyped values. Tests feed JSON text through parseJsonObject into readFromJson, then compare
 * getters or the output of writeToJson. The fallbacks run from a table whose rows pair a document
 * with a function that pulls one value out of the case. No case object is shared between tests,
 * but the date checks rely on the time zone that main sets before Qt starts.
 */
#include "storage/GMCaseFile.h"

#include "../../support/JsonText.h"
#include "documents/CasePhotosModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCasePhoto.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QTest>

#include <ctime>
#include <functional>

using CaseField = std::function<QVariant(const GMCaseFile &)>;
// Lets a function travel through a QTest data column, which stores its cells by meta type;
// addColumn and QFETCH below need it.
Q_DECLARE_METATYPE(CaseField)

namespace {

const QString sceneOne = QStringLiteral("{00000000-0000-0000-0000-000000000001}");

// Sorting makes the comparison independent of insertion order. Expected lists must follow the same
// case-sensitive order, for example lastModifiedDate, lastName, lastUserTag, because M, N and U
// decide.
QStringList sortedKeys(const QJsonObject &json)
{
    QStringList keys = json.keys();
    keys.sort();
    return keys;
}

// Flattens each variation to "type|id|name" so that one comparison covers content and order. It
// returns a QVariant so that it fits the CaseField signature as it stands.
QVariant entries(const GMCaseFile &file)
{
    QStringList texts;
    for (const GMCaseFile::SceneMeta &meta : file.scenesMeta())
        texts.append(meta.sceneDataType + u'|' + meta.sceneId + u'|' + meta.name);
    return texts;
}

} // namespace

class TestGMCaseFileJson : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenKeys();
    void fullCaseRoundTrip();
    void lastModifiedIsUtcToTheSecond();
    void readerFallbacks_data();
    void readerFallbacks();
    void readerKeepsWhatTheDocumentDoesNotName();
    void readerReplacesTheCalibrationRecord();
};

// Guards the zone first: 14:07:09 local has to be 12:07:09 UTC, or the date tests would fail for a
// reason unrelated to the case file.
void TestGMCaseFileJson::initTestCase()
{
    // The zone is set by main before Qt reads it.
    QCOMPARE(QDateTime(QDate(2024, 5, 6), QTime(14, 7, 9)).offsetFromUtc(), 2 * 3600);
}

void TestGMCaseFileJson::writtenKeys()
{
    // A bare case omits what it does not have, but always lists its variations.
    const GMCaseFile bare;
    QJsonObject json;
    bare.writeToJson(json);
    // Twelve keys, against fifteen for the full case: frontalFaceData, sampleId and
    // active_scene_id are the ones left out while unset.
    QCOMPARE(sortedKeys(json),
             (QStringList{"calibrationInfo", "concerns", "firstName", "id", "isSample",
                          "lastModifiedDate", "lastName", "lastUserTag", "notes", "owner_uid",
                          "photos", "scenes_meta"}));
    QCOMPARE(json.value("id").toString(), QUuid().toString());
    // A date that was never set is written as an empty string; the key stays. QJsonValue equality
    // also compares types, so here and below null, a number 100 or the text "false" would fail.
    QCOMPARE(json.value("lastModifiedDate"), QJsonValue(QString()));
    QCOMPARE(json.value("scenes_meta"), QJsonValue(QJsonArray()));
    QCOMPARE(json.value("photos"), QJsonValue(QJsonArray()));
    QCOMPARE(json.value("lastUserTag"), QJsonValue(QStringLiteral("100")));
    QCOMPARE(json.value("isSample"), QJsonValue(false));
}

void TestGMCaseFileJson::fullCaseRoundTrip()
{
    const QJsonObject stored = parseJsonObject(R"({
        "id": "{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}", "owner_uid": "owner-9",
        "firstName": "Ada", "lastName": "Byron", "concerns": "gap", "notes": "n",
        "isSample": true, "sampleId": "sample-2", "lastModifiedDate": "2024-05-06T12:07:09Z",
        "calibrationInfo": {"midlineX": 3},
        "photos": [{"identifier": "frontal", "filename": "RequiredFrontal.jpg", "imageTag": 0, "is_set": true},
                   {"identifier": "u", "filename": "user_photo_101.jpg", "imageTag": 101}],
        "lastUserTag": "105",
        "scenes_meta": [{"scene_id": "{00000000-0000-0000-0000-000000000001}", "name": "One",
                         "scene_data_type": "c_json"}],
        "active_scene_id": "{00000000-0000-0000-0000-000000000001}"})");
    GMCaseFile file;
    FaceData face;
    face.setFaceRect(QRectF(1, 2, 3, 4));
    // The stored document has no frontalFaceData, so this face must survive the read for its key
    // to show up in the written object.
    file.setFrontalFaceData(face);
    file.readFromJson(stored);
    QJsonObject written;
    file.writeToJson(written);

    QCOMPARE(sortedKeys(written),
             (QStringList{"active_scene_id", "calibrationInfo", "concerns", "firstName",
                          "frontalFaceData", "id", "isSample", "lastModifiedDate", "lastName",
                          "lastUserTag", "notes", "owner_uid", "photos", "sampleId",
                          "scenes_meta"}));
    // These values must come back unchanged. Two absent keys would also compare equal, which the
    // key list above rules out for the written side. The key doubles as the failure message.
    for (const char *key : {"id", "owner_uid", "firstName", "lastName", "concerns", "notes",
                            "isSample", "sampleId", "lastModifiedDate", "lastUserTag",
                            "scenes_meta", "active_scene_id"})
        QVERIFY2(written.value(key) == stored.value(key), key);
    QCOMPARE(written.value("photos").toArray().size(), 2);

    // The face data travels as Base64 of its own JSON text, byte for byte.
    const QByteArray faceText = written.value("frontalFaceData").toString().toLatin1();
    QCOMPARE(QByteArray::fromBase64(faceText), face.toJson());
    // Decoding alone proves too little, since fromBase64 skips foreign characters by default; this
    // pins the exact encoded text, without line breaks.
    QCOMPARE(faceText, face.toJson().toBase64());

    // The stored counter, not the highest tag present, decides the next user photo.
    QCOMPARE(file.photosModel()->addPhoto(), 106);
}

void TestGMCaseFileJson::lastModifiedIsUtcToTheSecond()
{
    GMCaseFile file;
    file.readFromJson(parseJsonObject(R"({"lastModifiedDate": "2024-05-06T14:07:09.520+02:00"})"));
    // Reading keeps the 520 milliseconds; they are lost only on writing, where 14:07:09.520+02:00
    // becomes 12:07:09Z.
    QCOMPARE(file.lastModified(), QDateTime(QDate(2024, 5, 6), QTime(14, 7, 9, 520)));

    QJsonObject written;
    file.writeToJson(written);
    QCOMPARE(written.value("lastModifiedDate").toString(), QStringLiteral("2024-05-06T12:07:09Z"));

    GMCaseFile again;
    again.readFromJson(written);
    QCOMPARE(again.lastModified(), QDateTime(QDate(2024, 5, 6), QTime(14, 7, 9)));
    // QDateTime equality compares instants, so a UTC value would pass the line above; the local
    // time spec needs its own check.
    QCOMPARE(again.lastModified().timeSpec(), Qt::LocalTime);
}

void TestGMCaseFileJson::readerFallbacks_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<CaseField>("field");
    QTest::addColumn<QVariant>("expected");

    const CaseField id = [](const GMCaseFile &f) { return QVariant(f.id()); };
    const CaseField photoCount = [](const GMCaseFile &f) { return QVariant(f.photosModel()->photos().size()); };
    // Adding a photo is the way to see the counter, so this accessor changes the model and gives
    // the expected tag only on its first call.
    const CaseField nextUserTag = [](const GMCaseFile &f) { return QVariant(f.photosModel()->addPhoto()); };
    const CaseField sample = [](const GMCaseFile &f) { return QVariant(f.isSampleCase()); };
    const CaseField variations = entries;
    const CaseField lastModified = [](const GMCaseFile &f) { return QVariant(f.lastModified().isValid()); };
    const CaseField faceRect = [](const GMCaseFile &f) { return QVariant(f.frontalFaceData().faceRect()); };
    const QUuid uuid(QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}"));

    QTest::newRow("no id") << QByteArray("{}") << id << QVariant(QUuid());
    QTest::newRow("id without braces") << QByteArray(R"({"id": "5b1e2c4d-0a9f-4e3b-8c7d-112233445566"})")
                                       << id << QVariant(uuid);
    QTest::newRow("id no uuid") << QByteArray(R"({"id": "case-7"})") << id << QVariant(QUuid());
    QTest::newRow("isSample no boolean") << QByteArray(R"({"isSample": "true"})") << sample << QVariant(false);
    QTest::newRow("date does not parse") << QByteArray(R"({"lastModifiedDate": "yesterday"})")
                                         << lastModified << QVariant(false);
    // An absent list leaves the four default slots in place, while a present but empty list is
    // honoured and leaves none.
    QTest::newRow("no photos") << QByteArray("{}") << photoCount << QVariant(qsizetype(4));
    QTest::newRow("empty photos") << QByteArray(R"({"photos": []})") << photoCount << QVariant(qsizetype(0));
    QTest::newRow("user tag from the photos")
        << QByteArray(R"({"photos": [{"imageTag": 101}]})") << nextUserTag << QVariant(102);
    QTest::newRow("user tag stored")
        << QByteArray(R"({"photos": [{"imageTag": 101}], "lastUserTag": "105"})") << nextUserTag << QVariant(106);
    // Read as a floating-point number, "1e3" would be 1000 and the next tag 1001. The text is
    // rejected instead, and the highest photo tag decides: 101 gives 102.
    QTest::newRow("user tag no decimal number")
        << QByteArray(R"({"photos": [{"imageTag": 101}], "lastUserTag": "1e3"})") << nextUserTag << QVariant(102);
    QTest::newRow("user tag no text")
        << QByteArray(R"({"photos": [{"imageTag": 101}], "lastUserTag": 105})") << nextUserTag << QVariant(102);
    // In order: a missing kind reads as b_binary, the number 4 as c_pbin, a name that is no text
    // becomes empty, and an entry that is no object still yields a default variation, so the list
    // keeps its length.
    QTest::newRow("variation kinds")
        << QByteArray(R"({"scenes_meta": [{"scene_id": "a", "name": "A"},
                                            {"scene_id": "b", "name": "B", "scene_data_type": 4},
                                            {"scene_id": "c", "name": 7, "scene_data_type": "c_json"},
                                            "not an entry"]})")
        << variations
        << QVariant(QStringList{"b_binary|a|A", "c_pbin|b|B", "c_json|c|", "b_binary||"});
    FaceData face;
    face.setFaceRect(QRectF(1, 2, 3, 4));
    QByteArray faceText = face.toJson().toBase64();
    // The inserted backslash and n form a JSON escape, so after parsing the text holds an
    // exclamation mark, a space and a real line break. The Base64 decoder has to skip all three.
    faceText.insert(8, "! \\n");
    QTest::newRow("face data with stray characters")
        << QByteArray(R"({"frontalFaceData": ")" + faceText + R"("})")
        << faceRect << QVariant(QRectF(1, 2, 3, 4));
}

void TestGMCaseFileJson::readerFallbacks()
{
    QFETCH(QByteArray, document);
    QFETCH(CaseField, field);
    QFETCH(QVariant, expected);

    GMCaseFile file;
    file.readFromJson(parseJsonObject(document));
    // The accessor runs before the flag check, so in the user tag rows addPhoto has to leave the
    // flags at 0 as well.
    QCOMPARE(field(file), expected);
    // Reading is no change of the case.
    QCOMPARE(file.dirtyFlags(), 0u);
}

void TestGMCaseFileJson::readerKeepsWhatTheDocumentDoesNotName()
{
    GMCaseFile file;
    file.setOwnerUid(QStringLiteral("owner"));
    file.setFirstName(QStringLiteral("Ada"));
    file.setPrimaryConcerns(QStringLiteral("gap"));
    file.setNotes(QStringLiteral("n"));
    file.setSampleId(QStringLiteral("s"));
    // Seeds one variation directly. The array is wrapped in an object because parseJsonObject
    // returns objects only.
    file.readScenesMeta(parseJsonObject(R"({"a": [{"scene_id": "x", "name": "X", "scene_data_type": "c_pbin"}]})")
                            .value("a").toArray());
    file.readFromJson(parseJsonObject(R"({"scenes_meta": [{"scene_id": "y", "name": "Y", "scene_data_type": "c_pbin"}],
                                          "active_scene_id": "y"})"));

    QCOMPARE(file.ownerUid(), QStringLiteral("owner"));
    QCOMPARE(file.primaryConcerns(), QStringLiteral("gap"));
    QCOMPARE(file.notes(), QStringLiteral("n"));
    QCOMPARE(file.sampleId(), QStringLiteral("s"));
    // The names are always read.
    QCOMPARE(file.firstName(), QString());
    // Entries are appended to the list, not merged into it.
    QCOMPARE(entries(file), QVariant(QStringList{"c_pbin|x|X", "c_pbin|y|Y"}));
    QCOMPARE(file.activeSceneId(), QStringLiteral("y"));

    // An empty document leaves the variations and the active id as they were, so reading does not
    // reset a case.
    file.readFromJson(QJsonObject());
    QCOMPARE(file.scenesMeta().size(), 2);
    QCOMPARE(file.activeSceneId(), QStringLiteral("y"));
}

void TestGMCaseFileJson::readerReplacesTheCalibrationRecord()
{
    GMCaseFile file;
    // Holding the shared pointer shows whether the reader swaps the record or edits it in place.
    // It swaps: the marker 9 stays in the old record and the new one starts at 0, so code that
    // keeps a record across a read must fetch it again.
    const std::shared_ptr<GMCaseCalibrationInfo> held = file.calibrationInfo();
    QCOMPARE(held->scaleCalibrationMeasures().size(), 1);
    held->setMidlineX(9);

    file.readFromJson(parseJsonObject(R"({"calibrationInfo": "not an object"})"));
    // A record read from nothing: no scale measure, unlike a new case's record.
    QVERIFY(file.calibrationInfo() != held);
    QCOMPARE(file.calibrationInfo()->scaleCalibrationMeasures().size(), 0);
    QCOMPARE(file.calibrationInfo()->midlineX(), 0.f);
    QCOMPARE(held->midlineX(), 9.f);
}

// Written out because QTEST_MAIN leaves no place to set the zone ahead of the application object.
int main(int argc, char *argv[])
{
    // A zone two hours ahead of UTC without daylight saving, before any Qt time call.
    qputenv("TZ", "<+02>-2");
    // POSIX zone offsets count westwards, so -2 means two hours east of UTC; the angle brackets
    // allow a sign and digits in the zone name.
    tzset();
    QGuiApplication app(argc, argv);
    TestGMCaseFileJson test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gmcasefilejson.moc"
