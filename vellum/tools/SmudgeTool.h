#pragma once

#include "scene/ElementId.h"
#include "tools/AbstractTool.h"

namespace LibVellum {

class ToolManager;

// Drags photo pixels along the pointer: each drag adds one smudge stroke to the photo being
// smudged. Not in the tool table: the simulation tool owns it and hands it its input while it
// is in its smudge mode.
class SmudgeTool : public AbstractTool
{
    Q_OBJECT

public:
    // The canvas pixels a smudge takes along.
    static constexpr int DefaultSmudgeSize = 20;

    SmudgeTool(const QString &name, ToolManager *toolManager);
    ~SmudgeTool() override;

    int toolType() const override;
    bool wantsRawMouse(const MouseInputEvent &event) const override;
    bool wantsRawTouches(const TouchPointList &touches) const override;
    // Starts without a stroke, drag or macro.
    void activate() override;
    // Takes a stroke edit manipulator off the photo layer and hides the magnifier.
    void deactivate() override;
    void contextActionTriggered(int index) override;
    void touchesBegan(const TouchPointList &touches) override;
    void touchesMoved(const TouchPointList &touches) override;
    void touchesEnded(const TouchPointList &touches) override;
    void touchesCancelled(const TouchPointList &touches) override;

    int smudgeSize() const { return m_smudgeSize; }
    void setSmudgeSize(int size) { m_smudgeSize = size; }

Q_SIGNALS:
    // Smudging made the primary photo fully opaque.
    void activePhotoOpacityChanged();

private:
    static constexpr ElementId NoStroke = ElementId(-1);
    static constexpr int MousePointer = -1;

    ToolManager *m_toolManager;
    ElementId m_currentStrokeId = NoStroke;
    int m_activeTouchId = 0;
    int m_startPointId = MousePointer;
    bool m_macroOpen = false;
    bool m_moved = false;
    int m_smudgeSize = DefaultSmudgeSize;
};

} // namespace LibVellum
