#pragma once

#include "FaceFeature.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QQuaternion>
#include <QRectF>

// The one record of a face found on a photo: its landmark groups by feature type code, the face
// rectangle in the same pixel coordinates, the head rotation and whether a face was found.
// Used as a value: created without a parent and copied; the map is implicitly shared.
class FaceData : public QObject
{
    Q_OBJECT

public:
    explicit FaceData(QObject *parent = nullptr);
    FaceData(const FaceData &other);
    FaceData &operator=(const FaceData &other);

    QRectF faceRect() const;
    void setFaceRect(const QRectF &rect);
    QQuaternion headRotation() const;
    void setHeadRotation(const QQuaternion &rotation);
    bool hasFace() const;
    void setHasFace(bool hasFace);

    bool hasFeature(int type) const;
    // An empty feature, with a warning, when the code is absent.
    FaceFeature feature(int type) const;
    int featureCount() const;
    // Position index in ascending code order; an empty feature (type -1 from featureTypeAt),
    // with a warning, when index is outside the map.
    const FaceFeature &featureAt(int index) const;
    int featureTypeAt(int index) const;
    void setFeatures(const QMap<int, FaceFeature> &features);

    // No features and a null face rectangle.
    bool isEmpty() const;
    // Moves the rectangle and every point; points are summed in single precision and truncated.
    void translate(float dx, float dy);
    // Whether the landmarks look like a whole face framed by the photo rather than a small,
    // low or implausible detection.
    bool isFullFace(const QRectF &photoRect) const;

    QByteArray toJson() const;
    // Reads into this record: what the JSON does not mention keeps its value.
    void fromJson(const QByteArray &json);

private:
    QRectF m_faceRect;
    QQuaternion m_headRotation;
    QMap<int, FaceFeature> m_features;
    bool m_hasFace = false;
};
