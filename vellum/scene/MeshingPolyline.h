#pragma once

#include "scene/MeshingStroke.h"

namespace LibVellum {

// Straight segments as triangles: a quad per segment and a join triangle on the outer side of
// each inner point. One point draws as a dot of the ribbon's width.
class MeshingPolyline : public MeshingStroke
{
public:
    // Stroke vertex: position, extrusion, distance along the path.
    static constexpr quint32 VertexSize = 20;

    MeshingPolyline();

    void build(const Stroke &stroke) override;
    bool hitTest(const Stroke &stroke, const Vector2 &point, float tolerance) const override;
    void render(const Stroke &stroke) const override;
    void drawForPicking(const Stroke &stroke) const override;

private:
    void draw(const Stroke &stroke, bool forceSolid) const;
};

} // namespace LibVellum
