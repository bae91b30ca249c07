/*
 * Turns a stroke's path into one quad per segment plus a triangle that fills the gap at each inner
 * corner, and tests points against the same path. Vertices sit on the path's own points and carry
 * a separate extrusion direction, so the brush radius is not part of the geometry built here. A
 * build reserves exact counts, writes in path order while the distance runs on, and unmaps before
 * returning. Rendering and picking share one draw method.
 */
#include "scene/MeshingPolyline.h"

#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "scene/Math.h"
#include "scene/Stroke.h"

#include <QVarLengthArray>

namespace LibVellum {

namespace {

struct StrokeVertex
{
    float x;
    float y;
    float ex;
    float ey;
    float distance;
};
static_assert(sizeof(StrokeVertex) == MeshingPolyline::VertexSize);

constexpr float QuarterTurn = 1.5707964f;

} // namespace

MeshingPolyline::MeshingPolyline()
    : MeshingStroke(PolylineMeshing, GL_TRIANGLES)
{
}

void MeshingPolyline::build(const Stroke &stroke)
{
    const Path &path = *stroke.path();
    const int n = path.pointCount();
    if (n == 0)
        return;
    m_bounds = path.boundingBox();

    // Each of the n - 1 segments takes 4 vertices and 6 indices, each of the n - 2 joins 1 and 3.
    // Three points give 9 vertices and 15 indices. The loop below must write exactly these counts.
    const int vertexCount = n == 1 ? 4 : 5 * n - 6;
    const int indexCount = n == 1 ? 6 : 9 * n - 12;
    void *vertexMemory = nullptr;
    quint16 *indices = nullptr;
    if (!reserveAndMap(vertexCount, VertexSize, indexCount, &vertexMemory, &indices))
        return;
    auto *vertices = static_cast<StrokeVertex *>(vertexMemory);

    if (n == 1) {
        const Vector2 p = path.pointAt(0);
        const float extrusions[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int i = 0; i < 4; ++i)
            vertices[i] = {p.x, p.y, extrusions[i][0], extrusions[i][1], 0.0f};
        const quint16 dot[6] = {0, 1, 2, 2, 1, 3};
        std::copy(std::begin(dot), std::end(dot), indices);
        unmapAll();
        return;
    }

    // Heading and length of each segment.
    QVarLengthArray<std::pair<float, float>, 1024> segments(n - 1);
    // Worked out ahead of the vertices because the join at a point needs the heading of the
    // segment after it.
    for (int i = 0; i + 1 < n; ++i) {
        const Vector2 d = path.pointAt(i + 1) - path.pointAt(i);
        segments[i] = {Vector2::heading(d) + QuarterTurn, d.length()};
    }

    float distance = 0.0f;
    int v = 0;
    int x = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const Vector2 a = path.pointAt(i);
        const Vector2 b = path.pointAt(i + 1);
        const auto [angle, length] = segments[i];
        // The segment direction turned a quarter counter-clockwise (y up).
        const Vector2 normal(Math::sin(angle), Math::cos(angle));
        const quint16 k = quint16(v);
        vertices[v++] = {a.x, a.y, normal.x, normal.y, distance};
        vertices[v++] = {a.x, a.y, -normal.x, -normal.y, distance};
        vertices[v++] = {b.x, b.y, normal.x, normal.y, distance + length};
        vertices[v++] = {b.x, b.y, -normal.x, -normal.y, distance + length};
        for (const int offset : {0, 1, 2, 1, 2, 3})
            indices[x++] = quint16(k + offset);
        distance += length;
        if (i + 2 < n) {
            vertices[v++] = {b.x, b.y, 0.0f, 0.0f, distance};
            // The gap opens on the outer side of the turn.
            const bool negativeSide = Math::wrapAngle(angle - segments[i + 1].first) >= 0.0f;
            // Relative to k, 2 and 3 end this segment, 4 is the corner itself, and 5 and 6 start
            // the next segment, which the next pass writes. The triangle is 3, 4, 6 on the
            // negative side and 2, 4, 5 on the other.
            const int join[3] = {negativeSide ? 3 : 2, 4, negativeSide ? 6 : 5};
            for (const int offset : join)
                indices[x++] = quint16(k + offset);
        }
    }
    unmapAll();
}

bool MeshingPolyline::hitTest(const Stroke &stroke, const Vector2 &p, float tolerance) const
{
    const Path &path = *stroke.path();
    if (path.isEmpty())
        return false;
    const AABB box = path.boundingBox();
    // The larger half extent serves both axes, so the quick rejection uses a square: half extents
    // 10 and 2 with r = 1 reach 11 each way. It is never tighter than the box grown by r.
    const float reach = std::max(box.offset.x, box.offset.y);
    const float r = tolerance * stroke.brushRadius();
    const float outer = reach + r;
    if (!(box.center.x - outer < p.x && p.x < box.center.x + outer && box.center.y - outer < p.y
          && p.y < box.center.y + outer)) {
        return false;
    }
    for (int i = 0; i + 1 < path.pointCount(); ++i) {
        if (segmentHit(path.pointAt(i), path.pointAt(i + 1), p, r))
            return true;
    }
    return false;
}

void MeshingPolyline::draw(const Stroke &stroke, bool forceSolid) const
{
    if (!hasGeometry() || indexCount() == 0)
        return;
    GraphicsDevice::instance()->shaders()->drawStroke(stroke.drawParameters(), primitiveMode(),
                                                      vertexBase(), indexBase(), indexCount(),
                                                      forceSolid);
}

void MeshingPolyline::render(const Stroke &stroke) const
{
    draw(stroke, false);
}

void MeshingPolyline::drawForPicking(const Stroke &stroke) const
{
    draw(stroke, true);
}

} // namespace LibVellum
