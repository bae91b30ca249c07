/*
 * Groups child elements and draws them either directly or through an optional post-process effect.
 * Update gives the effect the camera and a viewport in canvas pixels, and render then hands it a
 * list of the children. The effect's switch is set after the drawing, so the first frame of a
 * movement still goes through the effect and the first frame at rest does not.
 */
#include "scene/Layer.h"

#include "render/PostProcessEffect.h"
#include "render/RenderBuffer.h"
#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

namespace LibVellum {

Layer::Layer() = default;

int Layer::elementType() const
{
    return LayerType;
}

AABB Layer::localBounds() const
{
    AABB box;
    for (const Pointer &child : children())
        AABB::merge(box, child->localBounds());
    return box;
}

void Layer::updateGeometry()
{
}

void Layer::Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context)
{
    SceneElement::Update(panel, context);
    // Returning early leaves the effect at the size of its last resize.
    if (!m_postProcessEffect || !panel || !context || !context->canvasBuffer())
        return;
    const float scale = context->contentScaleFactor();
    const QRect rect = panel->rect();
    // The panel's GL viewport: its rows counted from the canvas's bottom edge.
    const int top = int(float(rect.y()) * scale);
    const int height = int(float(rect.height()) * scale);
    // With a scale of 2, a canvas 1000 pixels high and a panel rect at y 100 with height 200, top
    // is 200 and height 400, so the viewport starts 400 rows above the bottom.
    const QRect viewport(int(float(rect.x()) * scale), context->canvasBuffer()->height() - top - height,
                         int(float(rect.width()) * scale), height);
    const SceneView &view = panel->view();
    m_postProcessEffect->resize(view.position(), view.zoom() * context->renderScale(), viewport);
}

void Layer::render(RenderBuffer *buffer)
{
    if (!m_postProcessEffect) {
        SceneElement::render(buffer);
        return;
    }
    // The effect may be replaced, and children added or removed, while the children draw.
    const std::shared_ptr<PostProcessEffect> effect = m_postProcessEffect;
    if (effect->isEnabled())
        effect->render(List(children()), buffer);
    else
        SceneElement::render(buffer);
    effect->setEnabled(isViewAtRest());
}

void Layer::setPostProcessEffect(const std::shared_ptr<PostProcessEffect> &effect)
{
    m_postProcessEffect = effect;
}

bool Layer::isViewAtRest() const
{
    DrawContext *context = scene() ? scene()->drawContext() : nullptr;
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    // Without a scene, context or active panel the view counts as resting, which enables the
    // effect.
    if (!panel)
        return true;
    const SceneView &view = panel->view();
    return !view.isZooming() && !view.isMoving() && !view.isZoomInteractionActive();
}

} // namespace LibVellum
