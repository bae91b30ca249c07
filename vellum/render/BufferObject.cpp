/*
 * Creates, maps and deletes GL vertex and index buffers. Both factories share one path that
 * generates a GL name, binds it through the device and uploads the caller's bytes. Mapping and
 * unmapping bind the buffer again first, because GL acts on whatever the target holds at that
 * moment. The two shared null buffers are made without a name, and an object with name 0 is
 * refused by the mapping calls.
 */
#include "render/BufferObject.h"

#include "render/GraphicsDevice.h"
#include "render/VellumLogging.h"

#include <QOpenGLExtraFunctions>

namespace LibVellum {

BufferObject::BufferObject(GLenum target, const void *data, quint32 size, GLenum usage)
    : m_target(target), m_data(data), m_size(size), m_usage(usage)
{
}

BufferObject::~BufferObject()
{
    // The static null buffers are destroyed at program exit, so this cannot count on a device
    // still being there.
    if (GraphicsDevice *device = GraphicsDevice::instance())
        device->deleteBuffer(this);
    else
        m_bufferId = 0; // The context, if any, frees the name when it goes.
}

std::unique_ptr<BufferObject> BufferObject::createVertexBuffer(const void *data, quint32 size,
                                                               GLenum usage)
{
    return create(GL_ARRAY_BUFFER, data, size, usage);
}

std::unique_ptr<BufferObject> BufferObject::createIndexBuffer(const void *data, quint32 size,
                                                              GLenum usage)
{
    return create(GL_ELEMENT_ARRAY_BUFFER, data, size, usage);
}

std::unique_ptr<BufferObject> BufferObject::create(GLenum target, const void *data,
                                                   quint32 size, GLenum usage)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device) {
        qCWarning(lcVellum, "A GL buffer needs the graphics device");
        return {};
    }
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<BufferObject> buffer(new BufferObject(target, data, size, usage));
    QOpenGLExtraFunctions *gl = device->functions();
    // The order matters: the bind needs the name, and the upload fills whichever buffer is bound
    // to target.
    gl->glGenBuffers(1, &buffer->m_bufferId);
    device->bindBuffer(buffer.get());
    gl->glBufferData(target, GLsizeiptr(size), data, usage);
    return buffer;
}

BufferObject *BufferObject::nullArrayBuffer()
{
    // Built on the first call and without any GL call, so it needs neither device nor context.
    static BufferObject buffer(GL_ARRAY_BUFFER, nullptr, 0, GL_STATIC_DRAW);
    return &buffer;
}

BufferObject *BufferObject::nullElementBuffer()
{
    static BufferObject buffer(GL_ELEMENT_ARRAY_BUFFER, nullptr, 0, GL_STATIC_DRAW);
    return &buffer;
}

void *BufferObject::map()
{
    return mapRange(0, m_size);
}

void *BufferObject::mapRange(quint32 offset, quint32 length)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || m_bufferId == 0) {
        qCWarning(lcVellum, "Cannot map a GL buffer without the device or a GL name");
        return nullptr;
    }
    // The sum is taken in 64 bits: offset 4294967295 with length 2 would wrap to 1 in 32 bits and
    // pass. GL refuses an empty range, so mapping a buffer of size 0 gives null here.
    if (length == 0 || quint64(offset) + length > m_size) {
        qCWarning(lcVellum, "Mapping %u bytes at %u is outside a GL buffer of %u bytes", length,
                  offset, m_size);
        return nullptr;
    }
    device->bindBuffer(this);
    return device->functions()->glMapBufferRange(m_target, GLintptr(offset),
                                                 GLsizeiptr(length), GL_MAP_WRITE_BIT);
}

void BufferObject::unmap(quint32 offset, quint32 length, const void *source)
{
    Q_UNUSED(offset)
    Q_UNUSED(length)
    Q_UNUSED(source)
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || m_bufferId == 0)
        return;
    // Another buffer may have been bound to the target since the map, and glUnmapBuffer would then
    // act on that one.
    device->bindBuffer(this);
    device->functions()->glUnmapBuffer(m_target);
}

} // namespace LibVellum
