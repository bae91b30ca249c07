#pragma once

#include "scene/AABB.h"

#include <qopengl.h>

#include <memory>
#include <span>
#include <vector>

namespace LibVellum {

class BufferObject;
class MeshingStroke;

// The GPU geometry of a stroke or a mask path. Every mesh of the process lives in one of two
// streaming buffers (vertices and 16-bit indices) shared by all of them, so drawing binds them
// once; a mesh owns a byte range of each at its vertex and index base.
//
// The pool hands out space by bumping an end offset. Space is only given back by ResetGlobal(),
// which starts a new pool generation: every mesh reserved in an earlier generation then counts
// as unreserved, draws nothing and gets fresh space at its next build. A pool that runs full
// starts a new generation by itself, so the live meshes pack again from the start on their next
// build.
//
// GUI thread only, with the device's context current for everything that touches the buffers.
class Meshing
{
public:
    enum Type {
        PolylineMeshing = 0,
        RectangleMeshing = 1,
        CMRSplineMeshing = 2,
        PathFillMeshing = 3,
    };

    // The textured unit quad at the start of the vertex buffer that sprites, effects and
    // post-process passes draw as a four-vertex strip.
    static constexpr quint32 UnitQuadBytes = 128;
    static constexpr quint32 VertexPoolBytes = 43554432;
    static constexpr quint32 ReducedVertexPoolBytes = 21777216;
    static constexpr quint32 IndexPoolBytes = 10048576;

    Meshing(int type, GLenum primitiveMode);
    Meshing(const Meshing &) = delete;
    Meshing &operator=(const Meshing &) = delete;
    virtual ~Meshing();

    // A stroke mesher for types 0 to 2; null for anything else.
    static std::unique_ptr<MeshingStroke> create(int type);

    // Makes the missing buffers, the vertex buffer with its unit quad. Needs the device.
    static void createSharedBuffers(bool reducedMemoryMode);
    static void createSharedBuffers(quint32 vertexCapacity, quint32 indexCapacity);
    static void destroySharedBuffers();
    static BufferObject *sharedVertexBuffer();
    static BufferObject *sharedIndexBuffer();
    static void bindSharedBuffers();
    static void bindBuffer(BufferObject *buffer);

    // Gives the mesh room for its vertex bytes and index bytes; false (logged once per mesh)
    // when it does not fit even into an empty pool, and then the mesh holds nothing.
    static bool reserveSharedSpace(Meshing &mesh);
    static void ResetGlobal();

    // First free bytes and the starts of the latest allocations of the current generation.
    static quint32 vertexEnd();
    static quint32 indexEnd();
    static quint32 lastVertexStart();
    static quint32 lastIndexStart();
    static quint32 generation();

    // Each new stroke lies a little below the previous one.
    static float nextStrokeDepth();
    static float nextDistortionDepth();

    const AABB &bounds() const { return m_bounds; }
    int meshingType() const { return m_meshingType; }
    GLenum primitiveMode() const { return m_primitiveMode; }
    quint32 vertexBase() const { return m_vertexBase; }
    quint32 indexBase() const { return m_indexBase; }
    quint32 vertexBytes() const { return m_vertexBytes; }
    quint32 indexBytes() const { return m_indexBytes; }
    int vertexCount() const { return m_vertexCount; }
    int indexCount() const { return m_indexCount; }
    quint32 reservedVertexBytes() const { return m_reservedVertexBytes; }
    quint32 reservedIndexBytes() const { return m_reservedIndexBytes; }
    float totalLength() const { return m_totalLength; }
    // The longest step between neighbouring curve samples, in the stroke's units; 0 for meshes
    // that are not sampled curves.
    float longestSampleStep() const { return m_longestSampleStep; }
    // Each drawn segment's curve samples' box, in the stroke's units, for meshes that are
    // sampled curves; empty for others.
    std::span<const AABB> blockBounds() const { return m_blockBounds; }

    // The mesh holds vertices or indices in the current pool generation.
    bool hasGeometry() const;
    // The mesh was built in an earlier pool generation: its bytes may belong to another mesh.
    bool isStale() const;

protected:
    // Reserves the counts given and maps both ranges (an empty one maps to null); false, with
    // nothing mapped and the mesh left empty or as it was, when the pool cannot hold it or a
    // mapping fails.
    bool reserveAndMap(int vertexCount, quint32 vertexSize, int indexCount, void **vertices,
                       quint16 **indices);
    void unmapAll();
    void clearCounts()
    {
        m_vertexCount = 0;
        m_indexCount = 0;
    }

    AABB m_bounds;
    float m_totalLength = 0.0f;
    float m_longestSampleStep = 0.0f;
    std::vector<AABB> m_blockBounds;

private:
    void forgetGeometry();

    int m_meshingType;
    GLenum m_primitiveMode;
    quint32 m_vertexBase = 0;
    quint32 m_indexBase = 0;
    quint32 m_vertexBytes = 0;
    quint32 m_indexBytes = 0;
    int m_vertexCount = 0;
    int m_indexCount = 0;
    quint32 m_reservedVertexBytes = 0;
    quint32 m_reservedIndexBytes = 0;
    // The pool generation of the reservation; 0 before the first one.
    quint32 m_generation = 0;
    bool m_overflowLogged = false;
};

} // namespace LibVellum
