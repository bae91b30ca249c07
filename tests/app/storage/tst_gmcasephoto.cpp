#include "storage/GMCasePhoto.h"

#include "../../support/JsonText.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The fields of a slot in one comparable value.
QVariantList fieldsOf(const GMCasePhoto &photo)
{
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
    photo.setUserPhoto(false);
    photo.readFromJson(parseJsonObject(R"({"photo_orientation": 6})"));
    return photo;
}

} // namespace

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
};

void TestGMCasePhoto::construction()
{
    QCOMPARE(fieldsOf(GMCasePhoto()),
             (QVariantList{QString(), QString(), QString(), 9999, false, false, 0}));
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
    QJsonObject written{{QStringLiteral("imageTag"), 42}};
    photo.writeJson(written);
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
    QTest::newRow("whole numbers written as decimals")
        << QByteArray(R"({"imageTag": 101.0, "photo_orientation": 3.0})")
        << QVariantList{"retracted", "RequiredRetracted.jpg", "Retracted", 101, true, false, 3};
    QTest::newRow("mistyped values")
        << QByteArray(R"({"identifier": 5, "filename": null, "description": false,
                          "imageTag": 101.5, "is_set": "true", "photo_orientation": "6",
                          "userPhoto": true, "user_photo": true})")
        << QVariantList{"", "", "", 0, false, false, 0};
    QTest::newRow("numbers beyond int")
        << QByteArray(R"({"imageTag": 4294967397, "photo_orientation": -1e300})")
        << QVariantList{"retracted", "RequiredRetracted.jpg", "Retracted", 0, true, false, 0};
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
    const QVariantList actual = fieldsOf(photo);
    QCOMPARE(actual.size(), fields.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        QCOMPARE(actual.at(i).toString(), fields.at(i).toString());
}

void TestGMCasePhoto::jsonRoundTrip()
{
    const GMCasePhoto source = retractedSlot();
    QJsonObject json;
    source.writeJson(json);
    GMCasePhoto read;
    read.readFromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    read.setUserPhoto(source.isUserPhoto());
    QCOMPARE(fieldsOf(read), fieldsOf(source));
}

QTEST_GUILESS_MAIN(TestGMCasePhoto)
#include "tst_gmcasephoto.moc"
