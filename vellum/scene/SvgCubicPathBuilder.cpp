/*
 * Turns path commands in the SVG manner into subpaths made of cubic Bézier segments alone. Lines,
 * quadratics and arcs are all converted and end in cubicTo(), which continues from m_current. A
 * subpath is a flat list: its start, then three points per segment, so n segments take 3n + 1
 * points. Call takeSubpaths() last; it closes off the open list and resets the builder for another
 * path.
 */
#include "scene/SvgCubicPathBuilder.h"

#include <QtMath>

#include <cmath>

namespace LibVellum {

namespace {

constexpr double QuarterTurn = M_PI / 2.0;

} // namespace

void SvgCubicPathBuilder::moveTo(const QPointF &point)
{
    // Only the position is noted, so repeated or trailing moves leave no empty subpaths.
    finishSubpath();
    m_start = point;
    m_current = point;
}

void SvgCubicPathBuilder::beginSegment()
{
    // The start point is added with the first segment, which also lets drawing go on after
    // closePath() without a moveTo().
    if (m_points.isEmpty()) {
        m_start = m_current;
        m_points.append(m_current);
    }
}

void SvgCubicPathBuilder::lineTo(const QPointF &point)
{
    // Controls at the thirds keep the curve straight and evenly paced: (0, 0) to (9, 0) gets (3,
    // 0) and (6, 0).
    const QPointF third = (point - m_current) / 3.0;
    cubicTo(m_current + third, point - third, point);
}

void SvgCubicPathBuilder::quadTo(const QPointF &control, const QPointF &point)
{
    // Gives exactly the same curve: from (0, 0) by (3, 6) to (6, 0) the controls become (2, 4) and
    // (4, 4).
    cubicTo(m_current + (control - m_current) * (2.0 / 3.0),
            point + (control - point) * (2.0 / 3.0), point);
}

void SvgCubicPathBuilder::cubicTo(const QPointF &control1, const QPointF &control2,
                                  const QPointF &point)
{
    beginSegment();
    m_points << control1 << control2 << point;
    m_current = point;
}

void SvgCubicPathBuilder::arcTo(double rx, double ry, double xAxisRotation, bool largeArc,
                                bool sweep, const QPointF &point)
{
    const QPointF from = m_current;
    if (from.x() == point.x() && from.y() == point.y())
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0.0 || ry == 0.0) {
        lineTo(point);
        return;
    }

    // The centre parameterisation of the endpoint form, in the ellipse's rotated frame.
    const double phi = qDegreesToRadians(xAxisRotation);
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx = (from.x() - point.x()) / 2.0;
    const double dy = (from.y() - point.y()) / 2.0;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to span the endpoints grow until they just do: radius 3 over a distance of
    // 10 has lambda 25/9 and becomes 5.
    if (lambda > 1.0) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double numerator = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
    const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    // Rounding can push the numerator just below zero when the radii barely reach; the limit
    // prevents a NaN. The denominator is not zero because the endpoints differ.
    double root = std::sqrt(std::max(0.0, numerator / denominator));
    // Two ellipses fit the endpoints; the flags pick the centre by the root's sign.
    if (largeArc == sweep)
        root = -root;
    const double cx1 = root * rx * y1 / ry;
    const double cy1 = -root * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + point.x()) / 2.0;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + point.y()) / 2.0;

    const double ux = (x1 - cx1) / rx;
    const double uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx;
    const double vy = (-y1 - cy1) / ry;
    const double startAngle = std::atan2(uy, ux);
    double sweepAngle = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // atan2 gives the shorter way round, so a full turn is added or removed to match the flag: 90
    // degrees without sweep becomes -270.
    if (!sweep && sweepAngle > 0.0)
        sweepAngle -= 2.0 * M_PI;
    else if (sweep && sweepAngle < 0.0)
        sweepAngle += 2.0 * M_PI;

    const auto onEllipse = [&](double angle) {
        const double x = rx * std::cos(angle);
        const double y = ry * std::sin(angle);
        return QPointF(cx + cosPhi * x - sinPhi * y, cy + sinPhi * x + cosPhi * y);
    };
    const auto tangent = [&](double angle) {
        const double x = -rx * std::sin(angle);
        const double y = ry * std::cos(angle);
        return QPointF(cosPhi * x - sinPhi * y, sinPhi * x + cosPhi * y);
    };

    // Each piece spans at most a quarter turn, where a cubic follows the ellipse closely. An exact
    // quarter gives two pieces of 45 degrees with handle about 0.265. A negative step makes the
    // handle negative, which turns the tangents round.
    const int pieces = int(std::abs(sweepAngle) / QuarterTurn + 1.0);
    const double step = sweepAngle / pieces;
    const double handle = 4.0 / 3.0 * std::tan(step / 4.0);
    for (int i = 0; i < pieces; ++i) {
        const double a0 = startAngle + step * i;
        const double a1 = a0 + step;
        // The last piece ends exactly on the requested point.
        const QPointF end = i + 1 == pieces ? point : onEllipse(a1);
        cubicTo(onEllipse(a0) + tangent(a0) * handle, onEllipse(a1) - tangent(a1) * handle, end);
    }
}

void SvgCubicPathBuilder::closePath()
{
    if (!m_points.isEmpty())
        lineTo(m_start);
    finishSubpath();
    // The next segment continues from the start of the closed subpath.
    m_current = m_start;
}

void SvgCubicPathBuilder::finishSubpath()
{
    // A list with no segment is dropped.
    if (m_points.size() > 1)
        m_subpaths.append(m_points);
    m_points.clear();
}

QList<SvgCubicPathBuilder::Subpath> SvgCubicPathBuilder::takeSubpaths()
{
    finishSubpath();
    QList<Subpath> subpaths;
    subpaths.swap(m_subpaths);
    m_start = QPointF();
    m_current = QPointF();
    return subpaths;
}

} // namespace LibVellum
