/*
 * Reads from borrowed bytes or writes into an owned malloc block, with one position that serves as
 * read cursor or written length. The factories choose the mode, and each transfer checks it first,
 * so a buffer in the wrong mode moves nothing. The position never passes the capacity.
 */
#include "render/MemBuffer.h"

#include "render/VellumLogging.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace LibVellum {

MemBuffer::MemBuffer() = default;

MemBuffer::~MemBuffer()
{
    std::free(m_block);
}

std::unique_ptr<MemBuffer> MemBuffer::createWritable()
{
    auto buffer = std::make_unique<MemBuffer>();
    buffer->m_block = static_cast<char *>(std::malloc(InitialCapacity));
    // The buffer returned here is not null but stays in Empty mode, so its reads and writes answer
    // 0.
    if (!buffer->m_block) {
        qCWarning(lcVellum, "No memory for a buffer of %u bytes", InitialCapacity);
        return buffer;
    }
    buffer->m_mode = Writable;
    buffer->m_data = buffer->m_block;
    buffer->m_capacity = InitialCapacity;
    return buffer;
}

std::unique_ptr<MemBuffer> MemBuffer::createReadable(const char *data, quint32 size)
{
    auto buffer = std::make_unique<MemBuffer>();
    buffer->m_mode = Readable;
    buffer->m_data = data;
    // Null data gets capacity 0, which makes every read stop before the copy.
    buffer->m_capacity = data ? size : 0;
    return buffer;
}

quint32 MemBuffer::read(void *destination, quint32 length)
{
    if (m_mode != Readable)
        return 0;
    const quint32 count = std::min(length, m_capacity - m_position);
    if (count == 0)
        return 0;
    std::memcpy(destination, m_data + m_position, count);
    m_position += count;
    return count;
}

quint32 MemBuffer::write(const void *source, quint32 length)
{
    if (m_mode != Writable || length == 0 || !source)
        return 0;
    const quint64 end = quint64(m_position) + length;
    // Rounds up to whole multiples of the capacity, in 64 bits so the sum cannot wrap. At capacity
    // 1024 and position 1000, writing 100 bytes gives end 1100 and 2 blocks, so 2048 bytes.
    const quint64 blocks = (end + m_capacity - 1) / m_capacity;
    if (blocks > 1) {
        const quint64 grown = quint64(m_capacity) * blocks;
        void *block = grown <= std::numeric_limits<quint32>::max()
            ? std::realloc(m_block, size_t(grown))
            : nullptr;
        // A failed realloc leaves the old block allocated, so m_block is replaced only after this
        // check.
        if (!block) {
            qCWarning(lcVellum, "Cannot grow a buffer of %u bytes to hold %llu", m_capacity, end);
            return 0;
        }
        m_block = static_cast<char *>(block);
        m_data = m_block;
        m_capacity = quint32(grown);
    }
    std::memcpy(m_block + m_position, source, length);
    m_position += length;
    return length;
}

void MemBuffer::flush()
{
}

QByteArray MemBuffer::writtenBytes() const
{
    return QByteArray::fromRawData(m_data, m_mode == Writable ? m_position : 0);
}

} // namespace LibVellum
