/*
 * Keeps one landmark group's type code and whole-pixel points, and works out its bounds and centre
 * from the points afresh on request.
 */
#include "FaceFeature.h"

#include "PixelCoordinate.h"

#include <QPolygonF>

int FaceFeature::type() const
{
    return m_type;
}

void FaceFeature::setType(int type)
{
    m_type = type;
}

QList<QPoint> FaceFeature::points() const
{
    return m_points;
}

void FaceFeature::addPoint(const QPoint &point)
{
    m_points.append(point);
}

void FaceFeature::setPoints(std::vector<QPointF> points)
{
    const std::vector<QPointF> taken = std::move(points);
    m_points.reserve(m_points.size() + qsizetype(taken.size()));
    for (const QPointF &point : taken)
        m_points.append(QPoint(PixelCoordinate::rounded(point.x()), PixelCoordinate::rounded(point.y())));
}

QRectF FaceFeature::boundingRect() const
{
    if (m_points.isEmpty())
        return {};
    // The bounds are taken in floating point, so (10, 20) and (13, 25) give a width of 3 and a
    // height of 5; a QRect would count the end pixels and give 4 and 6.
    QPolygonF polygon;
    polygon.reserve(m_points.size());
    for (const QPoint &point : m_points)
        polygon.append(QPointF(point));
    return polygon.boundingRect();
}

QPointF FaceFeature::center() const
{
    if (m_points.isEmpty())
        return {};
    return boundingRect().center();
}
