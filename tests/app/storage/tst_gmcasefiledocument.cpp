/*
 * Checks how GMCaseFile is written to and read from its two document forms, JSON and Firestore
 * fields. The round trips compare whole documents, while the table tests read one small document
 * per row and take a single value back through a CaseField function. The two readers treat missing
 * and ill-typed values differently, and the tables pin down both sets of rules. The expected times
 * rely on a fixed time zone, which main sets before the application object exists and initTestCase
 * confirms before the other tests run.
 */
#include "storage/GMCaseFile.h"

#include "../../support/JsonText.h"
#include "documents/CasePhotosModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCasePhoto.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <functional>

using CaseField = std::function<QVariant(const GMCaseFile &)>;
// The test tables store columns of these two types. The Firestore map is named by its alias,
// because the comma in a written-out template type would split the macro's argument.
Q_DECLARE_METATYPE(CaseField)
Q_DECLARE_METATYPE(firebase::firestore::MapFieldValue)

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

const QString sceneOne = QStringLiteral("{00000000-0000-0000-0000-000000000001}");

// Sorted, so that the expected lists can be written in alphabetical order for this form and for
// the Firestore fields alike.
QStringList sortedKeys(const QJsonObject &json)
{
    QStringList keys = json.keys();
    keys.sort();
    return keys;
}

// A document with every key, and a face found on the photo to go with it.
QJsonObject fullDocument()
{
    // The counter 105 is higher than the highest tag present, 101, so a test can tell which of the
    // two was used. There is no frontalFaceData key; tests that need a face set it on the case.
    return parseJsonObject(R"({
        "id": "{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}", "owner_uid": "owner-9",
        "firstName": "Ada", "lastName": "Byron", "concerns": "gap", "notes": "n",
        "isSample": true, "sampleId": "sample-2", "lastModifiedDate": "2024-05-06T12:07:09Z",
        "calibrationInfo": {"midlineX": 3, "baseOrientations": {"RequiredFrontal.jpg": 1}},
        "photos": [{"identifier": "frontal", "filename": "RequiredFrontal.jpg", "imageTag": 0, "is_set": true},
                   {"identifier": "u", "filename": "user_photo_101.jpg", "imageTag": 101}],
        "lastUserTag": "105",
        "scenes_meta": [{"scene_id": "{00000000-0000-0000-0000-000000000001}", "name": "One",
                         "scene_data_type": "c_json"}],
        "active_scene_id": "{00000000-0000-0000-0000-000000000001}"})");
}

// A face with a rectangle is enough to make the writer add the frontalFaceData key, which a case
// without a face leaves out.
FaceData frontalFace()
{
    FaceData face;
    face.setFaceRect(QRectF(1, 2, 3, 4));
    return face;
}

// The Firestore map is unordered, so without the sort the keys could come in any order and a
// comparison with a list would be unreliable.
QStringList sortedKeys(const MapFieldValue &fields)
{
    QStringList keys;
    for (const auto &[key, value] : fields)
        keys.append(QString::fromStdString(key));
    keys.sort();
    return keys;
}

FieldValue text(const char *value)
{
    return FieldValue::String(value);
}

// Flattens every entry to type|id|name, so that one comparison covers number, order and content.
// An empty part keeps its bars, as in "|b|". The result is a QVariant so that the function can
// serve as a CaseField as it stands.
QVariant entries(const GMCaseFile &file)
{
    QStringList texts;
    for (const GMCaseFile::SceneMeta &meta : file.scenesMeta())
        texts.append(meta.sceneDataType + u'|' + meta.sceneId + u'|' + meta.name);
    return texts;
}

} // namespace

// initTestCase runs before the other slots, and Qt Test runs none of them if it fails. Apart from
// the time zone they share no state.
class TestGMCaseFileDocument : public QObject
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
    void cloudWrittenKeys();
    void jsonThroughTheCloud();
    void cloudReaderFallbacks_data();
    void cloudReaderFallbacks();
    void cloudTimeOfTheLastChange();
};

// Under the zone set by main, 14:07:09 local time is 12:07:09 UTC, an offset of 7200 seconds. The
// expected times in the other tests are built as local times and would be wrong under any other
// offset.
void TestGMCaseFileDocument::initTestCase()
{
    // The zone is set by main before Qt reads it.
    QCOMPARE(QDateTime(QDate(2024, 5, 6), QTime(14, 7, 9)).offsetFromUtc(), 2 * 3600);
}

void TestGMCaseFileDocument::writtenKeys()
{
    // A bare case omits what it does not have, but always lists its variations.
    const GMCaseFile bare;
    QJsonObject json;
    bare.writeToJson(json);
    // The full key list is compared, so an extra key fails as well as a missing one. Left out here
    // are sampleId, frontalFaceData and active_scene_id.
    QCOMPARE(sortedKeys(json),
             (QStringList{"calibrationInfo", "concerns", "firstName", "id", "isSample",
                          "lastModifiedDate", "lastName", "lastUserTag", "notes", "owner_uid",
                          "photos", "scenes_meta"}));
    QCOMPARE(json.value("id").toString(), QUuid().toString());
    // A case that was never changed has an invalid time, which is written as empty text; the key
    // stays.
    QCOMPARE(json.value("lastModifiedDate"), QJsonValue(QString()));
    QCOMPARE(json.value("scenes_meta"), QJsonValue(QJsonArray()));
    QCOMPARE(json.value("photos"), QJsonValue(QJsonArray()));
    // A new model starts counting at 100. The counter is stored as text, and the reader insists on
    // that: it ignores a JSON number.
    QCOMPARE(json.value("lastUserTag"), QJsonValue(QStringLiteral("100")));
    QCOMPARE(json.value("isSample"), QJsonValue(false));
}

void TestGMCaseFileDocument::fullCaseRoundTrip()
{
    const QJsonObject stored = fullDocument();
    GMCaseFile file;
    const FaceData face = frontalFace();
    // Set before the read. The document has no key for the face, so it has to outlast the reading
    // to appear among the written keys.
    file.setFrontalFaceData(face);
    file.readFromJson(stored);
    QJsonObject written;
    file.writeToJson(written);

    QCOMPARE(sortedKeys(written),
             (QStringList{"active_scene_id", "calibrationInfo", "concerns", "firstName",
                          "frontalFaceData", "id", "isSample", "lastModifiedDate", "lastName",
                          "lastUserTag", "notes", "owner_uid", "photos", "sampleId",
                          "scenes_meta"}));
    // These values must come back exactly as stored, down to the braces of the id and the Z of the
    // date. The photos and the calibration record are written by their own classes and are not
    // compared key by key here.
    for (const char *key : {"id", "owner_uid", "firstName", "lastName", "concerns", "notes",
                            "isSample", "sampleId", "lastModifiedDate", "lastUserTag",
                            "scenes_meta", "active_scene_id"})
        QVERIFY2(written.value(key) == stored.value(key), key);
    // Two rows, as stored: the default photos are added only if the document has no list of
    // photos.
    QCOMPARE(written.value("photos").toArray().size(), 2);

    // The face data travels as Base64 of its own JSON text, byte for byte.
    const QByteArray faceText = written.value("frontalFaceData").toString().toLatin1();
    // Decoding skips characters outside the Base64 alphabet, so this check alone would miss stray
    // ones; the next one compares the encoded text itself.
    QCOMPARE(QByteArray::fromBase64(faceText), face.toJson());
    QCOMPARE(faceText, face.toJson().toBase64());

    // The stored counter, not the highest tag present, decides the next user photo.
    QCOMPARE(file.photosModel()->addPhoto(), 106);
}

// 14:07:09.520 at +02:00 is read to the millisecond but written as 12:07:09Z. It is moved to UTC
// and the fraction is cut off; rounding would give 10 seconds. One trip through the document
// therefore loses the 520 ms.
void TestGMCaseFileDocument::lastModifiedIsUtcToTheSecond()
{
    GMCaseFile file;
    file.readFromJson(parseJsonObject(R"({"lastModifiedDate": "2024-05-06T14:07:09.520+02:00"})"));
    QCOMPARE(file.lastModified(), QDateTime(QDate(2024, 5, 6), QTime(14, 7, 9, 520)));

    QJsonObject written;
    file.writeToJson(written);
    QCOMPARE(written.value("lastModifiedDate").toString(), QStringLiteral("2024-05-06T12:07:09Z"));

    GMCaseFile again;
    again.readFromJson(written);
    QCOMPARE(again.lastModified(), QDateTime(QDate(2024, 5, 6), QTime(14, 7, 9)));
    // Two times for the same moment compare equal whatever their zone, so local time has to be
    // checked separately.
    QCOMPARE(again.lastModified().timeSpec(), Qt::LocalTime);
}

// Each row gives a document, a function that picks one value from the case, and the value
// expected. For the photos, a missing key and an empty array mean different things: the first
// brings the four default rows, the second leaves none.
void TestGMCaseFileDocument::readerFallbacks_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<CaseField>("field");
    QTest::addColumn<QVariant>("expected");

    const CaseField id = [](const GMCaseFile &f) { return QVariant(f.id()); };
    const CaseField photoCount = [](const GMCaseFile &f) { return QVariant(f.photosModel()->photos().size()); };
    // Looks at the counter through its effect: addPhoto returns the new photo's tag, which is one
    // above the counter.
    const CaseField nextUserTag = [](const GMCaseFile &f) { return QVariant(f.photosModel()->addPhoto()); };
    const CaseField sample = [](const GMCaseFile &f) { return QVariant(f.isSampleCase()); };
    const CaseField variations = entries;
    const CaseField lastModified = [](const GMCaseFile &f) { return QVariant(f.lastModified().isValid()); };
    const CaseField faceRect = [](const GMCaseFile &f) { return QVariant(f.frontalFaceData().faceRect()); };
    const QUuid uuid(QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}"));

    QTest::newRow("no id") << QByteArray("{}") << id << QVariant(QUuid());
    // QUuid accepts the text with or without braces. Any other text, as in the next row, gives the
    // null id.
    QTest::newRow("id without braces") << QByteArray(R"({"id": "5b1e2c4d-0a9f-4e3b-8c7d-112233445566"})")
                                       << id << QVariant(uuid);
    QTest::newRow("id no uuid") << QByteArray(R"({"id": "case-7"})") << id << QVariant(QUuid());
    // Only a JSON boolean counts, so the text "true" is read as false.
    QTest::newRow("isSample no boolean") << QByteArray(R"({"isSample": "true"})") << sample << QVariant(false);
    QTest::newRow("date does not parse") << QByteArray(R"({"lastModifiedDate": "yesterday"})")
                                         << lastModified << QVariant(false);
    QTest::newRow("no photos") << QByteArray("{}") << photoCount << QVariant(qsizetype(4));
    QTest::newRow("empty photos") << QByteArray(R"({"photos": []})") << photoCount << QVariant(qsizetype(0));
    // The highest tag in the list, 101, gives 102 next. A stored counter goes before it, so "105"
    // gives 106. The counter has to be text and a plain decimal number: "1e3" and the unquoted 105
    // are both ignored, which leads back to 102.
    QTest::newRow("user tag from the photos")
        << QByteArray(R"({"photos": [{"imageTag": 101}]})") << nextUserTag << QVariant(102);
    QTest::newRow("user tag stored")
        << QByteArray(R"({"photos": [{"imageTag": 101}], "lastUserTag": "105"})") << nextUserTag << QVariant(106);
    QTest::newRow("user tag no decimal number")
        << QByteArray(R"({"photos": [{"imageTag": 101}], "lastUserTag": "1e3"})") << nextUserTag << QVariant(102);
    QTest::newRow("user tag no text")
        << QByteArray(R"({"photos": [{"imageTag": 101}], "lastUserTag": 105})") << nextUserTag << QVariant(102);
    // A missing type becomes b_binary, while a type that is no text becomes c_pbin. A name that is
    // no text becomes empty. Even an entry that is no object is kept, with empty id and name,
    // which gives "b_binary||".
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
    // The doubled backslash leaves \n in the document, which the JSON parser turns into a line
    // break. The Base64 text then has an exclamation mark, a space and a line break after its
    // eighth character, and decoding has to skip them.
    faceText.insert(8, "! \\n");
    QTest::newRow("face data with stray characters")
        << QByteArray(R"({"frontalFaceData": ")" + faceText + R"("})")
        << faceRect << QVariant(QRectF(1, 2, 3, 4));
}

void TestGMCaseFileDocument::readerFallbacks()
{
    QFETCH(QByteArray, document);
    QFETCH(CaseField, field);
    QFETCH(QVariant, expected);

    // Every row starts from a new case, so the value can come only from the document or from the
    // reader's fallback.
    GMCaseFile file;
    file.readFromJson(parseJsonObject(document));
    QCOMPARE(field(file), expected);
    // Reading is no change of the case.
    QCOMPARE(file.dirtyFlags(), 0u);
}

// A missing key leaves owner, concerns, notes and sample id as they were, but clears the first
// name. Reading into a case that already has content therefore mixes old and new, most visibly in
// the list of variations, which grows.
void TestGMCaseFileDocument::readerKeepsWhatTheDocumentDoesNotName()
{
    GMCaseFile file;
    file.setOwnerUid(QStringLiteral("owner"));
    file.setFirstName(QStringLiteral("Ada"));
    file.setPrimaryConcerns(QStringLiteral("gap"));
    file.setNotes(QStringLiteral("n"));
    file.setSampleId(QStringLiteral("s"));
    // The array sits inside an object only because the helper parses objects.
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

    // A document without either key adds no entry, so x and y remain, and it does not clear the
    // active variation.
    file.readFromJson(QJsonObject());
    QCOMPARE(file.scenesMeta().size(), 2);
    QCOMPARE(file.activeSceneId(), QStringLiteral("y"));
}

// Reading puts a new record in place of the old one and does not change the old one. Whoever still
// holds the earlier pointer keeps its values, here the midline 9, and has to ask calibrationInfo()
// again after a read. This happens even if the value in the document is no object.
void TestGMCaseFileDocument::readerReplacesTheCalibrationRecord()
{
    GMCaseFile file;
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

void TestGMCaseFileDocument::cloudWrittenKeys()
{
    // Without variations, sample id or face data; the cloud form never carries the counter of
    // user tags nor the active variation.
    GMCaseFile bare;
    // Gives the case a counter, an active variation and a date, to show that the cloud form sends
    // none of them. The document has no photos key, so the read also adds the four default rows
    // counted below.
    bare.readFromJson(parseJsonObject(R"({"lastUserTag": "120", "active_scene_id": "x",
                                          "lastModifiedDate": "2024-05-06T12:07:09Z"})"));
    const MapFieldValue fields = bare.writeToFirestore();
    // Unlike the JSON form, which writes an empty scenes_meta, this one leaves the key out when
    // there are no variations.
    QCOMPARE(sortedKeys(fields),
             (QStringList{"calibrationInfo", "concerns", "firstName", "id", "isSample",
                          "lastModifiedDate", "lastName", "notes", "owner_uid", "photos"}));
    // The case has a date of its own, yet the field holds only the marker that asks the server for
    // the time of the write.
    QVERIFY(fields.at("lastModifiedDate").is_server_timestamp());
    QVERIFY(fields.at("calibrationInfo").is_map());
    QCOMPARE(fields.at("photos").array_value().size(), std::size_t(4));
    QCOMPARE(fields.at("isSample"), FieldValue::Boolean(false));
    QCOMPARE(fields.at("id"), FieldValue::String(QUuid().toString().toStdString()));
}

// Takes a document from JSON into one case, through Firestore fields into a second, and back to
// JSON. The timestamp put in on the way, 1767225600 seconds, is 2026-01-01T00:00:00Z; its quarter
// of a second is dropped.
void TestGMCaseFileDocument::jsonThroughTheCloud()
{
    // With an entry that names no type of its scene file.
    QJsonObject stored = fullDocument();
    QJsonArray storedScenes = stored.value("scenes_meta").toArray();
    storedScenes.append(QJsonObject{{"scene_id", "{00000000-0000-0000-0000-000000000002}"}, {"name", "Two"}});
    stored.insert("scenes_meta", storedScenes);
    GMCaseFile source;
    const FaceData face = frontalFace();
    source.setFrontalFaceData(face);
    source.readFromJson(stored);
    MapFieldValue fields = source.writeToFirestore();
    // The database puts its own time of the write where the marker was.
    fields["lastModifiedDate"] = FieldValue::Timestamp(firebase::Timestamp(1767225600, 250000000));

    GMCaseFile target;
    target.readFromFirestore(fields);
    QJsonObject json;
    target.writeToJson(json);

    // Starts from the input and changes only what may differ, so any other value lost on the way
    // makes the comparison fail.
    QJsonObject expected = stored;
    expected.insert("frontalFaceData", QString::fromLatin1(face.toJson().toBase64()));
    // The listed differences: the server's time, the counter derived from the photos, no active
    // variation, and the type the JSON reader gave the untyped entry.
    expected.insert("lastModifiedDate", "2026-01-01T00:00:00Z");
    // The second case gets no stored counter and takes the highest user tag, 101, from the photos,
    // not the 105 of the source.
    expected.insert("lastUserTag", "101");
    expected.remove("active_scene_id");
    QJsonArray scenes = expected.value("scenes_meta").toArray();
    QJsonObject untyped = scenes.at(1).toObject();
    // The source gave the entry this type when it read the JSON, and it was then sent as a field.
    // Had the type been missing there, the cloud reader would have put c_pbin.
    untyped.insert("scene_data_type", "b_binary");
    scenes.replace(1, untyped);
    expected.insert("scenes_meta", scenes);
    QJsonArray photos;
    // The expected photos and calibration come from the source case, because their classes write
    // their own full form, not the short one of the input.
    source.photosModel()->writeJson(photos);
    expected.insert("photos", photos);
    QJsonObject calibration;
    source.calibrationInfo()->toJson(calibration);
    expected.insert("calibrationInfo", calibration);

    // QJsonObject keeps its keys sorted, so equal content gives equal text, whatever the order of
    // insertion above.
    QCOMPARE(QJsonDocument(json).toJson(), QJsonDocument(expected).toJson());
}

// The same kind of table as for JSON, but the fallbacks differ, so a rule found there must not be
// assumed here, nor the other way round.
void TestGMCaseFileDocument::cloudReaderFallbacks_data()
{
    QTest::addColumn<MapFieldValue>("fields");
    QTest::addColumn<CaseField>("field");
    QTest::addColumn<QVariant>("expected");

    const CaseField id = [](const GMCaseFile &f) { return QVariant(f.id()); };
    const CaseField name = [](const GMCaseFile &f) { return QVariant(f.firstName()); };
    const CaseField sample = [](const GMCaseFile &f) { return QVariant(f.isSampleCase()); };
    const CaseField photoCount = [](const GMCaseFile &f) { return QVariant(f.photosModel()->photos().size()); };
    const CaseField variations = entries;
    const CaseField active = [](const GMCaseFile &f) { return QVariant(f.activeSceneId()); };
    // Has to be the id that cloudReaderFallbacks gives its case. It stays if the field is missing,
    // empty or no text; text that is no uuid replaces it with the null id.
    const QUuid constructed(QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}"));
    const MapFieldValue entry{{"scene_id", text("a")}, {"name", text("A")}};

    QTest::newRow("no id") << MapFieldValue{} << id << QVariant(constructed);
    QTest::newRow("empty id") << MapFieldValue{{"id", text("")}} << id << QVariant(constructed);
    QTest::newRow("id of another kind") << MapFieldValue{{"id", FieldValue::Integer(4)}} << id << QVariant(constructed);
    QTest::newRow("id no uuid") << MapFieldValue{{"id", text("case-7")}} << id << QVariant(QUuid());
    QTest::newRow("name of another kind") << MapFieldValue{{"firstName", FieldValue::Integer(1)}} << name << QVariant(QString());
    QTest::newRow("sample flag as text") << MapFieldValue{{"isSample", text("true")}} << sample << QVariant(false);
    // A missing field and one that is no array both bring the four default rows. Only a real,
    // empty array gives an empty list.
    QTest::newRow("no photos") << MapFieldValue{} << photoCount << QVariant(qsizetype(4));
    QTest::newRow("photos no array") << MapFieldValue{{"photos", text("[]")}} << photoCount << QVariant(qsizetype(4));
    QTest::newRow("empty photos") << MapFieldValue{{"photos", FieldValue::Array({})}} << photoCount << QVariant(qsizetype(0));
    // Five entries leave three. Entry a has no type and gets c_pbin, where the JSON reader would
    // put b_binary. In b the name and the type are of the wrong kind and both become empty. Entry
    // c has no name and is dropped, as is the text that is no map. Entry d is taken as it is.
    QTest::newRow("variation entries")
        << MapFieldValue{{"scenes_meta", FieldValue::Array({
               FieldValue::Map(entry),
               FieldValue::Map({{"scene_id", text("b")}, {"name", FieldValue::Integer(2)},
                                {"scene_data_type", FieldValue::Boolean(true)}}),
               FieldValue::Map({{"scene_id", text("c")}}),
               text("not an entry"),
               FieldValue::Map({{"scene_id", text("d")}, {"name", text("D")}, {"scene_data_type", text("c_json")}})})}}
        << variations << QVariant(QStringList{"c_pbin|a|A", "|b|", "c_json|d|D"});
    // A single entry that is not wrapped in an array is ignored, and the list stays empty.
    QTest::newRow("variations no array") << MapFieldValue{{"scenes_meta", FieldValue::Map(entry)}}
                                         << variations << QVariant(QStringList());
    QTest::newRow("active variation of another kind")
        << MapFieldValue{{"active_scene_id", FieldValue::Integer(1)}} << active << QVariant(QString());
}

void TestGMCaseFileDocument::cloudReaderFallbacks()
{
    QFETCH(MapFieldValue, fields);
    QFETCH(CaseField, field);
    QFETCH(QVariant, expected);

    GMCaseFile file(QUuid(QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}")));
    // Name and sample flag start with values unlike the expected fallbacks, so the rows show that
    // the reader overwrites them even if the field is of the wrong kind.
    file.setFirstName(QStringLiteral("before"));
    file.setIsSampleCase(true);
    // The two setters have left the case dirty. Comparing with this value shows that reading
    // neither sets nor clears a flag.
    const quint32 flags = file.dirtyFlags();
    file.readFromFirestore(fields);
    QCOMPARE(field(file), expected);
    QCOMPARE(file.dirtyFlags(), flags);
}

void TestGMCaseFileDocument::cloudTimeOfTheLastChange()
{
    // The whole seconds of a stored time, in local time.
    GMCaseFile stamped;
    QSignalSpy stampedChanged(&stamped, &GMCaseFile::lastModifiedChanged);
    // 1715004429 seconds are 14:07:09 UTC on 6 May 2024, so 16:07:09 in the test's zone. The 999
    // ms are cut off, since rounding would give 10 seconds.
    stamped.readFromFirestore({{"lastModifiedDate", FieldValue::Timestamp(firebase::Timestamp(1715004429, 999000000))}});
    QCOMPARE(stamped.lastModified(), QDateTime(QDate(2024, 5, 6), QTime(16, 7, 9)));
    QCOMPARE(stampedChanged.size(), 1);

    // Anything else is taken as now.
    for (const MapFieldValue &fields : {MapFieldValue{}, MapFieldValue{{"lastModifiedDate", text("2024-05-06T12:07:09Z")}}}) {
        // The second document holds the text form that the JSON reader accepts. Here only a
        // timestamp counts, so it is treated like a missing field.
        GMCaseFile file;
        QSignalSpy changed(&file, &GMCaseFile::lastModifiedChanged);
        // The exact moment cannot be known, so the result is held between a clock reading before
        // the call and one after it.
        const QDateTime before = QDateTime::currentDateTime();
        file.readFromFirestore(fields);
        QVERIFY(file.lastModified() >= before);
        QVERIFY(file.lastModified() <= QDateTime::currentDateTime());
        QCOMPARE(changed.size(), 1);
    }
}

// Written out instead of using QTEST_MAIN, because the zone has to be set before the application
// object is created. In the POSIX form of TZ the number counts hours west of UTC, so -2 lies two
// hours ahead, and <+02> is only the zone's name.
int main(int argc, char *argv[])
{
    // A zone two hours ahead of UTC without daylight saving, before any Qt time call.
    qputenv("TZ", "<+02>-2");
    // Makes the C library take over the new TZ value at once.
    tzset();
    QGuiApplication app(argc, argv);
    TestGMCaseFileDocument test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gmcasefiledocument.moc"
