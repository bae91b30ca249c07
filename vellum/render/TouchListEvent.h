#pragma once

#include "render/InputEvent.h"
#include "render/TouchPoint.h"

#include <QList>

namespace LibVellum {

using TouchPointList = QList<TouchPoint>;

// The fingers of one touch step, in the order the platform reported them. The canvas item does
// not produce these; the tool manager and the tools handle them for touch input.
class TouchListEvent : public InputEvent
{
public:
    TouchListEvent(const TouchPointList &touches, const std::weak_ptr<DrawContext> &source)
        : InputEvent(TouchList, source), touches(touches)
    {
    }

    TouchPointList touches;
};

} // namespace LibVellum
