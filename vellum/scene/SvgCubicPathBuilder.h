#pragma once

#include <QList>
#include <QPointF>

namespace LibVellum {

// Collects outlines as cubic Bézier subpaths: each subpath is its start point followed by three
// points (two controls, one end) per segment. Lines, quadratics and arcs are raised to cubics, so
// every consumer walks one kind of curve.
class SvgCubicPathBuilder
{
public:
    using Subpath = QList<QPointF>;

    // Finishes the current subpath and starts the next at point.
    void moveTo(const QPointF &point);
    void lineTo(const QPointF &point);
    void quadTo(const QPointF &control, const QPointF &point);
    void cubicTo(const QPointF &control1, const QPointF &control2, const QPointF &point);
    // The elliptical arc of the path-data grammar: radii, x-axis rotation in degrees and the two
    // flags pick one of four arcs from the current point to point. Zero radii draw a line, radii
    // too small to reach point are scaled up, and an arc that ends where it starts is left out.
    void arcTo(double rx, double ry, double xAxisRotation, bool largeArc, bool sweep,
               const QPointF &point);
    // Draws the closing segment, even a zero-length one, and finishes the subpath; the current
    // point returns to the subpath's start. A subpath without segments is dropped instead.
    void closePath();

    QPointF currentPoint() const { return m_current; }
    // The finished subpaths and the current one, when it has segments. The builder is empty after.
    QList<Subpath> takeSubpaths();

private:
    void beginSegment();
    void finishSubpath();

    QList<Subpath> m_subpaths;
    Subpath m_points;
    QPointF m_start;
    QPointF m_current;
};

} // namespace LibVellum
