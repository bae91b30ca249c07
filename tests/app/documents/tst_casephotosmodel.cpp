/*
 * Tests a list model of case photos by filling it with small photo lists and checking what views,
 * stored data and signal listeners get back. Much of it turns on two ways of counting: visible
 * rows, which shrink when unset photos are skipped, and positions in the full photo list. The
 * helpers at the top build photos and stored forms and flatten a model into text, so that one
 * string comparison covers a whole list. The local JSON form and the Firestore form are each read
 * and written back, then converted into one another. The tests share no model, only the logging
 * rules set before the first of them.
 */
#include "documents/CasePhotosModel.h"
#include "storage/GMCasePhoto.h"

#include "localcloud/FieldCodec.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <memory>

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

// Lets a FieldValue travel through a QTest data column, which cloudReaderFallbacks relies on. The
// macro specializes a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(firebase::firestore::FieldValue)

namespace {

// The braces are literal text in these tests and no case is filled in. Since they are special
// characters in a regular expression, previewSourceIsNewAtEveryRead escapes the base before
// matching.
const QString thumbnailBase = QStringLiteral("image://thumbnails/{case}/requiredPhoto");

std::shared_ptr<GMCasePhoto> photoOf(int tag, bool set, const QString &description = {})
{
    // The identifier follows from the tag, so tag 5 gives "slot5", and tags from 100 up are marked
    // as user photos. Filename and orientation keep the values of a new photo.
    auto photo = std::make_shared<GMCasePhoto>(QStringLiteral("slot%1").arg(tag));
    photo->setUserPhoto(tag >= 100);
    photo->setImageTag(tag);
    photo->setIsSet(set);
    photo->setDescription(description);
    return photo;
}

// A model holding the four fixed photos, tags 0 to 3, with the given set flags.
std::unique_ptr<CasePhotosModel> fixedPhotosModel(const QList<bool> &setFlags, bool skipUnset)
{
    // The filter is written before the photos are appended, so they arrive under the mode being
    // tested. Writing it also resets the model, which is why tests attach their signal spies after
    // this helper returns.
    auto model = std::make_unique<CasePhotosModel>(thumbnailBase);
    model->setSkipUnsetPhotos(skipUnset);
    // The index serves as the tag, so in these models a photo's list position and its tag are the
    // same number until something is removed. An empty flag list gives an empty model.
    for (int tag = 0; tag < setFlags.size(); ++tag)
        model->appendPhoto(photoOf(tag, setFlags.at(tag)));
    return model;
}

// The tags of the visible rows, as the view reads them.
QString visibleTags(const CasePhotosModel &model)
{
    // Goes through rowCount and data rather than photos(), so photos hidden by the filter are
    // missing here, while photoFields lists them too.
    QStringList tags;
    for (int row = 0; row < model.rowCount(); ++row)
        tags.append(model.data(model.index(row), CasePhotosModel::TagRole).toString());
    return tags.join(QLatin1Char(' '));
}

QJsonArray parseArray(const QByteArray &text)
{
    // A parse error stops the whole run, because a broken literal would otherwise look like an
    // empty list. Valid JSON that holds an object at the top level gives an empty array.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("JSON does not parse: %s", qPrintable(error.errorString()));
    return document.array();
}

// The local form of three photos, one of them without a description.
QJsonArray storedLocalPhotos()
{
    // Only "retracted" carries a description and only it is unset. The tag 105 matters as well:
    // reading this list has to move the model's last user tag to 105.
    return parseArray(R"([
        {"identifier": "frontal", "filename": "RequiredFrontal.jpg", "imageTag": 0, "is_set": true,
         "photo_orientation": 6},
        {"identifier": "retracted", "filename": "RequiredRetracted.jpg", "description": "Upper arch",
         "imageTag": 1, "is_set": false, "photo_orientation": 0},
        {"identifier": "user_photo_105", "filename": "user_photo_105.jpg", "imageTag": 105, "is_set": true,
         "photo_orientation": 3}
    ])");
}

// A cloud photo element with every member but "description"; the file is named after the
// identifier.
MapFieldValue storedPhoto(const std::string &identifier, int tag, bool set, int orientation)
{
    // These types are the ones the cloud reader accepts for each member; the fallback rows use
    // other types to show that those are ignored. As an example, identifier "frontal" gives the
    // filename "frontal.jpg".
    return {
        {"identifier", FieldValue::String(identifier)},
        {"filename", FieldValue::String(identifier + ".jpg")},
        {"imageTag", FieldValue::Integer(tag)},
        {"is_set", FieldValue::Boolean(set)},
        {"photo_orientation", FieldValue::Integer(orientation)},
    };
}

// Takes the map by value, so the caller's map stays as it was. A description already present is
// replaced, not kept.
MapFieldValue withDescription(MapFieldValue photo, const std::string &description)
{
    photo.insert_or_assign("description", FieldValue::String(description));
    return photo;
}

// A cloud value as text, for a readable failure.
QByteArray cloudText(const FieldValue &value)
{
    // The encoder takes a map, so the value is wrapped under one key. Comparing two results as
    // text relies on equal values being encoded to equal bytes.
    return localcloud::FieldCodec::encode({{"photos", value}});
}

// Every stored field of the photos in list order.
QString photoFields(const CasePhotosModel &model)
{
    // The order is identifier, filename, description, tag, set flag, orientation. An empty
    // description leaves two slashes side by side, as in "frontal/frontal.jpg//0/set/6". Hidden
    // photos are included, since this walks the full list.
    QStringList photos;
    for (const std::shared_ptr<GMCasePhoto> &photo : model.photos()) {
        photos.append(QStringLiteral("%1/%2/%3/%4/%5/%6")
                          .arg(photo->identifier(), photo->filename(), photo->description())
                          .arg(photo->imageTag())
                          .arg(photo->isSet() ? QStringLiteral("set") : QStringLiteral("unset"))
                          .arg(photo->photoOrientation()));
    }
    return photos.join(QStringLiteral("; "));
}

// Answers every lookup with the context, source text and disambiguation it was asked for.
class EchoTranslator : public QTranslator
{
public:
    // A lookup without a disambiguation passes a null pointer, which QLatin1String turns into
    // empty text, so the answer then ends in a bare "|".
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int) const override
    {
        // The arg overload with several strings fills its markers in one pass, so a "%1" inside
        // the source text is not mistaken for a marker of this pattern.
        return QStringLiteral("%1|%2|%3").arg(QLatin1String(context), QLatin1String(sourceText),
                                              QLatin1String(disambiguation));
    }
    // A translator that has loaded no file reports itself as empty, and installTranslator returns
    // false for an empty one. This override is what lets the installation check in the test pass.
    bool isEmpty() const override { return false; }
};

} // namespace

// QTest runs the private slots in the order they are declared, after initTestCase. A slot ending
// in _data fills the table for the slot of the same name without the suffix, which then runs once
// per row.
class TestCasePhotosModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void namesAndPreviews_data();
    void namesAndPreviews();
    void placeholdersAreImages();
    void namesAreLookedUpForTranslation();
    void roleNumbers();
    void previewSourceIsNewAtEveryRead();
    void filterMapsRowsAndTags();
    void addPhoto_data();
    void addPhoto();
    void mainPhotoSetFollowsTheFirstPosition();
    void localFormRoundTrip();
    void emptyLocalArrayKeepsTheRows();
    void cloudFormRoundTrip();
    void storedFormsCarryTheSamePhotos();
    void cloudReaderFallbacks_data();
    void cloudReaderFallbacks();
    void cloudReaderUnderFilter_data();
    void cloudReaderUnderFilter();
    void writingTheFilterAlwaysResets_data();
    void writingTheFilterAlwaysResets();
    void notificationsNameVisibleRows_data();
    void notificationsNameVisibleRows();
    void outOfRangeRequests();
    void destructionIsLogged();
};

void TestCasePhotosModel::initTestCase()
{
    // Every model of this test says goodbye; one test listens.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.warning=false"));
}

void TestCasePhotosModel::namesAndPreviews_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("placeholder");

    // Tags 0 to 7 have a fixed name and a placeholder image of their own; the rows further down
    // show what other tags get.
    QTest::newRow("natural") << 0 << "" << "Natural Viriz" << "qrc:/CaseInfo/Import_visage.png";
    QTest::newRow("retracted") << 1 << "" << "Retracted" << "qrc:/CaseInfo/Import_jaw.png";
    QTest::newRow("occlusal") << 2 << "" << "Occlusal Maxillary" << "qrc:/CaseInfo/Import_occlusal.png";
    QTest::newRow("twelve") << 3 << "" << "12 O'Clock" << "qrc:/CaseInfo/Import_12o.png";
    QTest::newRow("left profile") << 4 << "" << "Left Profile" << "qrc:/CaseInfo/Head/LeftProfile.png";
    QTest::newRow("right profile") << 5 << "" << "Right Profile" << "qrc:/CaseInfo/Head/RightProfile.png";
    QTest::newRow("left buccal") << 6 << "" << "Left Buccal" << "qrc:/CaseInfo/Head/LeftBuccal.png";
    QTest::newRow("right buccal") << 7 << "" << "Right Buccal" << "qrc:/CaseInfo/Head/RightBuccal.png";
    // Outside the fixed slots the name is numbered tag minus 99 and there is no placeholder: 100
    // gives 1, 142 gives 43, and 50 gives -49 because the number is not clamped.
    QTest::newRow("first user photo") << 100 << "" << "User Photo 1" << "";
    QTest::newRow("later user photo") << 142 << "" << "User Photo 43" << "";
    QTest::newRow("unknown low tag") << 50 << "" << "User Photo -49" << "";
    // A description replaces the name only; the placeholder still follows the tag.
    QTest::newRow("description wins over a slot") << 5 << "Smile left" << "Smile left"
                                                  << "qrc:/CaseInfo/Head/RightProfile.png";
    QTest::newRow("description wins over a user tag") << 120 << "Wax-up" << "Wax-up" << "";
}

void TestCasePhotosModel::namesAndPreviews()
{
    QFETCH(int, tag);
    QFETCH(QString, description);
    QFETCH(QString, name);
    QFETCH(QString, placeholder);

    CasePhotosModel model(thumbnailBase);
    // The photo under test is unset, so with the filter on it would have no row to read.
    model.setSkipUnsetPhotos(false);
    model.appendPhoto(photoOf(tag, false, description));
    // A second, set photo shows that IsPhotoSetRole differs by row. Adding 1000 keeps its tag
    // apart from the one under test.
    model.appendPhoto(photoOf(tag + 1000, true));
    const QModelIndex unset = model.index(0);

    QCOMPARE(model.data(unset, CasePhotosModel::NameRole).toString(), name);
    // The tooltip is an empty string inside a valid QVariant, not an invalid QVariant as for
    // DescriptionRole below.
    QCOMPARE(model.data(unset, CasePhotosModel::ToolTipRole), QVariant(QString()));
    QCOMPARE(model.data(unset, CasePhotosModel::IdRole).toString(), QStringLiteral("slot%1").arg(tag));
    QCOMPARE(model.data(unset, CasePhotosModel::TagRole), QVariant(tag));
    QCOMPARE(model.data(unset, CasePhotosModel::PreviewSourceRole).toString(), placeholder);
    QCOMPARE(model.data(unset, CasePhotosModel::IsPhotoSetRole), QVariant(false));
    // Reading this role gives nothing even in the rows that have a description. The role serves
    // for writing through setDataAt, and the text comes back through NameRole.
    QCOMPARE(model.data(unset, CasePhotosModel::DescriptionRole), QVariant());
    QCOMPARE(model.data(model.index(1), CasePhotosModel::IsPhotoSetRole), QVariant(true));

    // get() returns the row as a map keyed by role name and must agree with what data() gives for
    // the same row.
    const QVariantMap row = model.get(0);
    QCOMPARE(row.value("name").toString(), name);
    QCOMPARE(row.value("tag"), QVariant(tag));
    QCOMPARE(row.value("previewSource").toString(), placeholder);
}

void TestCasePhotosModel::placeholdersAreImages()
{
    for (int tag = 0; tag <= 7; ++tag) {
        CasePhotosModel model(thumbnailBase);
        model.setSkipUnsetPhotos(false);
        model.appendPhoto(photoOf(tag, false));
        const QString address = model.data(model.index(0), CasePhotosModel::PreviewSourceRole).toString();
        QVERIFY(address.startsWith(QLatin1String("qrc:")));
        // QImage opens resources by the ":/" form, so mid(3) cuts "qrc" and leaves the colon:
        // "qrc:/CaseInfo/Import_jaw.png" becomes ":/CaseInfo/Import_jaw.png". The images must be
        // among the resources linked into this test.
        QVERIFY2(!QImage(address.mid(3)).isNull(), qPrintable(address));
    }
}

void TestCasePhotosModel::namesAreLookedUpForTranslation()
{
    EchoTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    CasePhotosModel model(thumbnailBase);
    model.setSkipUnsetPhotos(false);
    for (const int tag : {0, 6, 104})
        model.appendPhoto(photoOf(tag, false));
    // The names are collected while the translator is installed and compared only after its
    // removal, because a failing QCOMPARE leaves the function at once and would skip the removal.
    const QStringList names{model.data(model.index(0), CasePhotosModel::NameRole).toString(),
                            model.data(model.index(1), CasePhotosModel::NameRole).toString(),
                            model.data(model.index(2), CasePhotosModel::NameRole).toString()};
    QCoreApplication::removeTranslator(&translator);

    // The middle part is the source text used as the lookup key, so rewording it in the model
    // would orphan existing translations. Tag 104 reads as "User Photo 5" because 104 - 99 is 5.
    QCOMPARE(names, (QStringList{"CasePhotosModel|Natural Viriz|", "CasePhotosModel|Left Buccal|angled side view",
                                 "CasePhotosModel|User Photo 5|"}));
}

void TestCasePhotosModel::roleNumbers()
{
    const CasePhotosModel model(thumbnailBase);
    // 0 and 3 are Qt's display and tooltip roles, and 257 is the first number after Qt::UserRole.
    // The notification tests spell roles as these numbers. DescriptionRole is left out of the
    // names, so QML delegates cannot address it.
    const QHash<int, QByteArray> expected{{0, "name"},   {3, "toolTip"},         {257, "id"},
                                          {258, "tag"}, {259, "previewSource"}, {260, "isPhotoSet"}};
    QCOMPARE(model.roleNames(), expected);
    QCOMPARE(int(CasePhotosModel::DescriptionRole), 261);
}

void TestCasePhotosModel::previewSourceIsNewAtEveryRead()
{
    CasePhotosModel model(thumbnailBase);
    model.appendPhoto(photoOf(3, true));
    const QModelIndex photo = model.index(0);
    const QString first = model.data(photo, CasePhotosModel::PreviewSourceRole).toString();
    const QString second = model.data(photo, CasePhotosModel::PreviewSourceRole).toString();
    // The address is the base, the tag and a whole number that may be negative. That last part has
    // to change between reads, because QML caches images by address and would go on showing an old
    // thumbnail for an unchanged one.
    const QRegularExpression form(QRegularExpression::anchoredPattern(QRegularExpression::escape(thumbnailBase)
                                                                      + QStringLiteral("/3/-?[0-9]+")));
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    QVERIFY(model.get(0).value("previewSource") != model.get(0).value("previewSource"));

    // The filter has to go off before the unset photo can have row 1. A user photo has no
    // placeholder, so its preview address is empty while it is unset.
    model.setSkipUnsetPhotos(false);
    model.appendPhoto(photoOf(101, false));
    QCOMPARE(model.data(model.index(1), CasePhotosModel::PreviewSourceRole).toString(), QString());
}

void TestCasePhotosModel::filterMapsRowsAndTags()
{
    // Positions 1 and 3 are set, so visible row 0 is the photo with tag 1 and visible row 1 the
    // one with tag 3.
    const auto model = fixedPhotosModel({false, true, false, true}, true);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->property("count").toInt(), 2);
    QCOMPARE(visibleTags(*model), QStringLiteral("1 3"));
    QCOMPARE(model->get(1).value("tag"), QVariant(3));
    // With true, tagAtRow counts set photos only, and the second of them has tag 3. Without it the
    // full list is counted, where position 1 holds tag 1.
    QCOMPARE(model->tagAtRow(1, true), 3);
    QCOMPARE(model->tagAtRow(1), 1);
    // Turns an index among the set photos into a position in the full list: 1 gives 3 and 0 gives
    // 1. rowOfTag answers with a full-list position too, not with a visible row.
    QCOMPARE(model->rowOfVisualRow(1), 3);
    QCOMPARE(model->rowOfVisualRow(0), 1);
    QCOMPARE(model->rowOfTag(3), 3);

    // Beyond what there is.
    QCOMPARE(model->tagAtRow(2, true), 0);
    QCOMPARE(model->tagAtRow(4), 0);
    QCOMPARE(model->tagAtRow(-1, true), 0);
    // The position lookups answer -1 for no match, whereas tagAtRow answers 0, which is also the
    // tag of the first fixed photo.
    QCOMPARE(model->rowOfVisualRow(2), -1);
    QCOMPARE(model->rowOfVisualRow(-1), -1);
    QCOMPARE(model->rowOfTag(9), -1);
    QVERIFY(!model->get(2).value("tag").isValid());
    // Past the end, get() still returns every key with an invalid value, so callers find the same
    // map shape for any row.
    QCOMPARE(model->get(2).keys(), model->get(0).keys());

    // The argument, not the filter, decides how tagAtRow counts.
    model->setSkipUnsetPhotos(false);
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(visibleTags(*model), QStringLiteral("0 1 2 3"));
    QCOMPARE(model->tagAtRow(1, true), 3);
    // rowOfVisualRow goes on counting set photos with the filter off, so its index equals a view
    // row only while the filter is on.
    QCOMPARE(model->rowOfVisualRow(1), 3);
}

void TestCasePhotosModel::addPhoto_data()
{
    QTest::addColumn<QList<bool>>("fixedFlags");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("insertedRow");

    // The first user tag is 101 in an empty model but 100 after four fixed photos. The name number
    // is again the tag minus 99.
    QTest::newRow("empty model") << QList<bool>{} << 101 << "User Photo 2" << 0;
    QTest::newRow("after the four fixed photos") << QList<bool>{true, true, true, true} << 100 << "User Photo 1" << 4;
    // Two of the four photos are visible, so the new one is announced as row 2 although its list
    // position is 4.
    QTest::newRow("behind the visible rows") << QList<bool>{false, true, false, true} << 100 << "User Photo 1" << 2;
}

void TestCasePhotosModel::addPhoto()
{
    QFETCH(QList<bool>, fixedFlags);
    QFETCH(int, tag);
    QFETCH(QString, name);
    QFETCH(int, insertedRow);

    const auto model = fixedPhotosModel(fixedFlags, true);
    // The tester watches the model's signals and fails the test when they contradict its contents,
    // for example when an insertion is announced but rowCount does not grow.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy countChanged(model.get(), &CasePhotosModel::rowCountChanged);

    QCOMPARE(model->addPhoto(), tag);
    QCOMPARE(inserted.size(), 1);
    // The arguments of rowsInserted are parent, first and last, so index 1 is the first inserted
    // row.
    QCOMPARE(inserted.first().at(1).toInt(), insertedRow);
    QCOMPARE(countChanged.size(), 1);
    QCOMPARE(model->lastUserTag(), tag);

    const GMCasePhoto &photo = *model->photos().constLast();
    QCOMPARE(photo.imageTag(), tag);
    QVERIFY(photo.isSet());
    QVERIFY(photo.isUserPhoto());
    QCOMPARE(photo.description(), name);
    QCOMPARE(photo.identifier(), QStringLiteral("user_photo_%1").arg(tag));
    QCOMPARE(photo.filename(), QStringLiteral("user_photo_%1.jpg").arg(tag));
    QCOMPARE(model->data(model->index(insertedRow), CasePhotosModel::NameRole).toString(), name);

    // Removing a user photo never lowers the counter.
    QVERIFY(model->removeRows(model->rowOfTag(tag), 1));
    QCOMPARE(model->addPhoto(), tag + 1);
}

void TestCasePhotosModel::mainPhotoSetFollowsTheFirstPosition()
{
    CasePhotosModel model(thumbnailBase);
    QVERIFY(!model.isMainPhotoSet());
    model.setSkipUnsetPhotos(false);
    // Tag 2 stands at position 0 and tag 0 at position 1, which separates the two meanings of main
    // photo: isMainPhotoSet looks at the tag, the signal at the position.
    model.appendPhoto(photoOf(2, false));
    model.appendPhoto(photoOf(0, false));
    QSignalSpy mainChanged(&model, &CasePhotosModel::mainPhotoSetChanged);

    // Position 0 announces the main photo, whatever it holds; the tag-0 photo elsewhere does not.
    QVERIFY(model.setData(model.index(1), true, CasePhotosModel::IsPhotoSetRole));
    QCOMPARE(mainChanged.size(), 0);
    QVERIFY(model.isMainPhotoSet());
    QVERIFY(model.setData(model.index(0), true, CasePhotosModel::IsPhotoSetRole));
    QCOMPARE(mainChanged.size(), 1);

    // Refreshing position 0 announces the main photo again although no flag has changed.
    model.refreshPhoto(0);
    QCOMPARE(mainChanged.size(), 2);
    model.refreshPhoto(2);
    QCOMPARE(mainChanged.size(), 2);
}

void TestCasePhotosModel::localFormRoundTrip()
{
    const QJsonArray stored = storedLocalPhotos();

    CasePhotosModel model(thumbnailBase);
    // This photo is there to show that the local reader appends: it stays in front and makes four
    // photos out of three. The cloud reader, by contrast, replaces the list.
    model.appendPhoto(photoOf(2, true));
    QSignalSpy countChanged(&model, &CasePhotosModel::rowCountChanged);
    model.setPhotosFromJson(stored);
    QCOMPARE(countChanged.size(), 1);
    QCOMPARE(model.photos().size(), 4);
    QCOMPARE(model.lastUserTag(), 105);
    QCOMPARE(model.photos().at(1)->description(), QString());
    QCOMPARE(model.photos().at(2)->description(), QStringLiteral("Upper arch"));

    QJsonArray written;
    model.writeJson(written);
    QCOMPARE(written.size(), 4);
    // Drops the photo that was there before the read; what remains must equal the stored array
    // exactly, including the absence of "description" where the text is empty.
    written.removeFirst();
    QCOMPARE(written, stored);
    QVERIFY(!written.at(0).toObject().contains("description"));
}

void TestCasePhotosModel::emptyLocalArrayKeepsTheRows()
{
    const auto model = fixedPhotosModel({true, false}, false);
    QSignalSpy countChanged(model.get(), &CasePhotosModel::rowCountChanged);
    model->setPhotosFromJson({});
    // The count signal is sent once even though nothing was added, so listeners must not take it
    // as proof of a new row.
    QCOMPARE(countChanged.size(), 1);
    QCOMPARE(visibleTags(*model), QStringLiteral("0 1"));
}

void TestCasePhotosModel::cloudFormRoundTrip()
{
    const FieldValue stored = FieldValue::Array({
        FieldValue::Map(storedPhoto("frontal", 0, true, 6)),
        FieldValue::Map(withDescription(storedPhoto("retracted", 1, false, 0), "Upper arch")),
        FieldValue::Map(storedPhoto("user_photo_105", 105, true, 3)),
    });

    CasePhotosModel model(thumbnailBase);
    model.appendPhoto(photoOf(2, true));
    // A value above any tag in the stored list shows that the cloud reader lowers the counter to
    // the highest tag read, 105, instead of keeping 120.
    model.setLastUserTag(120);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy countChanged(&model, &CasePhotosModel::rowCountChanged);
    model.setPhotosFromFirestore(stored);
    QCOMPARE(reset.size(), 1);
    // The cloud reader announces itself by a model reset alone. Code that listens only to
    // rowCountChanged does not hear of this read, unlike a local one.
    QCOMPARE(countChanged.size(), 0);
    // The rows before the read are gone, and the user tag follows the photos read.
    QCOMPARE(photoFields(model), QStringLiteral("frontal/frontal.jpg//0/set/6; "
                                                "retracted/retracted.jpg/Upper arch/1/unset/0; "
                                                "user_photo_105/user_photo_105.jpg//105/set/3"));
    QCOMPARE(model.lastUserTag(), 105);

    // The cloud writer always writes the description, empty or not.
    const FieldValue expected = FieldValue::Array({
        FieldValue::Map(withDescription(storedPhoto("frontal", 0, true, 6), "")),
        FieldValue::Map(withDescription(storedPhoto("retracted", 1, false, 0), "Upper arch")),
        FieldValue::Map(withDescription(storedPhoto("user_photo_105", 105, true, 3), "")),
    });
    QCOMPARE(cloudText(model.writeFirestore()), cloudText(expected));
}

void TestCasePhotosModel::storedFormsCarryTheSamePhotos()
{
    const QJsonArray local = storedLocalPhotos();

    // Both models start empty, so neither list has an older photo in front and the written array
    // can be compared whole.
    CasePhotosModel fromLocal(thumbnailBase);
    fromLocal.setPhotosFromJson(local);
    CasePhotosModel fromCloud(thumbnailBase);
    fromCloud.setPhotosFromFirestore(fromLocal.writeFirestore());
    QCOMPARE(photoFields(fromCloud), photoFields(fromLocal));

    // An empty description crosses the cloud form as an empty text and is left out locally again.
    QJsonArray written;
    fromCloud.writeJson(written);
    QCOMPARE(written, local);
}

void TestCasePhotosModel::cloudReaderFallbacks_data()
{
    QTest::addColumn<FieldValue>("stored");
    QTest::addColumn<QString>("photos");

    // Used twice: as the one valid element among others that are skipped, and bare, as a value
    // that is no array.
    const FieldValue retracted = FieldValue::Map(storedPhoto("retracted", 1, true, 6));

    QTest::newRow("elements that are no maps are skipped")
        << FieldValue::Array({FieldValue::Null(), FieldValue::String("frontal"), FieldValue::Integer(0),
                              FieldValue::Array({FieldValue::Map(storedPhoto("nested", 2, true, 0))}),
                              retracted})
        << QStringLiteral("retracted/retracted.jpg//1/set/6");
    QTest::newRow("no maps") << FieldValue::Array({FieldValue::String("frontal"), FieldValue::Boolean(true)})
                             << QString();
    QTest::newRow("empty array") << FieldValue::Array({}) << QString();
    QTest::newRow("no array") << retracted << QString();
    // An empty map still makes a photo. Its three texts are empty, hence the three leading
    // slashes, its tag is 9999, and it is unset with orientation 0.
    QTest::newRow("missing members keep a new photo's values")
        << FieldValue::Array({FieldValue::Map({})}) << QStringLiteral("///9999/unset/0");
    // No member is converted: the double 1.0 is not taken as a tag, the integer 1 not as true, and
    // the text "6" not as an orientation.
    QTest::newRow("members of other types keep a new photo's values")
        << FieldValue::Array({FieldValue::Map({
               {"identifier", FieldValue::Integer(5)},
               {"filename", FieldValue::Null()},
               {"description", FieldValue::Boolean(true)},
               {"imageTag", FieldValue::Double(1.0)},
               {"is_set", FieldValue::Integer(1)},
               {"photo_orientation", FieldValue::String("6")},
           })})
        << QStringLiteral("///9999/unset/0");
}

void TestCasePhotosModel::cloudReaderFallbacks()
{
    QFETCH(FieldValue, stored);
    QFETCH(QString, photos);

    // The fixed photos before the read are replaced whatever the value holds.
    const auto model = fixedPhotosModel({true, true, true, true}, false);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    model->setPhotosFromFirestore(stored);
    // One reset is expected for every row, including those where the value is no array and the
    // list ends up empty.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(photoFields(*model), photos);
    QCOMPARE(model->rowCount(), int(model->photos().size()));
}

void TestCasePhotosModel::cloudReaderUnderFilter_data()
{
    QTest::addColumn<bool>("skipUnset");
    QTest::addColumn<QString>("tags");

    QTest::newRow("set photos only") << true << QStringLiteral("0 3 101");
    QTest::newRow("every photo") << false << QStringLiteral("0 1 2 3 101");
}

void TestCasePhotosModel::cloudReaderUnderFilter()
{
    QFETCH(bool, skipUnset);
    QFETCH(QString, tags);

    // The flags before the read differ from the stored ones, so the expected tags can only come
    // from the new photos. The read must leave the filter itself alone and send no signal about
    // it.
    const auto model = fixedPhotosModel({true, false, true, false}, skipUnset);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy filterChanged(model.get(), &CasePhotosModel::skipUnsetPhotosChanged);
    model->setPhotosFromFirestore(FieldValue::Array({
        FieldValue::Map(storedPhoto("frontal", 0, true, 0)),
        FieldValue::Map(storedPhoto("retracted", 1, false, 0)),
        FieldValue::Map(storedPhoto("occlusal", 2, false, 0)),
        FieldValue::Map(storedPhoto("twelve", 3, true, 0)),
        FieldValue::Map(storedPhoto("user_photo_101", 101, true, 0)),
    }));
    QCOMPARE(model->skipUnsetPhotos(), skipUnset);
    QCOMPARE(filterChanged.size(), 0);
    QCOMPARE(model->photos().size(), 5);
    QCOMPARE(visibleTags(*model), tags);
    // The lookups by position see the whole list in both modes.
    QCOMPARE(model->tagAtRow(2, true), 101);
    // The set photos stand at positions 0, 3 and 4, so index 2 among them is position 4, which
    // holds tag 101.
    QCOMPARE(model->rowOfVisualRow(2), 4);
    QCOMPARE(model->rowOfTag(101), 4);
}

void TestCasePhotosModel::writingTheFilterAlwaysResets_data()
{
    QTest::addColumn<bool>("from");
    QTest::addColumn<bool>("to");

    QTest::newRow("same value") << true << true;
    QTest::newRow("off") << true << false;
    QTest::newRow("on") << false << true;
}

void TestCasePhotosModel::writingTheFilterAlwaysResets()
{
    QFETCH(bool, from);
    QFETCH(bool, to);

    // The helper writes the filter itself, so the spies are created afterwards and count only the
    // write below.
    const auto model = fixedPhotosModel({false, true}, from);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &CasePhotosModel::skipUnsetPhotosChanged);
    model->setSkipUnsetPhotos(to);
    // Writing the value already held also resets the model and sends the change signal. One of the
    // two photos is set, so one row is left with the filter on and two with it off.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model->skipUnsetPhotos(), to);
    QCOMPARE(model->rowCount(), to ? 1 : 2);
}

void TestCasePhotosModel::notificationsNameVisibleRows_data()
{
    // An operation is a verb with its numbers, so "set 2 1" sets the photo at position 2.
    // Notifications give visible rows as first-last, followed for changes by the role numbers.
    // With the filter on, position 1 is row 0 and position 3 is row 1.
    QTest::addColumn<bool>("skipUnset");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("notifications");
    QTest::addColumn<QString>("tagsAfter");

    // The photos are tags 0 to 3 set false, true, false, true; positions are full-list ones.
    QTest::newRow("showing a hidden photo inserts its row")
        << true << "set 2 1" << QStringList{"inserted 1-1"} << "1 2 3";
    QTest::newRow("hiding a shown photo removes its row")
        << true << "set 3 0" << QStringList{"removed 1-1"} << "1";
    // 260 is the set flag and 259 the preview address, which changes along with it. The order of
    // the roles is compared as well.
    QTest::newRow("a shown photo stays shown") << true << "set 3 1" << QStringList{"changed 1-1 260,259"} << "1 3";
    QTest::newRow("a hidden photo stays hidden") << true << "set 2 0" << QStringList{} << "1 3";
    QTest::newRow("without the filter every position is a row")
        << false << "set 2 1" << QStringList{"changed 2-2 260,259"} << "0 1 2 3";
    // Writing a description also changes the displayed name, hence role 0 next to 261.
    QTest::newRow("description of a shown photo") << true << "describe 3" << QStringList{"changed 1-1 261,0"}
                                                  << "1 3";
    QTest::newRow("description of a hidden photo") << true << "describe 2" << QStringList{} << "1 3";
    // Positions 1 and 2 go, but only position 1 was visible, as row 0. The announced range is
    // therefore 0-0 rather than 1-2.
    QTest::newRow("removal announces the visible rows among the positions")
        << true << "remove 1 2" << QStringList{"removed 0-0"} << "3";
    QTest::newRow("removal of hidden positions announces nothing") << true << "remove 2 1" << QStringList{}
                                                                   << "1 3";
    QTest::newRow("removal of every position") << true << "remove 0 4" << QStringList{"removed 0-1"} << "";
    QTest::newRow("removal without the filter") << false << "remove 1 2" << QStringList{"removed 1-2"} << "0 3";
    // A refresh names no roles, which in Qt means that all of them may have changed. The expected
    // text ends in a space because the role list after it is empty.
    QTest::newRow("refresh of a shown photo") << true << "refresh 3" << QStringList{"changed 1-1 "} << "1 3";
    QTest::newRow("refresh of a hidden photo") << true << "refresh 2" << QStringList{} << "1 3";
    QTest::newRow("appending a hidden photo") << true << "append 0" << QStringList{} << "1 3";
    QTest::newRow("appending a shown photo") << true << "append 1" << QStringList{"inserted 2-2"} << "1 3 104";
}

void TestCasePhotosModel::notificationsNameVisibleRows()
{
    QFETCH(bool, skipUnset);
    QFETCH(QString, operation);
    QFETCH(QStringList, notifications);
    QFETCH(QString, tagsAfter);

    const auto model = fixedPhotosModel({false, true, false, true}, skipUnset);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList seen;
    connect(model.get(), &QAbstractItemModel::rowsInserted, this,
            [&seen](const QModelIndex &, int first, int last) { seen.append(QStringLiteral("inserted %1-%2").arg(first).arg(last)); });
    connect(model.get(), &QAbstractItemModel::rowsRemoved, this,
            [&seen](const QModelIndex &, int first, int last) { seen.append(QStringLiteral("removed %1-%2").arg(first).arg(last)); });
    // Records the roles in the order the signal carries them, so the expected texts depend on that
    // order.
    connect(model.get(), &QAbstractItemModel::dataChanged, this,
            [&seen](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
        QStringList roleTexts;
        for (const int role : roles)
            roleTexts.append(QString::number(role));
        seen.append(QStringLiteral("changed %1-%2 %3").arg(topLeft.row()).arg(bottomRight.row()).arg(roleTexts.join(',')));
    });

    const QStringList words = operation.split(QLatin1Char(' '));
    const QString &verb = words.at(0);
    // For most verbs this is a position in the full list; for "append" it is the set flag of the
    // new photo with tag 104.
    const int argument = words.at(1).toInt();
    // setDataAt takes a full-list position and so reaches photos the filter hides, which setData
    // cannot do since it needs the index of a visible row.
    if (verb == QLatin1String("set"))
        QVERIFY(model->setDataAt(argument, words.at(2) == QLatin1String("1"), CasePhotosModel::IsPhotoSetRole));
    else if (verb == QLatin1String("describe"))
        QVERIFY(model->setDataAt(argument, QStringLiteral("Described"), CasePhotosModel::DescriptionRole));
    else if (verb == QLatin1String("remove"))
        QVERIFY(model->removeRows(argument, words.at(2).toInt()));
    else if (verb == QLatin1String("refresh"))
        model->refreshPhoto(argument);
    else if (verb == QLatin1String("append"))
        model->appendPhoto(photoOf(104, argument == 1));

    QCOMPARE(seen, notifications);
    QCOMPARE(visibleTags(*model), tagsAfter);
}

void TestCasePhotosModel::outOfRangeRequests()
{
    const auto model = fixedPhotosModel({true, true}, false);
    QVERIFY(!model->setData(QModelIndex(), true, CasePhotosModel::IsPhotoSetRole));
    QVERIFY(!model->setDataAt(-1, true, CasePhotosModel::IsPhotoSetRole));
    QVERIFY(!model->setDataAt(2, true, CasePhotosModel::IsPhotoSetRole));
    // The identifier cannot be written through the model: the call returns false and the photo
    // keeps its old value.
    QVERIFY(!model->setDataAt(0, QStringLiteral("x"), CasePhotosModel::IdRole));
    QCOMPARE(model->photos().at(0)->identifier(), QStringLiteral("slot0"));
    QVERIFY(!model->removeRows(-1, 1));
    // The list holds two photos, so 2 is the first position past the end, and the removal is
    // refused without touching any row.
    QVERIFY(!model->removeRows(2, 1));
    QCOMPARE(model->rowCount(), 2);
    // siblingAtRow(-1) yields an invalid index, for which data() has to return an invalid
    // QVariant.
    QVERIFY(!model->data(model->index(0, 0).siblingAtRow(-1), CasePhotosModel::TagRole).isValid());
}

void TestCasePhotosModel::destructionIsLogged()
{
    auto model = std::make_unique<CasePhotosModel>(thumbnailBase);
    // The rule goes on only after the model exists and just before it is destroyed. While the
    // category is off the warning is never sent, and ignoreMessage fails a test whose expected
    // message does not arrive.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.warning=true"));
    QTest::ignoreMessage(QtWarningMsg, "Destroying case photos model");
    model.reset();
    // Each call replaces the earlier rules, so this puts back the silence that initTestCase set
    // up.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.warning=false"));
}

// Generates main with the application object that installTranslator needs. The moc file is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestCasePhotosModel)
#include "tst_casephotosmodel.moc"
