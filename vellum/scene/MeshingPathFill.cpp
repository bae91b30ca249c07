/*
 * Builds the vertices and indices of a filled outline and draws them. A build measures the
 * outline's box and settles the index list in ordinary memory before it reserves pool space, since
 * the reservation needs the final vertex and index counts. It then writes through the mapped
 * pointers and unmaps them before returning. Both draw methods use what the last build left and
 * differ only in the shader call.
 */
#include "scene/MeshingPathFill.h"

#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "scene/Math.h"

#include <algorithm>
#include <vector>

namespace LibVellum {

MeshingPathFill::MeshingPathFill()
    : Meshing(PathFillMeshing, GL_TRIANGLES)
{
}

void MeshingPathFill::build(const Vector2 *points, quint32 count)
{
    // Cleared first so that a build that stops early leaves no indices of the previous outline to
    // draw.
    clearCounts();
    if (count < 2)
        return;
    const int n = int(count);
    Vector2 lo(1e37f, 1e37f);
    Vector2 hi(-1e37f, -1e37f);
    for (int i = 0; i < n; ++i) {
        Vector2::min(lo, points[i], lo);
        Vector2::max(hi, points[i], hi);
    }
    m_bounds.center = (lo + hi) * 0.5f;
    m_bounds.offset = (hi - lo) * 0.5f;

    std::vector<quint16> indices(size_t(6 * n));
    int indexCount = 0;
    m_fan = !Math::triangulate(points, n, indices.data(), indexCount);
    if (m_fan) {
        indexCount = 0;
        // Vertex 0 is the box centre and outline point i sits at i + 1, so with four points the
        // last triangle is 0, 4, 1 and closes the fan.
        for (int i = 0; i < n; ++i) {
            indices[size_t(indexCount++)] = 0;
            indices[size_t(indexCount++)] = quint16(i + 1);
            indices[size_t(indexCount++)] = quint16((i + 1) % n + 1);
        }
    }
    const int first = m_fan ? 1 : 0;
    void *memory = nullptr;
    quint16 *mappedIndices = nullptr;
    if (!reserveAndMap(n + first, VertexSize, indexCount, &memory, &mappedIndices))
        return;
    std::copy_n(indices.data(), indexCount, mappedIndices);
    auto *vertices = static_cast<float *>(memory);
    const Vector2 size = hi - lo;
    const auto textureCoordinate = [](float value, float low, float extent) {
        // A perfectly horizontal or vertical outline has no extent on one axis; 0 there avoids a
        // division by zero.
        return extent != 0.0f ? (value - low) / extent : 0.0f;
    };
    if (m_fan) {
        const float centre[4] = {m_bounds.center.x, m_bounds.center.y, 0.5f, 0.5f};
        std::copy_n(centre, 4, vertices);
    }
    for (int i = 0; i < n; ++i) {
        float *vertex = vertices + 4 * (i + first);
        vertex[0] = points[i].x;
        vertex[1] = points[i].y;
        vertex[2] = textureCoordinate(points[i].x, lo.x, size.x);
        vertex[3] = textureCoordinate(points[i].y, lo.y, size.y);
    }
    unmapAll();
}

void MeshingPathFill::draw() const
{
    if (!hasGeometry() || indexCount() == 0)
        return;
    GraphicsDevice::instance()->shaders()->drawTexturedIndexed(primitiveMode(), vertexBase(),
                                                               indexBase(), indexCount());
}

void MeshingPathFill::drawFlat() const
{
    if (!hasGeometry() || indexCount() == 0)
        return;
    GraphicsDevice::instance()->shaders()->drawFlatIndexed(primitiveMode(), vertexBase(),
                                                           indexBase(), indexCount());
}

} // namespace LibVellum
