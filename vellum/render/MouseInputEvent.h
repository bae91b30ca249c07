#pragma once

#include "render/InputEvent.h"
#include "scene/Vector2.h"

namespace LibVellum {

// A mouse press, move or release. The position is in buffer pixels: item coordinates times the
// draw context's content scale factor, origin at the item's top-left corner, y down.
class MouseInputEvent : public InputEvent
{
public:
    enum Action {
        Press = 0,
        Move = 1,
        Release = 2,
        Cancel = 3,
    };

    struct Record
    {
        Vector2 position;
        Vector2 secondPoint;
        float pressure = 1.0f;
        int action = Press;
        int button = 0; // a Qt::MouseButton value: 1 left, 2 right, 4 middle
        std::weak_ptr<DrawContext> drawContext;
    };

    explicit MouseInputEvent(const Record &record)
        : InputEvent(Mouse, record.drawContext)
        , position(record.position)
        , secondPoint(record.secondPoint)
        , pressure(record.pressure)
        , action(record.action)
        , button(record.button)
        , drawContext(record.drawContext)
    {
    }

    Vector2 position;
    Vector2 secondPoint;
    float pressure;
    int action;
    int button;
    std::weak_ptr<DrawContext> drawContext;
};

} // namespace LibVellum
