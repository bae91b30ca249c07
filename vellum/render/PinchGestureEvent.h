#pragma once

#include "render/GestureEvent.h"

#include <QtCore/qnamespace.h>

namespace LibVellum {

// A pinch step; scale is the pinch area's accumulated scale since the pinch started.
class PinchGestureEvent : public GestureEvent
{
public:
    explicit PinchGestureEvent(const std::weak_ptr<DrawContext> &source)
        : GestureEvent(Qt::PinchGesture, source)
    {
    }

    float scale = 1.0f;
};

} // namespace LibVellum
