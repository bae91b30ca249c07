#pragma once

#include "scene/Matrix3.h"
#include "scene/Stroke.h"

#include <array>
#include <memory>

namespace LibVellum {

class ControlPointVersioned;
class ManipButton;
class ToolManager;

// The free-transform frame around the selected elements: a thin closed rectangle with eight
// scale handles on its corners and edge midpoints, a rotate handle above it, a move handle below
// it and an accept button. A handle drag transforms the frame and, live, the targets; its release
// records the whole change as one "FreeTransform" command. A cancelled drag takes the live change
// back.
//
// Path points 0 to 3 are the corners top-left, top-right, bottom-right and bottom-left; point 4
// repeats the first. Handles 0, 2, 4, 6 sit on the corners, 1, 3, 5, 7 on the midpoints of the
// edges from corner n to corner n + 1, 8 rotates and 9 moves.
class TransformManip : public Stroke
{
    Q_OBJECT

public:
    enum Handle {
        RotateHandle = 8,
        MoveHandle = 9,
        HandleCount = 10,
    };
    // The select tool's mask: the four corners and the left and right edge handles scale about
    // the frame's centre.
    static constexpr quint32 SymmetricCornersAndSides = 0xdd;

    TransformManip(const SceneElement::List &targets, ToolManager *toolManager);
    ~TransformManip() override;

    int elementType() const override;
    // Fits the frame to the targets and creates the handles and the accept button.
    void invalidate() override;
    void childControlPointDragStarted(const Pointer &controlPoint) override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    // Initialises on the first frame, places the accept button and lays out the handles.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    virtual void updateHandles();
    virtual void layoutHandles(const AABB &frameBounds);

    void setAcceptButtonShown(bool shown);
    void setEdgeHandlesShown(bool shown);
    void setHandlesAllowMagnifier(bool allow);
    void setSymmetricHandleMask(quint32 mask) { m_symmetricHandleMask = mask; }
    quint32 symmetricHandleMask() const { return m_symmetricHandleMask; }

    bool hasTarget(const SceneElement::Pointer &element) const;
    // Whether the scene point lies on the frame's area, its edges included.
    bool frameContains(const Vector2 &scenePoint) const;
    // Whether the frame is, on one of its axes, no larger on screen than the smallest size a
    // resize leaves it: a press anywhere on it also reaches an outline running along its edge.
    bool isSmallOnScreen() const;
    const SceneElement::List &targets() const { return m_targets; }
    // Re-fits the frame to the targets' boxes, after a target's path changed.
    void fitToTargets();
    // Transforms the frame by m and adds angle to its rotation: the undo and redo of the frame's
    // commands.
    void applyFrameTransform(const Matrix3 &m, float angle);
    // Maps the corners the frame was last fitted to onto the current corners.
    Matrix3 frameTransform() const;
    Vector2 corner(int index) const;
    float rotationTotal() const { return m_rotationTotal; }

    bool isInitialized() const { return m_initialized; }
    const QList<std::shared_ptr<ControlPointVersioned>> &handles() const { return m_handles; }
    const std::shared_ptr<ManipButton> &acceptButton() const { return m_acceptButton; }

Q_SIGNALS:
    void interactionStarted();
    void interactionUpdated();
    void interactionFinished();
    void accepted();

public Q_SLOTS:
    void handleMoveStarted();
    void handleMoveFinished();
    void handleMoveCancelled();

private:
    using Corners = std::array<Vector2, 4>;

    void createHandle(int index, int textureKey);
    // A box without width or height is widened to one scene unit on that axis, so the frame
    // always spans a plane and its transform stays invertible.
    void setFrameRect(AABB box);
    AABB targetBounds() const;
    Corners corners() const;
    void setCorners(const Corners &corners);
    void scaleByHandle(int index, const Vector2 &delta);
    void applyToTargets();
    void commitTransform();
    // A step that would flatten the frame or make its transform non-finite is refused.
    bool isUsableFrame(const Corners &corners) const;

    struct ViewScale
    {
        float zoom = 1.0f;
        float contentScale = 1.0f;
    };
    // The active panel's zoom and the draw context's content scale, 1 each without them.
    ViewScale viewScale() const;
    // The smallest width or height, in scene units, that a resize leaves the frame.
    float smallestResizeExtent() const;
    // The share (0 to 1) of a scale handle's step from before to after that keeps the frame at
    // least its smallest size on each axis the step shrinks.
    float resizeShare(const Corners &before, const Corners &after) const;

    SceneElement::List m_targets;
    QList<std::shared_ptr<ControlPointVersioned>> m_handles;
    Vector2 m_lastDragPosition;
    bool m_edgeHandlesShown = true;
    bool m_handlesAllowMagnifier = true;
    std::array<Vector2, 3> m_referenceCorners;
    Matrix3 m_appliedTransform;
    Matrix3 m_committedTransform;
    float m_rotationTotal = 0.0f;
    float m_committedRotation = 0.0f;
    ToolManager *m_toolManager;
    quint32 m_symmetricHandleMask = 0;
    bool m_initialized = false;
    std::shared_ptr<ManipButton> m_acceptButton;
    bool m_acceptButtonShown = false;
    // Set while the frame places its own handles.
    bool m_placingHandles = false;
    // The drag under way: where the frame stood when it began.
    bool m_dragUnderWay = false;
    Corners m_dragStartCorners;
    float m_dragStartRotation = 0.0f;
};

} // namespace LibVellum
