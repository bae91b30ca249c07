#pragma once

#include <qopengl.h>

namespace LibVellum {

// A linked GL program and the vertex attributes 1..5 it reads (bit i for attribute i); the
// device enables exactly those attribute arrays before a draw.
class GpuProgram
{
public:
    // Takes ownership of programId.
    GpuProgram(GLuint programId, quint32 attributeMask);
    GpuProgram(const GpuProgram &) = delete;
    GpuProgram &operator=(const GpuProgram &) = delete;
    virtual ~GpuProgram();

    GLuint programId() const { return m_programId; }
    quint32 attributeMask() const { return m_attributeMask; }

private:
    GLuint m_programId = 0;
    quint32 m_attributeMask = 0;
};

} // namespace LibVellum
