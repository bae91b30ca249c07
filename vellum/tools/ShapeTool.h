#pragma once

#include "tools/BrushTool.h"

namespace LibVellum {

// Draws open shapes: a spline through clicked points (Curve), a straight two-point line that may
// snap to 15-degree directions (Line), an axis-aligned rectangle dragged from a corner
// (Rectangle) and a freehand line (Sketch). Finishing a shape returns to the select tool.
class ShapeTool : public BrushTool
{
    Q_OBJECT

public:
    enum ShapeMode { Curve = 1, Line = 2, Rectangle = 3, Sketch = 4 };

    ShapeTool(const QString &name, ToolManager *toolManager, int controlPointMode);
    ~ShapeTool() override;

    void createContextActions() override;
    void contextActionTriggered(int index) override;
    // Line and Rectangle take no touches.
    void touchesBegan(const TouchPointList &touches) override;
    void touchesMoved(const TouchPointList &touches) override;
    void touchesEnded(const TouchPointList &touches) override;
    void touchesCancelled(const TouchPointList &touches) override;
    void mousePressed(const MouseInputEvent &event) override;
    void mouseReleased(const MouseInputEvent &event) override;
    void mouseMoved(const MouseInputEvent &event) override;
    // With angle snap on in Line mode, turns the line's direction toward zero to a multiple of
    // 15 degrees, keeping its length.
    void constrainPoint(Vector2 &point) override;

    int shapeMode() const { return m_shapeMode; }
    bool angleSnap() const { return m_angleSnap; }

private:
    bool takesTouches() const { return m_shapeMode == Curve || m_shapeMode == Sketch; }

    int m_shapeMode = Curve;
    bool m_angleSnap = false;
};

} // namespace LibVellum
