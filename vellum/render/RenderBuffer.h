#pragma once

#include "render/ManagedArray.h"

#include <qopengl.h>

#include <memory>

namespace LibVellum {

struct FilterPreset;
class Texture2D;

// An offscreen framebuffer with its attachments. Made empty by a factory, it gets its GL objects
// at create() (GraphicsDevice::bindRenderTarget creates on first bind) and is resized only by
// replacing it. Every colour attachment is RGBA8.
class RenderBuffer : public ManagedArray<RenderBuffer, 256>
{
public:
    // Attachment layouts: renderbuffer colour, texture colour or multisampled renderbuffer
    // colour, each with no depth, depth only or depth and stencil.
    enum Kind {
        ColorKind = 0,
        ColorDepthKind = 1,
        ColorDepthStencilKind = 3,
        TextureKind = 4,
        TextureDepthKind = 5,
        TextureDepthStencilKind = 7,
        MultisampledDepthKind = 8,
        MultisampledDepthStencilKind = 9,
    };

    static std::unique_ptr<RenderBuffer> createColor(int width, int height);
    static std::unique_ptr<RenderBuffer> createColorDepth(int width, int height);
    static std::unique_ptr<RenderBuffer> createMultisampled(int width, int height, int samples);
    static std::unique_ptr<RenderBuffer> createTexture(int width, int height,
                                                       const FilterPreset *filter);
    static std::unique_ptr<RenderBuffer> createTextureDepth(int width, int height,
                                                            const FilterPreset *filter);
    // Any kind, for the layouts no factory makes.
    static std::unique_ptr<RenderBuffer> createKind(Kind kind, int width, int height,
                                                    int samples, const FilterPreset *filter);

    // Whatever framebuffer the scene graph had bound: never created, size 0 x 0.
    static RenderBuffer *defaultRenderBuffer();

    RenderBuffer(const RenderBuffer &) = delete;
    RenderBuffer &operator=(const RenderBuffer &) = delete;
    virtual ~RenderBuffer();

    // Makes the GL objects once; the device's framebuffer binding and its record are the same
    // afterwards as before. Needs the device with its context current.
    void create();
    // Copies the device's current target into this buffer (resolving a multisampled one), with
    // the buffer bits both buffers clear. GL stays bound to the current target.
    void blitFromCurrent();

    int x() const { return 0; }
    int y() const { return 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Kind kind() const { return m_kind; }
    int samples() const { return m_samples; }
    const FilterPreset *filter() const { return m_filter; }
    // The colour texture of the texture kinds; empty for the others.
    const std::shared_ptr<Texture2D> &texture() const { return m_texture; }
    GLuint framebuffer() const { return m_framebuffer; }
    GLuint colorRenderbuffer() const { return m_colorRenderbuffer; }
    GLuint depthRenderbuffer() const { return m_depthRenderbuffer; }
    GLbitfield clearFlags() const { return m_clearFlags; }
    bool isCreated() const { return m_created; }

private:
    RenderBuffer(Kind kind, int width, int height, int samples, const FilterPreset *filter,
                 GLbitfield clearFlags);

    // A renderbuffer with storage of this buffer's size, multisampled for those kinds.
    GLuint makeRenderbuffer(GLenum format) const;

    int m_width = 0;
    int m_height = 0;
    Kind m_kind = ColorKind;
    int m_samples = 1;
    const FilterPreset *m_filter = nullptr;
    std::shared_ptr<Texture2D> m_texture;
    GLuint m_framebuffer = 0;
    GLuint m_colorRenderbuffer = 0;
    GLuint m_depthRenderbuffer = 0;
    GLbitfield m_clearFlags = 0;
    bool m_created = false;
};

} // namespace LibVellum
