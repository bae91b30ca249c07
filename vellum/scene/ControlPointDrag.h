#pragma once

#include "scene/Vector2.h"

#include <memory>

namespace LibVellum {

class DrawContext;
class SceneElement;
class ToolManager;

// The drag of one handle by one pointer, shared by both forms of control point: where it began,
// where the pointer was last, which pointer drags, and whether a long press may open the loupe.
// The handle decides what it tells its parent and which signals it emits; this class only follows
// the pointer and moves the handle.
class ControlPointDrag
{
public:
    static constexpr int MousePointer = 0;
    static constexpr int NoPointer = -1;
    // Moves shorter than this (a distance for placements, a squared length for translations)
    // change nothing and notify nobody.
    static constexpr float MinimumMove = 1e-5f;

    static bool isNegligiblePlacement(const Vector2 &from, const Vector2 &to);
    static bool isNegligibleTranslation(const Vector2 &delta);

    Vector2 pressPosition() const { return m_pressPosition; }
    Vector2 lastDragPosition() const { return m_lastDragPosition; }
    int activePointer() const { return m_activePointer; }
    bool isDragging() const { return m_activePointer != NoPointer; }
    bool allowsMagnifier() const { return m_allowMagnifier; }
    void setAllowMagnifier(bool allow) { m_allowMagnifier = allow; }

    // Takes the pointer; false when the event's draw context or panel is gone.
    bool begin(const std::weak_ptr<DrawContext> &context, const Vector2 &viewPosition,
               int pointer);
    // Moves the handle through its translateBy(), finer under the loupe and along the unlocked
    // axes only; false for another pointer than the one that drags.
    bool move(SceneElement &handle, const std::weak_ptr<DrawContext> &context,
              const Vector2 &viewPosition, int pointer, ToolManager *manager);
    // Releases the pointer and closes the loupe; false for another pointer.
    bool finish(int pointer, ToolManager *manager);
    // Releases the pointer; answers whether a drag was under way.
    bool release();
    // Opens the loupe at the handle when the manager allows it and the handle does.
    void openMagnifier(const SceneElement &handle, ToolManager *manager) const;

private:
    Vector2 m_pressPosition;
    Vector2 m_lastDragPosition;
    int m_activePointer = NoPointer;
    bool m_allowMagnifier = true;
};

} // namespace LibVellum
