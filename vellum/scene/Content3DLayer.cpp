/*
 * Reports the general layer type and a default box marked valid, so a merge does not skip it.
 */
#include "scene/Content3DLayer.h"

namespace LibVellum {

Content3DLayer::Content3DLayer() = default;

int Content3DLayer::elementType() const
{
    return LayerType;
}

AABB Content3DLayer::localBounds() const
{
    AABB box;
    box.valid = true;
    return box;
}

bool Content3DLayer::tracksModifications() const
{
    return false;
}

} // namespace LibVellum
