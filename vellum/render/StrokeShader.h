#pragma once

#include "render/GpuProgram.h"
#include "scene/Color4ub.h"

#include <array>

struct Matrix4;

namespace LibVellum {

// The uniform set of the ribbon programs (strokes, curves, the mouth shadow and the smudge):
// "globalColor", "pvwMat", "depth", "tex0", "tex1", "param0" .. "param2", "fadeParam" and
// "dashed". Every uniform is optional; the setters skip the ones a program lacks and, "depth"
// and the matrix aside, upload only values that differ from what the program already holds.
class StrokeShader : public GpuProgram
{
public:
    // Builds, binds the mask's attributes, links, makes the program current and gives every
    // uniform the value its cache starts with.
    StrokeShader(const QString &vertexPath, const QString &fragmentPath, quint32 attributeMask);

    void setColor(Color4ub color);
    void setDepth(float depth);
    // index 0, 1 or 2 for "param0", "param1", "param2"; any other index is a caller's mistake
    // and uploads nothing.
    void setParam(int index, float x, float y);
    void setFadeParam(float x, float y);
    // Fragments whose position within each period is at most onLength pixels are drawn.
    void setDashed(float period, float onLength);

    // Uploads "pvwMat" unconditionally; the draw operations call it when the device's matrix
    // serial differs from matrixSerial().
    void uploadMatrix(const Matrix4 &matrix);
    // -1 until the first setMatrixSerial().
    qint64 matrixSerial() const { return m_matrixSerial; }
    void setMatrixSerial(quint32 serial) { m_matrixSerial = serial; }

private:
    using Pair = std::array<float, 2>;
    static constexpr int ParamCount = 3;

    void setPair(GLint location, Pair &cache, const Pair &value);

    GLint m_colorLocation = -1;
    GLint m_matrixLocation = -1;
    GLint m_depthLocation = -1;
    GLint m_paramLocations[ParamCount] = {-1, -1, -1};
    GLint m_fadeParamLocation = -1;
    GLint m_dashedLocation = -1;
    qint64 m_matrixSerial = -1;
    Color4ub m_color = Color4ub::White;
    Pair m_dashed{0.0f, 0.0f};
    Pair m_fadeParam{0.0f, 1.0f};
    // Centred ribbon placement in param1.
    Pair m_params[ParamCount] = {{0.0f, 0.0f}, {2.0f, -1.0f}, {0.0f, 0.0f}};
};

} // namespace LibVellum
