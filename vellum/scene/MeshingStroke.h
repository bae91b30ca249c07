#pragma once

#include "scene/Meshing.h"
#include "scene/Vector2.h"

namespace LibVellum {

class IOBuffer;
class Stroke;
// A mesher of a stroke's path: builds the ribbon into the shared buffers, draws and picks it,
// hit-tests the path and exports the ribbon as binary STL facets. Width, colour, dashes and
// placement are shader parameters read from the stroke at draw time, never mesh data.
class MeshingStroke : public Meshing
{
public:
    // Size of one binary STL facet: normal, three corners, attribute.
    static constexpr quint32 StlFacetBytes = 50;

    MeshingStroke(int type, GLenum primitiveMode);

    virtual int controlPointsPerSegment() const;
    virtual int subdivisionCount() const;
    virtual void build(const Stroke &stroke) = 0;
    virtual bool hitTest(const Stroke &stroke, const Vector2 &point, float tolerance) const = 0;
    virtual void render(const Stroke &stroke) const = 0;
    virtual void drawForPicking(const Stroke &stroke) const = 0;
    virtual void exportSTL(const Stroke &stroke, IOBuffer &output) const;
    virtual int stlTriangleCount(const Stroke &stroke) const;

    // One facet with the normal (0, 0, 1); corners are (x, y, z) triples.
    static void writeFacet(IOBuffer &output, const float (&corners)[9]);

protected:
    // The ribbon hit test shared by the polyline and spline meshers: p within r of the straight
    // segment from a to b, measured across it and along it past its ends.
    static bool segmentHit(const Vector2 &a, const Vector2 &b, const Vector2 &p, float r);
};

} // namespace LibVellum
