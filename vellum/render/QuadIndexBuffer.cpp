#include "render/QuadIndexBuffer.h"

#include "render/BufferObject.h"

#include <memory>

namespace LibVellum {

namespace {

struct QuadIndices
{
    // The buffer keeps pointing at the indices it was made from.
    std::unique_ptr<quint16[]> indices;
    std::unique_ptr<BufferObject> buffer;
};

QuadIndices &quadIndices()
{
    static QuadIndices instance;
    return instance;
}

} // namespace

BufferObject *quadIndexBuffer()
{
    return quadIndices().buffer.get();
}

void fillQuadIndexBuffer()
{
    releaseQuadIndexBuffer();
    QuadIndices &quads = quadIndices();
    quads.indices = std::make_unique<quint16[]>(QuadIndexBufferIndices);
    // Written before the upload: GL gets the indices with the storage, no mapping needed.
    quint16 *index = quads.indices.get();
    for (int quad = 0; quad < QuadIndexBufferQuads; ++quad) {
        const quint16 first = quint16(4 * quad);
        *index++ = first;
        *index++ = first + 1;
        *index++ = first + 2;
        *index++ = first + 1;
        *index++ = first + 2;
        *index++ = first + 3;
    }
    quads.buffer = BufferObject::createIndexBuffer(
        quads.indices.get(), quint32(QuadIndexBufferIndices * sizeof(quint16)), GL_STATIC_DRAW);
}

void releaseQuadIndexBuffer()
{
    QuadIndices &quads = quadIndices();
    quads.buffer.reset();
    quads.indices.reset();
}

} // namespace LibVellum
