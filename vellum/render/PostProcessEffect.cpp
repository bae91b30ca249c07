/*
 * Renders a layer's children into an offscreen buffer and runs the result through a chain of
 * effects into the target. resize() must come first: it stores the view for the passes and selects
 * the buffers, without which render() draws nothing. render() then alternates between the two
 * buffers, because a pass cannot read the texture it is drawing into. drawPass() sets up the
 * device for one quad and leaves the view matrix at identity.
 */
#include "render/PostProcessEffect.h"

#include "render/Effect.h"
#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/Math.h"
#include "scene/Meshing.h"

namespace LibVellum {

namespace {

float roundedAspect(float width, float height)
{
    return Math::round(width / height);
}

} // namespace

PostProcessEffect::PostProcessEffect() = default;

PostProcessEffect::~PostProcessEffect() = default;

// These are borrowed pointers; m_pairs owns the buffers. B becomes null when the pair was made for
// a single pass.
void PostProcessEffect::usePair(const BufferPair &pair)
{
    m_bufferA = pair.a.get();
    m_bufferB = pair.b.get();
}

void PostProcessEffect::addBufferB()
{
    // Passes added after the pair was made for a single pass.
    for (BufferPair &pair : m_pairs) {
        if (pair.a.get() == m_bufferA) {
            // Sized from A rather than from the viewport, since A may be in use for a viewport of
            // another size.
            pair.b = RenderBuffer::createTextureDepth(m_bufferA->width(), m_bufferA->height(),
                                                      FilterNearest);
            usePair(pair);
            return;
        }
    }
}

void PostProcessEffect::resize(const Vector2 &cameraPosition, float zoom, const QRect &viewport)
{
    // The view is stored before any early return, because the passes need the current camera even
    // when the buffers stay.
    m_passState.cameraPosition = cameraPosition;
    m_passState.zoom = zoom;
    m_passState.viewportX = viewport.x();
    m_passState.viewportY = viewport.y();
    m_passState.viewportWidth = viewport.width();
    m_passState.viewportHeight = viewport.height();

    // A change from 1600 by 900 to 800 by 450 keeps the larger buffers, as the ratio is the same.
    if (m_bufferA
        && roundedAspect(float(m_bufferA->width()), float(m_bufferA->height()))
            == roundedAspect(float(viewport.width()), float(viewport.height()))) {
        return;
    }
    if (m_bufferA) {
        for (const BufferPair &pair : m_pairs) {
            // Only the size is compared, so a panel that merely moved finds its pair again.
            if (pair.viewport.size() == viewport.size()) {
                usePair(pair);
                return;
            }
        }
    }
    BufferPair pair;
    pair.viewport = viewport;
    pair.a = RenderBuffer::createTextureDepth(viewport.width(), viewport.height(), FilterNearest);
    if (m_passes.size() >= 2)
        pair.b = RenderBuffer::createTextureDepth(viewport.width(), viewport.height(),
                                                  FilterNearest);
    // Moving the pair into the vector, or growing the vector later, moves the owning pointers but
    // not the buffers, so the borrowed pointers stay valid.
    usePair(pair);
    m_pairs.push_back(std::move(pair));
}

void PostProcessEffect::render(const SceneElement::List &children, RenderBuffer *target)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    // Without passes or a buffer the children are not drawn either.
    if (!device || m_passes.isEmpty() || !m_bufferA)
        return;

    device->bindRenderTarget(m_bufferA);
    device->setClearColor(Color4ub::NoColor);
    device->setClearStencil(0);
    device->clearWithFlags(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (const SceneElement::Pointer &child : children) {
        if (child->isActive())
            child->render(target);
    }

    RenderBuffer *source = m_bufferA;
    if (m_passes.size() >= 2 && !m_bufferB)
        addBufferB();
    if (m_passes.size() >= 2) {
        device->bindRenderTarget(m_bufferB);
        device->setClearColor(Color4ub::NoColor);
        device->clearWithFlags(GL_COLOR_BUFFER_BIT);
        // With three passes, the first reads A and draws B, the second reads B and draws A, and
        // the last reads A into the target. A single pass skips this and needs no B.
        for (qsizetype i = 0; i + 1 < m_passes.size(); ++i) {
            drawPass(m_passes.at(i), source->texture());
            // The buffer just drawn becomes the next source, and the other one is bound in its
            // place.
            source = device->currentRenderTarget();
            device->bindRenderTarget(source == m_bufferB ? m_bufferA : m_bufferB);
        }
    }
    device->bindRenderTarget(target);
    drawPass(m_passes.last(), source->texture());
}

void PostProcessEffect::drawPass(const std::shared_ptr<Effect> &effect,
                                 const std::shared_ptr<Texture2D> &source)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || !effect || !device->shaders())
        return;
    // The state holds shared references, so the last effect and source stay alive until another
    // pass replaces them.
    m_passState.effect = effect;
    m_passState.sourceTexture = source;
    // drawPostProcessPass() takes its four vertices from the start of the bound array buffer.
    Meshing::bindBuffer(Meshing::sharedVertexBuffer());
    if (source && source->format() == GL_RGBA)
        device->setPendingBlend(BlendAlpha);
    device->setViewport(m_passState.viewportX, m_passState.viewportY,
                        m_passState.viewportWidth, m_passState.viewportHeight);
    // The quad covers exactly the panel's view of the scene under the scene projection.
    Matrix4 view = Matrix4::fromTranslation(m_passState.cameraPosition.x,
                                            m_passState.cameraPosition.y, 1.0f);
    // Half the view's extent in scene units: 800 pixels at zoom 2 span 1600 units, giving a scale
    // of 800.
    view.scale(float(m_passState.viewportWidth) * 0.5f * m_passState.zoom,
               float(m_passState.viewportHeight) * 0.5f * m_passState.zoom, 1.0f);
    device->setViewMatrix(view);
    device->setTexture0(source);
    device->shaders()->drawPostProcessPass(m_passState, *effect);
    // Keeps the quad's placement from carrying over into later draws.
    device->setViewMatrix(Matrix4());
}

} // namespace LibVellum
