#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>

// An offscreen OpenGL 4.1 core context made current, with the library's resources, graphics
// device and shared mesh buffers, for the benchmarks that draw. Released in reverse order.
class BenchGlEnvironment
{
public:
    explicit BenchGlEnvironment(const char *programName);
    ~BenchGlEnvironment();

    BenchGlEnvironment(const BenchGlEnvironment &) = delete;
    BenchGlEnvironment &operator=(const BenchGlEnvironment &) = delete;

    bool isReady() const { return m_ready; }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    bool m_deviceCreated = false;
    bool m_ready = false;
};
