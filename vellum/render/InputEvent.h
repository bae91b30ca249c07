#pragma once

#include <memory>

namespace LibVellum {

class DrawContext;

// A queued pointer record from the canvas. Records are not polymorphic: consumers look at kind
// and treat the record as the matching derived type.
class InputEvent
{
public:
    enum Kind {
        TouchList = 1,
        Gesture = 2,
        Mouse = 3,
    };

    InputEvent(int kind, const std::weak_ptr<DrawContext> &source) : m_kind(kind), m_source(source) {}

    int kind() const { return m_kind; }
    std::weak_ptr<DrawContext> source() const { return m_source; }

private:
    int m_kind;
    std::weak_ptr<DrawContext> m_source;
};

} // namespace LibVellum
