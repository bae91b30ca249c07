/*
 * Gives stroke meshers their defaults, one control point and one subdivision per segment and an
 * empty STL export, plus shared helpers for facets and segment hits.
 */
#include "scene/MeshingStroke.h"

#include "render/IOBuffer.h"
#include "scene/Vector2.h"

#include <QtEndian>

namespace LibVellum {

MeshingStroke::MeshingStroke(int type, GLenum primitiveMode)
    : Meshing(type, primitiveMode)
{
}

int MeshingStroke::controlPointsPerSegment() const
{
    return 1;
}

int MeshingStroke::subdivisionCount() const
{
    return 1;
}

void MeshingStroke::exportSTL(const Stroke &, IOBuffer &) const
{
}

int MeshingStroke::stlTriangleCount(const Stroke &) const
{
    return 0;
}

void MeshingStroke::writeFacet(IOBuffer &output, const float (&corners)[9])
{
    // Binary STL is little-endian whatever the machine.
    char facet[StlFacetBytes] = {};
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
        qToLittleEndian(normal[i], facet + 4 * i);
    // The corners follow the 12 bytes of the normal and end at byte 48; the last two bytes stay
    // zero.
    for (int i = 0; i < 9; ++i)
        qToLittleEndian(corners[i], facet + 12 + 4 * i);
    output.write(facet, StlFacetBytes);
}

bool MeshingStroke::segmentHit(const Vector2 &a, const Vector2 &b, const Vector2 &p, float r)
{
    Vector2 direction = a - b;
    const float length = direction.length();
    // A segment of no length has no direction to divide by, so it misses.
    if (length <= 0.0f)
        return false;
    direction /= length;
    const Vector2 q = p - (a + b) * 0.5f;
    const float across = direction.y * q.x - direction.x * q.y;
    const float along = direction.x * q.x + direction.y * q.y;
    const float reach = length * 0.5f + r;
    // For a (10, 0), b (0, 0), p (12, 1) and r 3, across is -1, along 7 and reach 8: a hit.
    return -r < across && across < r && -reach < along && along < reach;
}

} // namespace LibVellum
