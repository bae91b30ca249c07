#pragma once

#include "scene/MeshingStroke.h"
#include "scene/Path.h"

#include <array>
#include <vector>

namespace LibVellum {

// A uniform Catmull-Rom curve through the path points, evaluated on the GPU. Each control point
// is written as a block of 32 vertex pairs (one per curve sample, one vertex per ribbon side);
// the curve program reads a block and the three after it as the four control points of one
// segment. The stream holds a leading point, the path points, a trailing point and, for a
// closed path, the second point again; space is kept for n + 3 blocks either way, so opening or
// closing a path never needs a new reservation.
//
// The CPU evaluates the curve only for arc lengths (dash patterns) and for the STL export.
class MeshingCMRSpline : public MeshingStroke
{
public:
    static constexpr int ControlPoints = 4;
    static constexpr int Subdivisions = 32;
    // Control point x, y; u along the ribbon, side, curve parameter, distance.
    static constexpr quint32 VertexSize = 24;
    static constexpr int VerticesPerBlock = 2 * Subdivisions;

    MeshingCMRSpline();

    int controlPointsPerSegment() const override;
    int subdivisionCount() const override;
    void build(const Stroke &stroke) override;
    bool hitTest(const Stroke &stroke, const Vector2 &point, float tolerance) const override;
    void render(const Stroke &stroke) const override;
    void drawForPicking(const Stroke &stroke) const override;
    void exportSTL(const Stroke &stroke, IOBuffer &output) const override;
    int stlTriangleCount(const Stroke &stroke) const override;

    // Drawn segments: one per point of a closed path, one fewer for an open one.
    static int segmentCount(const Path &path);
    // The control point of each block of the stream, in order.
    static std::vector<Vector2> controlStream(const Path &path);
    // The uniform Catmull-Rom polynomial, the same as the curve program's.
    static Vector2 evaluate(const Vector2 &p0, const Vector2 &p1, const Vector2 &p2,
                            const Vector2 &p3, float t);
    // The 32 curve parameters 0 .. 1 of a block.
    static const std::array<float, Subdivisions> &sampleParameters();
};

} // namespace LibVellum
