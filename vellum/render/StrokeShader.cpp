/*
 * Links a ribbon program, looks up its uniforms once and afterwards sets them against copies kept
 * in the object. Colour and the float pairs go through setCached(), while depth and the matrix are
 * sent at each call. The constructor first makes program and copies agree, which the cached
 * setters depend on.
 */
#include "render/StrokeShader.h"

#include "render/VellumLogging.h"
#include "scene/Matrix4.h"

#include <QOpenGLExtraFunctions>

namespace LibVellum {

namespace {

// An index into this list also indexes m_paramLocations and m_params, so it needs ParamCount names
// in that order.
const char *const ParamNames[] = {"param0", "param1", "param2"};

} // namespace

StrokeShader::StrokeShader(const QString &vertexPath, const QString &fragmentPath,
                           quint32 attributeMask)
{
    build(vertexPath, fragmentPath);
    // Attribute bindings take effect only at a link and uniform locations exist only after one, so
    // neither step can move across link().
    bindAttributes(attributeMask);
    link();
    m_colorLocation = uniformLocation("globalColor", true);
    m_matrixLocation = uniformLocation("pvwMat", true);
    m_depthLocation = uniformLocation("depth", true);
    // Local because the samplers are pointed at units 0 and 1 once, below, and no setter changes
    // them.
    const GLint texture0 = uniformLocation("tex0", true);
    const GLint texture1 = uniformLocation("tex1", true);
    for (int index = 0; index < ParamCount; ++index)
        m_paramLocations[index] = uniformLocation(ParamNames[index], true);
    m_fadeParamLocation = uniformLocation("fadeParam", true);
    m_dashedLocation = uniformLocation("dashed", true);

    use();
    // GL must hold what the caches claim, or a first set equal to its cache would be lost.
    const auto uploadPair = [this](GLint location, const Pair &value) {
        if (location >= 0)
            gl()->glUniform2fv(location, 1, value.data());
    };
    if (texture0 >= 0)
        gl()->glUniform1i(texture0, 0);
    if (texture1 >= 0)
        gl()->glUniform1i(texture1, 1);
    if (m_colorLocation >= 0)
        gl()->glUniform4f(m_colorLocation, 1.0f, 1.0f, 1.0f, 1.0f);
    uploadPair(m_dashedLocation, m_dashed);
    for (int index = 0; index < ParamCount; ++index)
        uploadPair(m_paramLocations[index], m_params[index]);
    uploadPair(m_fadeParamLocation, m_fadeParam);
}

void StrokeShader::setColor(Color4ub color)
{
    // The cache holds bytes; they are scaled to 0..1 only when sent, 51 becoming 0.2.
    setCached(m_colorLocation, m_color, color, [this](Color4ub value) {
        gl()->glUniform4f(m_colorLocation, value.r / 255.0f, value.g / 255.0f, value.b / 255.0f,
                          value.a / 255.0f);
    });
}

void StrokeShader::setDepth(float depth)
{
    if (m_depthLocation >= 0)
        gl()->glUniform1f(m_depthLocation, depth);
}

void StrokeShader::setParam(int index, float x, float y)
{
    if (index < 0 || index >= ParamCount) {
        qCWarning(lcVellum, "A stroke program has param0 to param2, not param%d", index);
        return;
    }
    setPair(m_paramLocations[index], m_params[index], {x, y});
}

void StrokeShader::setFadeParam(float x, float y)
{
    setPair(m_fadeParamLocation, m_fadeParam, {x, y});
}

void StrokeShader::setDashed(float period, float onLength)
{
    setPair(m_dashedLocation, m_dashed, {period, onLength});
}

// location and cache must belong to the same uniform, since the cache stands for what that
// location holds.
void StrokeShader::setPair(GLint location, Pair &cache, const Pair &value)
{
    setCached(location, cache, value,
              [this, location](const Pair &pair) { gl()->glUniform2fv(location, 1, pair.data()); });
}

void StrokeShader::uploadMatrix(const Matrix4 &matrix)
{
    // The serial is not recorded here: the caller does that with setMatrixSerial().
    if (m_matrixLocation >= 0)
        gl()->glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, matrix.m);
}

} // namespace LibVellum
