#pragma once

#include "render/GpuProgram.h"
#include "scene/Color4ub.h"

#include <array>
#include <span>

struct Matrix4;
struct Vec3;

namespace LibVellum {

// The uniform set of the textured, flat and effect programs: "globalColor", "pvwMat",
// "tex0" .. "tex3" and "param0". Every uniform is optional; the setters skip the ones a
// program lacks and upload only values that differ from what the program already holds.
class StandardShader : public GpuProgram
{
public:
    // Builds, binds the mask's attributes, links, makes the program current and points
    // "tex0" .. "tex3" at units 0 .. 3 with "globalColor" white.
    StandardShader(const QString &vertexPath, const QString &fragmentPath,
                   quint32 attributeMask);

    void setColor(Color4ub color);
    // The first component of "param0" alone.
    void setParam0(float value);
    // The first components.size() components of "param0", 1 to 4; other sizes are a
    // caller's mistake and upload nothing.
    void setParam0Block(std::span<const float> components);
    void setParam0Vec3(const Vec3 &value);

    // Uploads "pvwMat" unconditionally; the draw operations call it when the device's matrix
    // serial differs from matrixSerial().
    void uploadMatrix(const Matrix4 &matrix);
    // -1 until the first setMatrixSerial().
    qint64 matrixSerial() const { return m_matrixSerial; }
    void setMatrixSerial(quint32 serial) { m_matrixSerial = serial; }

private:
    GLint m_colorLocation = -1;
    GLint m_matrixLocation = -1;
    GLint m_param0Location = -1;
    qint64 m_matrixSerial = -1;
    Color4ub m_color = Color4ub::White;
    // Far from any real value, so that the first set always uploads.
    std::array<float, 4> m_param0{1e37f, 1e37f, 1e37f, 1e37f};
};

} // namespace LibVellum
