/*
 * Keeps records of the GL state and sends GL only what differs from them. Blend, depth-stencil and
 * raster presets and the textures of units 0 and 1 are first set as pending; applyState() compares
 * them with the records and makes the calls, so it has to run before a draw. Buffers, render
 * targets and the higher texture units go to GL at once. The records hold only while no other code
 * changes the context, so resetState() has to follow foreign GL work such as the scene graph's.
 * create() makes the single device and instance() hands it out.
 */
#include "render/GraphicsDevice.h"

#include "render/BufferObject.h"
#include "render/GpuProgram.h"
#include "render/GraphicsShaders.h"
#include "render/RenderBuffer.h"
#include "render/Texture2D.h"
#include "render/VellumLogging.h"
#include "render/VellumResources.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <algorithm>

namespace LibVellum {

namespace {

// Scene loads read the content scale from worker threads through instance().
std::atomic<GraphicsDevice *> s_device{nullptr};
// Set by GpuProgram::use() and cleared when that program dies; validateAttributes() reads the
// attribute mask from it.
GpuProgram *s_currentProgram = nullptr;

// Vertex layout records. Each layout has an id of its own: two layouts at the same base must
// never be taken for one another.
constexpr int NoLayout = 255;
constexpr int TexturedLayout = 1;
constexpr int StrokeLayout = 2;
// Takes the ids 3 to 7, which must stay clear of the two layouts above and of NoLayout.
constexpr int CurveLayout = 3; // + stream count 0..4
// Streams 1 to 3 use attributes 3 to 5; one more stream would need attribute 6, past
// LastProgramAttribute.
constexpr int MaxCurveStreams = 4;

// Programs choose among attributes 1..5; attribute 0 (the position) is always on.
constexpr quint32 ProgramAttributeBits = 0x3e;
constexpr GLuint LastProgramAttribute = 5;
// Goes past the attributes the programs use, so that resetState() also switches off arrays that
// other code may have enabled.
constexpr GLuint LastResetAttribute = 7;

// glGetError loops forever on some lost contexts; a few rounds drain any real queue.
constexpr int MaxDrainedErrors = 32;

// Compares ownership, not addresses: an expired texture still differs from a new one created at
// the same address, and neither pointer has to be locked.
bool sameTexture(const std::weak_ptr<Texture2D> &a, const std::weak_ptr<Texture2D> &b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

void setEnabled(QOpenGLExtraFunctions *gl, GLenum capability, bool enabled)
{
    if (enabled)
        gl->glEnable(capability);
    else
        gl->glDisable(capability);
}

} // namespace

GraphicsDevice *GraphicsDevice::instance()
{
    return s_device.load();
}

GraphicsDevice *GraphicsDevice::create(bool reducedMemoryMode)
{
    // A second call returns the existing device and ignores its argument.
    if (GraphicsDevice *existing = s_device.load())
        return existing;
    // The constructor uses the current context without checking it, so it is checked here.
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || !context->isValid()) {
        qCWarning(lcVellum, "The graphics device needs a current GL context");
        return nullptr;
    }
    auto *device = new GraphicsDevice(reducedMemoryMode);
    // Published only once fully built: during the constructor instance() does not return the new
    // device yet.
    s_device.store(device);
    return device;
}

void GraphicsDevice::destroy()
{
    // Stays the instance while it dies: its programs delete their GL names through it.
    delete s_device.load();
    s_device.store(nullptr);
}

bool GraphicsDevice::hasCurrentContext()
{
    // The current context belongs to the calling thread, so a thread without one gets false even
    // while the device exists.
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    return s_device.load() && context && context->isValid();
}

GpuProgram *GraphicsDevice::currentProgram()
{
    return s_currentProgram;
}

void GraphicsDevice::setCurrentProgram(GpuProgram *program)
{
    s_currentProgram = program;
}

GraphicsDevice::GraphicsDevice(bool reducedMemoryMode) : m_reducedMemoryMode(reducedMemoryMode)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    m_gl = context->extraFunctions();
    m_coreProfile =
        !context->isOpenGLES() && context->format().profile() == QSurfaceFormat::CoreProfile;

    // The records and applyGlDefaults() below describe the same state; a default changed in one
    // has to change in the other.
    resetRecords();
    m_combinedSerial = 0;
    m_pendingTextures[0] = Texture2D::defaultTexture();
    m_pendingTextures[1] = Texture2D::defaultTexture();

    applyGlDefaults();
    queryLimits();
    readDriverStrings();

    // Core profiles draw nothing without a vertex array object; ours stays bound.
    m_gl->glGenVertexArrays(1, &m_vertexArray);
    // Stays bound from here on, so the attribute arrays and the element buffer binding are kept in
    // this object.
    m_gl->glBindVertexArray(m_vertexArray);
    m_gl->glEnableVertexAttribArray(0);

    // The programs are read from the library's resources, which a static library has to
    // register itself; registering again is harmless.
    initResources();
    // Given the device directly, since instance() does not return it during construction.
    m_shaders = std::make_unique<GraphicsShaders>(this);
    // Building the uniform sets calls use() on them. Clearing the record makes the first draw
    // choose its program explicitly.
    s_currentProgram = nullptr;
}

GraphicsDevice::~GraphicsDevice()
{
    // The programs go first, while the device can still give them its GL functions.
    m_shaders.reset();
    if (hasCurrentContext() && m_vertexArray)
        m_gl->glDeleteVertexArrays(1, &m_vertexArray);
    s_currentProgram = nullptr;
}

void GraphicsDevice::resetRecords()
{
    // Changes the record only; no framebuffer is bound here.
    m_currentTarget = RenderBuffer::defaultRenderBuffer();
    // A buffer already recorded is kept, so resetState() can bind it again; the null buffers serve
    // only for the first run.
    if (!m_boundArrayBuffer)
        m_boundArrayBuffer = BufferObject::nullArrayBuffer();
    if (!m_boundElementBuffer)
        m_boundElementBuffer = BufferObject::nullElementBuffer();
    // Only the current presets are reset. The pending ones stay, so the next applyState() sends
    // again whatever differs from the defaults.
    m_currentBlend = BlendOpaque;
    m_lastBlendFunction = BlendOpaque;
    m_currentDepthStencil = DepthStencilDefault;
    m_currentRaster = RasterDefault;
    m_layoutBase = 0;
    // Matches no layout, so the next layout call sets its pointers again.
    m_layoutId = NoLayout;
    m_layoutParameter = 0;
    // Bit 0 only: the position array is on and the others are off.
    m_enabledAttributes = 1;
    m_cullFace = GL_BACK;
    // Marks the combined matrix stale whatever the serial is.
    m_combinedSerial = m_matrixSerial - 1;
    m_stencilCounter = 0;
}

void GraphicsDevice::applyGlDefaults()
{
    // Has to match the presets and the cull face that resetRecords() records as current, or later
    // comparisons would skip calls that GL needs.
    m_gl->glDisable(GL_BLEND);
    m_gl->glBlendFunc(GL_ONE, GL_ZERO);
    m_gl->glDisable(GL_DEPTH_TEST);
    m_gl->glDepthMask(GL_TRUE);
    m_gl->glDepthFunc(GL_LESS);
    m_gl->glDisable(GL_STENCIL_TEST);
    m_gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_gl->glDisable(GL_CULL_FACE);
    m_gl->glCullFace(GL_BACK);
    m_gl->glDisable(GL_SCISSOR_TEST);
    m_gl->glDisable(GL_POLYGON_OFFSET_FILL);
    // Texture rows are padded to 4 bytes; the scene graph may leave other values.
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void GraphicsDevice::queryLimits()
{
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    // Anisotropic filtering is core from desktop GL 4.6; before that, and on OpenGL ES, it takes
    // an extension. Asking for the limit without support would raise a GL error.
    const bool anisotropic =
        (!context->isOpenGLES() && context->format().version() >= qMakePair(4, 6))
        || context->hasExtension(QByteArrayLiteral("GL_EXT_texture_filter_anisotropic"))
        || context->hasExtension(QByteArrayLiteral("GL_ARB_texture_filter_anisotropic"));
    // 0 means that anisotropic filtering is not available.
    m_maxAnisotropy = 0.0f;
    if (anisotropic)
        m_gl->glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &m_maxAnisotropy);
    m_gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    m_gl->glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &m_maxVertexTextureUnits);
    GLint textureUnits = 0;
    m_gl->glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &textureUnits);
    // Units 0 and 1 are always there in any GL the library runs on.
    m_textureUnits.assign(size_t(std::max(textureUnits, 2)), Texture2D::defaultTexture());
}

QByteArray GraphicsDevice::driverString(GLenum name)
{
    const GLubyte *value = m_gl->glGetString(name);
    // Core profiles answer GL_EXTENSIONS with null and an INVALID_ENUM that must not be left
    // for the next caller of glGetError.
    for (int i = 0; i < MaxDrainedErrors && m_gl->glGetError() != GL_NO_ERROR; ++i) {
    }
    return value ? QByteArray(reinterpret_cast<const char *>(value))
                 : QByteArrayLiteral("Unknown");
}

void GraphicsDevice::readDriverStrings()
{
    m_renderer = driverString(GL_RENDERER);
    m_version = driverString(GL_VERSION);
    m_shadingLanguageVersion = driverString(GL_SHADING_LANGUAGE_VERSION);
    m_vendor = driverString(GL_VENDOR);
    m_extensions = driverString(GL_EXTENSIONS);
    qCDebug(lcVellum, "Renderer: %s", m_renderer.constData());
    qCDebug(lcVellum, "GL Version: %s", m_version.constData());
    qCDebug(lcVellum, "GL Shading Language Version: %s", m_shadingLanguageVersion.constData());
    qCDebug(lcVellum, "Vendor: %s", m_vendor.constData());
    qCDebug(lcVellum, "Extensions: %s", m_extensions.constData());
}

void GraphicsDevice::applyState()
{
    applyBlend();
    applyDepthStencil();
    applyRaster();
    applyTextures();
    // Both matrix setters raise the serial, so changing projection and view before a draw costs
    // one multiplication, and changing neither costs none.
    if (m_combinedSerial != m_matrixSerial) {
        m_projectionMatrix.multiply(m_viewMatrix, m_combinedMatrix);
        m_combinedSerial = m_matrixSerial;
    }
}

void GraphicsDevice::applyBlend()
{
    // Presets are compared by address: each one has to be a single shared object whose contents do
    // not change while it is in use.
    if (m_pendingBlend == m_currentBlend)
        return;
    if (m_pendingBlend == BlendOpaque) {
        m_gl->glDisable(GL_BLEND);
    } else {
        // BlendOpaque is the one preset that has GL_BLEND switched off, so enabling is needed only
        // when coming from it.
        if (m_currentBlend == BlendOpaque)
            m_gl->glEnable(GL_BLEND);
        // GL keeps the blend function while blending is off. Going from one preset to opaque and
        // back therefore only enables blending again.
        if (m_pendingBlend != m_lastBlendFunction) {
            m_gl->glBlendFunc(m_pendingBlend->sourceFactor, m_pendingBlend->destinationFactor);
            m_lastBlendFunction = m_pendingBlend;
        }
    }
    m_currentBlend = m_pendingBlend;
}

void GraphicsDevice::applyDepthStencil()
{
    const DepthStencilPreset *pending = m_pendingDepthStencil;
    const DepthStencilPreset *current = m_currentDepthStencil;
    if (pending == current)
        return;
    if (pending->depthTest != current->depthTest)
        setEnabled(m_gl, GL_DEPTH_TEST, pending->depthTest);
    if (pending->depthWrite != current->depthWrite)
        m_gl->glDepthMask(pending->depthWrite ? GL_TRUE : GL_FALSE);
    if (pending->depthFunction != current->depthFunction)
        m_gl->glDepthFunc(pending->depthFunction);
    if (pending->stencilTest != current->stencilTest)
        setEnabled(m_gl, GL_STENCIL_TEST, pending->stencilTest);
    // The functions and operations are sent whenever the preset changes to one with the stencil
    // test, without comparing them. With the test off they have no effect and are left alone.
    if (pending->stencilTest) {
        const StencilFace &front = pending->front;
        // One-sided presets use the front settings for both faces, as the calls without Separate
        // set both.
        if (pending->twoSided) {
            const StencilFace &back = pending->back;
            m_gl->glStencilFuncSeparate(GL_FRONT, front.function, front.reference,
                                        front.readMask);
            m_gl->glStencilOpSeparate(GL_FRONT, front.failOp, front.depthFailOp, front.passOp);
            m_gl->glStencilFuncSeparate(GL_BACK, back.function, back.reference, back.readMask);
            m_gl->glStencilOpSeparate(GL_BACK, back.failOp, back.depthFailOp, back.passOp);
        } else {
            m_gl->glStencilFunc(front.function, front.reference, front.readMask);
            m_gl->glStencilOp(front.failOp, front.depthFailOp, front.passOp);
        }
    }
    m_currentDepthStencil = pending;
}

void GraphicsDevice::applyRaster()
{
    const RasterPreset *pending = m_pendingRaster;
    const RasterPreset *current = m_currentRaster;
    if (pending == current)
        return;
    if (pending->cullFace != current->cullFace) {
        // A cull face of 0 means no culling.
        if (pending->cullFace) {
            if (!current->cullFace)
                m_gl->glEnable(GL_CULL_FACE);
            // m_cullFace remembers the face GL was last given, which survives switching culling
            // off. Going from back to none and back to back needs no glCullFace().
            if (pending->cullFace != m_cullFace) {
                m_gl->glCullFace(pending->cullFace);
                m_cullFace = pending->cullFace;
            }
        } else {
            m_gl->glDisable(GL_CULL_FACE);
        }
    }
    if (pending->scissorTest != current->scissorTest)
        setEnabled(m_gl, GL_SCISSOR_TEST, pending->scissorTest);
    if (pending->polygonOffsetFill != current->polygonOffsetFill)
        setEnabled(m_gl, GL_POLYGON_OFFSET_FILL, pending->polygonOffsetFill);
    // Offsets are sent at each change to a preset that uses them; GL ignores them while the
    // capability is off.
    if (pending->polygonOffsetFill)
        m_gl->glPolygonOffset(pending->offsetFactor, pending->offsetUnits);
    m_currentRaster = pending;
}

void GraphicsDevice::applyTextures()
{
    // Locking both keeps the textures alive until they are bound, as the device holds only weak
    // references.
    const std::shared_ptr<Texture2D> pending[2] = {m_pendingTextures[0].lock(),
                                                   m_pendingTextures[1].lock()};
    // Uploading binds on unit 0, so every upload comes before the binds.
    for (const std::shared_ptr<Texture2D> &texture : pending) {
        if (texture)
            texture->upload();
    }
    for (int unit = 0; unit < 2; ++unit) {
        // The record is what GL was last given for this unit; an equal owner needs no bind.
        if (sameTexture(m_pendingTextures[unit], m_textureUnits[size_t(unit)]))
            continue;
        if (pending[unit]) {
            // Unit 0 is the active unit between calls. Code that selects another one has to return
            // to it, because binds on unit 0 do not select it first.
            if (unit != 0)
                m_gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            m_gl->glBindTexture(GL_TEXTURE_2D, pending[unit]->textureId());
            if (unit != 0)
                m_gl->glActiveTexture(GL_TEXTURE0);
        }
        // Recorded even when the pending texture has expired and nothing was bound.
        m_textureUnits[size_t(unit)] = m_pendingTextures[unit];
    }
}

void GraphicsDevice::resetState()
{
    // Comes first, because the GL calls below bring the context to what these records say.
    resetRecords();

    // The element buffer binding belongs to the vertex array object: bind ours first.
    m_gl->glBindVertexArray(m_vertexArray);
    // These buffers are the ones recorded before the reset; resetRecords() replaces only null
    // records.
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, m_boundArrayBuffer->bufferId());
    m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_boundElementBuffer->bufferId());
    m_gl->glEnableVertexAttribArray(0);
    // Brings GL in line with m_enabledAttributes, which now holds just the position.
    for (GLuint attribute = 1; attribute <= LastResetAttribute; ++attribute)
        m_gl->glDisableVertexAttribArray(attribute);

    for (size_t unit = 0; unit < m_textureUnits.size(); ++unit) {
        // Units whose texture has expired are skipped.
        if (const std::shared_ptr<Texture2D> texture = m_textureUnits[unit].lock()) {
            m_gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            m_gl->glBindTexture(GL_TEXTURE_2D, texture->textureId());
        }
    }
    m_gl->glActiveTexture(GL_TEXTURE0);

    applyGlDefaults();
    // Other code may have left its own program in GL, so a program has to be chosen with use()
    // before the next vertex layout.
    s_currentProgram = nullptr;
}

void GraphicsDevice::setProjectionMatrix(const Matrix4 &matrix)
{
    m_projectionMatrix = matrix;
    ++m_matrixSerial;
}

void GraphicsDevice::setViewMatrix(const Matrix4 &matrix)
{
    m_viewMatrix = matrix;
    // Only marks the combined matrix stale; applyState() computes it.
    ++m_matrixSerial;
}

void GraphicsDevice::setTexture0(const std::shared_ptr<Texture2D> &texture)
{
    setPendingTexture(0, texture);
}

void GraphicsDevice::setTexture1(const std::shared_ptr<Texture2D> &texture)
{
    setPendingTexture(1, texture);
}

void GraphicsDevice::setPendingTexture(int unit, const std::shared_ptr<Texture2D> &texture)
{
    // Null chooses the default texture, so a unit is not left without one.
    const std::shared_ptr<Texture2D> &chosen = texture ? texture : Texture2D::defaultTexture();
    chosen->upload();
    // Kept as a weak reference: the caller has to hold the texture until applyState() has bound
    // it.
    m_pendingTextures[unit] = chosen;
}

void GraphicsDevice::bindTexture(int unit, const std::shared_ptr<Texture2D> &texture)
{
    if (unit < 0 || unit >= textureUnitCount()) {
        qCWarning(lcVellum, "Texture unit %d is outside 0..%d", unit, textureUnitCount() - 1);
        return;
    }
    // The first two units wait for applyState(); binding them here would bypass their pending
    // values.
    if (unit < 2) {
        setPendingTexture(unit, texture);
        return;
    }
    const std::shared_ptr<Texture2D> &chosen = texture ? texture : Texture2D::defaultTexture();
    if (sameTexture(m_textureUnits[size_t(unit)], chosen))
        return;
    chosen->upload();
    m_gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    m_gl->glBindTexture(GL_TEXTURE_2D, chosen->textureId());
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_textureUnits[size_t(unit)] = chosen;
}

std::shared_ptr<Texture2D> GraphicsDevice::textureOnUnit(int unit) const
{
    if (unit < 0 || unit >= textureUnitCount()) {
        qCWarning(lcVellum, "Texture unit %d is outside 0..%d", unit, textureUnitCount() - 1);
        return {};
    }
    // For units 0 and 1 this is the texture last applied, not the pending one. Null once the
    // texture has been destroyed.
    return m_textureUnits[size_t(unit)].lock();
}

void GraphicsDevice::recordTextureOnUnit(int unit, const std::weak_ptr<Texture2D> &texture)
{
    if (unit < 0 || unit >= textureUnitCount()) {
        qCWarning(lcVellum, "Texture unit %d is outside 0..%d", unit, textureUnitCount() - 1);
        return;
    }
    // Changes the record without a GL call, so it has to agree with what is really bound on the
    // unit.
    m_textureUnits[size_t(unit)] = texture;
}

void GraphicsDevice::clear()
{
    clearWithFlags(m_currentTarget->clearFlags());
}

void GraphicsDevice::clearWithFlags(GLbitfield flags)
{
    // Clearing obeys the scissor test and the write masks, so the pending presets have to be in GL
    // first. It also makes m_currentDepthStencil the preset tested below.
    applyState();
    // glClear() leaves the depth buffer untouched while depth writes are off. The mask is opened
    // for the clear and closed again, so that GL still agrees with the record.
    const bool unmaskDepth = (flags & GL_DEPTH_BUFFER_BIT) && !m_currentDepthStencil->depthWrite;
    if (unmaskDepth)
        m_gl->glDepthMask(GL_TRUE);
    if (flags)
        m_gl->glClear(flags);
    if (unmaskDepth)
        m_gl->glDepthMask(GL_FALSE);
    // With the stencil buffer cleared, the references can be handed out from 1 again.
    if (flags & GL_STENCIL_BUFFER_BIT)
        m_stencilCounter = 0;
}

int GraphicsDevice::nextStencilRef()
{
    // Gives 1, 2 and so on up to 255, the largest value of an 8-bit stencil. The next call clears
    // the buffer, which sets the counter to 0, and returns 1. So 0 is not handed out and can stand
    // for untouched pixels.
    if (m_stencilCounter == 255)
        clearWithFlags(GL_STENCIL_BUFFER_BIT);
    m_stencilCounter = (m_stencilCounter + 1) % 256;
    return m_stencilCounter;
}

void GraphicsDevice::setClearColor(Color4ub color)
{
    // Maps bytes to 0 .. 1: 255 becomes 1.0 and 51 becomes 0.2.
    m_gl->glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

void GraphicsDevice::setClearStencil(int value)
{
    m_gl->glClearStencil(value);
}

void GraphicsDevice::setColorMask(bool red, bool green, bool blue, bool alpha)
{
    m_gl->glColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE,
                      blue ? GL_TRUE : GL_FALSE, alpha ? GL_TRUE : GL_FALSE);
}

void GraphicsDevice::setViewport(int x, int y, int width, int height)
{
    m_viewportX = x;
    m_viewportY = y;
    m_viewportWidth = width;
    m_viewportHeight = height;
    m_gl->glViewport(x, y, width, height);
}

void GraphicsDevice::bindRenderTarget(RenderBuffer *target)
{
    if (!target) {
        qCWarning(lcVellum, "Cannot bind a null render target");
        return;
    }
    // Targets are created when first bound. The default one stands for the context's own
    // framebuffer and has nothing to create.
    if (!target->isCreated() && target != RenderBuffer::defaultRenderBuffer())
        target->create();
    bindRenderTargetNoCreate(target);
}

void GraphicsDevice::bindRenderTargetNoCreate(RenderBuffer *target)
{
    // Binding the current target again does nothing, so its viewport is not set again either.
    if (!target || target == m_currentTarget)
        return;
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, framebufferOf(target));
    setViewport(target->x(), target->y(), target->width(), target->height());
    m_currentTarget = target;
}

void GraphicsDevice::restoreRenderTarget(RenderBuffer *target)
{
    if (!target)
        target = RenderBuffer::defaultRenderBuffer();
    // Binds without comparing with the record, for when GL may have another framebuffer bound.
    // Unlike bindRenderTargetNoCreate() it leaves the viewport alone.
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, framebufferOf(target));
    m_currentTarget = target;
}

void GraphicsDevice::forgetRenderTarget(const RenderBuffer *target)
{
    // Only the record changes. Without this, a new target created at the same address would be
    // taken for the bound one and never be bound.
    if (m_currentTarget == target)
        m_currentTarget = RenderBuffer::defaultRenderBuffer();
}

GLuint GraphicsDevice::framebufferOf(const RenderBuffer *target) const
{
    if (target != RenderBuffer::defaultRenderBuffer())
        return target->framebuffer();
    // Asked at each call, since Qt may render into a framebuffer of its own, so the default is not
    // necessarily 0.
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->defaultFramebufferObject() : 0;
}

void GraphicsDevice::readPixels(GLenum format, void *destination)
{
    // Reads the whole current target from its lower left corner. With the pack alignment of 4,
    // rows are padded: 3 pixels of 16 bits take 8 bytes, not 6, and destination needs room for
    // that.
    const int width = m_currentTarget->width();
    const int height = m_currentTarget->height();
    if (width <= 0 || height <= 0 || !destination)
        return;
    // RGBA4 names 16-bit pixels; GL reads them as RGBA with a packed type.
    if (format == GL_RGBA4)
        m_gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, destination);
    else
        m_gl->glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, destination);
}

void GraphicsDevice::bindBuffer(BufferObject *buffer)
{
    if (!buffer)
        return;
    m_gl->glBindBuffer(buffer->target(), buffer->bufferId());
    if (buffer->target() == GL_ARRAY_BUFFER) {
        m_boundArrayBuffer = buffer;
        // Attribute pointers keep the buffer that was bound when they were set. After binding
        // another one the same layout has to be set again, even at the same base.
        m_layoutId = NoLayout;
    } else {
        // The layout survives, as attribute pointers do not depend on the element buffer.
        m_boundElementBuffer = buffer;
    }
}

void GraphicsDevice::deleteBuffer(BufferObject *buffer)
{
    if (!buffer)
        return;
    if (buffer == m_boundArrayBuffer) {
        // GL itself unbinds a buffer that is deleted, so the record falls back to the null buffer.
        // The pointer must not stay, as resetState() reads the buffer's name through it.
        m_boundArrayBuffer = BufferObject::nullArrayBuffer();
        m_layoutId = NoLayout;
    }
    if (buffer == m_boundElementBuffer)
        m_boundElementBuffer = BufferObject::nullElementBuffer();
    // Deletes the GL name, not the BufferObject. Without a current context the name is only
    // forgotten.
    if (buffer->m_bufferId && hasCurrentContext())
        m_gl->glDeleteBuffers(1, &buffer->m_bufferId);
    buffer->m_bufferId = 0;
}

bool GraphicsDevice::changeLayout(int layoutId, quintptr base, int parameter)
{
    // Runs even when the layout is unchanged, because the program may have changed and read other
    // attributes.
    validateAttributes();
    // The parameter counts as well: curves with the same base and stream count but other
    // subdivisions have their streams at other offsets.
    if (layoutId == m_layoutId && base == m_layoutBase && parameter == m_layoutParameter)
        return false;
    m_layoutId = layoutId;
    m_layoutBase = base;
    m_layoutParameter = parameter;
    return true;
}

void GraphicsDevice::setAttribute(GLuint index, int components, int stride, quintptr offset)
{
    // With an array buffer bound, the pointer argument is a byte offset into that buffer.
    m_gl->glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<const void *>(offset));
}

void GraphicsDevice::setTexturedVertexLayout(quintptr base)
{
    if (!changeLayout(TexturedLayout, base, 0))
        return;
    // A vertex is 16 bytes: two floats of position, then two floats for attribute 2 at byte 8.
    setAttribute(0, 2, 16, base);
    setAttribute(2, 2, 16, base + 8);
}

void GraphicsDevice::setStrokeVertexLayout(quintptr base)
{
    if (!changeLayout(StrokeLayout, base, 0))
        return;
    // A vertex is 20 bytes: two floats of position, then three floats for attribute 2 at byte 8.
    setAttribute(0, 2, 20, base);
    setAttribute(2, 3, 20, base + 8);
}

void GraphicsDevice::setCurveVertexLayout(quintptr base, int streamCount, int subdivisions)
{
    if (streamCount < 0 || streamCount > MaxCurveStreams || subdivisions < 0) {
        qCWarning(lcVellum, "No curve layout for %d streams of %d subdivisions", streamCount,
                  subdivisions);
        return;
    }
    // The stream count is part of the id, so a change from two streams to three sets the pointers
    // again.
    if (!changeLayout(CurveLayout + streamCount, base, subdivisions))
        return;
    constexpr int Stride = 24;
    setAttribute(0, 2, Stride, base);
    setAttribute(2, 4, Stride, base + 8);
    // Each stream holds 2 x subdivisions vertices of 24 bytes. With 10 subdivisions a stream takes
    // 480 bytes, so stream 1 starts at base + 480 and stream 2 at base + 960.
    const quintptr streamBytes = quintptr(2 * subdivisions * Stride);
    // Stream 0 is already covered by attributes 0 and 2. The later ones give only their positions:
    // stream 1 to attribute 3, stream 2 to attribute 4, stream 3 to attribute 5.
    for (int stream = 1; stream < streamCount; ++stream)
        setAttribute(GLuint(stream + 2), 2, Stride, base + quintptr(stream) * streamBytes);
}

void GraphicsDevice::validateAttributes()
{
    const GpuProgram *program = s_currentProgram;
    if (!program) {
        qCCritical(lcVellum, "ERROR: NO CURRENT GPU PROGRAM BOUND");
        return;
    }
    // The position bit is added whatever the mask says. Mask 5 gives 5; if 3 was enabled before,
    // attribute 1 is switched off and attribute 2 on.
    const quint32 wanted = (program->attributeMask() & ProgramAttributeBits) | 1u;
    for (GLuint attribute = 1; attribute <= LastProgramAttribute; ++attribute) {
        const quint32 bit = 1u << attribute;
        if ((wanted & bit) == (m_enabledAttributes & bit))
            continue;
        if (wanted & bit)
            m_gl->glEnableVertexAttribArray(attribute);
        else
            m_gl->glDisableVertexAttribArray(attribute);
    }
    m_enabledAttributes = wanted;
}

} // namespace LibVellum
