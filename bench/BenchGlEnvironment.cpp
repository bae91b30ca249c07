/*
 * Sets up drawing in steps that each need the one before: surface, current context, library
 * resources, graphics device, shared mesh buffers. A failed step prints a message and returns,
 * leaving isReady() false.
 */
#include "BenchGlEnvironment.h"

#include "render/GraphicsDevice.h"
#include "render/VellumResources.h"
#include "scene/Meshing.h"

#include <QSurfaceFormat>

#include <cstdio>

using namespace LibVellum;

BenchGlEnvironment::BenchGlEnvironment(const char *programName)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    m_surface.setFormat(format);
    m_surface.create();
    m_context.setFormat(format);
    if (!m_surface.isValid() || !m_context.create() || !m_context.makeCurrent(&m_surface)) {
        std::fprintf(stderr, "%s needs an OpenGL 4.1 context: run it under an X server (for example "
                             "xvfb-run -a) with QT_QPA_PLATFORM=xcb\n", programName);
        return;
    }
    initResources();
    m_deviceCreated = GraphicsDevice::create(false);
    if (!m_deviceCreated) {
        std::fprintf(stderr, "%s: no graphics device for this context\n", programName);
        return;
    }
    Meshing::createSharedBuffers(false);
    m_ready = true;
}

BenchGlEnvironment::~BenchGlEnvironment()
{
    // The two flags record how far construction got, so only what was made is released. The
    // members outlive this body, so the context object still exists here.
    if (m_ready)
        Meshing::destroySharedBuffers();
    if (m_deviceCreated)
        GraphicsDevice::destroy();
}
