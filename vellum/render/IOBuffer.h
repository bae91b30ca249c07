#pragma once

#include <QtGlobal>

namespace LibVellum {

// A byte stream that exporters write into and readers read from.
class IOBuffer
{
public:
    IOBuffer() = default;
    IOBuffer(const IOBuffer &) = delete;
    IOBuffer &operator=(const IOBuffer &) = delete;
    virtual ~IOBuffer() = default;

    // Both answer the bytes moved; 0 when the buffer cannot read or write.
    virtual quint32 read(void *destination, quint32 length) = 0;
    virtual quint32 write(const void *source, quint32 length) = 0;
    virtual void flush() = 0;
};

} // namespace LibVellum
