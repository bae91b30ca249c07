/*
 * Sets up a program with a fixed set of optional uniforms and keeps a copy of the colour and
 * param0 values, so that repeated sets cost no GL call. The constructor does all the lookups once;
 * afterwards a location of -1 marks a uniform the program lacks. The matrix is not cached here:
 * its caller compares serials and decides when to upload.
 */
#include "render/StandardShader.h"

#include "render/VellumLogging.h"
#include "scene/Matrix4.h"
#include "scene/Vec3.h"

#include <QOpenGLExtraFunctions>

#include <algorithm>

namespace LibVellum {

namespace {

constexpr int TextureUniforms = 4;
const char *const TextureUniformNames[TextureUniforms] = {"tex0", "tex1", "tex2", "tex3"};

} // namespace

StandardShader::StandardShader(const QString &vertexPath, const QString &fragmentPath,
                               quint32 attributeMask)
{
    build(vertexPath, fragmentPath);
    // Attribute locations take effect only at the next link, so this has to precede link();
    // uniform locations in turn exist only after it.
    bindAttributes(attributeMask);
    link();
    m_colorLocation = uniformLocation("globalColor", true);
    m_matrixLocation = uniformLocation("pvwMat", true);
    m_param0Location = uniformLocation("param0", true);
    GLint textureLocations[TextureUniforms];
    for (int unit = 0; unit < TextureUniforms; ++unit)
        textureLocations[unit] = uniformLocation(TextureUniformNames[unit], true);

    // glUniform calls write to the program in use, so it must be current before the defaults are
    // set.
    use();
    for (int unit = 0; unit < TextureUniforms; ++unit) {
        // The index in the name table is the texture unit: "tex2" reads unit 2. The program keeps
        // these values, so they are set only once.
        if (textureLocations[unit] >= 0)
            gl()->glUniform1i(textureLocations[unit], unit);
    }
    // Matches the initial m_color. GL starts uniforms at zero, so without this a first
    // setColor(White) would look unchanged and be skipped.
    if (m_colorLocation >= 0)
        gl()->glUniform4f(m_colorLocation, 1.0f, 1.0f, 1.0f, 1.0f);
}

void StandardShader::setColor(Color4ub color)
{
    setCached(m_colorLocation, m_color, color, [this](Color4ub value) {
        gl()->glUniform4f(m_colorLocation, value.r / 255.0f, value.g / 255.0f, value.b / 255.0f,
                          value.a / 255.0f);
    });
}

void StandardShader::setParam0(float value)
{
    setParam0Block(std::span<const float>(&value, 1));
}

void StandardShader::setParam0Block(std::span<const float> components)
{
    const size_t count = components.size();
    if (count < 1 || count > m_param0.size()) {
        qCWarning(lcVellum, "param0 has 1 to 4 components, not %zu", count);
        return;
    }
    // Only the given components are compared: with 1, 2, 3, 4 held, setting 1, 2 uploads nothing.
    if (m_param0Location < 0
        || std::equal(components.begin(), components.end(), m_param0.begin()))
        return;
    const GLint location = m_param0Location;
    const float *data = components.data();
    // GL wants the variant whose size matches the type the shader declares for the uniform.
    switch (count) {
    case 1:
        gl()->glUniform1fv(location, 1, data);
        break;
    case 2:
        gl()->glUniform2fv(location, 1, data);
        break;
    case 3:
        gl()->glUniform3fv(location, 1, data);
        break;
    default:
        gl()->glUniform4fv(location, 1, data);
        break;
    }
    std::copy(components.begin(), components.end(), m_param0.begin());
}

void StandardShader::setParam0Vec3(const Vec3 &value)
{
    const float components[] = {value.x, value.y, value.z};
    setParam0Block(components);
}

void StandardShader::uploadMatrix(const Matrix4 &matrix)
{
    // GL_FALSE passes the 16 floats as they lie in memory, which GL reads column by column.
    if (m_matrixLocation >= 0)
        gl()->glUniformMatrix4fv(m_matrixLocation, 1, GL_FALSE, matrix.m);
}

} // namespace LibVellum
