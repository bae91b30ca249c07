#include "scene/Layer.h"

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

} // namespace LibVellum
