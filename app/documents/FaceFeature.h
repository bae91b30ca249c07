#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <vector>

// One landmark group of a face (jawline, an eyebrow, the nose, an eye, the mouth) as integer
// pixel points in the order they were received.
class FaceFeature
{
public:
    // Feature type codes; the cloud's group names are given beside each.
    enum Type {
        Jawline = 0,      // "jawline"
        LeftEyebrow = 1,  // "left_eyebrow"
        RightEyebrow = 2, // "right_eyebrow"
        NoseBridge = 3,   // "nose_bridge"
        NoseBase = 4,     // "nose_base"
        LeftEye = 5,      // "left_eye"
        RightEye = 6,     // "right_eye"
        MouthOuter = 7,   // "mouth_outer"
        MouthInner = 8,   // "mouth_inner"
    };

    FaceFeature() = default;

    int type() const;
    void setType(int type);

    QList<QPoint> points() const;
    void addPoint(const QPoint &point);
    // Appends every point rounded to whole pixels, halves away from zero, saturated to int.
    void setPoints(std::vector<QPointF> points);

    // A null rectangle without points; a single point gives a zero-size rectangle there.
    QRectF boundingRect() const;
    // The centre of boundingRect(); (0, 0) without points.
    QPointF center() const;

private:
    int m_type = 0;
    QList<QPoint> m_points;
};
