#pragma once

#include "render/IOBuffer.h"

#include <memory>

class QIODevice;

namespace LibVellum {

// An IOBuffer that streams into a QIODevice through one fixed block: a stream of small writes
// reaches the device as a few large ones, and the output is never held in memory whole.
// Bytes still in the block reach the device only at flush(); the destructor drops them.
class DeviceWriteBuffer : public IOBuffer
{
public:
    static constexpr quint32 BlockSize = 64 * 1024;

    // device stays the caller's, open for writing, and must outlive the buffer.
    explicit DeviceWriteBuffer(QIODevice &device);
    ~DeviceWriteBuffer() override;

    // Write-only: answers 0.
    quint32 read(void *destination, quint32 length) override;
    // Answers 0 from the first write the device refused on: the bytes after a gap are useless.
    quint32 write(const void *source, quint32 length) override;
    // Hands the block to the device; the device's own buffer is the caller's to flush.
    void flush() override;

    // Whether the device refused a write.
    bool hasFailed() const { return m_failed; }

private:
    bool writeToDevice(const char *data, quint32 length);

    QIODevice &m_device;
    std::unique_ptr<char[]> m_block;
    quint32 m_used = 0;
    bool m_failed = false;
};

} // namespace LibVellum
