/*
 * Copies the stroke's path into scene space and takes its bounds, then centres and scales the fill
 * from them, flags its mask for rebuilding and refreshes its world matrix.
 */
#include "scene/SimulationTextureAutoScaleUtil.h"

#include "scene/ContentLayer.h"
#include "scene/Path.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"

#include <cmath>

namespace LibVellum {

namespace {

// The margin of a fill texture, in its own units, that lies outside the tooth.
constexpr float FillMargin = 6.0f;

float axisFactor(float outlineHalf, float fillHalf)
{
    // The margin comes off before dividing: halves of 50 and 106 give 50 / 100 = 0.5. A fill half
    // of 6 divides by zero and one of 4 gives a negative factor, so both fall back to 1.
    const float factor = outlineHalf / (fillHalf - FillMargin);
    return std::isfinite(factor) && factor > 0.0f ? factor : 1.0f;
}

} // namespace

void SimulationTextureAutoScaleUtil::autoScaleSimulationTexture(
    const std::shared_ptr<Stroke> &stroke)
{
    if (!stroke || stroke->children().isEmpty())
        return;
    const auto fill = std::dynamic_pointer_cast<SimulationComponent>(stroke->children().first());
    if (!fill)
        return;

    Path outline;
    outline.assign(*stroke->path());
    outline.forEachPoint([&stroke](Vector2 &point) { point = stroke->mapToScene(point); });
    outline.touch();
    const AABB bounds = outline.boundingBox();

    fill->anchorCenter();
    fill->setPosition(bounds.center);
    fill->setNeedsPathUpdate(true);
    const AABB fillBounds = fill->localBounds();
    fill->scaleBy(Vector2(axisFactor(bounds.offset.x, fillBounds.offset.x),
                          axisFactor(bounds.offset.y, fillBounds.offset.y)));
    fill->worldTransform();

    const std::shared_ptr<ContentLayer> layer = stroke->contentLayer();
    const std::shared_ptr<VirizSimulationLayer> simulation =
        layer ? layer->virizSimulationLayer() : nullptr;
    // The fill shows only while the simulation layer is active; without a content layer or a
    // simulation layer it is made inactive.
    fill->setActive(simulation && simulation->isActive(), false);
}

} // namespace LibVellum
