/*
 * Converts the detected mouth's integer points to float vectors in their stored order, reading the
 * detector's face afresh on each call.
 */
#include "controllers/MouthPathDataProvider.h"

#include "documents/FaceData.h"
#include "documents/FaceFeature.h"
#include "documents/GMFeatureDetectorController.h"

MouthPathDataProvider::MouthPathDataProvider(GMFeatureDetectorController *detector)
    : m_detector(detector)
{
}

QList<Vector2> MouthPathDataProvider::mouthPath() const
{
    QList<Vector2> path;
    if (!m_detector)
        return path;
    const FaceData &face = m_detector->faceData();
    const int type = face.hasFeature(FaceFeature::MouthInner) ? FaceFeature::MouthInner : FaceFeature::MouthOuter;
    // The outer mouth is chosen without a check when the inner one is absent, so the chosen type
    // must be tested here.
    if (face.isEmpty() || !face.hasFeature(type))
        return path;
    const QList<QPoint> points = face.feature(type).points();
    path.reserve(points.size());
    for (const QPoint &point : points)
        path.append(Vector2(float(point.x()), float(point.y())));
    return path;
}
