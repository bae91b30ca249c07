#include "render/CurveBlockRuns.h"

#include "scene/Matrix4.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace LibVellum {

namespace {

// A box in normalised device coordinates: the viewport spans -1 .. 1 on both axes.
struct ClipBox
{
    float minX;
    float minY;
    float maxX;
    float maxY;
};

// The box around the four corners of box as matrix takes them to normalised device
// coordinates; none when a corner falls behind the eye or off the number line. Under an affine
// or a projective map positive across the box, the image lies within its corners' box.
std::optional<ClipBox> clipBoxOf(const AABB &box, const Matrix4 &matrix)
{
    if (!box.valid)
        return std::nullopt;
    const float *m = matrix.m;
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    ClipBox result{Infinity, Infinity, -Infinity, -Infinity};
    for (const float sx : {-1.0f, 1.0f}) {
        for (const float sy : {-1.0f, 1.0f}) {
            const float x = box.center.x + sx * box.offset.x;
            const float y = box.center.y + sy * box.offset.y;
            const float w = m[3] * x + m[7] * y + m[15];
            const float cx = (m[0] * x + m[4] * y + m[12]) / w;
            const float cy = (m[1] * x + m[5] * y + m[13]) / w;
            if (!(w > 0.0f) || !std::isfinite(cx) || !std::isfinite(cy))
                return std::nullopt;
            result.minX = std::min(result.minX, cx);
            result.minY = std::min(result.minY, cy);
            result.maxX = std::max(result.maxX, cx);
            result.maxY = std::max(result.maxY, cy);
        }
    }
    return result;
}

} // namespace

std::vector<CurveBlockRuns::Run> CurveBlockRuns::runs(std::span<const AABB> boxes, int blocks,
                                                      const Matrix4 &matrix, int viewportWidth,
                                                      int viewportHeight, float halfWidthPixels)
{
    const std::vector<Run> everything{Run{0, std::max(blocks, 0)}};
    if (blocks <= 0)
        return {};
    if (boxes.size() != size_t(blocks) || viewportWidth <= 0 || viewportHeight <= 0
        || !std::isfinite(halfWidthPixels)) {
        return everything;
    }
    // The reach in device coordinates on each axis: a viewport pixel is 2 / size of them.
    const float reachPixels = std::abs(halfWidthPixels) + MarginPixels;
    const float reachX = 1.0f + 2.0f * reachPixels / float(viewportWidth);
    const float reachY = 1.0f + 2.0f * reachPixels / float(viewportHeight);
    const auto reaches = [reachX, reachY](const ClipBox &box) {
        return box.maxX >= -reachX && box.minX <= reachX && box.maxY >= -reachY
            && box.minY <= reachY;
    };

    std::vector<ClipBox> clip;
    clip.reserve(size_t(blocks));
    for (int block = 0; block < blocks; ++block) {
        const std::optional<ClipBox> box = clipBoxOf(boxes[size_t(block)], matrix);
        if (!box)
            return everything;
        clip.push_back(*box);
    }

    // kept[b]: block b's own triangles or those it shares with a neighbour may reach the view.
    std::vector<bool> kept(size_t(blocks), false);
    for (int block = 0; block < blocks; ++block) {
        const ClipBox &box = clip[size_t(block)];
        if (reaches(box))
            kept[size_t(block)] = true;
        if (block + 1 < blocks) {
            const ClipBox &next = clip[size_t(block + 1)];
            const ClipBox both{std::min(box.minX, next.minX), std::min(box.minY, next.minY),
                               std::max(box.maxX, next.maxX), std::max(box.maxY, next.maxY)};
            if (reaches(both)) {
                kept[size_t(block)] = true;
                kept[size_t(block + 1)] = true;
            }
        }
    }

    std::vector<Run> result;
    for (int block = 0; block < blocks; ++block) {
        if (!kept[size_t(block)])
            continue;
        if (!result.empty() && result.back().first + result.back().count == block)
            ++result.back().count;
        else
            result.push_back(Run{block, 1});
    }
    return result;
}

} // namespace LibVellum
