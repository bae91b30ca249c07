#pragma once

#include <QString>
#include <qopengl.h>

class QOpenGLExtraFunctions;

namespace LibVellum {

// A GL program and the vertex attributes it reads. Bit i of the attribute mask binds one fixed
// name to location i before linking: 1 "vertex_pos", 2 "vertex_color", 4 "vertex_uv0",
// 8 "vertex_pos2", 16 "vertex_pos3", 32 "vertex_pos4". The device enables exactly those
// attribute arrays before a draw.
//
// The uniform sets build themselves in a fixed order: build(), bindAttributes(), link(), look
// up their uniforms, use(), then set their initial values.
class GpuProgram
{
public:
    // Takes ownership of programId, which may be 0: a program made and linked elsewhere.
    GpuProgram(GLuint programId, quint32 attributeMask);
    GpuProgram(const GpuProgram &) = delete;
    GpuProgram &operator=(const GpuProgram &) = delete;
    virtual ~GpuProgram();

    // Creates the program and attaches both files compiled; a file that cannot be read is
    // logged and left out, so the program then fails to link. Returns the program name.
    GLuint build(const QString &vertexPath, const QString &fragmentPath);
    // Records the mask and binds its attribute names; takes effect at link().
    void bindAttributes(quint32 mask);
    void link();
    // -1 when the program has no such active uniform, or did not link; logged unless optional.
    GLint uniformLocation(const char *name, bool optional) const;
    // Makes the program current in GL (only when it is not already) and on the device. A
    // program that did not link leaves GL without a program, so that its draws show nothing.
    void use();

    GLuint programId() const { return m_programId; }
    quint32 attributeMask() const { return m_attributeMask; }
    // Programs made elsewhere count as linked.
    bool isLinked() const { return m_linked; }
    const QString &vertexPath() const { return m_vertexPath; }
    const QString &fragmentPath() const { return m_fragmentPath; }

    // The shader name of the file compiled as type; 0, logged, when it cannot be read.
    static GLuint compileShaderFile(GLenum type, const QString &path);

protected:
    GpuProgram();

    QOpenGLExtraFunctions *gl() const { return m_gl; }

    // The setters of the uniform sets: upload(value) runs only when the program has the
    // uniform and its cache holds something else; the cache then takes the value.
    template<typename Value, typename Upload>
    static void setCached(GLint location, Value &cache, const Value &value, Upload &&upload)
    {
        if (location < 0 || cache == value)
            return;
        upload(value);
        cache = value;
    }

private:
    QOpenGLExtraFunctions *m_gl = nullptr;
    GLuint m_programId = 0;
    quint32 m_attributeMask = 0;
    bool m_linked = true;
    QString m_vertexPath;
    QString m_fragmentPath;
};

} // namespace LibVellum
