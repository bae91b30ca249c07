/*
 * Copies a sprite's placement and colour into a value that chained calls can adjust and applyTo
 * writes back in full.
 */
#include "tools/EditSpriteState.h"

#include "scene/Sprite.h"

namespace LibVellum {

EditSpriteState::EditSpriteState(const Sprite &sprite)
    : angle(sprite.angle())
    , scale(sprite.scale())
    , position(sprite.position())
    , color(sprite.color())
    , anchor(sprite.anchor())
{
}

EditSpriteState &EditSpriteState::offsetAnchor(const Vector2 &offset)
{
    // Moves just the stored anchor; the stored position stays as it was read.
    anchor += offset;
    return *this;
}

EditSpriteState &EditSpriteState::multiplyScale(const Vector2 &factor)
{
    scale *= factor;
    return *this;
}

void EditSpriteState::applyTo(Sprite &sprite) const
{
    sprite.setAnchor(anchor);
    sprite.setAngle(angle);
    sprite.setScale(scale);
    sprite.setPosition(position);
    sprite.setColor(color);
}

} // namespace LibVellum
