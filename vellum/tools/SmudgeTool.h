#pragma once

#include "scene/ElementId.h"
#include "scene/Vector2.h"
#include "tools/AbstractTool.h"

#include <memory>

namespace LibVellum {

class DistortionStroke;
class Scene;
class SceneView;
class Sprite;
class ToolManager;

// Drags photo pixels along the pointer: each drag adds one smudge stroke to the photo being
// smudged. Not in the tool table: the simulation tool owns it and hands it its input while it
// is in its smudge mode. One drag is one undo step.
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
    // Takes a stroke edit manipulator off the photo layer and hides the magnifier; a drag under
    // way ends as cancelDrawing() ends it.
    void deactivate() override;
    // Keeps the stroke drawn so far as one step.
    void cancelDrawing() override;
    void contextActionTriggered(int index) override;
    void touchesBegan(const TouchPointList &touches) override;
    void touchesMoved(const TouchPointList &touches) override;
    void touchesEnded(const TouchPointList &touches) override;
    // Takes the drag's stroke back.
    void touchesCancelled(const TouchPointList &touches) override;
    void mousePressed(const MouseInputEvent &event) override;
    void mouseReleased(const MouseInputEvent &event) override;
    void mouseMoved(const MouseInputEvent &event) override;

    int smudgeSize() const { return m_smudgeSize; }
    void setSmudgeSize(int size) { m_smudgeSize = size; }

    // The photo of the scene's active photo tag, else the primary photo; null when there is
    // neither.
    std::shared_ptr<Sprite> smudgePhoto() const;
    std::shared_ptr<DistortionStroke> currentSmudgeStroke() const;

Q_SIGNALS:
    // Smudging made the primary photo fully opaque.
    void activePhotoOpacityChanged();

private:
    static constexpr ElementId NoStroke = ElementId(-1);
    static constexpr int MousePointer = -1;
    static constexpr int NoPointer = -1;

    std::shared_ptr<Scene> scene() const;
    const SceneView *view() const;
    void createSmudgeStroke();
    void extendSmudgeStroke(int pointer, const Vector2 &viewPoint);
    void beginFirstSegment(DistortionStroke &stroke, const Sprite &photo, const Vector2 &viewPoint);
    // touchEnd: the release point goes straight onto the path, without the stroke's spacing.
    void finishDrag(const Vector2 &viewPoint, bool touchEnd);
    void closeMacro();
    void clearDragState();

    ToolManager *m_toolManager;
    ElementId m_currentStrokeId = NoStroke;
    int m_activeTouchId = 0;
    int m_startPointId = NoPointer;
    Vector2 m_startPosition;
    bool m_macroOpen = false;
    bool m_moved = false;
    // Whether the undo stack was clean before the drag's macro opened.
    bool m_cleanBeforeDrag = false;
    int m_smudgeSize = DefaultSmudgeSize;
};

} // namespace LibVellum
