#pragma once

#include "../render/GlTestContext.h"
#include "ColorCompare.h"

#include "render/GraphicsDevice.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/VellumResources.h"
#include "scene/Color4ub.h"
#include "scene/Matrix4.h"
#include "scene/Meshing.h"

#include <QtGlobal>

#include <memory>
#include <vector>

// What the scene element render tests draw into: a device, the shared mesh buffers and a small
// colour, depth and stencil target with one scene unit per pixel, y up from the bottom row.
class SceneGlFixture
{
public:
    static constexpr int Size = 64;

    // False, with the reason in error(), when there is no context; the tests then fail.
    bool create()
    {
        if (!m_gl.create()) {
            m_error = m_gl.error();
            return false;
        }
        LibVellum::initResources();
        m_device = LibVellum::GraphicsDevice::create(false);
        if (!m_device) {
            m_error = "no graphics device";
            return false;
        }
        makeBuffers(false);
        return true;
    }

    // A new device, for the tests of what its memory mode decides.
    bool recreateDevice(bool reducedMemoryMode)
    {
        m_target.reset();
        LibVellum::Meshing::destroySharedBuffers();
        LibVellum::GraphicsDevice::destroy();
        m_device = LibVellum::GraphicsDevice::create(reducedMemoryMode);
        if (!m_device)
            return false;
        makeBuffers(reducedMemoryMode);
        return true;
    }

    void destroy()
    {
        m_target.reset();
        LibVellum::Meshing::destroySharedBuffers();
        LibVellum::GraphicsDevice::destroy();
        m_gl.doneCurrent();
    }

    // A fresh frame: the target cleared to clear, identity view, white device colour.
    void begin(LibVellum::Color4ub clear = LibVellum::Color4ub::NoColor)
    {
        LibVellum::Meshing::ResetGlobal();
        m_device->resetState();
        m_device->bindRenderTarget(m_target.get());
        m_device->setViewport(0, 0, Size, Size);
        Matrix4 projection;
        Matrix4::ortho(0.0f, float(Size), 0.0f, float(Size), -1.0f, 1.0f, projection);
        m_device->setProjectionMatrix(projection);
        m_device->setViewMatrix(Matrix4());
        m_device->setColor(LibVellum::Color4ub::White);
        m_device->setClearColor(clear);
        m_device->clear();
    }

    // The pixel at (x, y), counted from the bottom-left corner.
    LibVellum::Color4ub pixel(int x, int y) const
    {
        std::vector<quint8> bytes(size_t(Size * Size * 4));
        m_device->readPixels(GL_RGBA, bytes.data());
        const size_t at = size_t((y * Size + x) * 4);
        return LibVellum::Color4ub(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
    }

    // For the code that the scene graph runs with no context current, as at the window's end.
    void doneCurrent() { m_gl.doneCurrent(); }
    bool makeCurrent() { return m_gl.makeCurrent(); }

    GLenum glError() const { return m_gl.core41()->glGetError(); }
    LibVellum::GraphicsDevice *device() const { return m_device; }
    const char *error() const { return m_error; }

private:
    void makeBuffers(bool reducedMemoryMode)
    {
        LibVellum::Meshing::createSharedBuffers(reducedMemoryMode);
        m_target = LibVellum::RenderBuffer::createKind(LibVellum::RenderBuffer::ColorDepthStencilKind,
                                                       Size, Size, 0, LibVellum::FilterNearest);
    }

    GlTestContext m_gl;
    LibVellum::GraphicsDevice *m_device = nullptr;
    std::unique_ptr<LibVellum::RenderBuffer> m_target;
    const char *m_error = "";
};
