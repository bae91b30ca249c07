#include "render/GpuProgram.h"

#include "render/GraphicsDevice.h"

#include <QOpenGLExtraFunctions>

namespace LibVellum {

GpuProgram::GpuProgram(GLuint programId, quint32 attributeMask)
    : m_programId(programId), m_attributeMask(attributeMask)
{
}

GpuProgram::~GpuProgram()
{
    if (GraphicsDevice::currentProgram() == this)
        GraphicsDevice::setCurrentProgram(nullptr);
    if (m_programId && GraphicsDevice::hasCurrentContext())
        GraphicsDevice::instance()->functions()->glDeleteProgram(m_programId);
}

} // namespace LibVellum
