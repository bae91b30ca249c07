/*
 * Turns touch, mouse and gesture events into the drag of one handle. Press, move and release go to
 * the shared drag object, which checks the pointer and moves the handle back through
 * translateBy(). A drag that begins also copies the outline of a parent stroke, and one that ends
 * normally emits a signal. The position and angle setters ignore changes that do not count and
 * call notifyMoved() after the others.
 */
#include "scene/ControlPoint.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/TouchPoint.h"
#include "scene/Stroke.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"

namespace LibVellum {

ControlPoint::ControlPoint() = default;

ControlPoint::~ControlPoint() = default;

int ControlPoint::elementType() const
{
    return ControlPointType;
}

void ControlPoint::Update(const std::shared_ptr<const RenderPanel> &panel,
                          const DrawContext *context)
{
    Sprite::Update(panel, context);
    // The scale is set anew from the zoom at each update with a panel; without one the last scale
    // stays.
    if (panel)
        setUniformScale(panel->view().zoom());
}

void ControlPoint::setAngle(float angle)
{
    if (angle == this->angle())
        return;
    SceneElement::setAngle(angle);
    notifyMoved();
}

void ControlPoint::setPosition(const Vector2 &position)
{
    if (ControlPointDrag::isNegligiblePlacement(this->position(), position))
        return;
    SceneElement::setPosition(position);
    notifyMoved();
}

void ControlPoint::translateBy(const Vector2 &delta)
{
    if (ControlPointDrag::isNegligibleTranslation(delta))
        return;
    // Calls the base setter directly, so the finer threshold of setPosition() is not applied on
    // top of the one for translations.
    SceneElement::setPosition(position() + delta);
    notifyMoved();
}

void ControlPoint::notifyDragStarted()
{
}

void ControlPoint::notifyDragFinished()
{
    Q_EMIT controlPointMoveFinished();
}

void ControlPoint::notifyMoved()
{
}

void ControlPoint::takeParentSnapshot()
{
    // Under a parent that is no stroke, the earlier snapshot and its revision stay unchanged. The
    // revision rises with each copy taken, so comparing it shows whether there is a new one.
    const auto stroke = std::dynamic_pointer_cast<Stroke>(parent());
    if (!stroke)
        return;
    m_snapshotPath.assign(*stroke->path());
    m_snapshotClosed = stroke->path()->isClosed();
    ++m_snapshotRevision;
}

bool ControlPoint::beginDrag(const std::weak_ptr<DrawContext> &context,
                             const Vector2 &viewPosition, int pointer)
{
    // The snapshot waits until the drag is accepted, yet comes before any move, so it holds the
    // outline as it was at the press.
    if (!m_drag.begin(context, viewPosition, pointer))
        return false;
    takeParentSnapshot();
    notifyDragStarted();
    return true;
}

bool ControlPoint::finishDrag(int pointer, ToolManager *manager)
{
    if (!m_drag.finish(pointer, manager))
        return false;
    notifyDragFinished();
    return true;
}

bool ControlPoint::cancelInteraction()
{
    // Only lets go of the pointer: no signal is emitted, and the answer is true even when nothing
    // was being dragged.
    m_drag.release();
    return true;
}

// Older handles take input whatever acceptsInput() says.
bool ControlPoint::handleTouch(const TouchPoint &touch, ToolManager *manager)
{
    return dispatchTouch(touch, manager);
}

bool ControlPoint::handleMouse(const MouseInputEvent &event, ToolManager *manager)
{
    return dispatchMouse(event, manager);
}

bool ControlPoint::touchBegan(const TouchPoint &touch, ToolManager *)
{
    return beginDrag(touch.drawContext, touch.position, touch.id);
}

bool ControlPoint::touchMoved(const TouchPoint &touch, ToolManager *manager)
{
    return m_drag.move(*this, touch.drawContext, touch.position, touch.id, manager);
}

bool ControlPoint::touchEnded(const TouchPoint &touch, ToolManager *manager)
{
    return finishDrag(touch.id, manager);
}

bool ControlPoint::touchCancelled(const TouchPoint &, ToolManager *manager)
{
    // The loupe is closed here because cancelInteraction() does not touch it.
    if (manager)
        manager->deactivateMagnifier();
    cancelInteraction();
    return true;
}

bool ControlPoint::mousePressed(const MouseInputEvent &event, ToolManager *)
{
    // Press, move and release all pass the same constant as pointer, which is what lets the later
    // events match the drag.
    return beginDrag(event.drawContext, event.position, ControlPointDrag::MousePointer);
}

bool ControlPoint::mouseMoved(const MouseInputEvent &event, ToolManager *manager)
{
    return m_drag.move(*this, event.drawContext, event.position, ControlPointDrag::MousePointer,
                       manager);
}

bool ControlPoint::mouseReleased(const MouseInputEvent &, ToolManager *manager)
{
    return finishDrag(ControlPointDrag::MousePointer, manager);
}

bool ControlPoint::gestureNone(const GestureEvent &, ToolManager *)
{
    return true;
}

bool ControlPoint::gestureStarted(const GestureEvent &event, ToolManager *manager)
{
    if (event.gestureType() != Qt::TapAndHoldGesture)
        return false;
    // The long press is reported even when the loupe is disabled and does not open.
    Q_EMIT controlPointLongPressed();
    m_drag.openMagnifier(*this, manager);
    return true;
}

bool ControlPoint::gestureUpdated(const GestureEvent &, ToolManager *)
{
    return true;
}

bool ControlPoint::gestureFinished(const GestureEvent &event, ToolManager *manager)
{
    // Closes the loupe but leaves the drag running; that ends with the release of the pointer.
    if (event.gestureType() == Qt::TapAndHoldGesture && manager)
        manager->deactivateMagnifier();
    return true;
}

bool ControlPoint::gestureCancelled(const GestureEvent &event, ToolManager *manager)
{
    // Cancelling a tap-and-hold also ends the drag, while other cancelled gestures leave it alone.
    if (event.gestureType() == Qt::TapAndHoldGesture) {
        if (manager)
            manager->deactivateMagnifier();
        cancelInteraction();
    }
    return true;
}

} // namespace LibVellum
