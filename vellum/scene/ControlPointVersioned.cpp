/*
 * Drives a draggable handle that keeps its parent informed. Events go to the shared drag object,
 * which moves the handle through translateBy(); each accepted change then reaches the parent
 * through notifyMoved(). The parent hears of the start and the end of a drag before the matching
 * signal is emitted, and a cancelled drag is reported to it as an end as well. A handle without a
 * parent still moves and emits its signals.
 */
#include "scene/ControlPointVersioned.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/TouchPoint.h"
#include "scene/ControlPoint.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"

namespace LibVellum {

ControlPointVersioned::ControlPointVersioned(int userData)
    : m_userData(userData)
{
    setSelectable(false, true);
}

// Takes over settings and placement only. The drag state starts empty, so a drag under way on the
// earlier handle does not continue here.
ControlPointVersioned::ControlPointVersioned(const ControlPoint &earlier)
    : ControlPointVersioned(earlier.userData())
{
    m_drag.setAllowMagnifier(earlier.allowsMagnifier());
    setTexture(earlier.texture());
    setActive(earlier.isActive(), true);
    setInheritParentTransform(earlier.inheritsParentTransform());
    setDrawSpace(earlier.drawSpace());
    setScale(earlier.scale());
    // The anchor goes first: setting it moves the position along, which would shift the handle
    // by the anchor after its position was taken over.
    setAnchor(earlier.anchor());
    // The new handle has no parent yet, so the move notifications set off by these setters reach
    // nobody.
    setPosition(earlier.position());
    setAngle(earlier.angle());
}

ControlPointVersioned::~ControlPointVersioned() = default;

int ControlPointVersioned::elementType() const
{
    return ControlPointType;
}

void ControlPointVersioned::Update(const std::shared_ptr<const RenderPanel> &panel,
                                   const DrawContext *context)
{
    // Following the zoom is not an edit. The flag is cleared afterwards only if it was clear
    // before, so a real change that is still pending stays marked.
    const bool wasUnmodified = isUnmodified();
    Sprite::Update(panel, context);
    if (panel)
        setUniformScale(panel->view().zoom());
    if (wasUnmodified)
        clearModified();
}

void ControlPointVersioned::setAngle(float angle)
{
    // An exact comparison without tolerance: the smallest difference is stored and reported.
    if (angle == this->angle())
        return;
    SceneElement::setAngle(angle);
    notifyMoved();
}

void ControlPointVersioned::setPosition(const Vector2 &position)
{
    // Placing the handle where it already is stops here, so an owner that sets positions from its
    // own data does not get a notification back for each unchanged handle.
    if (ControlPointDrag::isNegligiblePlacement(this->position(), position))
        return;
    SceneElement::setPosition(position);
    notifyMoved();
}

void ControlPointVersioned::translateBy(const Vector2 &delta)
{
    if (ControlPointDrag::isNegligibleTranslation(delta))
        return;
    // Uses the base setter, so the parent is told once per translation and the placement threshold
    // is not applied as well.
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
    notifyOwnerDragEnded();
    Q_EMIT controlPointMoveFinished();
}

// Shared by the normal end and the cancelled one, so the owner can close whatever it opened at the
// start in one place. The two cases differ only in the signal that follows.
void ControlPointVersioned::notifyOwnerDragEnded()
{
    if (const Pointer owner = parent())
        owner->childControlPointDragFinished(selfPointer());
}

void ControlPointVersioned::notifyMoved()
{
    // Runs for each accepted change, not just during a drag, so an owner also hears of positions
    // set by code.
    if (const Pointer owner = parent())
        owner->childControlPointMoved(selfPointer(), position());
}

bool ControlPointVersioned::beginDrag(const std::weak_ptr<DrawContext> &context,
                                      const Vector2 &viewPosition, int pointer)
{
    // The owner is told only once the drag object has taken the pointer; a press without a live
    // panel stays silent, and no end has to follow it.
    if (!m_drag.begin(context, viewPosition, pointer))
        return false;
    notifyDragStarted();
    return true;
}

bool ControlPointVersioned::finishDrag(int pointer, ToolManager *manager)
{
    // A release by another pointer changes nothing, so the owner does not hear of an end while the
    // drag goes on.
    if (!m_drag.finish(pointer, manager))
        return false;
    notifyDragFinished();
    return true;
}

void ControlPointVersioned::cancelDrag(ToolManager *manager)
{
    // The loupe closes even when no drag is under way, since a long press can open it without one.
    if (manager)
        manager->deactivateMagnifier();
    cancelInteraction();
}

bool ControlPointVersioned::cancelInteraction()
{
    // The drag ends here and not in a release: without this, an owner that opened an undo
    // macro for the drag would leave it open and every later command would land in it.
    if (m_drag.release()) {
        // Reached only when a drag was active, so a second cancel, or one after a normal release,
        // does not report another end.
        notifyOwnerDragEnded();
        Q_EMIT controlPointMoveCancelled();
    }
    return true;
}

bool ControlPointVersioned::touchBegan(const TouchPoint &touch, ToolManager *)
{
    return beginDrag(touch.drawContext, touch.position, touch.id);
}

bool ControlPointVersioned::touchMoved(const TouchPoint &touch, ToolManager *manager)
{
    return m_drag.move(*this, touch.drawContext, touch.position, touch.id, manager);
}

bool ControlPointVersioned::touchEnded(const TouchPoint &touch, ToolManager *manager)
{
    return finishDrag(touch.id, manager);
}

bool ControlPointVersioned::touchCancelled(const TouchPoint &, ToolManager *manager)
{
    // The touch id is not compared: the cancellation of any touch ends the drag.
    cancelDrag(manager);
    return true;
}

bool ControlPointVersioned::mousePressed(const MouseInputEvent &event, ToolManager *)
{
    return beginDrag(event.drawContext, event.position, ControlPointDrag::MousePointer);
}

bool ControlPointVersioned::mouseMoved(const MouseInputEvent &event, ToolManager *manager)
{
    return m_drag.move(*this, event.drawContext, event.position, ControlPointDrag::MousePointer,
                       manager);
}

bool ControlPointVersioned::mouseReleased(const MouseInputEvent &, ToolManager *manager)
{
    return finishDrag(ControlPointDrag::MousePointer, manager);
}

bool ControlPointVersioned::gestureNone(const GestureEvent &, ToolManager *)
{
    return true;
}

bool ControlPointVersioned::gestureStarted(const GestureEvent &event, ToolManager *manager)
{
    // Other gestures are declined at the start, although the later gesture handlers answer true
    // for every type.
    if (event.gestureType() != Qt::TapAndHoldGesture)
        return false;
    Q_EMIT controlPointLongPressed();
    m_drag.openMagnifier(*this, manager);
    return true;
}

bool ControlPointVersioned::gestureUpdated(const GestureEvent &, ToolManager *)
{
    return true;
}

bool ControlPointVersioned::gestureFinished(const GestureEvent &event, ToolManager *manager)
{
    // The drag goes on after the loupe closes; the owner learns of its end from the touch or mouse
    // release.
    if (event.gestureType() == Qt::TapAndHoldGesture && manager)
        manager->deactivateMagnifier();
    return true;
}

bool ControlPointVersioned::gestureCancelled(const GestureEvent &event, ToolManager *manager)
{
    // Ends the drag together with the loupe, so the owner gets its end call here and a later
    // release finds no active pointer.
    if (event.gestureType() == Qt::TapAndHoldGesture)
        cancelDrag(manager);
    return true;
}

} // namespace LibVellum
