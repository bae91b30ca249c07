#pragma once

#include "scene/Color4ub.h"
#include "scene/Vector2.h"

namespace LibVellum {

class Sprite;

// The placement and colour of a sprite that the simulation transform edits.
struct EditSpriteState
{
    EditSpriteState() = default;
    explicit EditSpriteState(const Sprite &sprite);

    EditSpriteState &offsetAnchor(const Vector2 &offset);
    // Component by component.
    EditSpriteState &multiplyScale(const Vector2 &factor);
    // The anchor goes first, because moving it shifts the position to keep the sprite in place;
    // the position set after it is then exact.
    void applyTo(Sprite &sprite) const;

    float angle = 0.0f;
    Vector2 scale{1.0f, 1.0f};
    Vector2 position;
    Color4ub color = Color4ub::White;
    Vector2 anchor;
};

} // namespace LibVellum
