#pragma once

#include <ios>
#include <streambuf>
#include <string_view>

namespace LibVellum {

// A read-only stream buffer over bytes held elsewhere, so that a load reads a file's bytes
// where they already are instead of from a copy. The bytes must outlive the buffer. Positions
// can be told and set (a binary load tells how much input is left), nothing can be written.
class MemoryInputBuffer : public std::streambuf
{
public:
    explicit MemoryInputBuffer(std::string_view bytes);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

} // namespace LibVellum
