#include "tools/TransformManip.h"

#include "render/TextureRegistry.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/ManipButton.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"
#include "tools/TransformManipCommand.h"

#include <QScopedValueRollback>

#include <algorithm>

#include <cmath>
#include <utility>

namespace LibVellum {

namespace {

constexpr int ScaleHandleTextureKey = 112;
constexpr int RotateHandleTextureKey = 109;
// Distance of the rotate and move handles from the frame, and of the accept button below it,
// in device pixels.
constexpr float HandleGap = 40.0f;
constexpr float AcceptButtonGap = 36.0f;
// A frame spans at least this much on each axis.
constexpr float MinimumFrameExtent = 1.0f;
// A resize stops when the frame is as small on an axis it shrinks as the window a point pick
// looks through (in device pixels): an outline dragged past its opposite edge stays a shape
// that a press anywhere on it reaches.
constexpr float SmallestResizeExtent = float(DrawContext::PickBufferSize);

Vector2 midpoint(const Vector2 &a, const Vector2 &b)
{
    return (a + b) * 0.5f;
}

// Width and height of a frame measured along the sides of another one: negative once a resize
// has turned the frame over.
Vector2 extentsAlong(const std::array<Vector2, 4> &c, const std::array<Vector2, 4> &sides)
{
    const Vector2 u = sides[1] - sides[0];
    const Vector2 v = sides[3] - sides[0];
    const float uLength = u.length();
    const float vLength = v.length();
    if (!(uLength > 0.0f) || !(vLength > 0.0f))
        return Vector2();
    return Vector2(Vector2::dot(c[1] - c[0], u) / uLength, Vector2::dot(c[3] - c[0], v) / vLength);
}

Vector2 projected(const Vector2 &p, const Vector2 &a, const Vector2 &b)
{
    Vector2 out;
    Vector2::projectOntoLine(p, out, a, b);
    return out;
}

bool isFinite(const Matrix3 &m)
{
    for (float value : m.m) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// out = a then b: a point goes through a first.
Matrix3 composed(const Matrix3 &a, const Matrix3 &b)
{
    Matrix3 out = a;
    out.multiply(b);
    return out;
}

} // namespace

TransformManip::TransformManip(const SceneElement::List &targets, ToolManager *toolManager)
    : Stroke(0)
    , m_targets(targets)
    , m_toolManager(toolManager)
{
    setSizeMode(ScreenSize);
    setBrushColor(Color4ub(103, 253, 247, 128));
    setBrushRadius(2.0f);
    // An editor helper: showing or moving the frame changes nothing the user stores.
    setTracksModifications(false);
}

TransformManip::~TransformManip() = default;

int TransformManip::elementType() const
{
    return TransformManipType;
}

AABB TransformManip::targetBounds() const
{
    AABB box;
    for (const SceneElement::Pointer &target : m_targets)
        AABB::merge(box, target->localBounds());
    return box;
}

void TransformManip::invalidate()
{
    Stroke::invalidate();
    for (const SceneElement::Pointer &target : m_targets)
        target->invalidate();
    const AABB box = targetBounds();

    Path &frame = *path();
    frame.clear();
    for (const Vector2 &p : {Vector2(0, 0), Vector2(40, 0), Vector2(40, 40), Vector2(0, 40), Vector2(0, 0)})
        frame.append(p);
    frame.setClosed(true);
    setFrameRect(box);
    worldTransform();

    if (m_handles.isEmpty()) {
        for (int n = 0; n < RotateHandle; ++n)
            createHandle(n, ScaleHandleTextureKey);
        createHandle(RotateHandle, RotateHandleTextureKey);
        createHandle(MoveHandle, TextureRegistry::MoveHandleTextureKey);
    }
    if (!m_acceptButton) {
        m_acceptButton = std::make_shared<ManipButton>(0);
        m_acceptButton->setInheritParentTransform(false);
        m_acceptButton->setToggleButton(false);
        m_acceptButton->setActive(false, true);
        addChild(m_acceptButton);
        m_acceptButton->addStateTexture(0, QStringLiteral(":/Manip/acceptButtonNormal.png"));
        m_acceptButton->addStateTexture(1, QStringLiteral(":/Manip/acceptButtonPressed.png"));
        connect(m_acceptButton.get(), &ManipButton::pressed, this, &TransformManip::accepted);
    }

    m_lastDragPosition = Vector2();
    setSelectable(false, true);
    updateHandles();
    worldTransform();
    updateGeometry();
    m_initialized = true;
}

void TransformManip::createHandle(int index, int textureKey)
{
    auto handle = std::make_shared<ControlPointVersioned>(index);
    handle->setColor(Color4ub::White);
    handle->setTexture(TextureRegistry::instance()->texture(textureKey, 0));
    addChild(handle);
    handle->setTracksModifications(false);
    handle->setInheritParentTransform(false);
    handle->setDrawSpace(SceneSpace);
    handle->setAllowMagnifier(index < RotateHandle && m_handlesAllowMagnifier);
    m_handles.append(handle);
    connect(handle.get(), &ControlPointVersioned::controlPointMoveFinished, this,
            &TransformManip::handleMoveFinished);
    connect(handle.get(), &ControlPointVersioned::controlPointMoveStarted, this,
            &TransformManip::handleMoveStarted);
    connect(handle.get(), &ControlPointVersioned::controlPointMoveCancelled, this,
            &TransformManip::handleMoveCancelled);
}

void TransformManip::setFrameRect(AABB box)
{
    box.offset.x = std::max(box.offset.x, MinimumFrameExtent * 0.5f);
    box.offset.y = std::max(box.offset.y, MinimumFrameExtent * 0.5f);
    const Vector2 c = box.center;
    const Vector2 h = box.offset;
    setCorners({c - h, c + Vector2(h.x, -h.y), c + h, c + Vector2(-h.x, h.y)});
    m_referenceCorners = {corner(0), corner(1), corner(2)};
}

Vector2 TransformManip::corner(int index) const
{
    return path()->pointAt(index);
}

TransformManip::Corners TransformManip::corners() const
{
    return {corner(0), corner(1), corner(2), corner(3)};
}

void TransformManip::setCorners(const Corners &corners)
{
    Path &frame = *path();
    for (int i = 0; i < 4; ++i)
        frame.pointAt(i) = corners[i];
    frame.pointAt(4) = corners[0];
    frame.touch();
}

Matrix3 TransformManip::frameTransform() const
{
    return Matrix3::fromPointPairs(m_referenceCorners[0], m_referenceCorners[1],
                                   m_referenceCorners[2], corner(0), corner(1), corner(2));
}

bool TransformManip::isUsableFrame(const Corners &c) const
{
    const Vector2 u = c[1] - c[0];
    const Vector2 v = c[3] - c[0];
    const float area = std::fabs(u.x * v.y - u.y * v.x);
    if (!(area > 1e-6f))
        return false;
    return isFinite(Matrix3::fromPointPairs(m_referenceCorners[0], m_referenceCorners[1],
                                            m_referenceCorners[2], c[0], c[1], c[2]));
}

void TransformManip::setAcceptButtonShown(bool shown)
{
    m_acceptButtonShown = shown;
    path()->touch();
}

void TransformManip::setEdgeHandlesShown(bool shown)
{
    m_edgeHandlesShown = shown;
}

void TransformManip::setHandlesAllowMagnifier(bool allow)
{
    m_handlesAllowMagnifier = allow;
}

bool TransformManip::hasTarget(const SceneElement::Pointer &element) const
{
    return element && m_targets.contains(element);
}

bool TransformManip::frameContains(const Vector2 &scenePoint) const
{
    // A frame not laid out yet has no corners and no area.
    if (!path() || path()->pointCount() < 4)
        return false;
    // The frame stays a convex quadrilateral: the point is on the same side of every edge.
    const Corners c = corners();
    float sign = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const Vector2 edge = c[(i + 1) % 4] - c[i];
        const Vector2 toPoint = scenePoint - c[i];
        const float side = edge.x * toPoint.y - edge.y * toPoint.x;
        if (side == 0.0f)
            continue;
        if (sign != 0.0f && (side > 0.0f) != (sign > 0.0f))
            return false;
        sign = side;
    }
    return true;
}

void TransformManip::updateHandles()
{
    layoutHandles(path()->boundingBox());
}

TransformManip::ViewScale TransformManip::viewScale() const
{
    ViewScale scale;
    const std::shared_ptr<DrawContext> context =
        m_toolManager ? m_toolManager->drawContext().lock() : nullptr;
    if (context) {
        scale.contentScale = context->contentScaleFactor();
        if (const std::shared_ptr<RenderPanel> panel = context->activeRenderPanel())
            scale.zoom = panel->view().zoom();
    }
    return scale;
}

float TransformManip::smallestResizeExtent() const
{
    return std::max(MinimumFrameExtent, SmallestResizeExtent * viewScale().zoom);
}

bool TransformManip::isSmallOnScreen() const
{
    if (!path() || path()->pointCount() < 4)
        return false;
    const Corners c = corners();
    const Vector2 extents = extentsAlong(c, c);
    // A device pixel of slack: a resize that stopped lands on the smallest size up to rounding.
    const float smallest = smallestResizeExtent() + viewScale().zoom;
    return std::fabs(extents.x) <= smallest || std::fabs(extents.y) <= smallest;
}

float TransformManip::resizeShare(const Corners &before, const Corners &after) const
{
    const float smallest = smallestResizeExtent();
    const Vector2 from = extentsAlong(before, before);
    const Vector2 to = extentsAlong(after, before);
    float share = 1.0f;
    for (const auto &[start, end] : {std::pair(from.x, to.x), std::pair(from.y, to.y)}) {
        if (end < smallest && end < start)
            share = std::min(share, std::max(0.0f, (start - smallest) / (start - end)));
    }
    return share;
}

void TransformManip::layoutHandles(const AABB &)
{
    if (m_handles.size() < HandleCount)
        return;
    const ViewScale scale = viewScale();
    const float zoom = scale.zoom;
    const float z = zoom * HandleGap * scale.contentScale;
    Vector2 offset(0.0f, z);
    Matrix3::transformPoint(offset, Matrix3::fromRotation(m_rotationTotal));

    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    const Corners c = corners();
    const Vector2 centre = midpoint(c[0], c[2]);
    for (int g = 0; g < 4; ++g) {
        m_handles[2 * g]->setPositionIfMoved(c[g]);
        const auto &edgeHandle = m_handles[2 * g + 1];
        const Vector2 place = midpoint(c[g], c[(g + 1) % 4]);
        edgeHandle->setPositionIfMoved(place);
        // On a frame that is thin on screen the edge handle's reach covers the middle of the
        // frame, where a press should take the element itself: the handle stays away then.
        const AABB reach = edgeHandle->localBounds();
        const float hitHalfExtent = zoom * std::max({Sprite::MinimumHitHalfExtent, reach.offset.x, reach.offset.y});
        const bool roomy = Vector2::distance(place, centre) > hitHalfExtent;
        edgeHandle->setActive(m_edgeHandlesShown && roomy && isActive(), true);
    }
    m_handles[RotateHandle]->setPositionIfMoved(midpoint(c[0], c[1]) - offset);
    m_handles[MoveHandle]->setPositionIfMoved(midpoint(c[2], c[3]) + offset);
}

void TransformManip::Update(const std::shared_ptr<const RenderPanel> &panel,
                            const DrawContext *context)
{
    if (!m_initialized)
        invalidate();
    Stroke::Update(panel, context);
    if (m_acceptButton) {
        const float zoom = panel ? panel->view().zoom() : 1.0f;
        const float contentScale = context ? context->contentScaleFactor() : 1.0f;
        const AABB bounds = path()->boundingBox();
        const Vector2 place(bounds.center.x + bounds.offset.x,
                            bounds.center.y + bounds.offset.y + AcceptButtonGap * zoom * contentScale);
        const QScopedValueRollback<bool> placing(m_placingHandles, true);
        m_acceptButton->setPosition(place);
        m_acceptButton->setActive(m_acceptButtonShown, true);
    }
    updateHandles();
}

void TransformManip::childControlPointDragStarted(const Pointer &controlPoint)
{
    // Laid out first: after a re-fit the handle may still stand where the old frame put it,
    // and the steps are measured from where it stands now.
    updateHandles();
    m_lastDragPosition = controlPoint->position();
    m_dragUnderWay = true;
    m_dragStartCorners = corners();
    m_dragStartRotation = m_rotationTotal;
    setActive(false, true);
    Q_EMIT interactionStarted();
}

void TransformManip::handleMoveStarted()
{
    for (const SceneElement::Pointer &target : m_targets) {
        const auto stroke = std::dynamic_pointer_cast<Stroke>(target);
        if (stroke && stroke->hasVisibleSimulationFill())
            setActive(false, true);
    }
}

void TransformManip::childControlPointMoved(const Pointer &controlPoint, const Vector2 &position)
{
    if (m_placingHandles || !m_dragUnderWay)
        return;
    const auto handle = std::dynamic_pointer_cast<ControlPointVersioned>(controlPoint);
    if (!handle)
        return;
    const int index = handle->userData();
    const Vector2 delta = position - m_lastDragPosition;
    const Corners before = corners();
    Vector2 reached = position;
    bool stopped = false;
    if (index == RotateHandle) {
        const Vector2 centre = midpoint(before[0], before[2]);
        const Vector2 v = centre - position;
        const float angle = std::atan2(v.x, v.y);
        Matrix3 turn = Matrix3::fromTranslation(-centre);
        turn.multiply(Matrix3::fromRotation(angle - m_rotationTotal));
        turn.multiply(Matrix3::fromTranslation(centre));
        Corners after = before;
        for (Vector2 &p : after)
            Matrix3::transformPoint(p, turn);
        setCorners(after);
        m_rotationTotal = angle;
    } else if (index == MoveHandle) {
        Corners after = before;
        for (Vector2 &p : after)
            p += delta;
        setCorners(after);
    } else if (index >= 0 && index < RotateHandle) {
        scaleByHandle(index, delta);
        // The sizes change in proportion to the step: the part of it that leaves the frame at
        // its smallest size is taken, and the pointer must come back that far before the
        // frame grows again.
        const float share = resizeShare(before, corners());
        if (share < 1.0f) {
            setCorners(before);
            scaleByHandle(index, delta * share);
            reached = m_lastDragPosition + delta * share;
            stopped = true;
        }
        if (!isUsableFrame(corners())) {
            // The handle stays with the pointer; the next step is measured from where the
            // frame last was.
            setCorners(before);
            return;
        }
    } else {
        return;
    }
    m_lastDragPosition = reached;
    applyToTargets();
    // A handle that stopped short of the pointer stays with it, so that the next step is
    // measured from the pointer.
    if (!stopped)
        updateHandles();
    setActive(false, true);
    Q_EMIT interactionUpdated();
}

void TransformManip::scaleByHandle(int n, const Vector2 &delta)
{
    Corners c = corners();
    const Vector2 centre = midpoint(c[0], c[2]);
    const bool symmetric = (m_symmetricHandleMask >> n) & 1u;
    if (n % 2 == 0) {
        const int a = n / 2;
        const int b = (a + 2) % 4;
        const int s = (a + 1) % 4;
        const int t = (a + 3) % 4;
        const Vector2 newCorner = projected(c[a] + delta, c[a], centre);
        const Vector2 anchor = symmetric ? projected(c[b] - delta, c[b], centre) : c[b];
        const Vector2 oldA = c[a];
        c[b] = anchor;
        c[s] = projected(anchor, oldA, c[s]);
        c[t] = projected(anchor, oldA, c[t]);
        c[a] = newCorner;
        c[s] = projected(newCorner, anchor, c[s]);
        c[t] = projected(newCorner, anchor, c[t]);
    } else {
        const int a = (n - 1) / 2;
        const int cc = (a + 1) % 4;
        const int b = (a + 2) % 4;
        const int d = (a + 3) % 4;
        const Vector2 middle = midpoint(c[a], c[cc]);
        const Vector2 newMiddle = projected(middle + delta, middle, centre);
        Vector2 opposite = midpoint(c[b], c[d]);
        if (symmetric)
            opposite = projected(opposite - delta, opposite, centre);
        c[b] = projected(opposite, c[b], c[cc]);
        c[d] = projected(opposite, c[d], c[a]);
        c[a] = projected(newMiddle, c[a], c[d]);
        c[cc] = projected(newMiddle, c[cc], c[b]);
    }
    setCorners(c);
}

void TransformManip::applyToTargets()
{
    const Matrix3 frame = frameTransform();
    Matrix3 change;
    Matrix3::multiplyInto(frame, change, m_appliedTransform);
    if (!isFinite(change))
        return;
    m_appliedTransform = frame;
    for (const SceneElement::Pointer &target : m_targets) {
        if (const auto stroke = std::dynamic_pointer_cast<Stroke>(target))
            stroke->transformPath(change);
        else
            target->composeTransform(change);
    }
}

void TransformManip::handleMoveFinished()
{
    if (!m_dragUnderWay)
        return;
    m_dragUnderWay = false;
    setActive(true, true);
    applyToTargets();
    updateHandles();
    commitTransform();
    setActive(true, true);
    Q_EMIT interactionFinished();
}

void TransformManip::handleMoveCancelled()
{
    if (!m_dragUnderWay)
        return;
    m_dragUnderWay = false;
    // Nothing is recorded: the frame and the targets go back to where the drag found them.
    setCorners(m_dragStartCorners);
    m_rotationTotal = m_dragStartRotation;
    applyToTargets();
    setActive(true, true);
    updateHandles();
    Q_EMIT interactionFinished();
}

void TransformManip::commitTransform()
{
    const Matrix3 frame = frameTransform();
    Matrix3 change;
    Matrix3::multiplyInto(frame, change, m_committedTransform);
    m_committedTransform = frame;

    const std::shared_ptr<DrawContext> context =
        m_toolManager ? m_toolManager->drawContext().lock() : nullptr;
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    const std::shared_ptr<Scene> scene = panel ? panel->scene() : nullptr;
    if (!scene)
        return;
    QList<ElementId> ids;
    for (const SceneElement::Pointer &target : m_targets)
        ids.append(target->elementId());
    auto command = std::make_shared<TransformManipCommand>(scene, ids, elementId(), change,
                                                           m_rotationTotal - m_committedRotation);
    command->undo();
    {
        const SceneLock lock(scene);
        scene->undoStack()->push(command);
    }
    m_committedRotation = m_rotationTotal;
}

void TransformManip::applyFrameTransform(const Matrix3 &m, float angle)
{
    if (!m_initialized)
        return;
    Corners c = corners();
    for (Vector2 &p : c)
        Matrix3::transformPoint(p, m);
    setCorners(c);
    m_rotationTotal += angle;
    m_committedRotation += angle;
    m_appliedTransform = composed(m_appliedTransform, m);
    m_committedTransform = composed(m_committedTransform, m);
    updateHandles();
}

void TransformManip::fitToTargets()
{
    if (!m_initialized)
        return;
    setFrameRect(targetBounds());
    // The frame starts afresh from the targets' boxes: what earlier drags applied is in the
    // targets now, and the next drag must change them only by its own movement.
    m_appliedTransform = Matrix3::identity();
    m_committedTransform = Matrix3::identity();
    m_rotationTotal = 0.0f;
    m_committedRotation = 0.0f;
    Q_EMIT interactionUpdated();
}

} // namespace LibVellum
