/*
 * Builds offscreen framebuffers and copies between them. The factories all go through
 * createKind(), which derives the sample count and clear flags from the kind and touches no GL.
 * The GL names appear in create(), which blitFromCurrent() also calls, so a buffer that is never
 * used costs no GL memory. create() and blitFromCurrent() bind framebuffers behind the device's
 * back, so each ends by making GL agree again with the target the device has on record.
 */
#include "render/RenderBuffer.h"

#include "render/GraphicsDevice.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/VellumLogging.h"

#include <QOpenGLExtraFunctions>

namespace LibVellum {

namespace {

constexpr GLbitfield ColorDepthStencilBits =
    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

bool isTextureKind(RenderBuffer::Kind kind)
{
    // The texture kinds are listed rather than tested by bit, so a new Kind value has to be added
    // to these predicates by hand.
    return kind == RenderBuffer::TextureKind || kind == RenderBuffer::TextureDepthKind
        || kind == RenderBuffer::TextureDepthStencilKind;
}

bool isMultisampledKind(RenderBuffer::Kind kind)
{
    return kind == RenderBuffer::MultisampledDepthKind
        || kind == RenderBuffer::MultisampledDepthStencilKind;
}

bool hasDepth(RenderBuffer::Kind kind)
{
    // Tested by exclusion: everything but the two colour-only kinds gets a depth attachment, the
    // multisampled kinds included.
    return kind != RenderBuffer::ColorKind && kind != RenderBuffer::TextureKind;
}

bool hasStencil(RenderBuffer::Kind kind)
{
    return kind == RenderBuffer::ColorDepthStencilKind
        || kind == RenderBuffer::TextureDepthStencilKind
        || kind == RenderBuffer::MultisampledDepthStencilKind;
}

// The flags name the attachments that exist, and blitFromCurrent() reuses them as its copy mask.
// TextureDepthKind, for example, has depth but no stencil and gives colour and depth bits.
GLbitfield clearFlagsOf(RenderBuffer::Kind kind)
{
    if (hasStencil(kind))
        return ColorDepthStencilBits;
    return hasDepth(kind) ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
}

// Only the multisampled kinds keep the caller's count: asking for 8 samples gives 8 there, 0 for a
// texture kind and 1 for a plain renderbuffer kind.
int samplesOf(RenderBuffer::Kind kind, int samples)
{
    if (isMultisampledKind(kind))
        return samples;
    return isTextureKind(kind) ? 0 : 1;
}

} // namespace

RenderBuffer::RenderBuffer(Kind kind, int width, int height, int samples,
                           const FilterPreset *filter, GLbitfield clearFlags)
    : m_width(width), m_height(height), m_kind(kind), m_samples(samples), m_filter(filter),
      m_clearFlags(clearFlags)
{
}

RenderBuffer::~RenderBuffer()
{
    // Comes before the context check, because the device must drop its pointer to this object even
    // when no GL call is possible. The device can already be gone, as when the static default
    // buffer is destroyed at exit.
    if (GraphicsDevice *device = GraphicsDevice::instance())
        device->forgetRenderTarget(this);
    if (!GraphicsDevice::hasCurrentContext())
        return; // The context frees the names when it goes.
    QOpenGLExtraFunctions *gl = GraphicsDevice::instance()->functions();
    // A name is 0 until create() makes it, so a buffer that was never created deletes nothing. The
    // colour texture is not deleted here: it is shared, and lives on while another holder of
    // texture() keeps it.
    if (m_framebuffer)
        gl->glDeleteFramebuffers(1, &m_framebuffer);
    if (m_colorRenderbuffer)
        gl->glDeleteRenderbuffers(1, &m_colorRenderbuffer);
    if (m_depthRenderbuffer)
        gl->glDeleteRenderbuffers(1, &m_depthRenderbuffer);
}

std::unique_ptr<RenderBuffer> RenderBuffer::createColor(int width, int height)
{
    return createKind(ColorKind, width, height, 1, FilterLinear);
}

std::unique_ptr<RenderBuffer> RenderBuffer::createColorDepth(int width, int height)
{
    return createKind(ColorDepthStencilKind, width, height, 1, FilterLinear);
}

std::unique_ptr<RenderBuffer> RenderBuffer::createMultisampled(int width, int height,
                                                               int samples)
{
    return createKind(MultisampledDepthStencilKind, width, height, samples, FilterLinear);
}

std::unique_ptr<RenderBuffer> RenderBuffer::createTexture(int width, int height,
                                                          const FilterPreset *filter)
{
    return createKind(TextureKind, width, height, 0, filter);
}

std::unique_ptr<RenderBuffer> RenderBuffer::createTextureDepth(int width, int height,
                                                               const FilterPreset *filter)
{
    return createKind(TextureDepthStencilKind, width, height, 0, filter);
}

std::unique_ptr<RenderBuffer> RenderBuffer::createKind(Kind kind, int width, int height,
                                                       int samples, const FilterPreset *filter)
{
    return std::unique_ptr<RenderBuffer>(new RenderBuffer(
        kind, width, height, samplesOf(kind, samples), filter, clearFlagsOf(kind)));
}

RenderBuffer *RenderBuffer::defaultRenderBuffer()
{
    // Built on the first call. Its clear flags are 0, so a blit that involves it copies no buffer,
    // and its own framebuffer name stays 0.
    static RenderBuffer buffer(ColorKind, 0, 0, 1, FilterLinear, 0);
    return &buffer;
}

void RenderBuffer::create()
{
    // Makes repeated calls free, so callers can call create() before each use.
    if (m_created)
        return;
    GraphicsDevice *device = GraphicsDevice::instance();
    // Returning here leaves m_created false, so a later call with the device present still builds
    // the buffer.
    if (!device || this == defaultRenderBuffer()) {
        qCWarning(lcVellum, "A render buffer can only be created with the graphics device, and "
                            "the default render buffer never is");
        return;
    }
    QOpenGLExtraFunctions *gl = device->functions();
    // Read before anything is bound, as it is what the end of this method restores.
    RenderBuffer *previous = device->currentRenderTarget();

    if (isTextureKind(m_kind)) {
        m_texture = std::make_shared<Texture2D>(GL_RGBA, m_width, m_height, m_filter,
                                                WrapClampToEdge, false);
        // Upload applies the wrap and filter presets and leaves the texture bound on unit 0,
        // where the device records it.
        m_texture->upload();
        // Works on the texture that upload() left bound. The null data only reserves level 0 at
        // the buffer's size; the pixels are undefined until something is drawn or cleared.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
    } else {
        m_colorRenderbuffer = makeRenderbuffer(GL_RGBA8);
    }

    gl->glGenFramebuffers(1, &m_framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // m_texture is set only for the texture kinds, so it tells which of the two colour attachments
    // was made above.
    if (m_texture) {
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   m_texture->textureId(), 0);
    } else {
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      m_colorRenderbuffer);
    }
    if (hasDepth(m_kind)) {
        const bool stencil = hasStencil(m_kind);
        // Depth and stencil share one packed renderbuffer, 24 bits and 8 bits, which is why a
        // single name is enough for both.
        m_depthRenderbuffer = makeRenderbuffer(stencil ? GL_DEPTH24_STENCIL8
                                                       : GL_DEPTH_COMPONENT24);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      m_depthRenderbuffer);
        // The same name goes to the second attachment point; without this the stencil bits would
        // exist but the framebuffer would have no stencil buffer.
        if (stencil) {
            gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_RENDERBUFFER, m_depthRenderbuffer);
        }
    }

    // Building binds our framebuffer; give GL and the device's record back what they had.
    device->restoreRenderTarget(previous);
    // Set last, once the names exist and the former target is back.
    m_created = true;
}

// The caller owns the returned name, and it stays bound to GL_RENDERBUFFER. Colour and depth both
// get their storage here, which keeps their size and sample count equal, as a complete framebuffer
// requires.
GLuint RenderBuffer::makeRenderbuffer(GLenum format) const
{
    QOpenGLExtraFunctions *gl = GraphicsDevice::instance()->functions();
    GLuint name = 0;
    gl->glGenRenderbuffers(1, &name);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (isMultisampledKind(m_kind))
        gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, format, m_width,
                                             m_height);
    else
        gl->glRenderbufferStorage(GL_RENDERBUFFER, format, m_width, m_height);
    return name;
}

void RenderBuffer::blitFromCurrent()
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device) {
        qCWarning(lcVellum, "Blitting needs the graphics device");
        return;
    }
    RenderBuffer *source = device->currentRenderTarget();
    // A buffer that is the current target already holds the picture, and GL does not define a blit
    // between overlapping areas of one image.
    if (source == this)
        return;
    // Must come before the bindings below: it makes m_framebuffer on first use, and it rebinds the
    // previous target when it finishes.
    create();

    QOpenGLExtraFunctions *gl = device->functions();
    // Asked of the device, since the default render buffer's own framebuffer() is 0 whatever the
    // scene graph had bound.
    const GLuint sourceFramebuffer = device->framebufferOf(source);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, sourceFramebuffer);
    // The mask is the intersection: a source with colour, depth and stencil copied into a
    // TextureKind buffer moves colour alone. GL_NEAREST is the only filter GL accepts once depth
    // or stencil is in the mask. Differing sizes scale the picture, but a multisampled source
    // needs equal sizes or GL rejects the blit.
    gl->glBlitFramebuffer(0, 0, source->width(), source->height(), 0, 0, m_width, m_height,
                          m_clearFlags & source->clearFlags(), GL_NEAREST);
    // The device still records the source as the target: GL must agree, or the next draw
    // would land in this buffer.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, sourceFramebuffer);
}

} // namespace LibVellum
