/*
 * Meshes, hit-tests, draws and exports the outline of a box given by two opposite corners. build()
 * writes ten vertices that run once round the box, and draw() hands them to the stroke shader,
 * which applies the width. The STL export has no shader behind it, so it computes the widened
 * corners itself in the same order. With fewer than two points nothing is built, drawn or
 * exported, and the hit test misses.
 */
#include "scene/MeshingRectangle.h"

#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "scene/MeshingPolyline.h"
#include "scene/Stroke.h"

#include <cstring>
#include <numeric>

namespace LibVellum {

namespace {

struct Span
{
    Vector2 min;
    Vector2 max;
};

// Needs two points.
Span spanOf(const Path &path)
{
    Span span;
    // Sorts each axis on its own, so the corners may come in any order: (30, 0) and (0, 20) give
    // min (0, 0) and max (30, 20).
    Vector2::min(path.pointAt(0), path.pointAt(1), span.min);
    Vector2::max(path.pointAt(0), path.pointAt(1), span.max);
    return span;
}

} // namespace

MeshingRectangle::MeshingRectangle()
    : MeshingStroke(RectangleMeshing, GL_TRIANGLE_STRIP)
{
}

void MeshingRectangle::build(const Stroke &stroke)
{
    const Path &path = *stroke.path();
    if (path.pointCount() < 2)
        return;
    const auto [lo, hi] = spanOf(path);
    m_bounds.center = (lo + hi) * 0.5f;
    m_bounds.offset = (hi - lo) * 0.5f;

    void *vertexMemory = nullptr;
    quint16 *indices = nullptr;
    if (!reserveAndMap(BandVertexCount, MeshingPolyline::VertexSize, BandVertexCount,
                       &vertexMemory, &indices)) {
        return;
    }
    const float w = hi.x - lo.x;
    const float h = hi.y - lo.y;
    // The two vertices of a corner share a position and have opposite extrusions, outer one first.
    // The first corner comes again at the end to close the strip, with the full perimeter as its
    // distance. A box of 30 by 20 has the distances 0, 30, 50, 80 and 100.
    const float band[BandVertexCount][5] = {
        {lo.x, lo.y, -1, -1, 0},         {lo.x, lo.y, 1, 1, 0},
        {hi.x, lo.y, 1, -1, w},          {hi.x, lo.y, -1, 1, w},
        {hi.x, hi.y, 1, 1, w + h},       {hi.x, hi.y, -1, -1, w + h},
        {lo.x, hi.y, -1, 1, 2 * w + h},  {lo.x, hi.y, 1, -1, 2 * w + h},
        {lo.x, lo.y, -1, -1, 2 * w + 2 * h}, {lo.x, lo.y, 1, 1, 2 * w + 2 * h},
    };
    std::memcpy(vertexMemory, band, sizeof(band));
    std::iota(indices, indices + BandVertexCount, quint16(0));
    unmapAll();
}

bool MeshingRectangle::hitTest(const Stroke &stroke, const Vector2 &p, float tolerance) const
{
    const Path &path = *stroke.path();
    if (path.pointCount() < 2)
        return false;
    const float r = stroke.brushRadius() * 0.5f * tolerance;
    const auto [lo, hi] = spanOf(path);
    if (!(lo.x - r < p.x && p.x < hi.x + r && lo.y - r < p.y && p.y < hi.y + r))
        return false;
    // Within the widened box a point counts when it is near one of the four sides. A box narrower
    // than 2r is hit over its whole inside.
    return p.x < lo.x + r || p.x > hi.x - r || p.y < lo.y + r || p.y > hi.y - r;
}

void MeshingRectangle::draw(const Stroke &stroke, bool forceSolid) const
{
    // Index base 0 is a real place: the first mesh that takes indices gets it.
    if (!hasGeometry() || indexCount() == 0 || stroke.path()->pointCount() < 2)
        return;
    GraphicsDevice::instance()->shaders()->drawStroke(stroke.drawParameters(), primitiveMode(),
                                                      vertexBase(), indexBase(), indexCount(),
                                                      forceSolid);
}

void MeshingRectangle::render(const Stroke &stroke) const
{
    draw(stroke, false);
}

void MeshingRectangle::drawForPicking(const Stroke &stroke) const
{
    draw(stroke, true);
}

void MeshingRectangle::exportSTL(const Stroke &stroke, IOBuffer &output) const
{
    const Path &path = *stroke.path();
    if (path.pointCount() < 2)
        return;
    const auto [lo, hi] = spanOf(path);
    const float w = stroke.brushRadius() * stroke.zoom();
    const Vector2 corners[BandVertexCount] = {
        {lo.x - w, lo.y - w}, {lo.x + w, lo.y + w}, {hi.x + w, lo.y - w}, {hi.x - w, lo.y + w},
        {hi.x + w, hi.y + w}, {hi.x - w, hi.y - w}, {lo.x - w, hi.y + w}, {lo.x + w, hi.y - w},
        {lo.x - w, lo.y - w}, {lo.x + w, lo.y + w},
    };
    Vector2 mapped[BandVertexCount];
    for (int i = 0; i < BandVertexCount; ++i)
        Matrix4::transformPoint(corners[i], stroke.worldMatrix(), mapped[i]);
    for (int i = 0; i < StlFacetCount; ++i) {
        const float facet[9] = {mapped[i].x,     mapped[i].y,     0.0f,
                                mapped[i + 1].x, mapped[i + 1].y, 0.0f,
                                mapped[i + 2].x, mapped[i + 2].y, 0.0f};
        writeFacet(output, facet);
    }
}

// Has to agree with the number of facets exportSTL() writes, hence the same two-point test.
int MeshingRectangle::stlTriangleCount(const Stroke &stroke) const
{
    return stroke.path()->pointCount() < 2 ? 0 : StlFacetCount;
}

} // namespace LibVellum
