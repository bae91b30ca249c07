#pragma once

#include "scene/ControlPointDrag.h"
#include "scene/Path.h"
#include "scene/Sprite.h"

namespace LibVellum {

// The handle of older scene files. The loaders of its owners turn it into a
// ControlPointVersioned, so a live scene never holds one; it only has to read, drag and report
// the end of a drag the way those files expect. Unlike its successor it tells its parent nothing
// while it moves, and it keeps a copy of a parent stroke's outline from the start of each drag.
class ControlPoint : public Sprite
{
    Q_OBJECT

public:
    ControlPoint();
    ~ControlPoint() override;

    int elementType() const override;
    // Keeps the handle's size on screen.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;

    int userData() const { return m_userData; }
    void setUserData(int userData) { m_userData = userData; }
    bool allowsMagnifier() const { return m_drag.allowsMagnifier(); }
    void setAllowMagnifier(bool allow) { m_drag.setAllowMagnifier(allow); }
    int activePointer() const { return m_drag.activePointer(); }
    Vector2 pressPosition() const { return m_drag.pressPosition(); }
    Vector2 lastDragPosition() const { return m_drag.lastDragPosition(); }

    // The parent stroke as the last drag found it.
    bool snapshotClosed() const { return m_snapshotClosed; }
    int snapshotRevision() const { return m_snapshotRevision; }
    const Path &snapshotPath() const { return m_snapshotPath; }

    void setAngle(float angle) override;
    void setPosition(const Vector2 &position) override;
    void translateBy(const Vector2 &delta) override;

    bool handleTouch(const TouchPoint &touch, ToolManager *manager) override;
    bool handleMouse(const MouseInputEvent &event, ToolManager *manager) override;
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
    void controlPointMoveCancelled();
    void controlPointLongPressed();

private:
    bool beginDrag(const std::weak_ptr<DrawContext> &context, const Vector2 &viewPosition,
                   int pointer);
    bool finishDrag(int pointer, ToolManager *manager);
    void takeParentSnapshot();

    int m_userData = 0;
    ControlPointDrag m_drag;
    bool m_snapshotClosed = false;
    int m_snapshotRevision = 0;
    Path m_snapshotPath;
};

} // namespace LibVellum
