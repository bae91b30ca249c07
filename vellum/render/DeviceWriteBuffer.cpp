/*
 * Gathers small writes in one block and hands them to a QIODevice in larger pieces. Bytes keep
 * their order because a write that does not fit flushes the block before it is stored or sent
 * directly. The first failed device write stops all later ones.
 */
#include "render/DeviceWriteBuffer.h"

#include <QIODevice>

#include <cstring>

namespace LibVellum {

DeviceWriteBuffer::DeviceWriteBuffer(QIODevice &device)
    : m_device(device), m_block(std::make_unique<char[]>(BlockSize))
{
}

DeviceWriteBuffer::~DeviceWriteBuffer() = default;

quint32 DeviceWriteBuffer::read(void *, quint32)
{
    return 0;
}

quint32 DeviceWriteBuffer::write(const void *source, quint32 length)
{
    if (m_failed || length == 0 || !source)
        return 0;
    // With 65000 bytes used, 1000 more would make 66000, over 65536, so the block is flushed and
    // the 1000 start it afresh.
    if (m_used + quint64(length) > BlockSize) {
        flush();
        if (m_failed)
            return 0;
    }
    // What the block cannot hold goes past it, in one piece.
    if (length > BlockSize)
        return writeToDevice(static_cast<const char *>(source), length) ? length : 0;
    std::memcpy(m_block.get() + m_used, source, length);
    m_used += length;
    return length;
}

void DeviceWriteBuffer::flush()
{
    if (m_failed || m_used == 0)
        return;
    writeToDevice(m_block.get(), m_used);
    m_used = 0;
}

bool DeviceWriteBuffer::writeToDevice(const char *data, quint32 length)
{
    // A partial write counts as a failure too.
    if (m_device.write(data, qint64(length)) != qint64(length))
        m_failed = true;
    return !m_failed;
}

} // namespace LibVellum
