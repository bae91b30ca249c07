#pragma once

#include "scene/ElementId.h"
#include "scene/Vector2.h"
#include "tools/AbstractTool.h"
#include "tools/UndoMacroGuard.h"

#include <QMetaObject>

#include <memory>

namespace LibVellum {

class ContentLayer;
class Layer;
class RenderPanel;
class Scene;
class SceneElement;
class SelectionBox;
class StrokeEditManip;
class ToolManager;
class TransformManip;

// The editor's default tool. Taps and a rubber band over empty canvas select, a press on a
// selected element drags the selection, a transform frame or a stroke-edit manipulator sits on
// the selection, the add/remove mode inserts and deletes the points of the edited stroke, the
// drawing attributes apply to the selected strokes, and the context actions mirror, duplicate
// and delete. Every change to the scene is one undo step.
//
// The selection is the scene's; the manipulators live in the active content layer's manipulator
// layer and are found there, never kept. GUI thread only; every scene access holds the scene's
// lock.
class SelectTransformTool : public AbstractTool
{
    Q_OBJECT

public:
    static constexpr int ToolType = 100;

    enum ContextAction { MirrorAction = 0, DuplicateAction = 1, DeleteAction = 2 };

    SelectTransformTool(const QString &name, ToolManager *manager);
    ~SelectTransformTool() override;

    int toolType() const override;
    bool wantsRawMouse(const MouseInputEvent &event) const override;
    bool wantsRawTouches(const TouchPointList &touches) const override;
    void activate() override;
    void deactivate() override;
    void setBrushColor(Color4ub color) override;
    void setBrushWidth(float radius) override;
    void setLineStyle(int lineStyle) override;
    void createContextActions() override;
    void contextActionTriggered(int index) override;
    void touchesBegan(const TouchPointList &touches) override;
    void touchesMoved(const TouchPointList &touches) override;
    void touchesEnded(const TouchPointList &touches) override;
    void touchesCancelled(const TouchPointList &touches) override;
    void mousePressed(const MouseInputEvent &event) override;
    void mouseReleased(const MouseInputEvent &event) override;
    void mouseMoved(const MouseInputEvent &event) override;
    bool handleGestureEvent(const GestureEvent &event) override;
    bool gestureNone(const GestureEvent &event) override;
    bool gestureStarted(const GestureEvent &event) override;
    bool gestureUpdated(const GestureEvent &event) override;
    bool gestureFinished(const GestureEvent &event) override;
    bool gestureCanceled(const GestureEvent &event) override;
    bool prepareDeactivation() override;

    // A stroke-edit manipulator for a single selected plain stroke or smile-curve guide; refused
    // while a transform frame is shown.
    virtual void createStrokeEditManip();
    // The view controllers pass true while a photo is being placed.
    virtual void createTransformManip(bool showAcceptButton);
    virtual void removeStrokeEditManip();
    // Only the first selected element: a plain stroke is opened or closed.
    virtual void toggleSelectedStrokeClosed();
    virtual void deleteSelection();
    // Copies of the selected plain strokes mirrored about the facial midline.
    virtual void mirrorSelection();
    virtual void duplicateSelection();
    virtual void switchToStrokeEditManip();
    // A tap of the add/remove mode at a scene point; true when it was used.
    virtual bool handleTapAddRemove(DrawContext *context, const Vector2 &scenePoint);
    virtual void removeTransformManip();
    virtual void removeSelectionBox();
    // Moves the first child of the first selected plain stroke onto its first path point, the
    // second onto the second and so on; not recorded for undo.
    virtual void alignChildrenToPath();

    bool addRemoveMode() const { return m_addRemoveMode; }
    void setAddRemoveMode(bool on);
    // While on, taps and the rubber band never change the selection.
    void setContentLayerSetupMode(bool on);
    // Lets a press on empty canvas start a rubber band.
    void setDefaultToolFlag(bool enabled) { m_selectionBoxEnabled = enabled; }
    // The inserting step of a tap in the add/remove mode: the point and the drag that follows
    // until the release are one "Add Point" undo step.
    void addPointAt(ElementId element, int index, const Vector2 &scenePoint);
    // Clones the selected plain strokes shifted by offset, or mirrored about the line through
    // mirrorA and mirrorB when those differ, and selects the copies; one undo step.
    void cloneSelection(const Vector2 &offset, const Vector2 &mirrorA, Vector2 mirrorB);

    // The rubber band while one is being drawn.
    const std::shared_ptr<SelectionBox> &selectionBox() const { return m_selectionBox; }

public Q_SLOTS:
    void toggleAddRemMode();

Q_SIGNALS:
    void transformModeChanged(bool on);
    void addRemoveModeChanged(bool on);
    void selectionBoundsChanged();
    void interactionFinished();
    void transformAccepted();
    void createdPointDragged();
    void strokeMirrored();
    void strokeDuplicated(uint newStrokeId);
    void strokeClosedChanged(uint elementId, bool closed);
    void singleStrokeSelected(uint elementId);

private Q_SLOTS:
    void strokeEditAccepted();
    void onSelectionChanged();

private:
    // What every operation reaches the scene through; any part may be empty.
    struct Canvas
    {
        std::shared_ptr<DrawContext> context;
        std::shared_ptr<RenderPanel> panel;
        std::shared_ptr<Scene> scene;
        std::shared_ptr<ContentLayer> content;
        Vector2 toScene(const Vector2 &viewPoint) const;
    };
    Canvas canvas() const;
    std::shared_ptr<Layer> manipLayer() const;
    std::shared_ptr<TransformManip> shownTransformManip() const;
    std::shared_ptr<StrokeEditManip> shownStrokeEditManip() const;
    bool editablePointAt(const Vector2 &viewPoint) const;
    // The selection drag's scale of pointer steps while the magnifier is open.
    float magnifierDamping(const Canvas &canvas) const;
    void setContextActionsEnabled(bool mirrorAndDelete, bool duplicate);
    void startSelectionBox(const Canvas &canvas, const Vector2 &scenePoint,
                           const Vector2 &viewPoint);
    void dragSelectionBox(const Canvas &canvas, const Vector2 &viewPoint);
    void moveSelection(const Canvas &canvas, const Vector2 &viewPoint);
    void recordSelectionMove(const Canvas &canvas);
    // Puts a selection drag that ends without a release back where it began.
    void cancelSelectionMove();
    // The transform frame, hidden while its elements were dragged, around them where they are now.
    void showFrameAgain();
    void dragPoint(const Canvas &canvas, const Vector2 &viewPoint);
    void deleteTappedPoint(const Canvas &canvas, const Vector2 &viewPoint);
    // The undo group of one attribute over the selected plain strokes.
    template <typename Change>
    void editSelectedStrokes(Change change);

    bool m_contentLayerSetupMode = false;
    bool m_addRemoveMode = false;
    bool m_movingSelection = false;
    Vector2 m_dragStartPoint;
    Vector2 m_dragLastPoint;
    // What the selection drag has moved the selection by so far: the magnifier damps and the
    // axis locks drop parts of the pointer's steps, so this is what the release records.
    Vector2 m_dragApplied;
    int m_dragTouchId = -1;
    int m_editVertexIndex = 0;
    ElementId m_editElementId = 0;
    bool m_vertexDragArmed = false;
    bool m_pointTapPending = false;
    std::shared_ptr<SelectionBox> m_selectionBox;
    bool m_selectionBoxEnabled = false;
    UndoMacroGuard m_addPointMacro;
    ToolManager *m_toolManager;
    QMetaObject::Connection m_selectionConnection;
};

} // namespace LibVellum
