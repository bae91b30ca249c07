/*
 * Stores the findings for one face, namely its rectangle, head rotation, face flag and point
 * features by type, and converts them to and from JSON. translate moves the rectangle and the
 * points together, while isFullFace judges from the eyes, mouth and rectangle whether the face is
 * a plausible main subject. The features sit in a map sorted by type, and this order is the one
 * that featureAt and featureTypeAt count in.
 */
#include "FaceData.h"

#include "GMLogging.h"
#include "PixelCoordinate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QVector3D>

#include <algorithm>

namespace {

// These names share one JSON object with the features, whose keys are type numbers. fromJson takes
// any other key for a feature, so a new named key needs its own branch there; otherwise toInt()
// would turn it into type 0.
const QString faceRectKey = QStringLiteral("face_rect");
const QString headAnglesKey = QStringLiteral("head_angles");
const QString hasFaceKey = QStringLiteral("has_face");
const QString landmarksKey = QStringLiteral("landmarks");

QJsonArray pointArray(const QPointF &point)
{
    return {point.x(), point.y()};
}

// An [x, y] element as whole pixels. Missing or non-numeric values read as 0: an index past
// the end of a JSON array gives an undefined value, never a read outside it.
QPoint truncatedPoint(const QJsonValue &value)
{
    const QJsonArray pair = value.toArray();
    return {PixelCoordinate::truncated(pair.at(0).toDouble()), PixelCoordinate::truncated(pair.at(1).toDouble())};
}

} // namespace

FaceData::FaceData(QObject *parent)
    : QObject(parent)
{
}

// QObject itself cannot be copied, so the copy starts as a new object without parent and takes
// over the values only.
FaceData::FaceData(const FaceData &other)
    : QObject(nullptr)
    , m_faceRect(other.m_faceRect)
    , m_headRotation(other.m_headRotation)
    , m_features(other.m_features)
    , m_hasFace(other.m_hasFace)
{
}

// Copies the values; the target keeps its own parent and connections.
FaceData &FaceData::operator=(const FaceData &other)
{
    m_faceRect = other.m_faceRect;
    m_headRotation = other.m_headRotation;
    m_features = other.m_features;
    m_hasFace = other.m_hasFace;
    return *this;
}

QRectF FaceData::faceRect() const
{
    return m_faceRect;
}

void FaceData::setFaceRect(const QRectF &rect)
{
    m_faceRect = rect;
}

QQuaternion FaceData::headRotation() const
{
    return m_headRotation;
}

void FaceData::setHeadRotation(const QQuaternion &rotation)
{
    m_headRotation = rotation;
}

bool FaceData::hasFace() const
{
    return m_hasFace;
}

void FaceData::setHasFace(bool hasFace)
{
    m_hasFace = hasFace;
}

bool FaceData::hasFeature(int type) const
{
    return m_features.contains(type);
}

// Returns a copy, or a default feature with a warning; callers that expect gaps ask hasFeature
// first.
FaceFeature FaceData::feature(int type) const
{
    const auto found = m_features.constFind(type);
    if (found == m_features.cend()) {
        qCWarning(lcGmr) << "No face feature of type" << type;
        return {};
    }
    return *found;
}

int FaceData::featureCount() const
{
    return int(m_features.size());
}

const FaceFeature &FaceData::featureAt(int index) const
{
    if (index < 0 || index >= featureCount()) {
        // The function returns a reference, so the fallback has to outlive the call.
        static const FaceFeature none;
        qCWarning(lcGmr) << "Face feature index" << index << "outside" << featureCount() << "features";
        return none;
    }
    // Map iterators move step by step, so the cost grows with the index. The reference is good
    // only until the features change.
    return std::next(m_features.cbegin(), index).value();
}

int FaceData::featureTypeAt(int index) const
{
    if (index < 0 || index >= featureCount()) {
        qCWarning(lcGmr) << "Face feature index" << index << "outside" << featureCount() << "features";
        return -1;
    }
    return std::next(m_features.cbegin(), index).value().type();
}

// Each key should equal its feature's own type: feature() searches by key, while featureTypeAt and
// toJson report the type stored in the feature.
void FaceData::setFeatures(const QMap<int, FaceFeature> &features)
{
    m_features = features;
}

bool FaceData::isEmpty() const
{
    // The flag and the head rotation do not count: an object holding only those is still empty.
    return m_features.isEmpty() && m_faceRect.isNull();
}

void FaceData::translate(float dx, float dy)
{
    // The rectangle keeps fractions of a pixel, but the points are whole pixels. Several small
    // moves can therefore leave the points elsewhere than one move by their sum.
    m_faceRect.translate(double(dx), double(dy));
    for (FaceFeature &feature : m_features) {
        const QList<QPoint> points = feature.points();
        FaceFeature moved;
        moved.setType(feature.type());
        for (const QPoint &point : points) {
            moved.addPoint(QPoint(PixelCoordinate::truncated(double(float(point.x()) + dx)),
                                  PixelCoordinate::truncated(double(float(point.y()) + dy))));
        }
        feature = moved;
    }
}

bool FaceData::isFullFace(const QRectF &photoRect) const
{
    // Both eyes are required, since all later tests rest on their centres.
    if (!hasFeature(FaceFeature::RightEye) || !hasFeature(FaceFeature::LeftEye))
        return false;
    if (!photoRect.isValid() || photoRect.isEmpty())
        return false;

    const QPointF rightEye = m_features.value(FaceFeature::RightEye).center();
    const QPointF leftEye = m_features.value(FaceFeature::LeftEye).center();
    const double eyeY = (rightEye.y() + leftEye.y()) * 0.5;

    // Without a usable face rectangle the whole photo stands in, which can never count as small in
    // the next test.
    const QRectF face = (m_faceRect.isValid() && !m_faceRect.isEmpty()) ? m_faceRect : photoRect;
    // A small face low in the picture is more likely a detection in the background.
    if (face.height() < 0.4 * photoRect.height() && face.width() < 0.4 * photoRect.width()
        && eyeY > photoRect.top() + 0.55 * photoRect.height()) {
        return false;
    }

    // The outer mouth is preferred. With neither outline the test is skipped; otherwise the eyes
    // must lie above the mouth, y growing downwards.
    const int mouthType = hasFeature(FaceFeature::MouthOuter) ? FaceFeature::MouthOuter : FaceFeature::MouthInner;
    if (hasFeature(mouthType) && eyeY >= m_features.value(mouthType).center().y())
        return false;

    const double shorterSide = std::min(photoRect.width(), photoRect.height());
    // Eyes too close together mean a tiny face or one seen from the side: with a shorter side of
    // 800 they must be at least 32 pixels apart.
    return QLineF(rightEye, leftEye).length() >= 0.04 * shorterSide;
}

QByteArray FaceData::toJson() const
{
    QJsonObject root;
    for (const FaceFeature &feature : m_features) {
        QJsonArray points;
        for (const QPoint &point : feature.points())
            points.append(pointArray(point));
        root.insert(QString::number(feature.type()), points);
    }
    // fromJson reads the corners by position, so this order is part of the format.
    root.insert(faceRectKey, QJsonArray{pointArray(m_faceRect.bottomLeft()), pointArray(m_faceRect.topLeft()),
                                        pointArray(m_faceRect.topRight()), pointArray(m_faceRect.bottomRight())});
    // A rotation is null only if all four components are 0; the identity rotation is not null and
    // is written as three zero angles.
    if (!m_headRotation.isNull()) {
        const QVector3D angles = m_headRotation.toEulerAngles();
        root.insert(headAnglesKey, QJsonArray{double(angles.x()), double(angles.y()), double(angles.z())});
    }
    root.insert(hasFaceKey, m_hasFace);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void FaceData::fromJson(const QByteArray &json)
{
    // Unparsable input gives an empty object, which leaves the rectangle, rotation and features as
    // they were. The same holds for a key that is absent; a feature that is present replaces the
    // one of its type.
    QJsonObject root = QJsonDocument::fromJson(json).object();
    // Accepts the data wrapped in an outer object as well as the flat form that toJson writes.
    if (root.contains(landmarksKey))
        root = root.value(landmarksKey).toObject();

    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QString &key = it.key();
        if (key == faceRectKey) {
            const QJsonArray corners = it.value().toArray();
            // Each setter moves two edges and leaves the other two. Corners (10,70), (10,20),
            // (110,20), (110,70) end as left 10, top 20, width 100 and height 50.
            m_faceRect.setBottomLeft(truncatedPoint(corners.at(0)));
            m_faceRect.setTopLeft(truncatedPoint(corners.at(1)));
            m_faceRect.setTopRight(truncatedPoint(corners.at(2)));
            m_faceRect.setBottomRight(truncatedPoint(corners.at(3)));
        } else if (key == headAnglesKey) {
            const QJsonArray angles = it.value().toArray();
            m_headRotation = QQuaternion::fromEulerAngles(float(angles.at(0).toDouble()),
                                                          float(angles.at(1).toDouble()),
                                                          float(angles.at(2).toDouble()));
        } else if (key == hasFaceKey) {
            m_hasFace = it.value().toBool();
        } else {
            FaceFeature feature;
            feature.setType(key.toInt());
            for (const QJsonValue &point : it.value().toArray())
                feature.addPoint(truncatedPoint(point));
            m_features.insert(feature.type(), feature);
        }
    }
    // Input without the flag counts as a face as soon as there is at least one feature. This has
    // to follow the loop, which fills the features.
    if (!root.contains(hasFaceKey))
        m_hasFace = !m_features.isEmpty();
}
