/*
 * Exercises a case's calibration record through its setters, its JSON form and its Firestore form.
 * fill() makes a record unlike a new one, compareRecords() checks that two records agree, and
 * small builders spell out Firestore documents by hand. The two readers treat gaps differently,
 * and much of the code pins that down: fromJson() sets absent numbers and lines to 0 and derives
 * absent flags, while readFromFirestore() keeps the numbers, points, lines and flags already held
 * and derives nothing. A change to one reader should therefore not be copied to the other without
 * checking both sets of rows.
 */
#include "storage/GMCaseCalibrationInfo.h"

#include "../../support/JsonText.h"
#include "localcloud/FieldCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <limits>

using ScaleMeasure = GMCaseCalibrationInfo::ScaleMeasure;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

// QTest stores table cells by metatype, so both types must be declared before addColumn() and
// QFETCH use them below.
Q_DECLARE_METATYPE(GMCaseCalibrationInfo::ScaleMeasure)
Q_DECLARE_METATYPE(firebase::firestore::MapFieldValue)

namespace {

// The three measures differ in line and in length, so a mixed-up index shows. None has an end at
// (-200, 0) or (200, 0), the ends of the default measure.
const ScaleMeasure firstMeasure{QLineF(1, 2, 3, 4), 5};
const ScaleMeasure secondMeasure{QLineF(-6, 7, 8, -9), 12.5f};
const ScaleMeasure thirdMeasure{QLineF(10, 0, 20, 0), 3};

// A record with a value in every field that differs from the initial one.
void fill(GMCaseCalibrationInfo &record)
{
    // The fractions here, such as -12.25 and 0.75, are exact in binary, so they survive the change
    // between float, double and text without rounding.
    record.setMainPhotoRotation(-12.25f);
    record.setSecondaryRotation(3.5f);
    record.setSecondaryScale(0.75f);
    record.setSecondaryPos({11.5, -4});
    record.setSecondaryAnchorPos({-2, 8.25});
    // Index 0 overwrites the default measure a new record holds, and index 1 equals the list size
    // by then, so it appends. Storing a measure also raises isCalibrationSet().
    record.setScaleCalibrationMeasure(firstMeasure, 0);
    record.setScaleCalibrationMeasure(secondMeasure, 1);
    record.primaryMatchLine() = QLineF(1.5, 2.5, 3.5, 4.5);
    record.secondaryMatchLine() = QLineF(-1, -2, -3, -4);
    // This also raises isMidlineSet(); the "nothing present" Firestore row relies on both flags
    // being true after fill().
    record.setMidlineX(412);
    record.setBaseOrientation(1, QStringLiteral("requiredImages/RequiredFrontal.jpg"));
    record.setBaseOrientation(-3, QStringLiteral("user_photo_100.jpg"));
    // One guide is a number and one is text, because the Firestore form keeps numbers but turns
    // this text into 0.
    record.setExtraGuide(QStringLiteral("lipLine"), 41.5);
    record.setExtraGuide(QStringLiteral("label"), QStringLiteral("upper"));
}

// Compares every field two records share after a trip through the JSON form.
void compareRecords(const GMCaseCalibrationInfo &actual, const GMCaseCalibrationInfo &expected)
{
    // A failing QCOMPARE returns from this helper alone. The calling test is marked as failed but
    // goes on with its next statement.
    QCOMPARE(actual.mainPhotoRotation(), expected.mainPhotoRotation());
    QCOMPARE(actual.isMainPhotoRotationSet(), expected.isMainPhotoRotationSet());
    QCOMPARE(actual.secondaryRotation(), expected.secondaryRotation());
    QCOMPARE(actual.secondaryScale(), expected.secondaryScale());
    QCOMPARE(actual.secondaryPos(), expected.secondaryPos());
    QCOMPARE(actual.secondaryAnchorPos(), expected.secondaryAnchorPos());
    QCOMPARE(actual.isCalibrationSet(), expected.isCalibrationSet());
    QCOMPARE(actual.scaleCalibrationMeasures(), expected.scaleCalibrationMeasures());
    QCOMPARE(actual.primaryMatchLine(), expected.primaryMatchLine());
    QCOMPARE(actual.secondaryMatchLine(), expected.secondaryMatchLine());
    QCOMPARE(actual.rotationCalibrationLines(), expected.rotationCalibrationLines());
    QCOMPARE(actual.midlineX(), expected.midlineX());
    QCOMPARE(actual.isMidlineSet(), expected.isMidlineSet());
    // The first two names are the ones fill() stores under; RequiredOcclusal.jpg is not set there,
    // so it checks that no entry appears from nowhere.
    for (const char *name : {"RequiredFrontal.jpg", "user_photo_100.jpg", "RequiredOcclusal.jpg"})
        QCOMPARE(actual.baseOrientation(QLatin1String(name)),
                 expected.baseOrientation(QLatin1String(name)));
    // Guides are compared as text because a trip may change the number type: an integer 7 can come
    // back as the double 7, and both read "7". A guide missing from both records gives two empty
    // strings.
    for (const char *key : {"lipLine", "label"})
        QCOMPARE(actual.extraGuide(QLatin1String(key)).toString(),
                 expected.extraGuide(QLatin1String(key)).toString());
}

// Doubles and integers have separate builders because the reader tells them apart: a base
// orientation stored as the double 2 reads as 0, while the integer 1 is accepted.
FieldValue number(double value)
{
    return FieldValue::Double(value);
}

FieldValue integer(int64_t value)
{
    return FieldValue::Integer(value);
}

FieldValue map(MapFieldValue fields)
{
    return FieldValue::Map(std::move(fields));
}

FieldValue point(double x, double y)
{
    return map({{"x", number(x)}, {"y", number(y)}});
}

// Same nesting as the JSON form of a line, with the ends under "p1" and "p2" and the coordinates
// under "x" and "y".
FieldValue line(double x1, double y1, double x2, double y2)
{
    return map({{"p1", point(x1, y1)}, {"p2", point(x2, y2)}});
}

// Comparing two results relies on equal maps encoding to the same bytes, in whatever order their
// entries were inserted.
QByteArray text(const MapFieldValue &fields)
{
    return localcloud::FieldCodec::encode(fields);
}

// The JSON form of a record.
QJsonObject jsonOf(const GMCaseCalibrationInfo &record)
{
    // toJson() adds to the object it is given, so it has to start empty here for the result to
    // hold the record's keys alone.
    QJsonObject json;
    record.toJson(json);
    return json;
}

} // namespace

// QTest calls the private slots in declaration order. A slot ending in _data builds the table for
// the slot of the same name without the suffix, which then runs once per row. The slots build
// their own records, so they share no state and can be reordered.
class TestGMCaseCalibrationInfo : public QObject
{
    Q_OBJECT

private slots:
    void newRecord();
    void copyHoldsEveryField();
    void mainPhotoRotation_data();
    void mainPhotoRotation();
    void scaleMeasureByIndex_data();
    void scaleMeasureByIndex();
    void emptyMeasureListAnswersTheDefault();
    void isLineSet_data();
    void isLineSet();
    void baseOrientationKeysByFileName();
    void midlineAndGuides();
    void jsonWritesEveryKey();
    void jsonRoundTrip();
    void jsonDerivedFlags_data();
    void jsonDerivedFlags();
    void jsonFallbacks();
    void jsonReadKeepsOrReplacesMaps();
    void firestoreWritesEveryKey();
    void firestoreRoundTrip();
    void firestoreFallbacks_data();
    void firestoreFallbacks();
    void jsonThroughFirestore();
};

void TestGMCaseCalibrationInfo::newRecord()
{
    const GMCaseCalibrationInfo record;
    // The stored value is FLT_MAX, not 0, as jsonWritesEveryKey() shows. The getter answers 0 for
    // it, so the flag is what tells an unset rotation from a real 0.
    QCOMPARE(record.mainPhotoRotation(), 0.f);
    QVERIFY(!record.isMainPhotoRotationSet());
    // A new record is not empty: it holds one default measure, which does not count as a
    // calibration.
    QCOMPARE(record.scaleCalibrationMeasures(),
             (QList<ScaleMeasure>{ScaleMeasure{QLineF(-200, 0, 200, 0), 10}}));
    QVERIFY(!record.isCalibrationSet());
    QCOMPARE(record.secondaryScale(), 1.f);
    QVERIFY(!record.isMidlineSet());
    // Both ends of a new match line lie at the origin, which is how an unset line is recognised.
    QVERIFY(!GMCaseCalibrationInfo::isLineSet(record.primaryMatchLine()));
    QVERIFY(!record.extraGuide(QStringLiteral("lipLine")).isValid());
}

void TestGMCaseCalibrationInfo::copyHoldsEveryField()
{
    // The parent must be declared before its child. Locals are destroyed in reverse order, so
    // source leaves the parent's child list first; the other way round, the parent would delete an
    // object that lives on the stack.
    QObject parent;
    GMCaseCalibrationInfo source(&parent);
    fill(source);
    const GMCaseCalibrationInfo copy(source);
    // The copy does not join the source's parent, so whoever makes a copy owns it.
    QCOMPARE(copy.parent(), nullptr);
    compareRecords(copy, source);
    // compareRecords() sees guides as text; this checks the held number itself.
    QCOMPARE(copy.extraGuide(QStringLiteral("lipLine")), QVariant(41.5));
}

void TestGMCaseCalibrationInfo::mainPhotoRotation_data()
{
    QTest::addColumn<float>("stored");
    QTest::addColumn<float>("read");
    QTest::addColumn<bool>("set");

    // The unset marker needs no case of its own: it lies outside -360 to 360 and gives the same
    // answers as 360.5.
    QTest::newRow("not set") << FLT_MAX << 0.f << false;
    // Both ends of the range belong to it, so 360 and -360 are read back unchanged.
    QTest::newRow("upper end") << 360.f << 360.f << true;
    QTest::newRow("lower end") << -360.f << -360.f << true;
    // Reads 0 like the rows out of range, but counts as set.
    QTest::newRow("zero") << 0.f << 0.f << true;
    QTest::newRow("past upper end") << 360.5f << 0.f << false;
    QTest::newRow("past lower end") << -360.5f << 0.f << false;
    // Comparisons with NaN are false, so a check for "below -360 or above 360" would let it pass.
    // The check has to ask whether the value lies inside the range.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0.f << false;
}

void TestGMCaseCalibrationInfo::mainPhotoRotation()
{
    QFETCH(float, stored);
    QFETCH(float, read);
    QFETCH(bool, set);

    GMCaseCalibrationInfo record;
    record.setMainPhotoRotation(stored);
    QCOMPARE(record.mainPhotoRotation(), read);
    QCOMPARE(record.isMainPhotoRotationSet(), set);
}

void TestGMCaseCalibrationInfo::scaleMeasureByIndex_data()
{
    QTest::addColumn<unsigned>("setIndex");
    QTest::addColumn<QList<ScaleMeasure>>("measures");
    QTest::addColumn<unsigned>("readIndex");
    QTest::addColumn<ScaleMeasure>("read");

    // Each row starts from a record holding firstMeasure and secondMeasure.
    QTest::newRow("replace first") << 0u << QList{thirdMeasure, secondMeasure} << 0u << thirdMeasure;
    QTest::newRow("replace last") << 1u << QList{firstMeasure, thirdMeasure} << 1u << thirdMeasure;
    // Index 2 equals the list size, so the measure lands at the index asked for and can be read
    // back from there.
    QTest::newRow("append at end") << 2u << QList{firstMeasure, secondMeasure, thirdMeasure} << 2u
                                   << thirdMeasure;
    // No gap is filled: with two measures held, index 5 appends at position 2. Reading index 5 is
    // then still past the end and answers the first measure, not the one just stored.
    QTest::newRow("append past end") << 5u << QList{firstMeasure, secondMeasure, thirdMeasure}
                                     << 5u << firstMeasure;
    // The largest unsigned value becomes -1 once converted to a 32-bit int, so the index must be
    // compared with the size before any such conversion.
    QTest::newRow("largest index") << std::numeric_limits<unsigned>::max()
                                   << QList{firstMeasure, secondMeasure, thirdMeasure}
                                   << std::numeric_limits<unsigned>::max() << firstMeasure;
}

void TestGMCaseCalibrationInfo::scaleMeasureByIndex()
{
    QFETCH(unsigned, setIndex);
    QFETCH(QList<ScaleMeasure>, measures);
    QFETCH(unsigned, readIndex);
    QFETCH(ScaleMeasure, read);

    GMCaseCalibrationInfo record;
    record.setScaleCalibrationMeasure(firstMeasure, 0);
    record.setScaleCalibrationMeasure(secondMeasure, 1);
    // The two calls above have raised the flag. Lowering it here makes the later check prove that
    // the third call raises it again.
    record.setIsCalibrationSet(false);

    record.setScaleCalibrationMeasure(thirdMeasure, setIndex);
    QCOMPARE(record.scaleCalibrationMeasures(), measures);
    QVERIFY(record.isCalibrationSet());
    QCOMPARE(record.scaleCalibrationMeasure(readIndex), read);
}

void TestGMCaseCalibrationInfo::emptyMeasureListAnswersTheDefault()
{
    GMCaseCalibrationInfo record;
    // Reading an object without measures empties the list, which a new record cannot show because
    // it starts with one entry.
    record.fromJson(QJsonObject());
    QVERIFY(record.scaleCalibrationMeasures().isEmpty());
    // An index past the end normally answers the first measure. An empty list has no first one, so
    // the default line and its length of 10 are given instead, for index 0 as well as index 3.
    for (unsigned index : {0u, 3u})
        QCOMPARE(record.scaleCalibrationMeasure(index), (ScaleMeasure{QLineF(-200, 0, 200, 0), 10}));
}

void TestGMCaseCalibrationInfo::isLineSet_data()
{
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<bool>("set");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One end at the origin is enough to make a line unset, whichever end it is.
    QTest::newRow("first end at origin") << QLineF(0, 0, 1, 1) << false;
    QTest::newRow("second end at origin") << QLineF(1, 1, 0, 0) << false;
    // Each end has one coordinate of 0, which does not count as the origin: both coordinates of
    // the same end must be 0.
    QTest::newRow("ends on the axes") << QLineF(0, 1, 1, 0) << true;
    // The comparison with 0 is exact. A tolerant one such as qFuzzyIsNull() would take 1e-300 for
    // 0 and call this line unset.
    QTest::newRow("near origin") << QLineF(1e-300, 0, 2, 2) << true;
    // NaN is not equal to 0, so neither end counts as lying at the origin.
    QTest::newRow("NaN") << QLineF(nan, 0, 0, nan) << true;
}

void TestGMCaseCalibrationInfo::isLineSet()
{
    QFETCH(QLineF, line);
    QFETCH(bool, set);
    QCOMPARE(GMCaseCalibrationInfo::isLineSet(line), set);
}

void TestGMCaseCalibrationInfo::baseOrientationKeysByFileName()
{
    GMCaseCalibrationInfo record;
    // The directory part is dropped when storing, so the bare file name finds the value.
    record.setBaseOrientation(1, QStringLiteral("/cases/{id}/requiredImages/RequiredFrontal.jpg"));
    QCOMPARE(record.baseOrientation(QStringLiteral("RequiredFrontal.jpg")), 1);
    // Has the same file name as the path above and so replaces the 1. The lookup below drops its
    // own directory too and finds the 2.
    record.setBaseOrientation(2, QStringLiteral("RequiredFrontal.jpg"));
    QCOMPARE(record.baseOrientation(QStringLiteral("other/RequiredFrontal.jpg")), 2);
    // Names are matched by case, and a name without an entry answers 0 rather than failing.
    QCOMPARE(record.baseOrientation(QStringLiteral("requiredfrontal.jpg")), 0);
    QCOMPARE(record.baseOrientation(QStringLiteral("RequiredRetracted.jpg")), 0);
}

void TestGMCaseCalibrationInfo::midlineAndGuides()
{
    GMCaseCalibrationInfo record;
    // Calling the setter marks the midline as placed even at 0. The JSON reader differs: a stored
    // 0 without a flag is taken as not placed.
    record.setMidlineX(0);
    QVERIFY(record.isMidlineSet());
    record.setExtraGuide(QStringLiteral("lipLine"), 3);
    // A second value under the same key replaces the first.
    record.setExtraGuide(QStringLiteral("lipLine"), 4);
    QCOMPARE(record.extraGuide(QStringLiteral("lipLine")), QVariant(4));
}

void TestGMCaseCalibrationInfo::jsonWritesEveryKey()
{
    const GMCaseCalibrationInfo record;
    // The foreign key checks that toJson() adds to the caller's object and does not clear it.
    QJsonObject json{{QStringLiteral("kept"), true}};
    record.toJson(json);
    const QJsonObject expected = parseJsonObject(R"({
        "kept": true,
        "scaleCalibrationMeasures": [
            {"line": {"p1": {"x": -200, "y": 0}, "p2": {"x": 200, "y": 0}}, "distMM": 10}],
        "primaryMatchLine": {"p1": {"x": 0, "y": 0}, "p2": {"x": 0, "y": 0}},
        "secondaryMatchLine": {"p1": {"x": 0, "y": 0}, "p2": {"x": 0, "y": 0}},
        "rotationCalibrationLines": [],
        "baseOrientations": {},
        "secondaryRotation": 0,
        "secondaryScale": 1,
        "secondaryPos": {"x": 0, "y": 0},
        "secondaryAnchorPos": {"x": 0, "y": 0},
        "midlineX": 0,
        "isMidlineSet": false,
        "isCalibrationSet": false,
        "extraGuides": {}})");
    // A new record writes its unset marker as a plain number. It is checked against FLT_MAX and
    // then removed, which spares the literal above from spelling it out.
    QCOMPARE(json.value(QStringLiteral("mainPhotoRotation")).toDouble(), double(FLT_MAX));
    json.remove(QStringLiteral("mainPhotoRotation"));
    // Compares whole objects, so a key that toJson() gains must be added to the expected text too.
    QCOMPARE(json, expected);
}

void TestGMCaseCalibrationInfo::jsonRoundTrip()
{
    GMCaseCalibrationInfo source;
    fill(source);
    // Rotation lines only come from a stored record.
    source.fromJson([&] {
        // The lambda runs before fromJson() starts, so source is read from a complete snapshot of
        // itself. With the other keys present, nothing falls back to 0 and the rotation lines are
        // the one addition.
        QJsonObject json;
        source.toJson(json);
        json.insert(
            QStringLiteral("rotationCalibrationLines"),
            QJsonArray{parseJsonObject(R"({"p1": {"x": 1.125, "y": 2}, "p2": {"x": 3, "y": 4.5}})"),
                       parseJsonObject(R"({"p1": {"x": -5, "y": 6}, "p2": {"x": 7, "y": -8}})")});
        return json;
    }());
    QCOMPARE(source.rotationCalibrationLines().size(), 2);

    QJsonObject json;
    source.toJson(json);
    // Going through bytes, not just through the QJsonObject, also covers how numbers are printed
    // and parsed.
    const QByteArray text = QJsonDocument(json).toJson();
    GMCaseCalibrationInfo read;
    read.fromJson(QJsonDocument::fromJson(text).object());
    compareRecords(read, source);

    // An unset rotation has to survive as a written FLT_MAX. If toJson() left the key out, the
    // record read back would report a set rotation of 0.
    GMCaseCalibrationInfo unset;
    QJsonObject unsetJson;
    unset.toJson(unsetJson);
    GMCaseCalibrationInfo readUnset;
    readUnset.fromJson(QJsonDocument::fromJson(QJsonDocument(unsetJson).toJson()).object());
    compareRecords(readUnset, unset);
}

void TestGMCaseCalibrationInfo::jsonDerivedFlags_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("calibrationSet");
    QTest::addColumn<bool>("midlineSet");

    // Returns the member without the outer braces, so a row can append further keys such as the
    // flags before closing the object.
    const auto measures = [](const char *p1, const char *p2) {
        return QByteArray(R"("scaleCalibrationMeasures": [{"line": {"p1": )") + p1
               + R"(, "p2": )" + p2 + R"(}, "distMM": 10}])";
    };
    // One end still in its default place is enough for "not calibrated": p1 is at (-200, 0)
    // although p2 has moved to (150, 30).
    QTest::newRow("one default end")
        << "{" + measures(R"({"x": -200, "y": 0})", R"({"x": 150, "y": 30})") + "}" << false
        << false;
    QTest::newRow("other default end")
        << "{" + measures(R"({"x": -150, "y": 0})", R"({"x": 200, "y": 0})") + "}" << false
        << false;
    // Ends are compared with a tolerance, since stored numbers may carry rounding. The y of 1e-13
    // needs an absolute one: qFuzzyCompare() against an exact 0 would not accept it.
    QTest::newRow("default end within tolerance")
        << "{" + measures(R"({"x": -200.0000000000001, "y": 1e-13})", R"({"x": 150, "y": 0})")
               + "}"
        << false << false;
    QTest::newRow("no default end")
        << "{" + measures(R"({"x": -150, "y": 0})", R"({"x": 150, "y": 0})") + "}" << true
        << false;
    // Shows how narrow the tolerance is: 0.001 away from the default already counts as moved.
    QTest::newRow("near but not a default end")
        << "{" + measures(R"({"x": -200, "y": 0.001})", R"({"x": 150, "y": 0})") + "}" << true
        << false;
    QTest::newRow("no measures") << QByteArray(R"({"scaleCalibrationMeasures": []})") << false
                                 << false;
    // Derivation would give the opposite here, false for the default ends and true for a midline
    // at 412, so the row proves that stored flags take precedence.
    QTest::newRow("stored flags win")
        << "{" + measures(R"({"x": -200, "y": 0})", R"({"x": 200, "y": 0})")
               + R"(, "isCalibrationSet": true, "midlineX": 412, "isMidlineSet": false})"
        << true << false;
    // A flag that is present but no boolean reads as false and is not derived. The moved ends and
    // the midline at 412 would both have given true.
    QTest::newRow("flags that are not booleans")
        << "{" + measures(R"({"x": -150, "y": 0})", R"({"x": 150, "y": 0})")
               + R"(, "isCalibrationSet": "true", "midlineX": 412, "isMidlineSet": 1})"
        << false << false;
    // Without a stored flag, any midline other than 0 is meant to count as placed; the next row is
    // the counterpart at 0.
    QTest::newRow("midline placed") << QByteArray(R"({"midlineX": 412})") << false << true;
    QTest::newRow("midline at zero") << QByteArray(R"({"midlineX": 0})") << false << false;
}

void TestGMCaseCalibrationInfo::jsonDerivedFlags()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, calibrationSet);
    QFETCH(bool, midlineSet);

    GMCaseCalibrationInfo record;
    record.fromJson(parseJsonObject(json));
    QCOMPARE(record.isCalibrationSet(), calibrationSet);
    QCOMPARE(record.isMidlineSet(), midlineSet);
}

void TestGMCaseCalibrationInfo::jsonFallbacks()
{
    GMCaseCalibrationInfo record;
    // Starting from a filled record shows that the zeros below come from the reader and are not
    // left over from a new record.
    fill(record);
    record.fromJson(parseJsonObject(R"({
        "scaleCalibrationMeasures": [{"line": {"p1": {"x": 4}}}, 7],
        "rotationCalibrationLines": [{"p2": {"y": 3}}, "line"],
        "primaryMatchLine": "none",
        "secondaryRotation": "12",
        "secondaryScale": null,
        "secondaryPos": {"x": 2},
        "baseOrientations": {"a/b/RequiredOcclusal.jpg": 1.5, "RequiredRetracted.jpg": 2},
        "midlineX": true})"));

    // A list keeps its length: the entry 7 is no object, yet it still yields a measure with a null
    // line and length 0. In the first entry the given x of 4 stays and the missing coordinates
    // become 0.
    QCOMPARE(record.scaleCalibrationMeasures(),
             (QList<ScaleMeasure>{{QLineF(4, 0, 0, 0), 0}, {QLineF(), 0}}));
    QCOMPARE(record.rotationCalibrationLines(), (QList<QLineF>{QLineF(0, 0, 0, 3), QLineF()}));
    QCOMPARE(record.primaryMatchLine(), QLineF());
    QCOMPARE(record.secondaryMatchLine(), QLineF());
    // An absent rotation reads as a set rotation of 0.
    QVERIFY(record.isMainPhotoRotationSet());
    QCOMPARE(record.mainPhotoRotation(), 0.f);
    // The text "12" is not converted to a number; a value of the wrong type reads as 0.
    QCOMPARE(record.secondaryRotation(), 0.f);
    // The fallback is 0 and not the 1 that a new record starts with.
    QCOMPARE(record.secondaryScale(), 0.f);
    QCOMPARE(record.midlineX(), 0.f);
    QCOMPARE(record.secondaryPos(), QPointF(2, 0));
    QCOMPARE(record.secondaryAnchorPos(), QPointF());
    // 1.5 is no whole number, so it reads as 0 and is not rounded. The valid entry beside it is
    // unaffected.
    QCOMPARE(record.baseOrientation(QStringLiteral("RequiredOcclusal.jpg")), 0);
    QCOMPARE(record.baseOrientation(QStringLiteral("RequiredRetracted.jpg")), 2);
    // No flag is stored, so both are derived from what was just read: midlineX became 0, so the
    // midline is unset, while the measure's ends at (4, 0) and (0, 0) are not the default ones, so
    // the record counts as calibrated.
    QVERIFY(!record.isMidlineSet());
    QVERIFY(record.isCalibrationSet());

    GMCaseCalibrationInfo empty;
    empty.fromJson(QJsonObject());
    QVERIFY(empty.scaleCalibrationMeasures().isEmpty());
    QVERIFY(!empty.isCalibrationSet());
    QVERIFY(!empty.isMidlineSet());
    QVERIFY(empty.isMainPhotoRotationSet());
    QCOMPARE(empty.secondaryScale(), 0.f);
}

void TestGMCaseCalibrationInfo::jsonReadKeepsOrReplacesMaps()
{
    GMCaseCalibrationInfo record;
    fill(record);
    // Base orientations are merged into those held: RequiredFrontal.jpg goes from 1 to 3 and
    // user_photo_100.jpg keeps its -3. Guides are kept because their key is absent.
    record.fromJson(parseJsonObject(R"({"baseOrientations": {"x/RequiredFrontal.jpg": 3}})"));
    QCOMPARE(record.baseOrientation(QStringLiteral("RequiredFrontal.jpg")), 3);
    QCOMPARE(record.baseOrientation(QStringLiteral("user_photo_100.jpg")), -3);
    QCOMPARE(record.extraGuide(QStringLiteral("lipLine")), QVariant(41.5));

    // When the guides are present, they replace the held ones as a whole, so "label" disappears.
    record.fromJson(parseJsonObject(R"({"extraGuides": {"smileArc": "wide", "lipLine": 2}})"));
    QCOMPARE(record.extraGuide(QStringLiteral("smileArc")), QVariant(QStringLiteral("wide")));
    QCOMPARE(record.extraGuide(QStringLiteral("lipLine")).toDouble(), 2.0);
    QVERIFY(!record.extraGuide(QStringLiteral("label")).isValid());

    QJsonObject json;
    record.toJson(json);
    QCOMPARE(json.value(QStringLiteral("extraGuides")).toObject().value(QStringLiteral("smileArc")),
             QJsonValue(QStringLiteral("wide")));
}

void TestGMCaseCalibrationInfo::firestoreWritesEveryKey()
{
    GMCaseCalibrationInfo record;
    // The expected map below holds the bare file name, so the directory must be gone before the
    // record is written.
    record.setBaseOrientation(3, QStringLiteral("requiredImages/RequiredFrontal.jpg"));
    record.setExtraGuide(QStringLiteral("lipLine"), 41.5);
    record.setExtraGuide(QStringLiteral("count"), 3);
    record.setExtraGuide(QStringLiteral("numeric text"), QStringLiteral("12.5"));
    record.setExtraGuide(QStringLiteral("label"), QStringLiteral("upper"));
    // A map has no conversion to a number, so this guide takes the same path as the text "upper"
    // and is written as 0.
    record.setExtraGuide(QStringLiteral("nested"), QVariantMap{{QStringLiteral("a"), 1}});

    // Numbers are written as doubles, even whole ones such as the length of 10; base orientations
    // are the exception and are integers. The unset rotation is written as well, since FLT_MAX
    // widens to double exactly.
    const MapFieldValue expected{
        {"scaleCalibrationMeasures",
         FieldValue::Array({map({{"line", line(-200, 0, 200, 0)}, {"distMM", number(10)}})})},
        {"primaryMatchLine", line(0, 0, 0, 0)},
        {"secondaryMatchLine", line(0, 0, 0, 0)},
        {"rotationCalibrationLines", FieldValue::Array({})},
        {"baseOrientations", map({{"RequiredFrontal.jpg", integer(3)}})},
        {"mainPhotoRotation", number(FLT_MAX)},
        {"secondaryRotation", number(0)},
        {"secondaryScale", number(1)},
        {"secondaryPos", point(0, 0)},
        {"secondaryAnchorPos", point(0, 0)},
        {"midlineX", number(0)},
        {"isMidlineSet", FieldValue::Boolean(false)},
        {"isCalibrationSet", FieldValue::Boolean(false)},
        // Guides are stored as numbers: what converts to none is 0.
        {"extraGuides", map({{"lipLine", number(41.5)},
                             {"count", number(3)},
                             {"numeric text", number(12.5)},
                             {"label", number(0)},
                             {"nested", number(0)}})},
    };
    QCOMPARE(text(record.writeToFirestore()), text(expected));
}

void TestGMCaseCalibrationInfo::firestoreRoundTrip()
{
    GMCaseCalibrationInfo source;
    fill(source);
    // Replaces the text from fill(), which would come back as 0 and make compareRecords() fail.
    source.setExtraGuide(QStringLiteral("label"), 7);
    QJsonObject json = jsonOf(source);
    // 1.1 is not exact in binary, so a trip that narrowed coordinates to float would bring back a
    // visibly different line.
    json.insert(
        QStringLiteral("rotationCalibrationLines"),
        QJsonArray{parseJsonObject(R"({"p1": {"x": 1.1, "y": 2}, "p2": {"x": 3, "y": 4.5}})")});
    source.fromJson(json);

    // Reading replaces the lists and maps of the record read into.
    GMCaseCalibrationInfo read;
    read.setBaseOrientation(2, QStringLiteral("stale.jpg"));
    read.setExtraGuide(QStringLiteral("stale"), 1);
    // The two "stale" entries must go even though the written document says nothing about them:
    // the maps are replaced, not merged as fromJson() does with base orientations.
    read.readFromFirestore(source.writeToFirestore());
    compareRecords(read, source);
    QCOMPARE(read.rotationCalibrationLines(), (QList<QLineF>{QLineF(1.1, 2, 3, 4.5)}));
    QCOMPARE(read.baseOrientation(QStringLiteral("stale.jpg")), 0);
    QVERIFY(!read.extraGuide(QStringLiteral("stale")).isValid());
    QCOMPARE(read.extraGuide(QStringLiteral("lipLine")), QVariant(41.5));

    const GMCaseCalibrationInfo unset;
    GMCaseCalibrationInfo readUnset;
    // The Firestore reader keeps what it does not find, so this 90 and the midline below would
    // survive if unset values were left out when writing. The writer therefore has to store them
    // too.
    readUnset.setMainPhotoRotation(90);
    readUnset.setMidlineX(12);
    readUnset.readFromFirestore(unset.writeToFirestore());
    compareRecords(readUnset, unset);

    // Other writers may store whole numbers as integers: kept as 64-bit integers.
    GMCaseCalibrationInfo counted;
    // 1 << 40 is 1099511627776, which does not fit in 32 bits, so a narrowed value would show.
    counted.readFromFirestore({{"extraGuides", map({{"count", integer(1ll << 40)}})}});
    const QVariant count = counted.extraGuide(QStringLiteral("count"));
    QCOMPARE(count.typeId(), QMetaType::LongLong);
    QCOMPARE(count.toLongLong(), 1ll << 40);
}

void TestGMCaseCalibrationInfo::firestoreFallbacks_data()
{
    QTest::addColumn<MapFieldValue>("fields");
    QTest::addColumn<QByteArray>("expected");

    // Each row reads into a filled record; "expected" holds the keys of the record's JSON form
    // that the row checks.
    QTest::newRow("nothing present")
        << MapFieldValue{}
        << QByteArray(R"({"scaleCalibrationMeasures": [], "rotationCalibrationLines": [],
                          "baseOrientations": {}, "extraGuides": {},
                          "primaryMatchLine": {"p1": {"x": 1.5, "y": 2.5},
                                               "p2": {"x": 3.5, "y": 4.5}},
                          "mainPhotoRotation": -12.25, "secondaryScale": 0.75, "midlineX": 412,
                          "secondaryPos": {"x": 11.5, "y": -4},
                          "isMidlineSet": true, "isCalibrationSet": true})");
    // The filled record has both flags true, so false can only come from the document.
    QTest::newRow("flags read")
        << MapFieldValue{{"isMidlineSet", FieldValue::Boolean(false)},
                         {"isCalibrationSet", FieldValue::Boolean(false)}}
        << QByteArray(R"({"isMidlineSet": false, "isCalibrationSet": false})");
    // fromJson() would derive false for both flags from a midline at 0 and a default line. Here
    // the flags keep their true, while the midline itself is still updated to 0.
    QTest::newRow("flags that are not booleans kept, nothing derived")
        << MapFieldValue{{"isMidlineSet", integer(0)},
                         {"isCalibrationSet", FieldValue::String("false")},
                         {"midlineX", number(0)},
                         {"scaleCalibrationMeasures",
                          FieldValue::Array({map({{"line", line(-200, 0, 200, 0)}})})}}
        << QByteArray(R"({"isMidlineSet": true, "isCalibrationSet": true, "midlineX": 0})");
    // A whole number may be stored as an integer, so float fields and coordinates have to accept
    // both number kinds.
    QTest::newRow("numbers stored as integers")
        << MapFieldValue{{"mainPhotoRotation", integer(90)},
                         {"secondaryScale", integer(2)},
                         {"secondaryPos", map({{"x", integer(-3)}, {"y", integer(4)}})}}
        << QByteArray(R"({"mainPhotoRotation": 90, "secondaryScale": 2,
                          "secondaryPos": {"x": -3, "y": 4}})");
    // Mixing the kinds within one point shows that x and y are told apart separately.
    QTest::newRow("each coordinate by its own kind")
        << MapFieldValue{{"secondaryPos", map({{"x", number(1.5)}, {"y", integer(2)}})},
                         {"secondaryAnchorPos", map({{"x", integer(3)}, {"y", number(-0.5)}})}}
        << QByteArray(R"({"secondaryPos": {"x": 1.5, "y": 2},
                          "secondaryAnchorPos": {"x": 3, "y": -0.5}})");
    // A top-level value of the wrong kind leaves the field as fill() set it, unlike in fromJson(),
    // where it becomes 0.
    QTest::newRow("values of another kind kept")
        << MapFieldValue{{"mainPhotoRotation", FieldValue::String("90")},
                         {"secondaryScale", FieldValue::Null()},
                         {"midlineX", FieldValue::Boolean(true)},
                         {"secondaryRotation", point(1, 2)},
                         {"secondaryPos", number(5)},
                         {"primaryMatchLine", FieldValue::Array({point(1, 1), point(2, 2)})}}
        << QByteArray(R"({"mainPhotoRotation": -12.25, "secondaryScale": 0.75, "midlineX": 412,
                          "secondaryRotation": 3.5, "secondaryPos": {"x": 11.5, "y": -4},
                          "primaryMatchLine": {"p1": {"x": 1.5, "y": 2.5},
                                               "p2": {"x": 3.5, "y": 4.5}}})");
    // Once the outer value has the right kind, the field is rebuilt and gaps inside it become 0,
    // not the old number: p1 of the secondary match line is null and reads as (0, 0), not as the
    // (-1, -2) held before. List entries of the wrong kind keep their place, so four measures go
    // in and four come out.
    QTest::newRow("missing or mistyped members read as 0")
        << MapFieldValue{
               {"scaleCalibrationMeasures",
                FieldValue::Array({map({{"line", map({{"p1", map({{"x", number(4)}})}})}}),
                                   map({{"distMM", integer(12)}}),
                                   map({{"line", line(1, 2, 3, 4)},
                                        {"distMM", FieldValue::String("5")}}),
                                   FieldValue::String("measure")})},
               {"rotationCalibrationLines",
                FieldValue::Array(
                    {map({{"p2", map({{"y", FieldValue::Boolean(true)}, {"x", integer(7)}})}}),
                     integer(1)})},
               {"secondaryMatchLine", map({{"p1", FieldValue::Null()}, {"p2", point(5, 6)}})}}
        << QByteArray(R"({
               "scaleCalibrationMeasures": [
                   {"line": {"p1": {"x": 4, "y": 0}, "p2": {"x": 0, "y": 0}}, "distMM": 0},
                   {"line": {"p1": {"x": 0, "y": 0}, "p2": {"x": 0, "y": 0}}, "distMM": 12},
                   {"line": {"p1": {"x": 1, "y": 2}, "p2": {"x": 3, "y": 4}}, "distMM": 0},
                   {"line": {"p1": {"x": 0, "y": 0}, "p2": {"x": 0, "y": 0}}, "distMM": 0}],
               "rotationCalibrationLines": [
                   {"p1": {"x": 0, "y": 0}, "p2": {"x": 7, "y": 0}},
                   {"p1": {"x": 0, "y": 0}, "p2": {"x": 0, "y": 0}}],
               "secondaryMatchLine": {"p1": {"x": 0, "y": 0}, "p2": {"x": 5, "y": 6}}})");
    // For lists and maps, a value of the wrong kind has the effect of an absent one: the held
    // entries are cleared. Numbers, points and lines are kept in that case.
    QTest::newRow("lists of another kind read as empty")
        << MapFieldValue{{"scaleCalibrationMeasures", map({{"0", line(1, 2, 3, 4)}})},
                         {"rotationCalibrationLines", line(1, 2, 3, 4)},
                         {"baseOrientations", FieldValue::Array({integer(1)})},
                         {"extraGuides", number(3)}}
        << QByteArray(R"({"scaleCalibrationMeasures": [], "rotationCalibrationLines": [],
                          "baseOrientations": {}, "extraGuides": {}})");
    // The double 2 is refused although it is whole, and 1 << 40 does not fit an int. Both names
    // still get an entry, with the value 0.
    QTest::newRow("base orientations by file name, integers that fit only")
        << MapFieldValue{{"baseOrientations",
                          map({{"cases/a/requiredImages/RequiredFrontal.jpg", integer(1)},
                               {"RequiredRetracted.jpg", number(2)},
                               {"RequiredOcclusal.jpg", integer(1ll << 40)},
                               {"user_photo_100.jpg", integer(-3)}})}}
        << QByteArray(R"({"baseOrientations": {"RequiredFrontal.jpg": 1,
                          "RequiredRetracted.jpg": 0, "RequiredOcclusal.jpg": 0,
                          "user_photo_100.jpg": -3}})");
    // MapFieldValue is an unordered map, so plain iteration could let a different path win from
    // run to run. Walking the keys in sorted order settles it: "R" sorts before the lowercase
    // letters, so "f/RequiredFrontal.jpg" comes last and its 6 stays.
    QTest::newRow("two paths of one file name: the last in key order wins")
        << MapFieldValue{{"baseOrientations",
                          map({{"c/RequiredFrontal.jpg", integer(3)},
                               {"RequiredFrontal.jpg", integer(-1)},
                               {"f/RequiredFrontal.jpg", integer(6)},
                               {"a/RequiredFrontal.jpg", integer(1)},
                               {"e/RequiredFrontal.jpg", integer(5)},
                               {"b/RequiredFrontal.jpg", integer(2)},
                               {"d/RequiredFrontal.jpg", integer(4)}})}}
        << QByteArray(R"({"baseOrientations": {"RequiredFrontal.jpg": 6}})");
    // Reading drops a text, boolean or map guide altogether, whereas writing turns a guide that is
    // no number into 0.
    QTest::newRow("guides of other kinds skipped")
        << MapFieldValue{{"extraGuides", map({{"lipLine", number(1.5)},
                                             {"count", integer(3)},
                                             {"label", FieldValue::String("upper")},
                                             {"shown", FieldValue::Boolean(true)},
                                             {"nested", map({{"a", number(1)}})}})}}
        << QByteArray(R"({"extraGuides": {"lipLine": 1.5, "count": 3}})");
}

void TestGMCaseCalibrationInfo::firestoreFallbacks()
{
    QFETCH(MapFieldValue, fields);
    QFETCH(QByteArray, expected);

    GMCaseCalibrationInfo record;
    // The rows count on these values: a "kept" field is recognised by its number from fill(), such
    // as 412 for the midline.
    fill(record);
    record.readFromFirestore(fields);
    const QJsonObject actual = jsonOf(record);
    const QJsonObject wanted = parseJsonObject(expected);
    // Walks the expected keys alone, so a row can list just the fields it is about and other
    // fields go unchecked.
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        // A key missing from the record's form gives an undefined value, which differs from what a
        // row expects and so fails the check.
        const QJsonValue value = actual.value(it.key());
        // QJsonDocument takes an object or an array at the top level, so the single value is
        // wrapped in an array to print it in the failure message.
        QVERIFY2(value == it.value(),
                 qPrintable(it.key() + QStringLiteral(": ")
                            + QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(
                                QJsonDocument::Compact))));
    }
}

void TestGMCaseCalibrationInfo::jsonThroughFirestore()
{
    // A stored record of an older version: its flags are derived when it is read.
    GMCaseCalibrationInfo fromJson;
    // No flags are given. Both become true on reading, because the ends at x -150 and 150 are not
    // the default ones and the midline is at 412.
    fromJson.fromJson(parseJsonObject(R"({
        "scaleCalibrationMeasures": [
            {"line": {"p1": {"x": -150, "y": 0.5}, "p2": {"x": 150, "y": 0}}, "distMM": 22.5}],
        "primaryMatchLine": {"p1": {"x": 1, "y": 2}, "p2": {"x": 3, "y": 4}},
        "rotationCalibrationLines": [{"p1": {"x": 0.1, "y": 0}, "p2": {"x": 0, "y": 0.2}}],
        "baseOrientations": {"requiredImages/RequiredFrontal.jpg": 1},
        "mainPhotoRotation": 2.5,
        "secondaryScale": 1.25,
        "secondaryAnchorPos": {"x": 7, "y": 8},
        "midlineX": 412,
        "extraGuides": {"lipLine": 41.5, "count": 3, "label": "upper"}})"));
    QJsonObject expected = jsonOf(fromJson);
    // Checked before the trip, since two records that both had false flags would also compare
    // equal at the end.
    QVERIFY(expected.value(QStringLiteral("isCalibrationSet")).toBool());
    QVERIFY(expected.value(QStringLiteral("isMidlineSet")).toBool());

    GMCaseCalibrationInfo throughCloud;
    // The target is a new record with both flags false and the reader derives none, so the true
    // flags must have travelled in the document.
    throughCloud.readFromFirestore(fromJson.writeToFirestore());
    // The one difference: a guide that is no number comes back as 0.
    expected.insert(QStringLiteral("extraGuides"),
                    parseJsonObject(R"({"extraGuides": {"lipLine": 41.5, "count": 3, "label": 0}})")
                        .value(QStringLiteral("extraGuides")));
    // Comparing complete JSON forms also covers fields that the input left out, such as
    // secondaryRotation, which must come back as the 0 that fromJson() gave them.
    QCOMPARE(jsonOf(throughCloud), expected);
}

// QLineF and QPointF belong to Qt Core, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TestGMCaseCalibrationInfo)
#include "tst_gmcasecalibrationinfo.moc"
