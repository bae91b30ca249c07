/*
 * Compiles, links and selects GL programs, logging failures instead of throwing. build() makes the
 * program name and attaches the shaders, bindAttributes() fixes the attribute locations, and
 * link() decides whether the program is usable. uniformLocation() and use() depend on that outcome
 * through m_linked. The program in use is also recorded on GraphicsDevice, which reads its
 * attribute mask to choose the vertex arrays.
 */
#include "render/GpuProgram.h"

#include "render/GraphicsDevice.h"
#include "render/VellumLogging.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <iterator>

namespace LibVellum {

namespace {

// The index is both the attribute location and the bit in the attribute mask, and the vertex
// layouts of GraphicsDevice use the same numbers, so the order must not change.
const char *const AttributeNames[] = {"vertex_pos",  "vertex_color", "vertex_uv0",
                                      "vertex_pos2", "vertex_pos3",  "vertex_pos4"};

// Null when the calling thread has no current context.
QOpenGLExtraFunctions *currentFunctions()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->extraFunctions() : nullptr;
}

using GetParameter = void (QOpenGLFunctions::*)(GLuint, GLenum, GLint *);
using GetLog = void (QOpenGLFunctions::*)(GLuint, GLsizei, GLsizei *, char *);

// The driver's log of a shader or program, for the diagnostics of a failed compile or link.
QByteArray infoLog(QOpenGLFunctions *gl, GLuint name, GetParameter getParameter, GetLog getLog)
{
    GLint length = 0;
    (gl->*getParameter)(name, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null, so a length of 1 is an empty log.
    if (length <= 1)
        return QByteArrayLiteral("(no log)");
    QByteArray log(length, '\0');
    (gl->*getLog)(name, length, nullptr, log.data());
    // Cuts at the first null, as the driver may write less than it announced.
    log.truncate(qstrnlen(log.constData(), size_t(length)));
    return log.trimmed();
}

} // namespace

GpuProgram::GpuProgram() : m_gl(currentFunctions()) {}

// m_linked keeps its initial true here, since link() is not called for such a program.
GpuProgram::GpuProgram(GLuint programId, quint32 attributeMask)
    : m_gl(currentFunctions()), m_programId(programId), m_attributeMask(attributeMask)
{
}

GpuProgram::~GpuProgram()
{
    // The device must not keep a pointer to a dead program, whose mask it would read at the next
    // layout change.
    if (GraphicsDevice::currentProgram() == this)
        GraphicsDevice::setCurrentProgram(nullptr);
    // Deleting a GL name takes a current context; without one the name is just dropped.
    if (m_programId && GraphicsDevice::hasCurrentContext())
        GraphicsDevice::instance()->functions()->glDeleteProgram(m_programId);
}

GLuint GpuProgram::compileShaderFile(GLenum type, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcVellum, "Errors in shader >> %s", qPrintable(path));
        return 0;
    }
    const QByteArray source = file.readAll();
    QOpenGLExtraFunctions *gl = currentFunctions();
    const GLuint shader = gl->glCreateShader(type);
    const char *text = source.constData();
    const GLint length = GLint(source.size());
    gl->glShaderSource(shader, 1, &text, &length);
    gl->glCompileShader(shader);

    GLint compiled = GL_FALSE;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // A failed compile is only logged. The shader name is still returned, and the failure shows up
    // again when the program is linked.
    if (compiled != GL_TRUE) {
        const QByteArray log = infoLog(gl, shader, &QOpenGLFunctions::glGetShaderiv,
                                       &QOpenGLFunctions::glGetShaderInfoLog);
        qCWarning(lcVellum, "Shader %s does not compile: %s", qPrintable(path),
                  log.constData());
    }
    return shader;
}

GLuint GpuProgram::build(const QString &vertexPath, const QString &fragmentPath)
{
    // The constructor found no functions if no context was current then.
    if (!m_gl)
        m_gl = currentFunctions();
    // Building again replaces the earlier program, so uniform locations looked up before are no
    // longer valid.
    if (m_programId)
        m_gl->glDeleteProgram(m_programId);
    m_vertexPath = vertexPath;
    m_fragmentPath = fragmentPath;
    m_programId = m_gl->glCreateProgram();
    // Stays false until link() succeeds, so uniform lookups before that give -1.
    m_linked = false;
    const GLuint shaders[] = {compileShaderFile(GL_VERTEX_SHADER, vertexPath),
                              compileShaderFile(GL_FRAGMENT_SHADER, fragmentPath)};
    for (const GLuint shader : shaders) {
        // Attaching name 0 would only leave a GL error behind; the link fails either way.
        if (!shader)
            continue;
        m_gl->glAttachShader(m_programId, shader);
        // Flagged only: the shader lives as long as the program it is attached to.
        m_gl->glDeleteShader(shader);
    }
    return m_programId;
}

void GpuProgram::bindAttributes(quint32 mask)
{
    m_attributeMask = mask;
    for (GLuint location = 0; location < GLuint(std::size(AttributeNames)); ++location) {
        // Mask 5 has bits 0 and 2 set: "vertex_pos" goes to location 0 and "vertex_uv0" to
        // location 2.
        if (mask & (1u << location))
            m_gl->glBindAttribLocation(m_programId, location, AttributeNames[location]);
    }
}

void GpuProgram::link()
{
    m_gl->glLinkProgram(m_programId);

    GLint linked = GL_FALSE;
    m_gl->glGetProgramiv(m_programId, GL_LINK_STATUS, &linked);
    m_linked = linked == GL_TRUE;
    if (m_linked)
        return;
    const QByteArray log = infoLog(m_gl, m_programId, &QOpenGLFunctions::glGetProgramiv,
                                   &QOpenGLFunctions::glGetProgramInfoLog);
    qCWarning(lcVellum, "Program %u (%s, %s) does not link: %s", m_programId,
              qPrintable(m_vertexPath), qPrintable(m_fragmentPath), log.constData());
}

GLint GpuProgram::uniformLocation(const char *name, bool optional) const
{
    // GL refuses the question for a program that did not link.
    const GLint location = m_linked ? m_gl->glGetUniformLocation(m_programId, name) : -1;
    if (location < 0 && !optional)
        qCWarning(lcVellum, "WARNING: Cannot find uniform %s in shader %u", name, m_programId);
    return location;
}

void GpuProgram::use()
{
    // GL refuses to make a program current that did not link.
    const GLuint name = m_linked ? m_programId : 0;
    GLint current = 0;
    // Asks GL rather than the device's record, because the scene graph changes the program without
    // telling the device.
    m_gl->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (GLuint(current) != name)
        m_gl->glUseProgram(name);
    // Recorded even when the link failed, so the device still finds an attribute mask.
    GraphicsDevice::setCurrentProgram(this);
}

} // namespace LibVellum
