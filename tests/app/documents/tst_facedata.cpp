/*
 * Checks a face record and its features: how they are written to and read from JSON, copied,
 * looked up, moved and judged as a full face. Much of the work is table driven, with a data slot
 * supplying rows that the slot of the same name feeds through one record. Records are compared as
 * text through featuresText, where "5:1,2 3,4" means feature type 5 with two points and a
 * semicolon separates features. Reading JSON is treated as a merge into the existing record, so a
 * test's starting state matters as much as its input.
 */
#include "FaceTestSupport.h"
#include "documents/FaceData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVector3D>

#include <cmath>
#include <limits>

using facetest::featureOf;
using facetest::featuresText;
using facetest::parseObject;

namespace {

// Joins points as "x,y" pairs with a space between them, so that one string comparison covers
// values, count and order at once.
QString pointsText(const QList<QPoint> &points)
{
    QStringList texts;
    for (const QPoint &point : points)
        texts.append(QStringLiteral("%1,%2").arg(point.x()).arg(point.y()));
    return texts.join(QLatin1Char(' '));
}

// Compares by the length of the difference, because angles that pass through a single-precision
// quaternion come back slightly off and would fail an exact comparison.
bool fuzzyAngles(const QVector3D &actual, const QVector3D &expected)
{
    return (actual - expected).length() < 1e-3f;
}

// Limits of the coordinates a point can hold; the "saturated" row expects 1e12 and -1e12 to stop
// here instead of wrapping.
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a test
// of its own: it fills the table for the slot it is named after, which then runs once per row.
class TestFaceData : public QObject
{
    Q_OBJECT

private slots:
    void defaultRecordWritesCornersAnglesAndFlag();
    void jsonRoundTripKeepsTheRecord();
    void nullRotationIsLeftOut();
    void fromJson_data();
    void fromJson();
    void fromJsonKeepsWhatItDoesNotMention();
    void copiesAreIndependentValues();
    void accessorsOutsideTheMapAnswerEmpty();
    void setPoints_data();
    void setPoints();
    void boundsAndCentre_data();
    void boundsAndCentre();
    void translate();
    void isFullFace_data();
    void isFullFace();
};

void TestFaceData::defaultRecordWritesCornersAnglesAndFlag()
{
    const FaceData face;
    QVERIFY(face.isEmpty());
    QVERIFY(!face.hasFace());
    QCOMPARE(face.featureCount(), 0);

    const QJsonObject json = parseObject(face.toJson());
    // QJsonObject returns its keys sorted, so this exact list also shows that an empty record
    // writes no numbered feature keys.
    QCOMPARE(json.keys(), (QStringList{"face_rect", "has_face", "head_angles"}));
    const QJsonArray zero{0, 0};
    QCOMPARE(json.value("face_rect").toArray(), (QJsonArray{zero, zero, zero, zero}));
    QCOMPARE(json.value("head_angles").toArray(), (QJsonArray{0, 0, 0}));
    QCOMPARE(json.value("has_face"), QJsonValue(false));
    // Written indented, as the stored case information keeps it.
    QVERIFY(face.toJson().contains('\n'));
}

void TestFaceData::jsonRoundTripKeepsTheRecord()
{
    FaceData face;
    face.setFaceRect(QRectF(12, 20, 300, 410));
    face.setHeadRotation(QQuaternion::fromEulerAngles(10.5f, -20.25f, 5.0f));
    // The flag is false although features follow. Reading must keep that written value and not
    // conclude from the features that there is a face.
    face.setHasFace(false);
    face.setFeatures({{0, featureOf(0, {{1, 2}, {3, 4}, {5, 6}})},
                      {5, featureOf(5, {{-7, 8}})},
                      {8, featureOf(8, {{100, 200}, {101, 201}})}});

    const QJsonObject json = parseObject(face.toJson());
    // The rectangle is stored as corners in the order bottom left, top left, top right, bottom
    // right. With x 12, y 20, width 300 and height 410, the right edge is 312 and the bottom edge
    // 430.
    QCOMPARE(json.value("face_rect").toArray(),
             (QJsonArray{QJsonArray{12, 430}, QJsonArray{12, 20}, QJsonArray{312, 20}, QJsonArray{312, 430}}));
    QCOMPARE(json.value("0").toArray(), (QJsonArray{QJsonArray{1, 2}, QJsonArray{3, 4}, QJsonArray{5, 6}}));

    FaceData read;
    read.fromJson(face.toJson());
    QCOMPARE(featuresText(read), featuresText(face));
    QCOMPARE(read.faceRect(), face.faceRect());
    QCOMPARE(read.hasFace(), false);
    QVERIFY(fuzzyAngles(read.headRotation().toEulerAngles(), QVector3D(10.5f, -20.25f, 5.0f)));
}

void TestFaceData::nullRotationIsLeftOut()
{
    FaceData face;
    // An all-zero quaternion describes no rotation, unlike the default record's, which is written
    // as three zero angles. Its key is left out, so the reader below keeps the angles it had.
    face.setHeadRotation(QQuaternion(0, 0, 0, 0));
    QVERIFY(!parseObject(face.toJson()).contains("head_angles"));

    FaceData read;
    read.setHeadRotation(QQuaternion::fromEulerAngles(1, 2, 3));
    read.fromJson(face.toJson());
    QVERIFY(fuzzyAngles(read.headRotation().toEulerAngles(), QVector3D(1, 2, 3)));
}

void TestFaceData::fromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("features");
    QTest::addColumn<bool>("hasFace");
    QTest::addColumn<QVector3D>("angles");

    // The wrapper object takes the place of the whole root, so the outer face_rect and has_face
    // are ignored: the rectangle stays null and the inner false wins.
    QTest::newRow("landmarks wrapper replaces the root")
        << QByteArray(R"({"landmarks": {"5": [[1, 2]], "has_face": false},
                         "face_rect": [[0, 9], [0, 0], [9, 0], [9, 9]], "has_face": true})")
        << QRectF() << "5:1,2" << false << QVector3D();
    QTest::newRow("landmarks that are not an object read as empty")
        << QByteArray(R"({"landmarks": 3, "has_face": true, "1": [[1, 1]]})") << QRectF() << "" << false << QVector3D();
    // Truncation happens before the rectangle is formed: left -3, top 10, right 20 and bottom 40
    // give width 23 and height 30. Rounding would have given -4 and 11.
    QTest::newRow("coordinates truncate toward zero")
        << QByteArray(R"({"face_rect": [[-3.7, 40.2], [-3.7, 10.9], [20.5, 10.9], [20.5, 40.2]],
                         "1": [[10.9, -3.7]]})")
        << QRectF(-3, 10, 23, 30) << "1:10,-3" << true << QVector3D();
    // Corners are applied in order, and each overwrites the two edges it touches. Left goes from 1
    // to 2, top from 200 to 3, right from 300 to 400 and bottom from 100 to 4, hence x 2, y 3,
    // width 398, height 1.
    QTest::newRow("each corner sets its own two edges")
        << QByteArray(R"({"face_rect": [[1, 100], [2, 200], [300, 3], [400, 4]], "has_face": true})")
        << QRectF(2, 3, 398, 1) << "" << true << QVector3D();
    // "x1" converts to 0, the type of the jawline, and sorts after "0", so its points replace
    // those already read for that type.
    QTest::newRow("a key that is no number is the jawline")
        << QByteArray(R"({"0": [[1, 1]], "x1": [[5, 6], [7, 8]]})") << QRectF() << "0:5,6 7,8" << true << QVector3D();
    QTest::newRow("a jawline value that is no array has no points")
        << QByteArray(R"({"0": [[1, 1]], "x1": "text"})") << QRectF() << "0:" << true << QVector3D();
    QTest::newRow("features without has_face mean a face")
        << QByteArray(R"({"6": [[4, 5], [6, 7]]})") << QRectF() << "6:4,5 6,7" << true << QVector3D();
    QTest::newRow("neither features nor has_face")
        << QByteArray(R"({"head_angles": [30, 0, 0]})") << QRectF() << "" << false << QVector3D(30, 0, 0);
    // An explicit has_face decides even when it has the wrong type: the number 1 is not a boolean
    // and reads as false, despite the feature beside it.
    QTest::newRow("has_face that is no boolean is false")
        << QByteArray(R"({"has_face": 1, "2": [[1, 1]]})") << QRectF() << "2:1,1" << false << QVector3D();
    // The second corner sets left to 7 and its missing y sets top to 0. The two absent corners
    // then count as 0,0 and pull right and bottom to 0, which makes the width 0 - 7 = -7; the
    // rectangle is not normalized.
    QTest::newRow("short rectangle and angles read missing values as 0")
        << QByteArray(R"({"face_rect": [[5, 6], [7]], "head_angles": [0, 45]})")
        << QRectF(7, 0, -7, 0) << "" << false << QVector3D(0, 45, 0);
    QTest::newRow("bytes that are not JSON") << QByteArray("not json {") << QRectF() << "" << false << QVector3D();
}

void TestFaceData::fromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QRectF, rect);
    QFETCH(QString, features);
    QFETCH(bool, hasFace);
    QFETCH(QVector3D, angles);

    // Each row starts from a default record, so the values a row does not mention are expected at
    // their defaults.
    FaceData face;
    face.fromJson(json);
    QCOMPARE(face.faceRect(), rect);
    QCOMPARE(featuresText(face), features);
    QCOMPARE(face.hasFace(), hasFace);
    QVERIFY2(fuzzyAngles(face.headRotation().toEulerAngles(), angles),
             qPrintable(QStringLiteral("angles %1 %2 %3")
                            .arg(face.headRotation().toEulerAngles().x())
                            .arg(face.headRotation().toEulerAngles().y())
                            .arg(face.headRotation().toEulerAngles().z())));
}

void TestFaceData::fromJsonKeepsWhatItDoesNotMention()
{
    FaceData face;
    face.setFaceRect(QRectF(1, 2, 3, 4));
    face.setHeadRotation(QQuaternion::fromEulerAngles(0, 90, 0));
    // Types 3 and 5 are both present beforehand, but the JSON names only 5. Features merge by
    // type: 5 is replaced as a whole and 3 stays.
    face.setFeatures({{3, featureOf(3, {{9, 9}})}, {5, featureOf(5, {{0, 0}})}});

    face.fromJson(R"({"5": [[1, 1]]})");
    QCOMPARE(face.faceRect(), QRectF(1, 2, 3, 4));
    QVERIFY(fuzzyAngles(face.headRotation().toEulerAngles(), QVector3D(0, 90, 0)));
    QCOMPARE(featuresText(face), QStringLiteral("3:9,9;5:1,1"));
    QVERIFY(face.hasFace());
}

void TestFaceData::copiesAreIndependentValues()
{
    // The owner is declared before its children so that it is destroyed after them. In the other
    // order it would delete objects that live on the stack.
    QObject owner;
    FaceData original(&owner);
    original.setFaceRect(QRectF(0, 0, 10, 10));
    original.setHasFace(true);
    original.setFeatures({{7, featureOf(7, {{1, 1}})}});

    FaceData copy(original);
    // A copy takes the data but not the parent, while an assigned record further down keeps the
    // parent it already had. Neither operation moves ownership.
    QCOMPARE(copy.parent(), nullptr);
    QCOMPARE(featuresText(copy), QStringLiteral("7:1,1"));
    copy.translate(1, 1);
    QCOMPARE(featuresText(original), QStringLiteral("7:1,1"));

    FaceData assigned(&owner);
    assigned = copy;
    QCOMPARE(assigned.parent(), &owner);
    QCOMPARE(assigned.faceRect(), QRectF(1, 1, 10, 10));
    QVERIFY(assigned.hasFace());
    QCOMPARE(featuresText(assigned), QStringLiteral("7:2,2"));
}

void TestFaceData::accessorsOutsideTheMapAnswerEmpty()
{
    FaceData face;
    face.setFeatures({{5, featureOf(5, {{1, 1}})}, {6, featureOf(6, {{2, 2}})}});
    QVERIFY(face.hasFeature(6));
    QVERIFY(!face.hasFeature(3));
    QCOMPARE(face.feature(6).points(), (QList<QPoint>{{2, 2}}));
    // The position counts through the map in ascending type order, so index 1 is type 6. It is not
    // a type number itself.
    QCOMPARE(face.featureTypeAt(1), 6);

    const QRegularExpression warning(QStringLiteral("face feature"), QRegularExpression::CaseInsensitiveOption);
    // Each call covers a single expected warning and must come before the code that logs it. The
    // test fails if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, warning);
    const FaceFeature absent = face.feature(3);
    // Type 0 is also the type of a real jawline, so the type of the result cannot tell an absent
    // feature from a present one; hasFeature can.
    QCOMPARE(absent.type(), 0);
    QVERIFY(absent.points().isEmpty());

    // With two entries the valid positions are 0 and 1, so these are the first values beyond
    // either end.
    for (const int index : {-1, 2}) {
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(face.featureAt(index).points().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, warning);
        QCOMPARE(face.featureTypeAt(index), -1);
    }
}

void TestFaceData::setPoints_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QString>("expected");

    // Setting points rounds, whereas fromJson and translate truncate: 2.5 becomes 3 here but would
    // become 2 there.
    QTest::newRow("halves away from zero") << QList<QPointF>{{2.5, -2.5}, {0.5, -0.5}} << "3,-3 1,-1";
    QTest::newRow("below a half") << QList<QPointF>{{0.49, -1.49}} << "0,-1";
    QTest::newRow("saturated") << QList<QPointF>{{1e12, -1e12}}
                               << QStringLiteral("%1,%2").arg(intMax).arg(intMin);
    QTest::newRow("not a number") << QList<QPointF>{{std::nan(""), 7}} << "0,7";
    QTest::newRow("order kept") << QList<QPointF>{{3, 3}, {1, 1}, {2, 2}} << "3,3 1,1 2,2";
}

void TestFaceData::setPoints()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QString, expected);

    FaceFeature feature;
    feature.setPoints(std::vector<QPointF>(points.cbegin(), points.cend()));
    QCOMPARE(pointsText(feature.points()), expected);
}

void TestFaceData::boundsAndCentre_data()
{
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QPointF>("centre");

    QTest::newRow("no points") << QList<QPoint>{} << QRectF() << QPointF(0, 0);
    QTest::newRow("one point") << QList<QPoint>{{7, -3}} << QRectF(7, -3, 0, 0) << QPointF(7, -3);
    // The centre is that of the bounding box, not the mean of the points. Here y spans 10 to 40,
    // giving 25, while the mean would be about 23.3.
    QTest::newRow("several") << QList<QPoint>{{10, 20}, {30, 10}, {20, 40}} << QRectF(10, 10, 20, 30)
                             << QPointF(20, 25);
}

void TestFaceData::boundsAndCentre()
{
    QFETCH(QList<QPoint>, points);
    QFETCH(QRectF, bounds);
    QFETCH(QPointF, centre);

    const FaceFeature feature = featureOf(1, points);
    QCOMPARE(feature.boundingRect(), bounds);
    QCOMPARE(feature.center(), centre);
}

void TestFaceData::translate()
{
    FaceData face;
    face.setFaceRect(QRectF(1, 2, 30, 40));
    face.setHasFace(true);
    face.setFeatures({{0, featureOf(0, {{3, 3}, {0, 0}, {-3, 5}})},
                      // 16777217 has no single-precision form: the sum rounds to 16777216.
                      {4, featureOf(4, {{16777217, 1}})}});

    // The rectangle keeps its fractions, but points are truncated toward zero after the move: 3 -
    // 0.5 = 2.5 gives 2, 0 - 0.5 gives 0 and -3 - 0.5 = -3.5 gives -3. Repeated small moves
    // therefore do not add up for points as they do for the rectangle.
    face.translate(-0.5f, -0.5f);
    QCOMPARE(face.faceRect(), QRectF(0.5, 1.5, 30, 40));
    QCOMPARE(featuresText(face), QStringLiteral("0:2,2 0,0 -3,4;4:16777216,0"));
    QVERIFY(face.hasFace());
}

void TestFaceData::isFullFace_data()
{
    QTest::addColumn<QRectF>("photo");
    QTest::addColumn<QRectF>("faceRect");
    QTest::addColumn<QVariant>("rightEye");
    QTest::addColumn<QVariant>("leftEye");
    QTest::addColumn<QVariant>("outerMouthY");
    QTest::addColumn<QVariant>("innerMouthY");
    QTest::addColumn<bool>("full");

    const QRectF photo(0, 0, 100, 200);
    const QRectF face(10, 10, 80, 150);
    const QVariant right = QPoint(30, 52);
    const QVariant left = QPoint(60, 52);
    // An invalid QVariant marks a feature that the row leaves out, which no coordinate value could
    // express. The test slot inserts just those features whose variant is valid.
    const QVariant none;

    QTest::newRow("whole face") << photo << face << right << left << QVariant(120) << none << true;
    QTest::newRow("no mouth can pass") << photo << face << right << left << none << none << true;
    QTest::newRow("right eye missing") << photo << face << none << left << none << none << false;
    QTest::newRow("left eye missing") << photo << face << right << none << none << none << false;
    QTest::newRow("photo without width") << QRectF(0, 0, 0, 200) << face << right << left << none << none << false;
    // This row and the next enclose the smallest accepted eye distance for this face and photo: 33
    // - 30 = 3 fails and 34 - 30 = 4 passes.
    QTest::newRow("eyes 3 px apart") << photo << face << right << QVariant(QPoint(33, 52)) << none << none << false;
    QTest::newRow("eyes 4 px apart") << photo << face << right << QVariant(QPoint(34, 52)) << none << none << true;
    QTest::newRow("eyes below the mouth") << photo << face << right << left << QVariant(40) << none << false;
    // The eyes must lie strictly above the mouth; equal heights fail.
    QTest::newRow("eyes level with the mouth") << photo << face << right << left << QVariant(52) << none << false;
    QTest::newRow("inner mouth when no outer") << photo << face << right << left << none << QVariant(40) << false;
    QTest::newRow("outer mouth decides over inner") << photo << face << right << left << QVariant(120) << QVariant(40)
                                                     << true;
    // The same eye positions pass two rows below, where there is no face rectangle, so it is the
    // position of the rectangle in the photo that makes this row fail.
    QTest::newRow("small face low in the picture")
        << photo << QRectF(40, 150, 20, 20) << QVariant(QPoint(40, 160)) << QVariant(QPoint(55, 160)) << none << none
        << false;
    QTest::newRow("small face high in the picture")
        << photo << QRectF(40, 40, 20, 20) << right << left << none << none << true;
    QTest::newRow("low eyes without a face rectangle use the photo")
        << photo << QRectF() << QVariant(QPoint(40, 160)) << QVariant(QPoint(55, 160)) << none << none << true;
}

void TestFaceData::isFullFace()
{
    QFETCH(QRectF, photo);
    QFETCH(QRectF, faceRect);
    QFETCH(QVariant, rightEye);
    QFETCH(QVariant, leftEye);
    QFETCH(QVariant, outerMouthY);
    QFETCH(QVariant, innerMouthY);
    QFETCH(bool, full);

    QMap<int, FaceFeature> features;
    if (rightEye.isValid())
        features.insert(6, featureOf(6, {rightEye.toPoint()}));
    if (leftEye.isValid())
        features.insert(5, featureOf(5, {leftEye.toPoint()}));
    // The two points lie 5 above and 5 below the given height, so the centre of their box is
    // exactly that height: 120 gives 115 and 125.
    if (outerMouthY.isValid())
        features.insert(7, featureOf(7, {{40, outerMouthY.toInt() - 5}, {60, outerMouthY.toInt() + 5}}));
    if (innerMouthY.isValid())
        features.insert(8, featureOf(8, {{45, innerMouthY.toInt()}}));

    FaceData face;
    face.setFaceRect(faceRect);
    face.setFeatures(features);
    QCOMPARE(face.isFullFace(photo), full);
}

// Starts the tests with a core application, without any GUI.
QTEST_GUILESS_MAIN(TestFaceData)
#include "tst_facedata.moc"
