/*
 * Follows one pointer and moves a handle by the distance covered between events, in scene
 * coordinates. begin() records the pointer and its position, move() and finish() turn away other
 * pointers, and release() lets go unconditionally. Positions pass through the active panel's view,
 * so begin() and move() fail without a live context and panel.
 */
#include "scene/ControlPointDrag.h"

#include "scene/SceneElement.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"

#include <algorithm>
#include <optional>

namespace LibVellum {

namespace {

struct PointerPosition
{
    Vector2 scene;
    float zoom = 1.0f;
};

// The event's view position in scene coordinates, through the camera of the active panel of the
// draw context the event came from.
std::optional<PointerPosition> scenePosition(const std::weak_ptr<DrawContext> &source,
                                             const Vector2 &viewPosition)
{
    const std::shared_ptr<DrawContext> context = source.lock();
    if (!context)
        return std::nullopt;
    const std::shared_ptr<RenderPanel> panel = context->activeRenderPanel();
    if (!panel)
        return std::nullopt;
    return PointerPosition{panel->view().viewToScene(viewPosition), panel->view().zoom()};
}

} // namespace

bool ControlPointDrag::isNegligiblePlacement(const Vector2 &from, const Vector2 &to)
{
    return Vector2::distance(from, to) < MinimumMove;
}

bool ControlPointDrag::isNegligibleTranslation(const Vector2 &delta)
{
    // Compares a squared length, so the limit is about 0.0032 units: a step of 0.002 gives
    // 0.000004 and is ignored, though a placement that far away counts.
    return delta.lengthSquared() < MinimumMove;
}

bool ControlPointDrag::begin(const std::weak_ptr<DrawContext> &context,
                             const Vector2 &viewPosition, int pointer)
{
    // On failure the earlier state stays whole, including the active pointer.
    const std::optional<PointerPosition> p = scenePosition(context, viewPosition);
    if (!p)
        return false;
    m_pressPosition = p->scene;
    m_lastDragPosition = p->scene;
    m_activePointer = pointer;
    return true;
}

bool ControlPointDrag::move(SceneElement &handle, const std::weak_ptr<DrawContext> &context,
                            const Vector2 &viewPosition, int pointer, ToolManager *manager)
{
    if (pointer != m_activePointer)
        return false;
    const std::optional<PointerPosition> p = scenePosition(context, viewPosition);
    if (!p)
        return false;
    Vector2 delta = p->scene - m_lastDragPosition;
    // Stored before the delta is slowed or locked, so movement held back now is not made up for by
    // the next event.
    m_lastDragPosition = p->scene;
    // With the loupe open, the factor is half the zoom, which counts as at least 0.5: zoom 1 gives
    // 0.5, zoom 0.2 gives 0.25.
    const bool magnifierOpen = ToolManager::isMagnifierOpen();
    // Finer movement under the loupe.
    if (magnifierOpen)
        delta *= std::max(0.5f, p->zoom) * 0.5f;
    if (manager && manager->axisLockX())
        delta.x = 0.0f;
    if (manager && manager->axisLockY())
        delta.y = 0.0f;
    handle.translateBy(delta);
    // Read after the move, so the loupe gets the position the handle really took.
    if (magnifierOpen && manager && handle.parent())
        manager->updateMagnifierPosition(handle.position());
    return true;
}

bool ControlPointDrag::finish(int pointer, ToolManager *manager)
{
    if (pointer != m_activePointer)
        return false;
    if (manager)
        manager->deactivateMagnifier();
    m_activePointer = NoPointer;
    return true;
}

bool ControlPointDrag::release()
{
    // Must be read before the pointer is cleared, or the answer would be false each time.
    const bool dragging = isDragging();
    m_activePointer = NoPointer;
    return dragging;
}

void ControlPointDrag::openMagnifier(const SceneElement &handle, ToolManager *manager) const
{
    if (manager && manager->magnifierEnabled() && m_allowMagnifier)
        manager->activateMagnifier(handle.position());
}

} // namespace LibVellum
