#pragma once

#include "render/InputEvent.h"
#include "scene/Vector2.h"

#include <utility>

namespace LibVellum {

class SceneElement;

// A gesture step from the canvas. Types and states are numbered as Qt::GestureType and
// Qt::GestureState: the canvas produces tap-and-hold (2) and pinch (4).
class GestureEvent : public InputEvent
{
public:
    GestureEvent(int gestureType, const std::weak_ptr<DrawContext> &source)
        : InputEvent(Gesture, source), m_gestureType(gestureType)
    {
    }

    int gestureType() const { return m_gestureType; }

    int state() const { return m_state; }
    void setState(int state) { m_state = state; }

    int pointCount() const { return m_pointCount; }

    Vector2 position() const { return m_position; }
    bool hasPosition() const { return m_hasPosition; }
    void setPosition(const Vector2 &position)
    {
        m_position = position;
        m_hasPosition = true;
    }

    // The element a tap or tap-and-hold hit; filled in by the tool manager.
    std::shared_ptr<SceneElement> target() const { return m_target; }
    void setTarget(std::shared_ptr<SceneElement> target) { m_target = std::move(target); }

private:
    int m_gestureType;
    int m_state = 0;
    int m_pointCount = 0;
    Vector2 m_position;
    bool m_hasPosition = false;
    std::shared_ptr<SceneElement> m_target;
};

} // namespace LibVellum
