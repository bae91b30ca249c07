#pragma once

#include "render/StatePresets.h"
#include "scene/Color4ub.h"
#include "scene/Matrix4.h"

#include <QByteArray>
#include <qopengl.h>

#include <atomic>
#include <memory>
#include <vector>

class QOpenGLExtraFunctions;

namespace LibVellum {

class BufferObject;
class GpuProgram;
class GraphicsShaders;
class RenderBuffer;
class Texture2D;

// The one cache of the GL state the scene library draws with. Drawing code chooses presets and
// textures by setting the pending fields; every draw calls applyState(), which issues only the
// GL calls whose state differs from what the device recorded. The Qt Quick scene graph shares
// the context, so the render node calls resetState() at the start and at the end of each frame.
//
// GUI thread only, with the context current, except contentScale(), which scene loads read.
class GraphicsDevice
{
public:
    // Null while there is no device.
    static GraphicsDevice *instance();
    // Makes the device for the current context; null (logged) without one. Returns the
    // existing device when there is one already.
    static GraphicsDevice *create(bool reducedMemoryMode);
    static void destroy();
    // The device exists and a valid context is current: GL names may be deleted.
    static bool hasCurrentContext();

    // The program last made current; null after resetState().
    static GpuProgram *currentProgram();
    static void setCurrentProgram(GpuProgram *program);

    GraphicsDevice(const GraphicsDevice &) = delete;
    GraphicsDevice &operator=(const GraphicsDevice &) = delete;
    ~GraphicsDevice();

    QOpenGLExtraFunctions *functions() const { return m_gl; }
    GraphicsShaders *shaders() const { return m_shaders.get(); }

    // Pending state, flushed by applyState().
    const BlendPreset *pendingBlend() const { return m_pendingBlend; }
    // Null selects the default preset.
    void setPendingBlend(const BlendPreset *preset)
    {
        m_pendingBlend = preset ? preset : BlendOpaque;
    }
    const DepthStencilPreset *pendingDepthStencil() const { return m_pendingDepthStencil; }
    void setPendingDepthStencil(const DepthStencilPreset *preset)
    {
        m_pendingDepthStencil = preset ? preset : DepthStencilDefault;
    }
    const RasterPreset *pendingRaster() const { return m_pendingRaster; }
    void setPendingRaster(const RasterPreset *preset)
    {
        m_pendingRaster = preset ? preset : RasterDefault;
    }

    // What the device believes GL holds.
    const BlendPreset *currentBlend() const { return m_currentBlend; }
    const BlendPreset *lastBlendFunction() const { return m_lastBlendFunction; }
    const DepthStencilPreset *currentDepthStencil() const { return m_currentDepthStencil; }
    const RasterPreset *currentRaster() const { return m_currentRaster; }

    void applyState();
    void resetState();

    // The global colour every draw hands its program; drawing code restores it after use.
    Color4ub color() const { return m_color; }
    void setColor(Color4ub color) { m_color = color; }

    void setProjectionMatrix(const Matrix4 &matrix);
    // Where drawing code puts each element's world matrix; screen-space passes store identity.
    void setViewMatrix(const Matrix4 &matrix);
    const Matrix4 &projectionMatrix() const { return m_projectionMatrix; }
    const Matrix4 &viewMatrix() const { return m_viewMatrix; }
    // projection x view as of the last applyState().
    const Matrix4 &combinedMatrix() const { return m_combinedMatrix; }
    quint32 matrixSerial() const { return m_matrixSerial; }
    quint32 combinedSerial() const { return m_combinedSerial; }

    // Units 0 and 1 bind at the next applyState(); the other units at once. A null texture
    // stands for the default texture. The texture uploads here when it has not yet.
    void setTexture0(const std::shared_ptr<Texture2D> &texture);
    void setTexture1(const std::shared_ptr<Texture2D> &texture);
    // Ignored (logged) for a unit outside 0 .. textureUnitCount() - 1.
    void bindTexture(int unit, const std::shared_ptr<Texture2D> &texture);
    // What the device recorded for the unit; empty outside the units or when the texture died.
    std::shared_ptr<Texture2D> textureOnUnit(int unit) const;
    // Records what GL holds on a unit after a bind done outside the device (texture uploads).
    void recordTextureOnUnit(int unit, const std::weak_ptr<Texture2D> &texture);

    // Clears the bound render target with its own clear flags.
    void clear();
    // A depth clear works even while the current preset keeps depth writes off; a stencil clear
    // restarts nextStencilRef().
    void clearWithFlags(GLbitfield flags);
    // 1 .. 255; clears the stencil buffer before it starts again at 1.
    int nextStencilRef();
    int stencilCounter() const { return m_stencilCounter; }

    void setClearColor(Color4ub color);
    void setClearStencil(int value);
    void setColorMask(bool red, bool green, bool blue, bool alpha);

    void setViewport(int x, int y, int width, int height);
    int viewportX() const { return m_viewportX; }
    int viewportY() const { return m_viewportY; }
    int viewportWidth() const { return m_viewportWidth; }
    int viewportHeight() const { return m_viewportHeight; }

    // Creates the buffer's GL objects when needed; nothing at all for the current target.
    void bindRenderTarget(RenderBuffer *target);
    void bindRenderTargetNoCreate(RenderBuffer *target);
    // Binds target's framebuffer and records it, leaving the viewport alone: undoes the
    // framebuffer binding a render buffer makes while it builds itself.
    void restoreRenderTarget(RenderBuffer *target);
    // A dying render buffer: the record falls back to the default render buffer.
    void forgetRenderTarget(const RenderBuffer *target);
    RenderBuffer *currentRenderTarget() const { return m_currentTarget; }
    // The GL framebuffer of target; the default render buffer stands for the context's own.
    GLuint framebufferOf(const RenderBuffer *target) const;
    // Reads the whole current target; destination holds width x height pixels of the format
    // (RGBA4 reads 16-bit pixels, anything else bytes).
    void readPixels(GLenum format, void *destination);

    void bindBuffer(BufferObject *buffer);
    // Ignores null. Forgets the buffer's GL name; deletes it only while a context is current.
    void deleteBuffer(BufferObject *buffer);
    BufferObject *boundArrayBuffer() const { return m_boundArrayBuffer; }
    BufferObject *boundElementBuffer() const { return m_boundElementBuffer; }

    // Vertex layouts of the bound array buffer; base is a byte offset into it. Each checks the
    // enabled attribute arrays against the current program first.
    void setTexturedVertexLayout(quintptr base);
    void setStrokeVertexLayout(quintptr base);
    // streamCount 0..4 further copies of a stream of 2 * subdivisions vertices laid out one
    // after another, read as neighbour points (Catmull-Rom). Ignored (logged) outside 0..4.
    void setCurveVertexLayout(quintptr base, int streamCount, int subdivisions);
    // Enables exactly the attribute arrays 1..5 the current program uses; 0 stays enabled.
    void validateAttributes();
    quint32 enabledAttributes() const { return m_enabledAttributes; }

    float contentScale() const { return m_contentScale.load(std::memory_order_relaxed); }
    void setContentScale(float scale) { m_contentScale.store(scale, std::memory_order_relaxed); }
    bool isReducedMemoryMode() const { return m_reducedMemoryMode; }
    bool isMultisampling() const { return m_multisampling; }
    void setMultisampling(bool multisampling) { m_multisampling = multisampling; }

    float maxAnisotropy() const { return m_maxAnisotropy; }
    int maxTextureSize() const { return m_maxTextureSize; }
    int maxVertexTextureUnits() const { return m_maxVertexTextureUnits; }
    int textureUnitCount() const { return int(m_textureUnits.size()); }
    // The context is a desktop core profile: no ALPHA or LUMINANCE pixel formats.
    bool isCoreProfile() const { return m_coreProfile; }
    GLuint vertexArray() const { return m_vertexArray; }

    const QByteArray &renderer() const { return m_renderer; }
    const QByteArray &vendor() const { return m_vendor; }
    const QByteArray &extensions() const { return m_extensions; }
    const QByteArray &version() const { return m_version; }
    const QByteArray &shadingLanguageVersion() const { return m_shadingLanguageVersion; }

private:
    explicit GraphicsDevice(bool reducedMemoryMode);

    void applyBlend();
    void applyDepthStencil();
    void applyRaster();
    void applyTextures();
    void applyGlDefaults();
    void resetRecords();
    void queryLimits();
    void readDriverStrings();
    QByteArray driverString(GLenum name);
    void setPendingTexture(int unit, const std::shared_ptr<Texture2D> &texture);
    // False when the layout recorded already is this one.
    bool changeLayout(int layoutId, quintptr base, int parameter);
    void setAttribute(GLuint index, int components, int stride, quintptr offset);

    QOpenGLExtraFunctions *m_gl = nullptr;
    std::unique_ptr<GraphicsShaders> m_shaders;
    bool m_coreProfile = false;

    const BlendPreset *m_currentBlend = BlendOpaque;
    const BlendPreset *m_lastBlendFunction = BlendOpaque;
    const BlendPreset *m_pendingBlend = BlendOpaque;
    const DepthStencilPreset *m_currentDepthStencil = DepthStencilDefault;
    const DepthStencilPreset *m_pendingDepthStencil = DepthStencilDefault;
    const RasterPreset *m_currentRaster = RasterDefault;
    const RasterPreset *m_pendingRaster = RasterDefault;

    std::vector<std::weak_ptr<Texture2D>> m_textureUnits;
    std::weak_ptr<Texture2D> m_pendingTextures[2];

    quintptr m_layoutBase = 0;
    int m_layoutId = 0;
    int m_layoutParameter = 0;
    quint32 m_enabledAttributes = 1;
    GLenum m_cullFace = GL_BACK;
    int m_stencilCounter = 0;

    Matrix4 m_projectionMatrix;
    Matrix4 m_viewMatrix;
    Matrix4 m_combinedMatrix;
    quint32 m_matrixSerial = 0;
    quint32 m_combinedSerial = 0;

    int m_viewportX = 0;
    int m_viewportY = 0;
    int m_viewportWidth = 0;
    int m_viewportHeight = 0;

    RenderBuffer *m_currentTarget = nullptr;
    BufferObject *m_boundArrayBuffer = nullptr;
    BufferObject *m_boundElementBuffer = nullptr;

    QByteArray m_renderer;
    QByteArray m_vendor;
    QByteArray m_extensions;
    QByteArray m_version;
    QByteArray m_shadingLanguageVersion;

    float m_maxAnisotropy = 0.0f;
    int m_maxTextureSize = 0;
    int m_maxVertexTextureUnits = 0;

    std::atomic<float> m_contentScale{2.0f};
    bool m_reducedMemoryMode = false;
    Color4ub m_color = Color4ub::White;
    bool m_multisampling = false;
    GLuint m_vertexArray = 0;
};

} // namespace LibVellum
