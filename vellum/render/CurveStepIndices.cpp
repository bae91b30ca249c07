/*
 * Works out how far a curve ribbon can be thinned and builds the index buffers that draw it so. A
 * step comes from the on-screen sample spacing; each pair count and step then gets one table,
 * built on first request and kept in the map.
 */
#include "render/CurveStepIndices.h"

#include "render/BufferObject.h"

#include <algorithm>
#include <cmath>

namespace LibVellum {

CurveStepIndices::CurveStepIndices() = default;

// Defined here because deleting the buffers needs the complete BufferObject type.
CurveStepIndices::~CurveStepIndices() = default;

int CurveStepIndices::stepFor(float samplePixels, int pairsPerBlock)
{
    if (pairsPerBlock < 2 || !std::isfinite(samplePixels) || samplePixels <= 0.0f)
        return 1;
    // Samples 0.4 pixels apart give 3.75, so step 3 and pieces of 1.2 pixels. Clamping comes
    // before the cast, since a tiny spacing gives a quotient too large for int.
    const float step = std::floor(MaxPiecePixels / samplePixels);
    return int(std::clamp(step, 1.0f, float(pairsPerBlock - 1)));
}

int CurveStepIndices::indexCount(int pairsPerBlock, int step, int blocks)
{
    if (pairsPerBlock < 2 || step < 1 || blocks < 1)
        return 0;
    // Pairs 0, step, ... below the last, then the last.
    const int pairs = (pairsPerBlock - 2) / step + 2;
    // 32 pairs at step 3 give 30 / 3 + 2 = 12 pairs, so 24 indices a block.
    return 2 * pairs * blocks;
}

BufferObject *CurveStepIndices::buffer(int pairsPerBlock, int step)
{
    if (step <= 1 || pairsPerBlock < 2 || step >= pairsPerBlock)
        return nullptr;
    Table &table = m_tables[{pairsPerBlock, step}];
    if (table.buffer)
        return table.buffer.get();
    const int verticesPerBlock = 2 * pairsPerBlock;
    // With 32 pairs a block has 64 vertices, so 1024 blocks fit and the last index is 65535.
    const int blocks = MaxVertices / verticesPerBlock;
    // An earlier call may have filled the indices and got no buffer.
    table.indices.clear();
    table.indices.reserve(size_t(indexCount(pairsPerBlock, step, blocks)));
    for (int block = 0; block < blocks; ++block) {
        const int first = block * verticesPerBlock;
        const auto addPair = [&](int pair) {
            table.indices.push_back(quint16(first + 2 * pair));
            table.indices.push_back(quint16(first + 2 * pair + 1));
        };
        for (int pair = 0; pair < pairsPerBlock - 1; pair += step)
            addPair(pair);
        // The loop stops short of the last pair, so it is added exactly once whatever the step.
        addPair(pairsPerBlock - 1);
    }
    table.buffer = BufferObject::createIndexBuffer(
        table.indices.data(), quint32(table.indices.size() * sizeof(quint16)), GL_STATIC_DRAW);
    return table.buffer.get();
}

} // namespace LibVellum
