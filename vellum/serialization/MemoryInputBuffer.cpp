#include "serialization/MemoryInputBuffer.h"

namespace LibVellum {

MemoryInputBuffer::MemoryInputBuffer(std::string_view bytes)
{
    // The get area takes mutable pointers, but a buffer without a put area and without a
    // putback of its own never writes through them.
    char *const begin = const_cast<char *>(bytes.data());
    setg(begin, begin, begin + bytes.size());
}

MemoryInputBuffer::pos_type MemoryInputBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                       std::ios_base::openmode which)
{
    const off_type size = egptr() - eback();
    off_type base = 0;
    if (direction == std::ios_base::cur)
        base = gptr() - eback();
    else if (direction == std::ios_base::end)
        base = size;
    const off_type target = base + offset;
    if (!(which & std::ios_base::in) || target < 0 || target > size)
        return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

MemoryInputBuffer::pos_type MemoryInputBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

} // namespace LibVellum
