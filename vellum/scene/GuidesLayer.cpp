#include "scene/GuidesLayer.h"

namespace LibVellum {

GuidesLayer::GuidesLayer() = default;

int GuidesLayer::elementType() const
{
    return LayerType;
}

void GuidesLayer::removeKeyedGuides()
{
    for (const int key : {8, 6, 13, 4, 6}) {
        const Pointer guide = findChildByKey(key);
        if (guide && guide->parent().get() == this)
            removeChild(guide);
    }
}

} // namespace LibVellum
