#pragma once

#include "scene/ElementId.h"
#include "scene/Vector2.h"
#include "tools/AbstractTool.h"

#include <memory>

namespace LibVellum {

class ControlPointVersioned;
class Scene;
class Stroke;
class StrokeEditManip;
class ToolManager;
class UndoCommand;

// Draws strokes on the design canvas. In control-point mode every click or tap places a vertex of
// an outline that the user can drag, insert into and thin out; in closed-stroke mode accepting the
// outline closes it into a tooth. In freehand mode a stroke follows the pointer. Everything done
// to one stroke is one undo step: the stroke's "anonymous" macro stays open until the stroke ends.
class BrushTool : public AbstractTool
{
    Q_OBJECT

public:
    BrushTool(const QString &name, ToolManager *toolManager, int controlPointMode);
    ~BrushTool() override;

    int toolType() const override;
    void activate() override;
    // Takes the outline's manipulator off the canvas and ends the stroke in progress.
    void deactivate() override;
    // Ends the stroke in progress, which stays in the scene, and closes every macro its gesture
    // opened.
    void cancelDrawing() override;
    void contextActionTriggered(int index) override;
    void touchesBegan(const TouchPointList &touches) override;
    void touchesMoved(const TouchPointList &touches) override;
    void touchesEnded(const TouchPointList &touches) override;
    void touchesCancelled(const TouchPointList &touches) override;
    void mousePressed(const MouseInputEvent &event) override;
    void mouseReleased(const MouseInputEvent &event) override;
    void mouseMoved(const MouseInputEvent &event) override;
    // Every long press is taken; in control-point mode it opens the loupe at the pressed point.
    bool gestureStarted(const GestureEvent &event) override;

    // Closes an outline of three or more points into a tooth and returns to the select tool.
    virtual void finishClosedStroke();
    virtual bool isFreehand() const;
    // Adjusts a candidate point of the stroke in progress; the brush leaves it as it is.
    virtual void constrainPoint(Vector2 &point);

    bool closedStrokeMode() const { return m_closedStrokeMode; }
    void setClosedStrokeMode(bool closed) { m_closedStrokeMode = closed; }
    int controlPointMode() const { return m_controlPointMode; }
    void setControlPointMode(int mode) { m_controlPointMode = mode; }

    std::shared_ptr<Stroke> currentStroke() const;
    // Creates the stroke in progress (meshing 0 polyline, 2 spline) in the active design layer.
    std::shared_ptr<Stroke> beginStroke(int meshingType, bool acceptButtonShown);
    std::shared_ptr<ControlPointVersioned> hitControlPoint(const Vector2 &scenePoint) const;
    // Adds a vertex inside an "Insert point" step and answers its index.
    int insertPoint(const Vector2 &scenePoint);

public Q_SLOTS:
    void completeLine();

Q_SIGNALS:
    void closedStrokeCreated(uint strokeId);

protected:
    ToolManager *toolManager() const { return m_toolManager; }
    std::shared_ptr<Scene> scene() const;
    Vector2 toScene(const Vector2 &viewPoint) const;
    // The shared steps of a press, a move and a release at a view point, mouse or touch.
    void pressAt(const Vector2 &viewPoint);
    void moveTo(const Vector2 &viewPoint);
    void releaseAt(const Vector2 &viewPoint);

private:
    static constexpr ElementId NoStroke = ElementId(-1);

    void beginPointStep(const std::shared_ptr<Scene> &scene, const QString &name);
    void pushCommand(const std::shared_ptr<UndoCommand> &command);
    void clearPressState();

    ToolManager *m_toolManager;
    ElementId m_currentStrokeId = NoStroke;
    int m_trackedTouchId = 0;
    bool m_pointMacroOpen = false;
    // Whether the stack was clean when the press opened its point step: a cancelled press
    // leaves it so.
    bool m_cleanBeforePoint = false;
    bool m_moved = false;
    bool m_vertexPressed = false;
    int m_editedVertexIndex = 0;
    Vector2 m_dragOrigin;
    int m_controlPointMode;
    bool m_closedStrokeMode = false;
    // The outline's manipulator. Kept after it leaves the scene: its accept button may still be
    // delivering the press that ended the outline.
    std::shared_ptr<StrokeEditManip> m_manip;
};

} // namespace LibVellum
