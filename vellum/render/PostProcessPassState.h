#pragma once

#include "scene/Vector2.h"

#include <memory>

namespace LibVellum {

class Effect;
class Texture2D;

// What one post-process pass draws with: the pass, the texture it reads, and the view of the
// scene the quad covers.
struct PostProcessPassState
{
    std::shared_ptr<Effect> effect;
    std::shared_ptr<Texture2D> sourceTexture;
    Vector2 cameraPosition;
    float zoom = 0.0f;
    int viewportX = 0;
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
};

} // namespace LibVellum
