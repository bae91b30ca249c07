#pragma once

#include "scene/Stroke.h"

#include <array>
#include <memory>

namespace LibVellum {

class ControlPointVersioned;
class SimulationComponent;
class UndoCommand;

// The frame with scale and move handles that the simulation tool puts on the selected fill. The
// frame always surrounds the fill's tooth outline, enlarged by a fifth; dragging a corner scales
// the fill's texture uniformly, an edge one axis, and the handle below the frame moves the
// texture under the outline. One handle drag is one "Fill Pinch/Pan" undo step, and its end
// stores the fill's placement in the simulation layer.
//
// Path point 0 is one corner of the frame and point 1 the opposite one. Handles 0 to 3 sit on
// the corners (x0, y0), (x1, y0), (x1, y1) and (x0, y1), 4 to 7 on the midpoints of the left,
// top, right and bottom edges, and the move handle below the bottom edge.
class SimulationTransformManip : public Stroke
{
    Q_OBJECT

public:
    enum Handle {
        MoveHandle = 8,
        HandleCount = 9,
    };
    // How far the frame reaches past the outline's half extents.
    static constexpr float FrameMargin = 1.2f;

    explicit SimulationTransformManip(const std::shared_ptr<SimulationComponent> &fill);
    ~SimulationTransformManip() override;

    // Makes the handles children and fits the frame around the outline.
    void invalidate() override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    // Initialises on the first frame and, when asked to, refits the frame and lays out the
    // handles at the panel's zoom.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;

    const std::shared_ptr<SimulationComponent> &target() const { return m_target; }
    const std::array<std::shared_ptr<ControlPointVersioned>, HandleCount> &handles() const
    {
        return m_handles;
    }
    Vector2 corner0() const;
    Vector2 corner1() const;

    void fitToTargets();
    // zoom: scene units per device pixel, for the move handle's gap below the frame.
    void layoutHandles(float zoom);

Q_SIGNALS:
    void transformManipInteractionStarted();
    void transformManipInteractionFinished();

private Q_SLOTS:
    void onHandleMoveStarted();
    // A cancelled drag ends as a finished one: the macro closes and the frame shows again.
    void onHandleMoveFinished();

private:
    void buildHandles();
    std::shared_ptr<Stroke> toothStroke() const;
    void storeTargetTransform() const;
    void pushOnStack(const std::shared_ptr<UndoCommand> &command) const;
    void scaleTarget(const Vector2 &factor) const;
    void moveTarget(const Vector2 &delta) const;

    std::shared_ptr<SimulationComponent> m_target;
    std::array<std::shared_ptr<ControlPointVersioned>, HandleCount> m_handles;
    Vector2 m_lastMovePosition;
    bool m_layoutPending = false;
    bool m_fitted = false;
    bool m_targetsPrepared = false;
    bool m_handlesAdopted = false;
    // Set while the frame places its own handles: those moves are no drags.
    bool m_placingHandles = false;
    bool m_dragUnderWay = false;
};

} // namespace LibVellum
