#pragma once

#include "render/TouchListEvent.h"
#include "scene/Color4ub.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace LibVellum {

class DrawContext;
class GestureEvent;
class MouseInputEvent;
class ToolContextAction;
class ToolManager;

// The base of every editing tool of the canvas. The tool manager activates and deactivates
// tools, forwards the drawing attributes to the active one and hands it the input records that
// no scene element took; the base turns those records into calls of the matching handler.
class AbstractTool : public QObject
{
    Q_OBJECT

public:
    using ContextActionList = std::vector<std::shared_ptr<ToolContextAction>>;

    AbstractTool(const QString &name, const std::weak_ptr<DrawContext> &drawContext);
    ~AbstractTool() override;

    // Display name, already translated.
    QString name() const { return m_name; }
    // The tool picker shows "qrc:/resources/Tool/" + icon name + ".png".
    QString iconName() const { return m_iconName; }
    // Announces the name, changed or not.
    void setIconName(const QString &iconName);
    int toolId() const { return m_toolId; }
    std::weak_ptr<DrawContext> drawContext() const { return m_drawContext; }
    // The canvas replaced its draw context with its render node. A tool that keeps sub-tools
    // hands it on to them.
    virtual void setDrawContext(const std::weak_ptr<DrawContext> &drawContext);

    void addContextAction(const std::shared_ptr<ToolContextAction> &action);
    // The first call has the tool create its actions; later calls answer the same list.
    const ContextActionList &contextActions();

    // Calls the handler of the record's action; other actions are ignored.
    void handleMouseEvent(const MouseInputEvent &event);
    // Calls the handler of each touch state that occurs, in the order began, moved, ended,
    // cancelled, with the points of that state in list order.
    void handleTouchEvent(const TouchPointList &touches);

    // 100 select and transform; 101 tooth brush, shape and smudge; 102 measure; 105 simulation;
    // 106 lip mask. Several tools may share a code.
    virtual int toolType() const = 0;
    virtual bool isMeasureTool() const;
    // True takes the mouse past the scene elements: presses are not hit-tested.
    virtual bool wantsRawMouse(const MouseInputEvent &event) const;
    // True takes touches past the scene elements while no element holds a pointer.
    virtual bool wantsRawTouches(const TouchPointList &touches) const;
    virtual void activate();
    virtual void deactivate();
    // Abandons a stroke in progress.
    virtual void cancelDrawing();
    virtual void setBrushColor(Color4ub color);
    virtual void setBrushWidth(float radius);
    virtual void setLineStyle(int lineStyle);
    // Fills the action list through addContextAction().
    virtual void createContextActions();
    // The index of the pressed action in the list.
    virtual void contextActionTriggered(int index) = 0;
    virtual void touchesBegan(const TouchPointList &touches) = 0;
    virtual void touchesMoved(const TouchPointList &touches) = 0;
    virtual void touchesEnded(const TouchPointList &touches) = 0;
    virtual void touchesCancelled(const TouchPointList &touches) = 0;
    virtual void mousePressed(const MouseInputEvent &event);
    virtual void mouseReleased(const MouseInputEvent &event);
    virtual void mouseMoved(const MouseInputEvent &event);
    virtual void mouseOtherAction(const MouseInputEvent &event);
    virtual bool isSimulationTool() const;
    // Calls the handler of the record's state (Qt::GestureState numbering) and answers its
    // result; false for any other state. A false answer leaves the gesture to the canvas.
    virtual bool handleGestureEvent(const GestureEvent &event);
    virtual bool gestureNone(const GestureEvent &event);
    virtual bool gestureStarted(const GestureEvent &event);
    virtual bool gestureUpdated(const GestureEvent &event);
    virtual bool gestureFinished(const GestureEvent &event);
    virtual bool gestureCanceled(const GestureEvent &event);
    // Asked before deactivate(); the answer is not used.
    virtual bool prepareDeactivation();
    // reason may be null.
    virtual bool canActivateTool(int *reason);

Q_SIGNALS:
    void iconNameChanged();

protected:
    // Ends the drawing in progress and activates the table's select tool.
    void returnToSelectTool(ToolManager *toolManager);

private:
    bool m_actionsBuilt = false;
    QString m_name;
    QString m_iconName;
    std::weak_ptr<DrawContext> m_drawContext;
    int m_toolId;
    ContextActionList m_contextActions;
};

} // namespace LibVellum
