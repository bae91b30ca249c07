#pragma once

#include <qopengl.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace LibVellum {

class BufferObject;

// Element buffers that draw a curve ribbon through fewer of its samples. The ribbon's stream
// holds a block of vertex pairs per segment, one pair per curve sample; drawn at step s, a block
// gives its pairs 0, s, 2s, ... and always its last, where the next block starts, as one
// triangle strip over the whole stroke. Every vertex drawn is one of the stream's, so the
// outline passes through exactly the points it passes through when every pair is drawn; only
// the straight pieces between them grow.
//
// 16-bit indices: a stroke of more than MaxBlocks blocks of 32 pairs draws every pair.
class CurveStepIndices
{
public:
    // The largest on-screen length of one straight piece between two drawn samples.
    static constexpr float MaxPiecePixels = 1.5f;
    static constexpr int MaxVertices = 65536;

    CurveStepIndices();
    ~CurveStepIndices();
    CurveStepIndices(const CurveStepIndices &) = delete;
    CurveStepIndices &operator=(const CurveStepIndices &) = delete;

    // The step between drawn samples of a curve whose longest step between two neighbouring
    // samples spans samplePixels on screen: the most that keeps every piece within
    // MaxPiecePixels, 1 (every pair) at least and pairsPerBlock - 1 (the block's two ends) at
    // most. A length that is unknown, zero or not finite draws every pair.
    static int stepFor(float samplePixels, int pairsPerBlock);
    // Indices of the strip over blocks blocks at step step.
    static int indexCount(int pairsPerBlock, int step, int blocks);
    // The indices for as many blocks as 16-bit indices reach; null (and nothing is drawn
    // through it) for a step of 1 or less, which draws the stream as it is.
    BufferObject *buffer(int pairsPerBlock, int step);

private:
    struct Table
    {
        // The buffer keeps pointing at the indices it was made from.
        std::vector<quint16> indices;
        std::unique_ptr<BufferObject> buffer;
    };

    std::map<std::pair<int, int>, Table> m_tables;
};

} // namespace LibVellum
