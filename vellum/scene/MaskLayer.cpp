#include "scene/MaskLayer.h"

namespace LibVellum {

MaskLayer::MaskLayer() = default;

int MaskLayer::elementType() const
{
    return MaskLayerType;
}

} // namespace LibVellum
