#pragma once

#include <QEvent>

#include <memory>

namespace LibVellum {

class SceneElement;

// Posted to a scene when a measurement's handle reports a long press.
class LongTapEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::User;

    LongTapEvent() : QEvent(EventType) {}

    std::weak_ptr<SceneElement> target() const { return m_target; }
    void setTarget(const std::weak_ptr<SceneElement> &target) { m_target = target; }

private:
    std::weak_ptr<SceneElement> m_target;
};

} // namespace LibVellum
