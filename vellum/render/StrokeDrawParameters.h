#pragma once

#include "scene/AABB.h"

#include <span>

namespace LibVellum {

class BufferObject;

// What a stroke draw reads from the stroke, its mesh and its scene's draw context, gathered by
// the caller: the stroke draw operations of GraphicsShaders take this record.
struct StrokeDrawParameters
{
    enum LineStyle {
        DottedLine = 0,
        SolidLine = 1,
        DashedLine = 2,
    };

    enum RenderMode {
        // The ribbon is centred on the path.
        CentredRibbon = 0,
        // The ribbon lies on the positive-normal side of the path.
        NormalSideRibbon = 1,
        // The ribbon lies on the other side.
        OtherSideRibbon = 2,
    };

    // Half the ribbon's width in pixels: the stroke's effective radius.
    float width = 1.0f;
    int lineStyle = SolidLine;
    int renderMode = CentredRibbon;
    float depth = 0.0f;

    // The mesh: curve samples per segment, and the streams of neighbour points of a
    // Catmull-Rom mesh (4 and 32 for those meshes).
    int subdivisionCount = 1;
    int streamCount = 0;
    // A Catmull-Rom mesh's longest step between two neighbouring curve samples, in the stroke's
    // own units: the draw leaves out samples while the pieces between the ones it draws stay
    // short on screen. 0 draws every sample, as picking does.
    float longestSampleStep = 0.0f;
    // A Catmull-Rom mesh's box of each segment's curve samples, in the stroke's own units: the
    // draw leaves out the segments that cannot reach the viewport. Empty draws every segment.
    std::span<const AABB> blockBounds;
    // The draw context's selection pass scale: 1 outside its half-size selection pass and for a
    // stroke whose scene has recorded no draw context. 0 or less counts as 1.
    float selectionPassScale = 0.0f;

    // Smudge strokes: the brush radius in scene units, the pixel width of the brush texture
    // and the total length of the mesh in scene units.
    float smudgeRadius = 0.0f;
    float brushTextureWidth = 0.0f;
    float meshLength = 0.0f;

    // The mouth shadow: the bounding box of the shadow stroke and its vertical offset.
    AABB shadowBounds;
    float shadowVerticalOffset = 0.0f;

    // The mesh's buffers, bound before the draw; null leaves whatever is bound.
    BufferObject *vertexBuffer = nullptr;
    BufferObject *indexBuffer = nullptr;
};

} // namespace LibVellum
