/*
 * Puts a rectangular frame with nine handles around a fill's tooth outline and turns handle drags
 * into undoable changes of the fill's texture. The start of a drag opens an undo macro, each
 * handle move recomputes the two frame corners and pushes at most one scale or anchor command, and
 * the end refits the frame, stores the placement and closes the macro. The corners before and
 * after a move serve as the measure of the change; the next Update then puts the frame back around
 * the outline.
 */
#include "tools/SimulationTransformManip.h"

#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/DrawContext.h"
#include "tools/EditSpriteCommand.h"
#include "tools/RenderPanel.h"
#include "tools/UndoStack.h"

#include <QScopedValueRollback>

#include <cmath>

namespace LibVellum {

namespace {

const Color4ub FrameColor(252, 192, 144, 255);
constexpr float FrameRadius = 2.0f;
// Changes this small are rounding, not a drag.
constexpr float NegligibleScale = 0.001f;
constexpr float NegligibleMove = 0.001f;

bool isHorizontalEdge(int handle)
{
    return handle == 4 || handle == 6;
}

bool isVerticalEdge(int handle)
{
    return handle == 5 || handle == 7;
}

// EXIF orientations 6 and 8 turn the image by a quarter: its x axis is the frame's y axis.
bool isQuarterTurned(int exifOrientation)
{
    return exifOrientation == 6 || exifOrientation == 8;
}

Vector2 projected(const Vector2 &q, const Vector2 &a, const Vector2 &b)
{
    Vector2 out;
    Vector2::projectOntoLine(q, out, a, b);
    return out;
}

} // namespace

SimulationTransformManip::SimulationTransformManip(const std::shared_ptr<SimulationComponent> &fill)
    : Stroke(Meshing::RectangleMeshing)
    , m_target(fill)
{
    setTracksModifications(false);
    setBrushColor(FrameColor);
    setBrushRadius(FrameRadius);
    buildHandles();
}

SimulationTransformManip::~SimulationTransformManip() = default;

// The two points are placeholders that fitToTargets overwrites, but they have to exist because the
// corners are read and set by index. Each handle carries its number, by which
// childControlPointMoved later chooses the kind of drag.
void SimulationTransformManip::buildHandles()
{
    appendPathPoint(Vector2(0.0f, 0.0f));
    appendPathPoint(Vector2(100.0f, 100.0f));
    for (int n = 0; n < HandleCount; ++n) {
        auto handle = std::make_shared<ControlPointVersioned>(n);
        handle->setColor(Color4ub::White);
        handle->setTexture(Texture2D::fromFileHiDpi(
            n == MoveHandle ? QStringLiteral(":/Manip/mask_moveHandle.png")
                            : QStringLiteral(":/Manip/mask_scale_cp.png"),
            FilterLinear, WrapClampToEdge));
        connect(handle.get(), &ControlPointVersioned::controlPointMoveStarted, this,
                &SimulationTransformManip::onHandleMoveStarted);
        connect(handle.get(), &ControlPointVersioned::controlPointMoveFinished, this,
                &SimulationTransformManip::onHandleMoveFinished);
        connect(handle.get(), &ControlPointVersioned::controlPointMoveCancelled, this,
                &SimulationTransformManip::onHandleMoveFinished);
        m_handles[n] = std::move(handle);
    }
}

Vector2 SimulationTransformManip::corner0() const
{
    return path()->pointAt(0);
}

Vector2 SimulationTransformManip::corner1() const
{
    return path()->pointAt(1);
}

void SimulationTransformManip::invalidate()
{
    Stroke::invalidate();
    if (!m_handlesAdopted) {
        const QScopedValueRollback<bool> placing(m_placingHandles, true);
        for (const std::shared_ptr<ControlPointVersioned> &handle : m_handles) {
            addChild(handle);
            handle->setTracksModifications(false);
        }
        m_handlesAdopted = true;
    }
    markPathChanged();
    worldTransform();
    updateGeometry();
    fitToTargets();
    m_fitted = true;
    m_layoutPending = true;
}

// Looks the outline up by id on each call instead of holding it. The result is null without a
// scene or content layer, or when the element is no stroke, so callers have to test it.
std::shared_ptr<Stroke> SimulationTransformManip::toothStroke() const
{
    const std::shared_ptr<ContentLayer> content = scene() ? scene()->activeContentLayer() : nullptr;
    const Pointer element = content ? content->elementById(m_target->associatedStrokeId()) : nullptr;
    return std::dynamic_pointer_cast<Stroke>(element);
}

void SimulationTransformManip::fitToTargets()
{
    AABB box;
    if (const std::shared_ptr<Stroke> stroke = toothStroke())
        AABB::merge(box, stroke->localBounds());
    // offset holds the half extents, so an outline 100 wide and 50 high gives e = (60, 30) and a
    // frame of 120 by 60 around the same centre.
    const Vector2 e = box.offset * FrameMargin;
    setPathPoint(0, box.center - e);
    setPathPoint(1, box.center + e);
    bumpTransformVersion();
    markPathChanged();
    worldTransform();
    m_layoutPending = true;
}

void SimulationTransformManip::layoutHandles(float zoom)
{
    const Vector2 p0 = corner0();
    const Vector2 p1 = corner1();
    const float xm = (p0.x + p1.x) * 0.5f;
    const float ym = (p0.y + p1.y) * 0.5f;
    const std::array<Vector2, MoveHandle> places = {
        p0, Vector2(p1.x, p0.y), p1, Vector2(p0.x, p1.y),
        Vector2(p0.x, ym), Vector2(xm, p0.y), Vector2(p1.x, ym), Vector2(xm, p1.y),
    };
    const std::shared_ptr<Texture2D> &moveTexture = m_handles[MoveHandle]->texture();
    // The gap is the handle's own texture width on screen: 40 pixels at a zoom of 0.5 make 20
    // scene units. Without a texture it is 0 and the move handle lies on the bottom edge handle.
    const float gap = float(moveTexture ? moveTexture->width() : 0) * zoom;

    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    for (int n = 0; n < MoveHandle; ++n)
        m_handles[n]->setPositionIfMoved(places[n]);
    m_handles[MoveHandle]->setPositionIfMoved(Vector2(xm, p1.y + gap));
    // The next move drag is measured from here; an older position would add the distance of the
    // refit to the texture's move.
    m_lastMovePosition = m_handles[MoveHandle]->position();
    m_layoutPending = false;
    markPathChanged();
}

void SimulationTransformManip::Update(const std::shared_ptr<const RenderPanel> &panel,
                                      const DrawContext *context)
{
    if (!m_fitted)
        invalidate();
    Stroke::Update(panel, context);
    if (!m_targetsPrepared) {
        const std::shared_ptr<Stroke> stroke = toothStroke();
        const std::shared_ptr<RenderPanel> active =
            context ? context->renderPanel(context->activeRenderPanelIndex()) : nullptr;
        if (stroke && active)
            stroke->prepareResources(active);
        m_targetsPrepared = true;
    }
    // fitToTargets raises the flag again and layoutHandles clears it. In the opposite order the
    // handles would land on old corners and the layout would repeat on every frame.
    if (m_layoutPending) {
        fitToTargets();
        layoutHandles(panel ? panel->view().zoom() : 1.0f);
    }
}

// Turns the new position of one handle into new frame corners, then into a texture change. Corner
// and edge drags move opposite sides by equal and opposite amounts, so the centre stays put; the
// move handle shifts both corners alike.
void SimulationTransformManip::childControlPointMoved(const Pointer &controlPoint,
                                                      const Vector2 &q)
{
    if (m_placingHandles || !m_dragUnderWay)
        return;
    const auto handle = std::dynamic_pointer_cast<ControlPointVersioned>(controlPoint);
    if (!handle)
        return;
    const int index = handle->userData();
    const Vector2 p0 = corner0();
    const Vector2 p1 = corner1();
    const Vector2 c = (p0 + p1) * 0.5f;
    const float diagonal = (p1 - p0).length();
    markMeshDirty();

    Vector2 n0 = p0;
    Vector2 n1 = p1;
    Vector2 moved;
    switch (index) {
    // Projecting onto the diagonal keeps the proportions. With corners (0, 0) and (100, 100),
    // dragging to (-10, -10) gives corners (-10, -10) and (110, 110), a factor of 1.2.
    case 0: {
        const Vector2 d = projected(q, c, p0) - p0;
        n0 = p0 + d;
        n1 = p1 - d;
        break;
    }
    // This corner has the x of p1 and the y of p0, so d is split between the two points and
    // mirrored on the other side.
    case 1: {
        const Vector2 d = projected(q, c, Vector2(p1.x, p0.y)) - Vector2(p1.x, p0.y);
        n0 = p0 + Vector2(-d.x, d.y);
        n1 = p1 + Vector2(d.x, -d.y);
        break;
    }
    case 2: {
        const Vector2 d = projected(q, c, p1) - p1;
        n0 = p0 - d;
        n1 = p1 + d;
        break;
    }
    case 3: {
        const Vector2 d = projected(q, c, Vector2(p0.x, p1.y)) - Vector2(p0.x, p1.y);
        n0 = p0 + Vector2(d.x, -d.y);
        n1 = p1 + Vector2(-d.x, d.y);
        break;
    }
    case 4:
    case 5: {
        const Vector2 d = index == 4 ? Vector2(q.x - p0.x, 0.0f) : Vector2(0.0f, q.y - p0.y);
        n0 = p0 + d;
        n1 = p1 - d;
        break;
    }
    case 6:
    case 7: {
        const Vector2 d = index == 6 ? Vector2(q.x - p1.x, 0.0f) : Vector2(0.0f, q.y - p1.y);
        n0 = p0 - d;
        n1 = p1 + d;
        break;
    }
    case MoveHandle:
        moved = q - m_lastMovePosition;
        // Advancing the reference makes each step relative to the one before, so several moves
        // between two frames are not counted twice.
        m_lastMovePosition = q;
        n0 = p0 + moved;
        n1 = p1 + moved;
        break;
    default:
        return;
    }
    setPathPoint(0, n0);
    setPathPoint(1, n1);
    Q_EMIT strokePathModified();
    m_layoutPending = true;

    if (index == MoveHandle) {
        if (moved.length() > NegligibleMove)
            moveTarget(moved);
        return;
    }
    // A frame without extent has no ratio to scale by.
    const float f = (n1 - n0).length() / diagonal;
    if (!std::isfinite(f) || !(std::fabs(f - 1.0f) > NegligibleScale))
        return;
    // f compares diagonals for edges too: widening a 100 by 100 frame to 120 by 100 gives about
    // 1.10, applied to x alone.
    const float sx = isVerticalEdge(index) ? 1.0f : f;
    const float sy = isHorizontalEdge(index) ? 1.0f : f;
    // For a quarter-turned image the axes trade places, so a frame factor of (1.1, 1) reaches the
    // fill as (1, 1.1).
    scaleTarget(isQuarterTurned(m_target->exifTag()) ? Vector2(sy, sx) : Vector2(sx, sy));
}

void SimulationTransformManip::scaleTarget(const Vector2 &factor) const
{
    auto command = std::make_shared<EditSpriteCommand>(m_target.get());
    command->newState().multiplyScale(factor);
    pushOnStack(command);
}

void SimulationTransformManip::moveTarget(const Vector2 &delta) const
{
    // The outline stays and the texture slides under it, so the anchor goes the opposite way, in
    // the texture's own units. With scale 2 and angle 0, a move of (10, 4) shifts the anchor by
    // (-5, -2).
    const Vector2 s = m_target->scale();
    Vector2 offset(-delta.x / s.x, -delta.y / s.y);
    offset.rotate(-m_target->angle());
    // A fill scaled to nothing on an axis has no anchor offset that moves it.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    auto command = std::make_shared<EditSpriteCommand>(m_target.get());
    command->newState().offsetAnchor(offset);
    pushOnStack(command);
}

void SimulationTransformManip::pushOnStack(const std::shared_ptr<UndoCommand> &command) const
{
    if (scene())
        scene()->undoStack()->push(command);
}

void SimulationTransformManip::onHandleMoveStarted()
{
    if (scene())
        scene()->undoStack()->beginMacro(QStringLiteral("Fill Pinch/Pan"));
    m_dragUnderWay = true;
    setActive(false, true);
    Q_EMIT transformManipInteractionStarted();
}

void SimulationTransformManip::onHandleMoveFinished()
{
    // Finish and cancel both arrive here. The flag lets one call through per started drag, which
    // keeps endMacro paired with beginMacro.
    if (!m_dragUnderWay)
        return;
    m_dragUnderWay = false;
    fitToTargets();
    storeTargetTransform();
    if (scene())
        scene()->undoStack()->endMacro();
    setActive(true, true);
    Q_EMIT transformManipInteractionFinished();
}

void SimulationTransformManip::storeTargetTransform() const
{
    const std::shared_ptr<ContentLayer> content = scene() ? scene()->activeContentLayer() : nullptr;
    const std::shared_ptr<VirizSimulationLayer> layer =
        content ? content->virizSimulationLayer() : nullptr;
    m_target->storeTransforms();
    if (!layer)
        return;
    // This is the fill's parent, not the outline that the method of the same name finds by id.
    const auto toothStroke = std::dynamic_pointer_cast<Stroke>(m_target->parent());
    QString name;
    // The layer keeps placements by name and stroke id. A tiled fill is named by the source path
    // of its tiles, another one by its parent's template path; with neither, the layer gets no
    // entry.
    if (const Texture2DSplit *tiles = m_target->tiledTexture())
        name = tiles->coordinator()->sourcePath();
    else if (toothStroke)
        name = toothStroke->templateBasePath();
    else
        return;
    const int strokeId = toothStroke ? int(toothStroke->elementId())
                                     : int(m_target->associatedStrokeId());
    layer->setComponentTransform(name, strokeId, m_target->anchor(), m_target->scale(),
                                 m_target->position(), m_target->angle());
}

} // namespace LibVellum
