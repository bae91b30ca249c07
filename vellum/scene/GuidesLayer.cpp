/*
 * Keeps the guides as keyed children and switches the proportion guide and the midline together,
 * while areGuidesLocked reads the first of the two alone.
 */
#include "scene/GuidesLayer.h"

#include "scene/ContentLayer.h"

namespace LibVellum {

GuidesLayer::GuidesLayer() = default;

int GuidesLayer::elementType() const
{
    return LayerType;
}

void GuidesLayer::addGuide(const Pointer &guide, int key)
{
    if (!guide)
        return;
    guide->setKey(key);
    addChild(guide);
}

bool GuidesLayer::areGuidesLocked() const
{
    const Pointer guide = findChildByKey(ProportionGuideKey);
    return guide && guide->isLocked();
}

void GuidesLayer::setGuidesLocked(bool locked)
{
    for (const int key : {ProportionGuideKey, MidlineGuideKey}) {
        if (const Pointer guide = findChildByKey(key))
            guide->setLocked(locked);
    }
    if (const auto content = std::dynamic_pointer_cast<ContentLayer>(parent()))
        content->ensureStandardLayers();
}

void GuidesLayer::removeObsoleteGuides()
{
    // The key search covers the whole subtree, so a match that belongs to a nested element stays.
    // Key 6 is listed twice because each pass removes at most one child.
    for (const int key : {8, 6, 13, HorizontalGuideKey, 6}) {
        const Pointer guide = findChildByKey(key);
        if (guide && guide->parent().get() == this)
            removeChild(guide);
    }
}

} // namespace LibVellum
