#include "scene/Sprite.h"

#include <cmath>

namespace LibVellum {

Sprite::Sprite() = default;

int Sprite::elementType() const
{
    return SpriteType;
}

AABB Sprite::localBounds() const
{
    const float w = float(m_width / 2);
    const float h = float(m_height / 2);
    Vector2 corners[2] = {Vector2(-w, -h), Vector2(w, -h)};
    Vector2 extent;
    for (Vector2 &corner : corners) {
        corner.rotate(angle());
        corner *= scale();
        extent.x = std::max(extent.x, std::fabs(corner.x));
        extent.y = std::max(extent.y, std::fabs(corner.y));
    }
    AABB box;
    box.valid = true;
    box.center = position();
    box.offset = extent;
    return box;
}

void Sprite::updateGeometry()
{
}

void Sprite::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

} // namespace LibVellum
