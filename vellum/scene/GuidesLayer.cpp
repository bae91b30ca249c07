#include "scene/GuidesLayer.h"

namespace LibVellum {

GuidesLayer::GuidesLayer() = default;

int GuidesLayer::elementType() const
{
    return LayerType;
}

} // namespace LibVellum
