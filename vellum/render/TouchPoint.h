#pragma once

#include "scene/Vector2.h"

#include <memory>

namespace LibVellum {

class DrawContext;

// One finger of a touch list: its position in view coordinates and its state
// (0 began, 1 moved, 2 ended, 3 cancelled).
struct TouchPoint
{
    enum State {
        Began = 0,
        Moved = 1,
        Ended = 2,
        Cancelled = 3,
    };

    int id = 0;
    Vector2 position;
    int state = Began;
    float pressure = 1.0f;
    std::weak_ptr<DrawContext> drawContext;
};

} // namespace LibVellum
