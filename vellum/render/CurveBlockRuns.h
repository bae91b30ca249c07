#pragma once

#include "scene/AABB.h"

#include <span>
#include <vector>

struct Matrix4;

namespace LibVellum {

// The blocks of a curve ribbon worth drawing: a ribbon's triangle strip is a run of blocks (one
// per segment) whose vertices lie within the segment's curve samples moved across by at most
// the ribbon's half width on screen, and a block far outside the viewport lights no pixel.
//
// A strip's triangle takes three neighbouring vertices, so it lies within one block or across
// two neighbours. A block is kept when its own box or the box spanning it and either neighbour
// reaches the viewport; every triangle left out then lies in a box outside the viewport, and
// the runs, drawn in order, light exactly the pixels the whole strip lights.
class CurveBlockRuns
{
public:
    struct Run
    {
        int first = 0;
        int count = 0;

        bool operator==(const Run &) const = default;
    };

    // Pixels of reach beyond the half width against rounding: the boxes are the curve as the
    // CPU evaluates it, the vertices as the GPU does.
    static constexpr float MarginPixels = 2.0f;

    // The runs of the first blocks blocks, given each block's box in the frame that matrix
    // takes to clip space, a viewport of the given size in pixels and the ribbon's half width
    // in pixels. Every block in one run when the boxes are not one a block, the matrix or a box
    // is unusable, or every block reaches the viewport.
    static std::vector<Run> runs(std::span<const AABB> boxes, int blocks, const Matrix4 &matrix,
                                 int viewportWidth, int viewportHeight, float halfWidthPixels);
};

} // namespace LibVellum
