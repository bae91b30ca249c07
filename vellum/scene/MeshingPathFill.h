#pragma once

#include "scene/Meshing.h"
#include "scene/Vector2.h"

namespace LibVellum {

// A filled outline as textured triangles (the mask paths of sprites), the texture spread over
// the outline's box. An outline that does not triangulate (it crosses itself) is filled as a fan
// around the box centre instead.
class MeshingPathFill : public Meshing
{
public:
    // Position, texture coordinates.
    static constexpr quint32 VertexSize = 16;

    MeshingPathFill();

    void build(const Vector2 *points, quint32 count);
    void draw() const;
    void drawFlat() const;
    // The last build had to use the fan.
    bool isFan() const { return m_fan; }

private:
    bool m_fan = false;
};

} // namespace LibVellum
