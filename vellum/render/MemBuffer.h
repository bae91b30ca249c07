#pragma once

#include "render/IOBuffer.h"
#include "render/ManagedArray.h"

#include <QByteArray>

#include <memory>

namespace LibVellum {

// An IOBuffer in memory: either a growing block it owns and writes into, or somebody else's
// bytes it reads. The block grows by whole multiples of its capacity, so a stream of small
// writes reallocates only when it crosses a block boundary, at least doubling each time.
class MemBuffer : public IOBuffer, public ManagedArray<IOBuffer, 256>
{
public:
    enum Mode {
        Readable = 0,
        Writable = 1,
        Empty = 2,
    };

    static constexpr quint32 InitialCapacity = 1024;

    MemBuffer();
    ~MemBuffer() override;

    static std::unique_ptr<MemBuffer> createWritable();
    // data stays the caller's and must outlive the buffer.
    static std::unique_ptr<MemBuffer> createReadable(const char *data, quint32 size);

    // Readable mode only; stops at the end of the data.
    quint32 read(void *destination, quint32 length) override;
    // Writable mode only. A block that cannot grow leaves the buffer as it was and answers 0.
    quint32 write(const void *source, quint32 length) override;
    void flush() override;

    Mode mode() const { return m_mode; }
    const char *data() const { return m_data; }
    // Bytes written or read so far.
    quint32 position() const { return m_position; }
    quint32 capacity() const { return m_capacity; }
    // What was written, without a copy: valid until the next write or the buffer's end.
    QByteArray writtenBytes() const;

private:
    Mode m_mode = Empty;
    char *m_block = nullptr; // owned, writable mode only
    const char *m_data = nullptr;
    quint32 m_position = 0;
    quint32 m_capacity = 0;
};

} // namespace LibVellum
