#pragma once

#include "render/ManagedArray.h"

#include <qopengl.h>

#include <memory>

namespace LibVellum {

// A GL vertex or index buffer. It keeps a pointer to the caller's data without copying or
// owning it. Binding always goes through the device, which records what each target holds.
class BufferObject : public ManagedArray<BufferObject, 2048>
{
public:
    // Create, bind and fill the buffer; need the device with its context current.
    static std::unique_ptr<BufferObject> createVertexBuffer(const void *data, quint32 size,
                                                            GLenum usage);
    static std::unique_ptr<BufferObject> createIndexBuffer(const void *data, quint32 size,
                                                           GLenum usage);

    // What the device records as bound while nothing of ours is: GL name 0.
    static BufferObject *nullArrayBuffer();
    static BufferObject *nullElementBuffer();

    BufferObject(const BufferObject &) = delete;
    BufferObject &operator=(const BufferObject &) = delete;
    virtual ~BufferObject();

    // Bind the buffer and map it for writing; null (logged) without the device or when GL
    // refuses. Every successful map ends with unmap().
    void *map();
    void *mapRange(quint32 offset, quint32 length);
    // offset, length and source describe what was written; GL needs none of them.
    void unmap(quint32 offset, quint32 length, const void *source);

    GLuint bufferId() const { return m_bufferId; }
    GLenum target() const { return m_target; }
    const void *data() const { return m_data; }
    quint32 size() const { return m_size; }
    GLenum usage() const { return m_usage; }

private:
    friend class GraphicsDevice;

    BufferObject(GLenum target, const void *data, quint32 size, GLenum usage);
    static std::unique_ptr<BufferObject> create(GLenum target, const void *data, quint32 size,
                                                GLenum usage);

    GLuint m_bufferId = 0;
    GLenum m_target = 0;
    const void *m_data = nullptr;
    quint32 m_size = 0;
    GLenum m_usage = 0;
};

} // namespace LibVellum
