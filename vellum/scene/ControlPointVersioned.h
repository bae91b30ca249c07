#pragma once

#include "scene/ControlPointDrag.h"
#include "scene/Sprite.h"

namespace LibVellum {

class ControlPoint;

// A handle the user drags with the mouse or a finger: the vertex, move, scale and rotate
// handles of the manipulators and the handles of guides and measures. It tells its parent about
// the drag through childControlPointDragStarted(), childControlPointMoved() and
// childControlPointDragFinished() (for a finished and a cancelled drag alike), announces start,
// end and cancellation as signals, opens the magnifier loupe on a long press and keeps one
// texture pixel on one device pixel at every zoom.
//
// Every placement that moves it (setPosition, translateBy, setAngle) notifies the parent, so an
// owner that lays out its own handles must tell those placements apart from drags.
class ControlPointVersioned : public Sprite
{
    Q_OBJECT

public:
    explicit ControlPointVersioned(int userData = 0);
    // The live form of a handle read from an older scene file: its identity, loupe switch,
    // texture, flags and transform. A placement or turn that differs from the defaults is
    // reported to the parent like any other.
    explicit ControlPointVersioned(const ControlPoint &earlier);
    ~ControlPointVersioned() override;

    int elementType() const override;
    // Keeps the handle's size on screen; the rescaling never marks the document modified.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;

    // For a stroke parent the index of the path point the handle edits; for other parents the
    // handle's identity.
    int userData() const { return m_userData; }
    void setUserData(int userData) { m_userData = userData; }
    bool allowsMagnifier() const { return m_drag.allowsMagnifier(); }
    void setAllowMagnifier(bool allow) { m_drag.setAllowMagnifier(allow); }
    // -1 when idle, 0 for the mouse, else the touch point that drags the handle.
    int activePointer() const { return m_drag.activePointer(); }
    Vector2 pressPosition() const { return m_drag.pressPosition(); }
    Vector2 lastDragPosition() const { return m_drag.lastDragPosition(); }

    void setAngle(float angle) override;
    void setPosition(const Vector2 &position) override;
    void translateBy(const Vector2 &delta) override;

    bool acceptsInput() const override;
    bool touchBegan(const TouchPoint &touch, ToolManager *manager) override;
    bool touchMoved(const TouchPoint &touch, ToolManager *manager) override;
    bool touchEnded(const TouchPoint &touch, ToolManager *manager) override;
    bool touchCancelled(const TouchPoint &touch, ToolManager *manager) override;
    bool mousePressed(const MouseInputEvent &event, ToolManager *manager) override;
    bool mouseMoved(const MouseInputEvent &event, ToolManager *manager) override;
    bool mouseReleased(const MouseInputEvent &event, ToolManager *manager) override;
    bool gestureNone(const GestureEvent &event, ToolManager *manager) override;
    bool gestureStarted(const GestureEvent &event, ToolManager *manager) override;
    bool gestureUpdated(const GestureEvent &event, ToolManager *manager) override;
    bool gestureFinished(const GestureEvent &event, ToolManager *manager) override;
    bool gestureCancelled(const GestureEvent &event, ToolManager *manager) override;
    bool cancelInteraction() override;

    virtual void notifyDragStarted();
    virtual void notifyDragFinished();
    virtual void notifyMoved();

Q_SIGNALS:
    void controlPointMoved();
    void controlPointMoveStarted();
    void controlPointMoveFinished();
    // A drag that ends without a release (a cancelled touch or long press): whoever opened
    // something for the drag closes it here.
    void controlPointMoveCancelled();
    void controlPointLongPressed();

private:
    bool beginDrag(const std::weak_ptr<DrawContext> &context, const Vector2 &viewPosition,
                   int pointer);
    bool finishDrag(int pointer, ToolManager *manager);
    // Tells the parent, when it is alive, that the drag is over, finished or cancelled.
    void notifyOwnerDragEnded();
    // Ends a drag under way without a release; nothing happens when no drag runs.
    void cancelDrag(ToolManager *manager);

    int m_userData;
    ControlPointDrag m_drag;
};

} // namespace LibVellum
