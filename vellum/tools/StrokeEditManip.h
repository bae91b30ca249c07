#pragma once

#include "scene/SceneElement.h"
#include "tools/UndoMacroGuard.h"

#include <memory>

namespace LibVellum {

class ControlPointVersioned;
class ManipButton;
class Stroke;
class Texture2D;
class UndoCommand;

// The on-canvas editor of one stroke's outline: a handle on every path point, a move handle below
// the stroke's box that drags the whole stroke, an accept button and, on request, a symmetry
// button that mirrors the first half of the outline onto the second. Every handle drag is one
// "Move point" undo step of path commands on the stroke, which the manipulator finds by id in the
// active content layer of its draw context's active panel.
//
// The manipulator places its own handles (layout, rebuilds); those placements never count as
// drags, so laying it out never pushes a command.
class StrokeEditManip : public SceneElement
{
    Q_OBJECT

public:
    // Without a vertex texture the registered vertex handle image is used.
    StrokeEditManip(ElementId strokeId, const std::weak_ptr<DrawContext> &drawContext,
                    const std::shared_ptr<Texture2D> &vertexTexture = {});
    ~StrokeEditManip() override;

    int elementType() const override;
    // Creates the move handle (unless disabled) and the accept button.
    void invalidate() override;
    // The edited stroke's box in the manipulator's frame.
    AABB localBounds() const override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    void updateGeometry() override;
    // Lays out the move handle and the buttons.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    void prepareResources(const std::shared_ptr<RenderPanel> &panel) override;
    bool tracksModifications() const override;

    ElementId strokeId() const { return m_strokeId; }
    // The next layout shows or hides the accept button.
    void setAcceptButtonShown(bool shown);
    // These two count only before the manipulator is initialised.
    void setMoveHandleEnabled(bool enabled);
    void setOrangeAcceptButton();
    void setSymmetryButtonShown(bool shown);
    // Brings the vertex handles in line with the stroke's path: they follow moved points, and a
    // path that gained or lost points gets a new set.
    void rebuildControlPoints();

    bool isInitialized() const { return m_initialized; }
    const std::shared_ptr<ControlPointVersioned> &moveHandle() const { return m_moveHandle; }
    const std::shared_ptr<ManipButton> &acceptButton() const { return m_acceptButton; }
    const std::shared_ptr<ManipButton> &symmetryButton() const { return m_symmetryButton; }
    const QList<std::shared_ptr<ControlPointVersioned>> &vertexHandles() const
    {
        return m_vertexHandles;
    }

Q_SIGNALS:
    void accepted();
    void rejected();

public Q_SLOTS:
    void pointMoveStarted();
    void pointMoveFinished();
    void pointMoveCancelled();

private Q_SLOTS:
    void symmetryClicked();
    void addAcceptButton();

private:
    struct StrokeInScene
    {
        std::shared_ptr<Scene> scene;
        std::shared_ptr<Stroke> stroke;
    };
    StrokeInScene findStroke() const;
    AABB strokeBox(const std::shared_ptr<Stroke> &stroke) const;
    // Where path point i of the stroke lies in the manipulator's frame.
    Vector2 handlePosition(const Stroke &stroke, int index) const;
    void connectHandle(const std::shared_ptr<ControlPointVersioned> &handle);
    void pushCommand(const std::shared_ptr<Scene> &scene, std::shared_ptr<UndoCommand> command);

    ElementId m_strokeId;
    std::shared_ptr<ControlPointVersioned> m_moveHandle;
    std::shared_ptr<ManipButton> m_symmetryButton;
    std::shared_ptr<ManipButton> m_acceptButton;
    Vector2 m_lastMoveHandlePosition;
    QList<std::shared_ptr<ControlPointVersioned>> m_vertexHandles;
    std::weak_ptr<DrawContext> m_drawContext;
    std::shared_ptr<Texture2D> m_vertexTexture;
    bool m_initialized = false;
    bool m_acceptButtonShown = false;
    bool m_moveHandleEnabled = true;
    bool m_orangeAcceptButton = false;
    // Set while the manipulator places its own handles.
    bool m_placingHandles = false;
    UndoMacroGuard m_drag;
};

} // namespace LibVellum
