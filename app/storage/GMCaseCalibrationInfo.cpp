/*
 * Holds the calibration values of a case and converts them to and from two stored forms, local
 * JSON and Firestore fields, which share the key names below. Both writers put out the whole
 * record. The readers differ: fromJson takes an absent number as 0 and derives a missing flag from
 * the data, while readFromFirestore leaves an absent number or flag as it was. Photo orientations
 * are keyed by file name alone, so they do not depend on the case's folder. The setters emit
 * nothing; whoever changes the record has to mark the case as changed.
 */
#include "GMCaseCalibrationInfo.h"

#include "GMFirestoreFields.h"

#include <QJsonArray>

#include <cfloat>
#include <map>

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using GMFirestoreFields::member;

namespace {

// These names are the stored format of the JSON and the Firestore form alike. Changing one makes
// values already saved under the old name unreadable.
const QString scaleMeasuresKey = QStringLiteral("scaleCalibrationMeasures");
const QString primaryMatchLineKey = QStringLiteral("primaryMatchLine");
const QString secondaryMatchLineKey = QStringLiteral("secondaryMatchLine");
const QString rotationLinesKey = QStringLiteral("rotationCalibrationLines");
const QString baseOrientationsKey = QStringLiteral("baseOrientations");
const QString mainPhotoRotationKey = QStringLiteral("mainPhotoRotation");
const QString secondaryRotationKey = QStringLiteral("secondaryRotation");
const QString secondaryScaleKey = QStringLiteral("secondaryScale");
const QString secondaryPosKey = QStringLiteral("secondaryPos");
const QString secondaryAnchorPosKey = QStringLiteral("secondaryAnchorPos");
const QString midlineXKey = QStringLiteral("midlineX");
const QString isMidlineSetKey = QStringLiteral("isMidlineSet");
const QString isCalibrationSetKey = QStringLiteral("isCalibrationSet");
const QString extraGuidesKey = QStringLiteral("extraGuides");
const QString lineKey = QStringLiteral("line");
const QString distMMKey = QStringLiteral("distMM");
const QString p1Key = QStringLiteral("p1");
const QString p2Key = QStringLiteral("p2");
const QString xKey = QStringLiteral("x");
const QString yKey = QStringLiteral("y");

// The photo's file name: what follows the last "/".
QString fileNameOf(const QString &photoPath)
{
    // Without a "/" lastIndexOf gives -1 and mid(0) returns the whole text. For "a/b.jpg" the last
    // slash is at 1, so mid(2) gives "b.jpg".
    return photoPath.mid(photoPath.lastIndexOf(u'/') + 1);
}

QJsonObject pointToJson(const QPointF &point)
{
    return {{xKey, point.x()}, {yKey, point.y()}};
}

QJsonObject lineToJson(const QLineF &line)
{
    return {{p1Key, pointToJson(line.p1())}, {p2Key, pointToJson(line.p2())}};
}

QPointF pointFromJson(const QJsonValue &value)
{
    // A value that is no object turns into an empty one and a missing coordinate into 0, so absent
    // input gives (0, 0), which isLineSet takes as not set.
    const QJsonObject point = value.toObject();
    return {point.value(xKey).toDouble(), point.value(yKey).toDouble()};
}

QLineF lineFromJson(const QJsonValue &value)
{
    const QJsonObject line = value.toObject();
    return {pointFromJson(line.value(p1Key)), pointFromJson(line.value(p2Key))};
}

// Measures are read through variant maps, with float coordinates.
QPointF pointFromVariant(const QVariant &value)
{
    const QVariantMap point = value.toMap();
    return {point.value(xKey).toFloat(), point.value(yKey).toFloat()};
}

GMCaseCalibrationInfo::ScaleMeasure measureFromVariant(const QVariant &value)
{
    const QVariantMap measure = value.toMap();
    const QVariantMap line = measure.value(lineKey).toMap();
    return {QLineF(pointFromVariant(line.value(p1Key)), pointFromVariant(line.value(p2Key))),
            measure.value(distMMKey).toFloat()};
}

FieldValue pointToFirestore(const QPointF &point)
{
    // Written as doubles even when whole, so a coordinate of 5 does not change its stored kind
    // from one save to the next.
    return FieldValue::Map({{xKey.toStdString(), FieldValue::Double(point.x())},
                            {yKey.toStdString(), FieldValue::Double(point.y())}});
}

FieldValue lineToFirestore(const QLineF &line)
{
    return FieldValue::Map({{p1Key.toStdString(), pointToFirestore(line.p1())},
                            {p2Key.toStdString(), pointToFirestore(line.p2())}});
}

// Guards readNumber: numberOf answers 0 for a value of another kind, and that 0 would overwrite
// what the field holds.
bool isNumber(const FieldValue &value)
{
    return value.is_double() || value.is_integer();
}

// A double or an integer; 0 for a missing value or one of another kind.
double numberOf(const FieldValue &value)
{
    return value.is_integer() ? double(value.integer_value()) : value.double_value();
}

// Each coordinate is taken by its own kind: other writers store whole numbers as integers.
QPointF pointFromFirestore(const FieldValue &value)
{
    const MapFieldValue point = value.map_value();
    return {numberOf(member(point, xKey)), numberOf(member(point, yKey))};
}

QLineF lineFromFirestore(const FieldValue &value)
{
    const MapFieldValue line = value.map_value();
    return {pointFromFirestore(member(line, p1Key)), pointFromFirestore(member(line, p2Key))};
}

GMCaseCalibrationInfo::ScaleMeasure measureFromFirestore(const FieldValue &value)
{
    const MapFieldValue measure = value.map_value();
    return {lineFromFirestore(member(measure, lineKey)),
            float(numberOf(member(measure, distMMKey)))};
}

// This helper and the three after it write to their target only when the key holds a value of the
// right kind, so a partial document does not reset the record.
void readNumber(const MapFieldValue &fields, const QString &key, float &target)
{
    if (const FieldValue value = member(fields, key); isNumber(value))
        target = float(numberOf(value));
}

void readPoint(const MapFieldValue &fields, const QString &key, QPointF &target)
{
    if (const FieldValue value = member(fields, key); value.is_map())
        target = pointFromFirestore(value);
}

void readLine(const MapFieldValue &fields, const QString &key, QLineF &target)
{
    if (const FieldValue value = member(fields, key); value.is_map())
        target = lineFromFirestore(value);
}

void readFlag(const MapFieldValue &fields, const QString &key, bool &target)
{
    if (const FieldValue value = member(fields, key); value.is_boolean())
        target = value.boolean_value();
}

// Compares exactly on purpose of the rule in isLineSet: QPointF's own operator is fuzzy and would
// take a point very near the origin for the origin itself.
bool isExactlyOrigin(const QPointF &point)
{
    return point.x() == 0 && point.y() == 0;
}

} // namespace

// A new record holds one measure yet does not count as calibrated. FLT_MAX lies outside [-360,
// 360] and so marks a main rotation that was never set.
GMCaseCalibrationInfo::GMCaseCalibrationInfo(QObject *parent)
    : QObject(parent)
    , m_mainPhotoRotation(FLT_MAX)
    , m_scaleCalibrationMeasures{defaultScaleMeasure()}
{
}

// A QObject cannot be copied, so the base is built fresh and the fields are listed by hand. A
// field added to the class has to be added here too, or the copy silently gets its default.
GMCaseCalibrationInfo::GMCaseCalibrationInfo(const GMCaseCalibrationInfo &other)
    : QObject(nullptr)
    , m_mainPhotoRotation(other.m_mainPhotoRotation)
    , m_secondaryRotation(other.m_secondaryRotation)
    , m_secondaryScale(other.m_secondaryScale)
    , m_secondaryPos(other.m_secondaryPos)
    , m_secondaryAnchorPos(other.m_secondaryAnchorPos)
    , m_isCalibrationSet(other.m_isCalibrationSet)
    , m_scaleCalibrationMeasures(other.m_scaleCalibrationMeasures)
    , m_primaryMatchLine(other.m_primaryMatchLine)
    , m_secondaryMatchLine(other.m_secondaryMatchLine)
    , m_rotationCalibrationLines(other.m_rotationCalibrationLines)
    , m_baseOrientations(other.m_baseOrientations)
    , m_midlineX(other.m_midlineX)
    , m_isMidlineSet(other.m_isMidlineSet)
    , m_extraGuides(other.m_extraGuides)
{
}

// The line runs from -200 to 200, so 400 scene units stand for 10 mm, or 40 units per millimetre.
// fromJson compares stored measures with these end points, so changing them also changes which
// records without a flag count as calibrated.
GMCaseCalibrationInfo::ScaleMeasure GMCaseCalibrationInfo::defaultScaleMeasure()
{
    return {QLineF(-200, 0, 200, 0), 10};
}

float GMCaseCalibrationInfo::mainPhotoRotation() const
{
    // Only the getter turns an unset rotation into 0. The field keeps the raw value, and the
    // writers store that.
    return isMainPhotoRotationSet() ? m_mainPhotoRotation : 0;
}

bool GMCaseCalibrationInfo::isMainPhotoRotationSet() const
{
    // NaN fails both comparisons.
    return m_mainPhotoRotation >= -360 && m_mainPhotoRotation <= 360;
}

void GMCaseCalibrationInfo::setMainPhotoRotation(float degrees)
{
    // Takes a value of any size; one outside [-360, 360] makes the rotation count as unset again.
    m_mainPhotoRotation = degrees;
}

float GMCaseCalibrationInfo::secondaryRotation() const
{
    return m_secondaryRotation;
}

void GMCaseCalibrationInfo::setSecondaryRotation(float degrees)
{
    m_secondaryRotation = degrees;
}

float GMCaseCalibrationInfo::secondaryScale() const
{
    return m_secondaryScale;
}

void GMCaseCalibrationInfo::setSecondaryScale(float scale)
{
    m_secondaryScale = scale;
}

QPointF GMCaseCalibrationInfo::secondaryPos() const
{
    return m_secondaryPos;
}

void GMCaseCalibrationInfo::setSecondaryPos(const QPointF &pos)
{
    m_secondaryPos = pos;
}

QPointF GMCaseCalibrationInfo::secondaryAnchorPos() const
{
    return m_secondaryAnchorPos;
}

void GMCaseCalibrationInfo::setSecondaryAnchorPos(const QPointF &pos)
{
    m_secondaryAnchorPos = pos;
}

const QList<GMCaseCalibrationInfo::ScaleMeasure> &
GMCaseCalibrationInfo::scaleCalibrationMeasures() const
{
    return m_scaleCalibrationMeasures;
}

GMCaseCalibrationInfo::ScaleMeasure GMCaseCalibrationInfo::scaleCalibrationMeasure(unsigned index) const
{
    // The empty list has to be caught first, as the next branch calls first(), which needs an
    // element.
    if (m_scaleCalibrationMeasures.isEmpty())
        return defaultScaleMeasure();
    // With two measures, index 1 gives the second and index 5 falls back to the first.
    if (index >= unsigned(m_scaleCalibrationMeasures.size()))
        return m_scaleCalibrationMeasures.first();
    return m_scaleCalibrationMeasures.at(index);
}

void GMCaseCalibrationInfo::setScaleCalibrationMeasure(const ScaleMeasure &measure, unsigned index)
{
    // An index past the end appends at the next place, not at the index itself: with one measure
    // stored, index 5 puts the new one at position 1.
    if (index < unsigned(m_scaleCalibrationMeasures.size()))
        m_scaleCalibrationMeasures[index] = measure;
    else
        m_scaleCalibrationMeasures.append(measure);
    m_isCalibrationSet = true;
}

bool GMCaseCalibrationInfo::isCalibrationSet() const
{
    return m_isCalibrationSet;
}

void GMCaseCalibrationInfo::setIsCalibrationSet(bool set)
{
    // Changes the flag alone. The measures stay, so clearing it does not bring back the default
    // measure.
    m_isCalibrationSet = set;
}

// A write through this reference raises no flag; isLineSet, asked about the line itself, tells
// whether it was placed.
QLineF &GMCaseCalibrationInfo::primaryMatchLine()
{
    return m_primaryMatchLine;
}

const QLineF &GMCaseCalibrationInfo::primaryMatchLine() const
{
    return m_primaryMatchLine;
}

QLineF &GMCaseCalibrationInfo::secondaryMatchLine()
{
    return m_secondaryMatchLine;
}

const QLineF &GMCaseCalibrationInfo::secondaryMatchLine() const
{
    return m_secondaryMatchLine;
}

// A line from (0, 0) to (50, 0) counts as not set, as one end at the origin is enough; one from
// (1, 0) to (50, 0) counts as set.
bool GMCaseCalibrationInfo::isLineSet(const QLineF &line)
{
    return !isExactlyOrigin(line.p1()) && !isExactlyOrigin(line.p2());
}

const QList<QLineF> &GMCaseCalibrationInfo::rotationCalibrationLines() const
{
    return m_rotationCalibrationLines;
}

float GMCaseCalibrationInfo::midlineX() const
{
    return m_midlineX;
}

void GMCaseCalibrationInfo::setMidlineX(float x)
{
    // The flag is what tells a midline placed at exactly 0 from one that was never placed; the
    // value alone cannot.
    m_midlineX = x;
    m_isMidlineSet = true;
}

bool GMCaseCalibrationInfo::isMidlineSet() const
{
    return m_isMidlineSet;
}

int GMCaseCalibrationInfo::baseOrientation(const QString &photoPath) const
{
    // A photo without an entry has 0 quarter turns. Two paths that end in the same file name share
    // one entry.
    return m_baseOrientations.value(fileNameOf(photoPath), 0);
}

void GMCaseCalibrationInfo::setBaseOrientation(int quarterTurns, const QString &photoPath)
{
    m_baseOrientations.insert(fileNameOf(photoPath), quarterTurns);
}

QVariant GMCaseCalibrationInfo::extraGuide(const QString &key) const
{
    // An unknown key gives an invalid QVariant, not a zero.
    return m_extraGuides.value(key);
}

void GMCaseCalibrationInfo::setExtraGuide(const QString &key, const QVariant &value)
{
    m_extraGuides.insert(key, value);
}

// Inserts into the caller's object, replacing the keys listed above and leaving others alone.
void GMCaseCalibrationInfo::toJson(QJsonObject &json) const
{
    QJsonArray measures;
    for (const ScaleMeasure &measure : m_scaleCalibrationMeasures)
        measures.append(QJsonObject{{lineKey, lineToJson(measure.line)},
                                    {distMMKey, double(measure.distMM)}});
    json.insert(scaleMeasuresKey, measures);
    json.insert(primaryMatchLineKey, lineToJson(m_primaryMatchLine));
    json.insert(secondaryMatchLineKey, lineToJson(m_secondaryMatchLine));

    QJsonArray rotationLines;
    for (const QLineF &line : m_rotationCalibrationLines)
        rotationLines.append(lineToJson(line));
    json.insert(rotationLinesKey, rotationLines);

    QJsonObject orientations;
    for (auto it = m_baseOrientations.cbegin(); it != m_baseOrientations.cend(); ++it)
        orientations.insert(it.key(), it.value());
    json.insert(baseOrientationsKey, orientations);

    // An unset rotation goes out as FLT_MAX. That is a finite number, so JSON can hold it and
    // fromJson gets the unset state back.
    json.insert(mainPhotoRotationKey, double(m_mainPhotoRotation));
    json.insert(secondaryRotationKey, double(m_secondaryRotation));
    json.insert(secondaryScaleKey, double(m_secondaryScale));
    json.insert(secondaryPosKey, pointToJson(m_secondaryPos));
    json.insert(secondaryAnchorPosKey, pointToJson(m_secondaryAnchorPos));
    json.insert(midlineXKey, double(m_midlineX));
    json.insert(isMidlineSetKey, m_isMidlineSet);
    json.insert(isCalibrationSetKey, m_isCalibrationSet);
    // Guides keep their JSON kind here, texts and objects included, whereas writeToFirestore
    // reduces them to numbers.
    json.insert(extraGuidesKey, QJsonObject::fromVariantMap(m_extraGuides));
}

void GMCaseCalibrationInfo::fromJson(const QJsonObject &json)
{
    // The two lists are emptied before they are read, so an absent list leaves none behind, not
    // even the default measure of a new record.
    m_scaleCalibrationMeasures.clear();
    for (const QJsonValue &measure : json.value(scaleMeasuresKey).toArray())
        m_scaleCalibrationMeasures.append(measureFromVariant(measure.toVariant()));

    m_rotationCalibrationLines.clear();
    for (const QJsonValue &line : json.value(rotationLinesKey).toArray())
        m_rotationCalibrationLines.append(lineFromJson(line));

    m_primaryMatchLine = lineFromJson(json.value(primaryMatchLineKey));
    m_secondaryMatchLine = lineFromJson(json.value(secondaryMatchLineKey));

    // Orientations are added to those already held, not exchanged for them, so a caller who wants
    // just the document's entries starts from a new record, as GMCaseFile::readFromJson does. A
    // key that is a whole path is cut down to its file name.
    const QJsonObject orientations = json.value(baseOrientationsKey).toObject();
    for (auto it = orientations.constBegin(); it != orientations.constEnd(); ++it)
        m_baseOrientations.insert(fileNameOf(it.key()), it.value().toInt());

    // An absent number reads as 0. That differs from a new record: the scale becomes 0 instead of
    // 1, and the main rotation becomes 0, which counts as set.
    m_mainPhotoRotation = float(json.value(mainPhotoRotationKey).toDouble());
    m_secondaryRotation = float(json.value(secondaryRotationKey).toDouble());
    m_secondaryScale = float(json.value(secondaryScaleKey).toDouble());
    m_midlineX = float(json.value(midlineXKey).toDouble());

    m_secondaryPos = pointFromJson(json.value(secondaryPosKey));
    m_secondaryAnchorPos = pointFromJson(json.value(secondaryAnchorPosKey));

    // Without the flag a midline at 12.5 counts as placed and one at 0 does not. This has to
    // follow the reading of m_midlineX.
    if (json.contains(isMidlineSetKey))
        m_isMidlineSet = json.value(isMidlineSetKey).toBool();
    else
        m_isMidlineSet = m_midlineX != 0;

    // A stored flag wins over whatever the measures would suggest; they are looked at only when it
    // is absent.
    if (json.contains(isCalibrationSetKey)) {
        m_isCalibrationSet = json.value(isCalibrationSetKey).toBool();
    } else if (m_scaleCalibrationMeasures.isEmpty()) {
        m_isCalibrationSet = false;
    } else {
        // A first measure that still has one end of the default line was never calibrated.
        // QPointF's comparison is the fuzzy one, absolute near zero.
        const QLineF first = m_scaleCalibrationMeasures.first().line;
        const QLineF defaultLine = defaultScaleMeasure().line;
        // Both ends have to differ. A line from (-200, 0) to (150, 0) still shares the first end
        // and counts as not calibrated; one from (-180, 0) to (150, 0) counts as calibrated.
        m_isCalibrationSet = first.p1() != defaultLine.p1() && first.p2() != defaultLine.p2();
    }

    // The stored guides replace the present ones as a whole; without the key they stay as they
    // are.
    if (json.contains(extraGuidesKey))
        m_extraGuides = json.value(extraGuidesKey).toObject().toVariantMap();
}

// Returns the record's fields as a plain map; GMCaseFile::writeToFirestore nests it under a key of
// its own. An unset rotation goes out as FLT_MAX here too.
MapFieldValue GMCaseCalibrationInfo::writeToFirestore() const
{
    std::vector<FieldValue> measures;
    for (const ScaleMeasure &measure : m_scaleCalibrationMeasures)
        measures.push_back(FieldValue::Map({{lineKey.toStdString(), lineToFirestore(measure.line)},
                                            {distMMKey.toStdString(),
                                             FieldValue::Double(measure.distMM)}}));

    std::vector<FieldValue> rotationLines;
    for (const QLineF &line : m_rotationCalibrationLines)
        rotationLines.push_back(lineToFirestore(line));

    MapFieldValue orientations;
    for (auto it = m_baseOrientations.cbegin(); it != m_baseOrientations.cend(); ++it)
        orientations.emplace(it.key().toStdString(), FieldValue::Integer(it.value()));

    // The cloud form keeps numbers only: a guide that is no number is stored as 0.
    MapFieldValue guides;
    for (auto it = m_extraGuides.cbegin(); it != m_extraGuides.cend(); ++it)
        guides.emplace(it.key().toStdString(), FieldValue::Double(it.value().toDouble()));

    return {
        {scaleMeasuresKey.toStdString(), FieldValue::Array(std::move(measures))},
        {primaryMatchLineKey.toStdString(), lineToFirestore(m_primaryMatchLine)},
        {secondaryMatchLineKey.toStdString(), lineToFirestore(m_secondaryMatchLine)},
        {rotationLinesKey.toStdString(), FieldValue::Array(std::move(rotationLines))},
        {baseOrientationsKey.toStdString(), FieldValue::Map(std::move(orientations))},
        {mainPhotoRotationKey.toStdString(), FieldValue::Double(m_mainPhotoRotation)},
        {secondaryRotationKey.toStdString(), FieldValue::Double(m_secondaryRotation)},
        {secondaryScaleKey.toStdString(), FieldValue::Double(m_secondaryScale)},
        {secondaryPosKey.toStdString(), pointToFirestore(m_secondaryPos)},
        {secondaryAnchorPosKey.toStdString(), pointToFirestore(m_secondaryAnchorPos)},
        {midlineXKey.toStdString(), FieldValue::Double(m_midlineX)},
        {isMidlineSetKey.toStdString(), FieldValue::Boolean(m_isMidlineSet)},
        {isCalibrationSetKey.toStdString(), FieldValue::Boolean(m_isCalibrationSet)},
        {extraGuidesKey.toStdString(), FieldValue::Map(std::move(guides))},
    };
}

void GMCaseCalibrationInfo::readFromFirestore(const MapFieldValue &fields)
{
    m_scaleCalibrationMeasures.clear();
    m_rotationCalibrationLines.clear();
    m_baseOrientations.clear();
    m_extraGuides.clear();

    if (const FieldValue measures = member(fields, scaleMeasuresKey); measures.is_array()) {
        for (const FieldValue &measure : measures.array_value())
            m_scaleCalibrationMeasures.append(measureFromFirestore(measure));
    }
    readLine(fields, primaryMatchLineKey, m_primaryMatchLine);
    readLine(fields, secondaryMatchLineKey, m_secondaryMatchLine);
    if (const FieldValue lines = member(fields, rotationLinesKey); lines.is_array()) {
        for (const FieldValue &line : lines.array_value())
            m_rotationCalibrationLines.append(lineFromFirestore(line));
    }

    // In key order, so that of two paths with one file name the same one always wins.
    const MapFieldValue orientations = member(fields, baseOrientationsKey).map_value();
    // A later insert replaces an earlier one, so with "a/x.jpg" and "b/x.jpg" in the document the
    // value of "b/x.jpg" stays for "x.jpg". A value that intOf cannot read counts as 0 quarter
    // turns.
    for (const auto &[path, quarterTurns] : std::map(orientations.cbegin(), orientations.cend()))
        m_baseOrientations.insert(fileNameOf(QString::fromStdString(path)),
                                  GMFirestoreFields::intOf(quarterTurns).value_or(0));

    readNumber(fields, mainPhotoRotationKey, m_mainPhotoRotation);
    readNumber(fields, secondaryRotationKey, m_secondaryRotation);
    readNumber(fields, secondaryScaleKey, m_secondaryScale);
    readNumber(fields, midlineXKey, m_midlineX);
    readPoint(fields, secondaryPosKey, m_secondaryPos);
    readPoint(fields, secondaryAnchorPosKey, m_secondaryAnchorPos);
    readFlag(fields, isMidlineSetKey, m_isMidlineSet);
    readFlag(fields, isCalibrationSetKey, m_isCalibrationSet);

    // Whole numbers stay integers and others stay doubles. A guide of another kind is skipped
    // rather than entered as 0, so extraGuide answers an invalid value for it.
    for (const auto &[key, value] : member(fields, extraGuidesKey).map_value()) {
        if (value.is_double())
            m_extraGuides.insert(QString::fromStdString(key), value.double_value());
        else if (value.is_integer())
            m_extraGuides.insert(QString::fromStdString(key), qint64(value.integer_value()));
    }
}
