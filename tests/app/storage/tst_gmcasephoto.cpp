/*
 * Checks that a photo slot keeps its values through its JSON and Firestore forms, and pins how
 * each reader treats absent, mistyped and out-of-range values. Most tests start from
 * retractedSlot(), write or read one form, and compare all seven fields through fieldsOf(). The
 * two readers differ on purpose-built rows: a mistyped JSON value resets its field, while a
 * mistyped Firestore value leaves the field as it was. The user-photo flag belongs to neither
 * form, so the round trips copy it by hand before comparing.
 */
#include "storage/GMCasePhoto.h"

#include "../../support/JsonText.h"
#include "localcloud/FieldCodec.h"

#include <QJsonDocument>
#include <QTest>

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

// QTest accepts a type as a data column only once it is declared to the meta-type system;
// readFromFirestore_data() has such a column.
Q_DECLARE_METATYPE(firebase::firestore::MapFieldValue)

namespace {

// The fields of a slot in one comparable value.
QVariantList fieldsOf(const GMCasePhoto &photo)
{
    // The expected lists in the rows below are matched by position, so this order is part of each
    // row: the sixth value is the user-photo flag and the seventh the orientation.
    return {photo.identifier(), photo.filename(), photo.description(), photo.imageTag(),
            photo.isSet(), photo.isUserPhoto(), photo.photoOrientation()};
}

// A retracted-photo slot as the case file sets one up, read from its stored form.
GMCasePhoto retractedSlot()
{
    GMCasePhoto photo(QStringLiteral("retracted"));
    photo.setFilename(QStringLiteral("RequiredRetracted.jpg"));
    photo.setDescription(QStringLiteral("Retracted"));
    photo.setImageTag(1);
    photo.setIsSet(true);
    // The constructor that takes an identifier turns this flag on, as construction() checks, so it
    // has to be cleared here.
    photo.setUserPhoto(false);
    // Only the orientation is in this object; the fields set above survive because an absent key
    // leaves its field alone.
    photo.readFromJson(parseJsonObject(R"({"photo_orientation": 6})"));
    return photo;
}

// Compared as text for a readable failure.
QByteArray text(const MapFieldValue &fields)
{
    // Both sides of a comparison go through the same encoder, so a difference in the text comes
    // from the fields.
    return localcloud::FieldCodec::encode(fields);
}

// Compares the fields as text, where the expected ones may be given as strings or numbers.
void compareFields(const GMCasePhoto &photo, const QVariantList &fields)
{
    const QVariantList actual = fieldsOf(photo);
    // Guards the indexing below. A failing QCOMPARE returns from this helper only, not from the
    // test, so callers keep this call as their last step.
    QCOMPARE(actual.size(), fields.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        QCOMPARE(actual.at(i).toString(), fields.at(i).toString());
}

} // namespace

// QTest pairs a slot with its _data slot by name and runs it once per row. Because Q_OBJECT stands
// in a .cpp file, the generated .moc has to be included at the end.
class TestGMCasePhoto : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void writeJson_data();
    void writeJson();
    void readFromJson_data();
    void readFromJson();
    void jsonRoundTrip();
    void writeToFirestore_data();
    void writeToFirestore();
    void readFromFirestore_data();
    void readFromFirestore();
    void firestoreRoundTrip_data();
    void firestoreRoundTrip();
};

void TestGMCasePhoto::construction()
{
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE(fieldsOf(GMCasePhoto()),
             (QVariantList{QString(), QString(), QString(), 9999, false, false, 0}));
    // Giving an identifier changes two fields against the default: the identifier itself and the
    // user-photo flag, which becomes true.
    QCOMPARE(fieldsOf(GMCasePhoto(QStringLiteral("frontal"))),
             (QVariantList{QStringLiteral("frontal"), QString(), QString(), 9999, false, true, 0}));
}

void TestGMCasePhoto::writeJson_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("with description")
        << QStringLiteral("Retracted")
        << QByteArray(R"({"identifier": "retracted", "filename": "RequiredRetracted.jpg",
                          "description": "Retracted", "imageTag": 1, "is_set": true,
                          "photo_orientation": 6})");
    // The key must be absent altogether, not present with an empty string; the Firestore form
    // differs here.
    QTest::newRow("empty description left out")
        << QString()
        << QByteArray(R"({"identifier": "retracted", "filename": "RequiredRetracted.jpg",
                          "imageTag": 1, "is_set": true, "photo_orientation": 6})");
}

void TestGMCasePhoto::writeJson()
{
    QFETCH(QString, description);
    QFETCH(QByteArray, json);

    GMCasePhoto photo = retractedSlot();
    photo.setDescription(description);
    // The value 42 is already in the object, so the expected 1 shows that writing replaces an
    // existing key.
    QJsonObject written{{QStringLiteral("imageTag"), 42}};
    photo.writeJson(written);
    // Whole objects are compared, so an extra key, such as one for the user-photo flag, would fail
    // the test.
    QCOMPARE(written, parseJsonObject(json));
}

void TestGMCasePhoto::readFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariantList>("fields");

    // Each row reads into retractedSlot(); the user-photo flag is never read.
    QTest::newRow("nothing present")
        << QByteArray("{}")
        << QVariantList{"retracted", "RequiredRetracted.jpg", "Retracted", 1, true, false, 6};
    QTest::newRow("only identifier and file name")
        << QByteArray(R"({"identifier": "user", "filename": "user_photo_101.jpg"})")
        << QVariantList{"user", "user_photo_101.jpg", "Retracted", 1, true, false, 6};
    // JSON has a single number type, so 101.0 must read as the integer 101.
    QTest::newRow("whole numbers written as decimals")
        << QByteArray(R"({"imageTag": 101.0, "photo_orientation": 3.0})")
        << QVariantList{"retracted", "RequiredRetracted.jpg", "Retracted", 101, true, false, 3};
    // A key that is present with the wrong type resets its field: strings become empty, numbers 0
    // and the flag false. 101.5 is not whole, so it gives 0 and is not rounded to 101 or 102.
    QTest::newRow("mistyped values")
        << QByteArray(R"({"identifier": 5, "filename": null, "description": false,
                          "imageTag": 101.5, "is_set": "true", "photo_orientation": "6",
                          "userPhoto": true, "user_photo": true})")
        << QVariantList{"", "", "", 0, false, false, 0};
    // 4294967397 is 2^32 + 101, so cutting it to 32 bits would give a plausible 101; the expected
    // 0 rules that out.
    QTest::newRow("numbers beyond int")
        << QByteArray(R"({"imageTag": 4294967397, "photo_orientation": -1e300})")
        << QVariantList{"retracted", "RequiredRetracted.jpg", "Retracted", 0, true, false, 0};
    // An empty string that is present replaces the old text, whereas an absent key keeps it.
    QTest::newRow("empty description")
        << QByteArray(R"({"description": ""})")
        << QVariantList{"retracted", "RequiredRetracted.jpg", "", 1, true, false, 6};
}

void TestGMCasePhoto::readFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariantList, fields);

    GMCasePhoto photo = retractedSlot();
    photo.readFromJson(parseJsonObject(json));
    compareFields(photo, fields);
}

void TestGMCasePhoto::jsonRoundTrip()
{
    const GMCasePhoto source = retractedSlot();
    QJsonObject json;
    source.writeJson(json);
    GMCasePhoto read;
    // Goes through JSON text and back, so the values must survive serialising and parsing, not
    // just copying between objects.
    read.readFromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    read.setUserPhoto(source.isUserPhoto());
    QCOMPARE(fieldsOf(read), fieldsOf(source));
}

void TestGMCasePhoto::writeToFirestore_data()
{
    QTest::addColumn<QString>("description");

    QTest::newRow("with description") << QStringLiteral("Retracted");
    // Unlike writeJson(), this form carries the key even when the text is empty, so that a reader
    // can clear an older description.
    QTest::newRow("empty description kept") << QString();
    // The emoji takes two UTF-16 units in a QString and four bytes in UTF-8, so a conversion unit
    // by unit would damage it.
    QTest::newRow("text beyond ASCII") << QStringLiteral("Rétracté 😀");
}

void TestGMCasePhoto::writeToFirestore()
{
    QFETCH(QString, description);

    GMCasePhoto photo = retractedSlot();
    photo.setDescription(description);
    // Six keys for seven fields: the user-photo flag has no entry, and an added one would change
    // the encoded text.
    const MapFieldValue expected{
        {"identifier", FieldValue::String("retracted")},
        {"filename", FieldValue::String("RequiredRetracted.jpg")},
        {"description", FieldValue::String(description.toStdString())},
        {"imageTag", FieldValue::Integer(1)},
        {"is_set", FieldValue::Boolean(true)},
        {"photo_orientation", FieldValue::Integer(6)},
    };
    QCOMPARE(text(photo.writeToFirestore()), text(expected));
}

void TestGMCasePhoto::readFromFirestore_data()
{
    QTest::addColumn<MapFieldValue>("fields");
    QTest::addColumn<QVariantList>("expected");

    // Each row reads into retractedSlot(); the user-photo flag is never read.
    QTest::newRow("nothing present")
        << MapFieldValue{}
        << QVariantList{"retracted", "RequiredRetracted.jpg", "Retracted", 1, true, false, 6};
    // Every value differs from the starting slot, so each key is shown to reach its own field. The
    // orientation -3 is taken as it is, with no check of its meaning.
    QTest::newRow("every key")
        << MapFieldValue{{"identifier", FieldValue::String("user")},
                         {"filename", FieldValue::String("user_photo_101.jpg")},
                         {"description", FieldValue::String("Smile")},
                         {"imageTag", FieldValue::Integer(101)},
                         {"is_set", FieldValue::Boolean(false)},
                         {"photo_orientation", FieldValue::Integer(-3)}}
        << QVariantList{"user", "user_photo_101.jpg", "Smile", 101, false, false, -3};
    QTest::newRow("only identifier and file name")
        << MapFieldValue{{"identifier", FieldValue::String("user")},
                         {"filename", FieldValue::String("user_photo_101.jpg")}}
        << QVariantList{"user", "user_photo_101.jpg", "Retracted", 1, true, false, 6};
    QTest::newRow("empty description")
        << MapFieldValue{{"description", FieldValue::String("")}}
        << QVariantList{"retracted", "RequiredRetracted.jpg", "", 1, true, false, 6};
    // Kinds must match exactly: Double(101) is refused for the image tag although it is whole,
    // where JSON would accept 101.0. Refused values leave the old field, not a zero.
    QTest::newRow("values of another kind kept")
        << MapFieldValue{{"identifier", FieldValue::Integer(5)},
                         {"filename", FieldValue::Null()},
                         {"description", FieldValue::Boolean(false)},
                         {"imageTag", FieldValue::Double(101)},
                         {"is_set", FieldValue::Integer(0)},
                         {"photo_orientation", FieldValue::String("3")},
                         {"userPhoto", FieldValue::Boolean(true)}}
        << QVariantList{"retracted", "RequiredRetracted.jpg", "Retracted", 1, true, false, 6};
    // Cut to 32 bits these would become 101 and 0; the expected 1 and 6 are the slot's earlier
    // values. The JSON reader gives 0 for such numbers instead.
    QTest::newRow("integers beyond int kept")
        << MapFieldValue{{"imageTag", FieldValue::Integer(4294967397)},
                         {"photo_orientation", FieldValue::Integer(-4294967296)}}
        << QVariantList{"retracted", "RequiredRetracted.jpg", "Retracted", 1, true, false, 6};
}

void TestGMCasePhoto::readFromFirestore()
{
    QFETCH(MapFieldValue, fields);
    QFETCH(QVariantList, expected);

    GMCasePhoto photo = retractedSlot();
    photo.readFromFirestore(fields);
    compareFields(photo, expected);
}

void TestGMCasePhoto::firestoreRoundTrip_data()
{
    QTest::addColumn<QString>("description");

    QTest::newRow("with description") << QStringLiteral("Rétracté 😀");
    QTest::newRow("empty description") << QString();
}

void TestGMCasePhoto::firestoreRoundTrip()
{
    QFETCH(QString, description);

    GMCasePhoto source = retractedSlot();
    source.setDescription(description);

    // The target starts with other values, so the empty-description row passes only if "stale" is
    // really overwritten.
    GMCasePhoto read(QStringLiteral("other"));
    read.setDescription(QStringLiteral("stale"));
    read.readFromFirestore(source.writeToFirestore());
    // The constructor turned the flag on and the source has it off, so a true value here shows
    // that reading did not touch it.
    QVERIFY(read.isUserPhoto());
    read.setUserPhoto(source.isUserPhoto());
    QCOMPARE(fieldsOf(read), fieldsOf(source));

    // Through the cloud form and back, the JSON form is the same: an empty description is
    // written to the cloud but again left out of the JSON form.
    QJsonObject json;
    source.writeJson(json);
    // Starts with an empty description, so the key left out of the JSON form reads back as empty
    // text.
    GMCasePhoto fromJson;
    fromJson.readFromJson(json);
    GMCasePhoto throughCloud;
    throughCloud.readFromFirestore(fromJson.writeToFirestore());
    QJsonObject rewritten;
    throughCloud.writeJson(rewritten);
    QCOMPARE(rewritten, json);
}

QTEST_GUILESS_MAIN(TestGMCasePhoto)
#include "tst_gmcasephoto.moc"
