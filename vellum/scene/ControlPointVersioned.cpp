#include "scene/ControlPointVersioned.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/TouchPoint.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"

#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace LibVellum {

namespace {

constexpr int MousePointer = 0;
constexpr int NoPointer = -1;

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

ControlPointVersioned::ControlPointVersioned(int userData)
    : m_userData(userData)
{
    setSelectable(false, true);
}

ControlPointVersioned::~ControlPointVersioned() = default;

int ControlPointVersioned::elementType() const
{
    return ControlPointType;
}

void ControlPointVersioned::Update(const std::shared_ptr<const RenderPanel> &panel,
                                   const DrawContext *context)
{
    const bool wasUnmodified = isUnmodified();
    Sprite::Update(panel, context);
    if (panel)
        setUniformScale(panel->view().zoom());
    if (wasUnmodified)
        clearModified();
}

void ControlPointVersioned::setAngle(float angle)
{
    if (angle == this->angle())
        return;
    SceneElement::setAngle(angle);
    notifyMoved();
}

void ControlPointVersioned::setPosition(const Vector2 &position)
{
    if (Vector2::distance(position, this->position()) < MinimumMove)
        return;
    SceneElement::setPosition(position);
    notifyMoved();
}

void ControlPointVersioned::translateBy(const Vector2 &delta)
{
    if (delta.lengthSquared() < MinimumMove)
        return;
    SceneElement::setPosition(position() + delta);
    notifyMoved();
}

bool ControlPointVersioned::acceptsInput() const
{
    return true;
}

void ControlPointVersioned::notifyDragStarted()
{
    if (const Pointer owner = parent())
        owner->childControlPointDragStarted(selfPointer());
    Q_EMIT controlPointMoveStarted();
}

void ControlPointVersioned::notifyDragFinished()
{
    Q_EMIT controlPointMoveFinished();
}

void ControlPointVersioned::notifyMoved()
{
    if (const Pointer owner = parent())
        owner->childControlPointMoved(selfPointer(), position());
}

bool ControlPointVersioned::beginDrag(const std::weak_ptr<DrawContext> &context,
                                      const Vector2 &viewPosition, int pointer)
{
    const std::optional<PointerPosition> p = scenePosition(context, viewPosition);
    if (!p)
        return false;
    m_pressPosition = p->scene;
    m_lastDragPosition = p->scene;
    m_activePointer = pointer;
    notifyDragStarted();
    return true;
}

bool ControlPointVersioned::continueDrag(const std::weak_ptr<DrawContext> &context,
                                         const Vector2 &viewPosition, int pointer,
                                         ToolManager *manager)
{
    if (pointer != m_activePointer)
        return false;
    const std::optional<PointerPosition> p = scenePosition(context, viewPosition);
    if (!p)
        return false;
    Vector2 delta = p->scene - m_lastDragPosition;
    m_lastDragPosition = p->scene;
    const bool magnifierOpen = ToolManager::isMagnifierOpen();
    // Finer movement under the loupe.
    if (magnifierOpen)
        delta *= std::max(0.5f, p->zoom) * 0.5f;
    if (manager && manager->axisLockX())
        delta.x = 0.0f;
    if (manager && manager->axisLockY())
        delta.y = 0.0f;
    translateBy(delta);
    if (magnifierOpen && manager && parent())
        manager->updateMagnifierPosition(position());
    return true;
}

bool ControlPointVersioned::finishDrag(int pointer, ToolManager *manager)
{
    if (pointer != m_activePointer)
        return false;
    if (manager)
        manager->deactivateMagnifier();
    m_activePointer = NoPointer;
    notifyDragFinished();
    return true;
}

void ControlPointVersioned::cancelDrag(ToolManager *manager)
{
    if (manager)
        manager->deactivateMagnifier();
    cancelInteraction();
}

bool ControlPointVersioned::cancelInteraction()
{
    const bool dragging = m_activePointer != NoPointer;
    m_activePointer = NoPointer;
    // The drag ends here and not in a release: without this, an owner that opened an undo
    // macro for the drag would leave it open and every later command would land in it.
    if (dragging)
        Q_EMIT controlPointMoveCancelled();
    return true;
}

bool ControlPointVersioned::touchBegan(const TouchPoint &touch, ToolManager *)
{
    return beginDrag(touch.drawContext, touch.position, touch.id);
}

bool ControlPointVersioned::touchMoved(const TouchPoint &touch, ToolManager *manager)
{
    return continueDrag(touch.drawContext, touch.position, touch.id, manager);
}

bool ControlPointVersioned::touchEnded(const TouchPoint &touch, ToolManager *manager)
{
    return finishDrag(touch.id, manager);
}

bool ControlPointVersioned::touchCancelled(const TouchPoint &, ToolManager *manager)
{
    cancelDrag(manager);
    return true;
}

bool ControlPointVersioned::mousePressed(const MouseInputEvent &event, ToolManager *)
{
    return beginDrag(event.drawContext, event.position, MousePointer);
}

bool ControlPointVersioned::mouseMoved(const MouseInputEvent &event, ToolManager *manager)
{
    return continueDrag(event.drawContext, event.position, MousePointer, manager);
}

bool ControlPointVersioned::mouseReleased(const MouseInputEvent &, ToolManager *manager)
{
    return finishDrag(MousePointer, manager);
}

bool ControlPointVersioned::gestureNone(const GestureEvent &, ToolManager *)
{
    return true;
}

bool ControlPointVersioned::gestureStarted(const GestureEvent &event, ToolManager *manager)
{
    if (event.gestureType() != Qt::TapAndHoldGesture)
        return false;
    Q_EMIT controlPointLongPressed();
    if (manager && manager->magnifierEnabled() && m_allowMagnifier)
        manager->activateMagnifier(position());
    return true;
}

bool ControlPointVersioned::gestureUpdated(const GestureEvent &, ToolManager *)
{
    return true;
}

bool ControlPointVersioned::gestureFinished(const GestureEvent &event, ToolManager *manager)
{
    if (event.gestureType() == Qt::TapAndHoldGesture && manager)
        manager->deactivateMagnifier();
    return true;
}

bool ControlPointVersioned::gestureCancelled(const GestureEvent &event, ToolManager *manager)
{
    if (event.gestureType() == Qt::TapAndHoldGesture)
        cancelDrag(manager);
    return true;
}

} // namespace LibVellum
