#pragma once

#include "scene/MeshingStroke.h"

namespace LibVellum {

// The axis-aligned rectangle spanned by the first two path points, drawn as a closed band whose
// corners are offset along the diagonals: the selection box.
class MeshingRectangle : public MeshingStroke
{
public:
    static constexpr int BandVertexCount = 10;
    static constexpr int StlFacetCount = 8;

    MeshingRectangle();

    void build(const Stroke &stroke) override;
    bool hitTest(const Stroke &stroke, const Vector2 &point, float tolerance) const override;
    void render(const Stroke &stroke) const override;
    void drawForPicking(const Stroke &stroke) const override;
    void exportSTL(const Stroke &stroke, IOBuffer &output) const override;
    int stlTriangleCount(const Stroke &stroke) const override;

private:
    void draw(const Stroke &stroke, bool forceSolid) const;
};

} // namespace LibVellum
