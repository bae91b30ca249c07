/*
 * Hands out space for meshes in one shared vertex buffer and one shared index buffer and maps it
 * for writing. A mesh calls reserveAndMap, fills the arrays it gets and then calls unmapAll. Space
 * is not freed piece by piece: when a request no longer fits, ResetGlobal raises the generation,
 * and the geometry of the other meshes is stale until they rebuild from the front.
 * createSharedBuffers has to come first, or reservations fail. The pool has no lock and belongs to
 * the GUI thread, while the depth counters are atomic.
 */
#include "scene/Meshing.h"

#include "render/BufferObject.h"
#include "render/GraphicsDevice.h"
#include "render/VellumLogging.h"
#include "scene/MeshingCMRSpline.h"
#include "scene/MeshingPolyline.h"
#include "scene/MeshingRectangle.h"

#include <QOpenGLExtraFunctions>

#include <atomic>
#include <cstring>

namespace LibVellum {

namespace {

// Bump allocation in one shared buffer. The mesh that took the last allocation may grow in
// place; any other mesh that needs more room moves to the end.
struct BumpAllocator
{
    quint32 end = 0;
    quint32 lastStart = 0;
    const Meshing *lastMesh = nullptr;

    quint32 startFor(const Meshing &mesh) const { return &mesh == lastMesh ? lastStart : end; }

    // Mesh A takes 100 bytes at 128, B takes 50 at 228 and then grows to 80: B stays at 228 and
    // the end moves from 278 to 308. If A now needs 120, it moves to 308 and its old range lies
    // unused until the next reset.
    quint32 take(const Meshing &mesh, quint32 bytes)
    {
        lastStart = startFor(mesh);
        lastMesh = &mesh;
        end = lastStart + bytes;
        return lastStart;
    }

    void reset(quint32 start)
    {
        end = start;
        lastStart = 0;
        lastMesh = nullptr;
    }
};

struct SharedPool
{
    std::unique_ptr<BufferObject> vertices;
    std::unique_ptr<BufferObject> indices;
    // Starts behind the unit quad, so that no mesh is placed over it.
    BumpAllocator vertexSpace{Meshing::UnitQuadBytes};
    BumpAllocator indexSpace;
    // Starts at 1 because a mesh's generation of 0 means that it has reserved nothing, which the
    // destructor relies on.
    quint32 generation = 1;
};

SharedPool &sharedPool()
{
    static SharedPool pool;
    return pool;
}

// Textured (x, y, u, v) corners, then the same corners as 16-byte records of the other layouts.
constexpr float UnitQuad[32] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1,
                                0,  0,  0, 0, 1, 0,  1, 0, 0,  1, 0, 1, 1, 1, 1, 1};
static_assert(sizeof(UnitQuad) == Meshing::UnitQuadBytes);

// Strokes are made on the loader threads too.
std::atomic<float> s_strokeDepth{0.555555f};
std::atomic<float> s_distortionDepth{0.999999f};

float takeDepth(std::atomic<float> &counter)
{
    float depth = counter.load();
    // A failed exchange reloads depth with the current value, so two threads cannot take the same
    // step. The caller gets the value before the decrement: 0.555555 for the first stroke, then
    // about 0.555554.
    while (!counter.compare_exchange_weak(depth, depth - 0.000001f)) {
    }
    return depth;
}

// Where a growing allocation of bytes would start: in place when it is the latest one.
GLenum glError()
{
    const GraphicsDevice *device = GraphicsDevice::instance();
    return device ? device->functions()->glGetError() : GLenum(GL_NO_ERROR);
}

} // namespace

// Strokes are made on the loader threads, so construction leaves the pool alone: the bases mean
// nothing until the first reservation, which happens on the GUI thread.
Meshing::Meshing(int type, GLenum primitiveMode)
    : m_meshingType(type)
    , m_primitiveMode(primitiveMode)
{
    m_bounds.offset = Vector2(-1.0f, -1.0f);
}

Meshing::~Meshing()
{
    // Only a mesh that reserved space lives on the GUI thread and can be the latest allocation.
    if (m_generation == 0)
        return;
    // A later mesh made at the same address must not grow into this one's allocation.
    SharedPool &pool = sharedPool();
    if (pool.vertexSpace.lastMesh == this)
        pool.vertexSpace.lastMesh = nullptr;
    if (pool.indexSpace.lastMesh == this)
        pool.indexSpace.lastMesh = nullptr;
}

std::unique_ptr<MeshingStroke> Meshing::create(int type)
{
    switch (type) {
    case PolylineMeshing:
        return std::make_unique<MeshingPolyline>();
    case RectangleMeshing:
        return std::make_unique<MeshingRectangle>();
    case CMRSplineMeshing:
        return std::make_unique<MeshingCMRSpline>();
    default:
        return {};
    }
}

void Meshing::createSharedBuffers(bool reducedMemoryMode)
{
    createSharedBuffers(reducedMemoryMode ? ReducedVertexPoolBytes : VertexPoolBytes,
                        IndexPoolBytes);
}

void Meshing::createSharedBuffers(quint32 vertexCapacity, quint32 indexCapacity)
{
    SharedPool &pool = sharedPool();
    // A pool that already exists keeps its size, whatever capacity is asked for now. A capacity
    // below the unit quad creates no vertex buffer, and reserveSharedSpace then answers false.
    if (!pool.vertices && vertexCapacity >= UnitQuadBytes) {
        pool.vertices = BufferObject::createVertexBuffer(nullptr, vertexCapacity, GL_STREAM_DRAW);
        if (pool.vertices) {
            if (void *quad = pool.vertices->mapRange(0, UnitQuadBytes)) {
                std::memcpy(quad, UnitQuad, UnitQuadBytes);
                pool.vertices->unmap(0, UnitQuadBytes, UnitQuad);
            }
        }
        // Meshes of an earlier pool point into buffers that no longer exist.
        ResetGlobal();
    }
    if (!pool.indices)
        pool.indices = BufferObject::createIndexBuffer(nullptr, indexCapacity, GL_STREAM_DRAW);
}

void Meshing::destroySharedBuffers()
{
    SharedPool &pool = sharedPool();
    if (GraphicsDevice *device = GraphicsDevice::instance()) {
        device->deleteBuffer(pool.vertices.get());
        device->deleteBuffer(pool.indices.get());
    }
    pool.vertices.reset();
    pool.indices.reset();
    // Meshes still hold offsets into the deleted buffers; the new generation makes hasGeometry
    // false for them.
    ResetGlobal();
}

BufferObject *Meshing::sharedVertexBuffer()
{
    return sharedPool().vertices.get();
}

BufferObject *Meshing::sharedIndexBuffer()
{
    return sharedPool().indices.get();
}

void Meshing::bindSharedBuffers()
{
    bindBuffer(sharedVertexBuffer());
    bindBuffer(sharedIndexBuffer());
}

void Meshing::bindBuffer(BufferObject *buffer)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (device && buffer)
        device->bindBuffer(buffer);
}

// Expects m_vertexBytes and m_indexBytes to hold the new sizes. A reservation that is large enough
// is kept with its base, so a mesh with 400 vertex bytes reserved stays put when it rebuilds with
// 300 and takes new space at 401.
bool Meshing::reserveSharedSpace(Meshing &mesh)
{
    SharedPool &pool = sharedPool();
    if (!pool.vertices || !pool.indices)
        return false;

    // Offsets from an earlier generation may already belong to another mesh, so the reserved sizes
    // drop to zero and force a new allocation.
    const auto forgetOlderReservation = [&pool](Meshing &m) {
        if (m.m_generation == pool.generation)
            return;
        m.m_generation = pool.generation;
        m.m_reservedVertexBytes = 0;
        m.m_reservedIndexBytes = 0;
    };
    const auto fits = [&pool](const Meshing &m) {
        // 64 bits wide, because start plus size could wrap around in 32 bits and seem to fit.
        const quint64 vertexStart = pool.vertexSpace.startFor(m);
        const quint64 indexStart = pool.indexSpace.startFor(m);
        const bool verticesFit = m.m_vertexBytes <= m.m_reservedVertexBytes
            || vertexStart + m.m_vertexBytes <= pool.vertices->size();
        const bool indicesFit = m.m_indexBytes <= m.m_reservedIndexBytes
            || indexStart + m.m_indexBytes <= pool.indices->size();
        return verticesFit && indicesFit;
    };

    forgetOlderReservation(mesh);
    if (!fits(mesh)) {
        // The live meshes move to the front of a fresh generation as they rebuild.
        ResetGlobal();
        forgetOlderReservation(mesh);
        // The pool is empty now, so a second failure means that the mesh is too large for the
        // buffers even alone. Clearing its counts makes both hasGeometry and isStale false for it,
        // and the warning is not repeated until the mesh has fitted again.
        if (!fits(mesh)) {
            if (!mesh.m_overflowLogged)
                qCWarning(lcVellum, "A mesh of %u vertex bytes and %u index bytes does not fit "
                                    "the shared buffers",
                          mesh.m_vertexBytes, mesh.m_indexBytes);
            mesh.m_overflowLogged = true;
            mesh.forgetGeometry();
            return false;
        }
    }
    mesh.m_overflowLogged = false;

    if (mesh.m_vertexBytes > mesh.m_reservedVertexBytes) {
        mesh.m_vertexBase = pool.vertexSpace.take(mesh, mesh.m_vertexBytes);
        mesh.m_reservedVertexBytes = mesh.m_vertexBytes;
    }
    if (mesh.m_indexBytes > mesh.m_reservedIndexBytes) {
        mesh.m_indexBase = pool.indexSpace.take(mesh, mesh.m_indexBytes);
        mesh.m_reservedIndexBytes = mesh.m_indexBytes;
    }
    return true;
}

void Meshing::ResetGlobal()
{
    SharedPool &pool = sharedPool();
    pool.vertexSpace.reset(UnitQuadBytes);
    pool.indexSpace.reset(0);
    // Voids the reservations made so far without visiting their meshes: a mesh finds out by
    // comparing its own number with this one.
    ++pool.generation;
}

quint32 Meshing::vertexEnd()
{
    return sharedPool().vertexSpace.end;
}

quint32 Meshing::indexEnd()
{
    return sharedPool().indexSpace.end;
}

quint32 Meshing::lastVertexStart()
{
    return sharedPool().vertexSpace.lastStart;
}

quint32 Meshing::lastIndexStart()
{
    return sharedPool().indexSpace.lastStart;
}

quint32 Meshing::generation()
{
    return sharedPool().generation;
}

float Meshing::nextStrokeDepth()
{
    return takeDepth(s_strokeDepth);
}

float Meshing::nextDistortionDepth()
{
    return takeDepth(s_distortionDepth);
}

bool Meshing::hasGeometry() const
{
    return (m_vertexCount > 0 || m_indexCount > 0) && m_generation == sharedPool().generation;
}

bool Meshing::isStale() const
{
    // Data was built but its range has been given up, so the mesh must be built again. A mesh
    // whose counts are both zero is neither stale nor ready.
    return (m_vertexCount > 0 || m_indexCount > 0) && m_generation != sharedPool().generation;
}

void Meshing::forgetGeometry()
{
    m_vertexBytes = 0;
    m_indexBytes = 0;
    m_vertexCount = 0;
    m_indexCount = 0;
    m_reservedVertexBytes = 0;
    m_reservedIndexBytes = 0;
}

// After true, the caller fills the mapped ranges and calls unmapAll before drawing. A part with a
// count of zero stays null without being an error: 100 vertices of 16 bytes and no indices map
// 1600 bytes and leave the index pointer null.
bool Meshing::reserveAndMap(int vertexCount, quint32 vertexSize, int indexCount,
                            void **vertices, quint16 **indices)
{
    *vertices = nullptr;
    *indices = nullptr;
    m_vertexBytes = quint32(vertexCount) * vertexSize;
    m_indexBytes = quint32(indexCount) * quint32(sizeof(quint16));
    if (!reserveSharedSpace(*this))
        return false;

    SharedPool &pool = sharedPool();
    if (m_vertexBytes > 0) {
        *vertices = pool.vertices->mapRange(m_vertexBase, m_vertexBytes);
        if (!*vertices) {
            qCWarning(lcVellum) << "glMapBufferRange failed on VBO.Buffer: " << glError();
            return false;
        }
    }
    if (m_indexBytes > 0) {
        *indices = static_cast<quint16 *>(pool.indices->mapRange(m_indexBase, m_indexBytes));
        if (!*indices) {
            qCWarning(lcVellum) << "glMapBufferRange failed on IBO.Buffer: " << glError();
            // The vertex range was mapped just before; left mapped, the buffer could be neither
            // drawn from nor mapped again.
            if (*vertices)
                pool.vertices->unmap(m_vertexBase, m_vertexBytes, nullptr);
            *vertices = nullptr;
            return false;
        }
    }
    m_vertexCount = vertexCount;
    m_indexCount = indexCount;
    return true;
}

void Meshing::unmapAll()
{
    SharedPool &pool = sharedPool();
    // Relies on the sizes and bases set by the last reserveAndMap, so they must not change in
    // between. The tests for zero match those made when mapping.
    if (m_vertexBytes > 0)
        pool.vertices->unmap(m_vertexBase, m_vertexBytes, nullptr);
    if (m_indexBytes > 0)
        pool.indices->unmap(m_indexBase, m_indexBytes, nullptr);
}

} // namespace LibVellum
