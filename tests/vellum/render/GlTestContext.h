#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_1_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>

// A 4.1 core context made current on an offscreen surface: what the render tests draw with.
// The desktop-only entry points (texture and depth read-back, buffer read-back) come through
// core41().
class GlTestContext
{
public:
    // False, with the reason in error(), when this machine gives no such context.
    bool create()
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(4, 1);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);

        m_surface.setFormat(format);
        m_surface.create();
        if (!m_surface.isValid())
            return fail("no offscreen surface: is an X server running?");
        m_context.setFormat(format);
        if (!m_context.create())
            return fail("no OpenGL context could be made");
        if (!makeCurrent())
            return fail("the context cannot be made current");
        if (m_context.format().version() < qMakePair(4, 1)
            || m_context.format().profile() != QSurfaceFormat::CoreProfile)
            return fail("the context is not 4.1 core");
        m_core41 = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_1_Core>(&m_context);
        if (!m_core41 || !m_core41->initializeOpenGLFunctions())
            return fail("no OpenGL 4.1 core functions");
        return true;
    }

    bool makeCurrent() { return m_context.makeCurrent(&m_surface); }
    void doneCurrent() { m_context.doneCurrent(); }

    QOpenGLContext *context() { return &m_context; }
    QOpenGLFunctions_4_1_Core *core41() const { return m_core41; }
    const char *error() const { return m_error; }

    // The integer state GL reports for name.
    int integer(GLenum name) const
    {
        GLint value = 0;
        m_core41->glGetIntegerv(name, &value);
        return value;
    }

private:
    bool fail(const char *error)
    {
        m_error = error;
        return false;
    }

    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    QOpenGLFunctions_4_1_Core *m_core41 = nullptr;
    const char *m_error = "";
};
