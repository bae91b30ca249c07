/*
 * Keeps a measured line between two draggable end caps and shows its length on a label that can be
 * dragged within limits. The two stored end positions are the reference: cap drags are copied into
 * them, and length, angle, text and cap placement are worked out from them. createParts() builds
 * and connects the handles, and Update() then scales and styles them for the current zoom. A
 * finished drag comes back through a queued signal and becomes an undo command. While
 * m_placingHandles is set, handle moves are ignored, so the class does not react to its own
 * placements.
 */
#include "scene/RulerDimension.h"

#include "render/GraphicsDevice.h"
#include "render/LongTapEvent.h"
#include "render/TextureRegistry.h"
#include "render/Texture2D.h"
#include "scene/BasicTextVersioned.h"
#include "scene/Color4ub.h"
#include "scene/Math.h"
#include "scene/RulerDimensionControlPoint.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/ChildElementGeometryCommand.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace LibVellum {

namespace {

constexpr int LabelTextSize = 12;
// Drags of an end cap this short (in scene units, per axis) are not worth an undo step.
constexpr float SmallestRecordedMove = 2.0f;
// How far the label may leave the ruler, around its midpoint.
constexpr float LabelReach = 50.0f;
constexpr float LabelReachFactor = 1.5f;

// Without a graphics device the scale is 1, so the divisions by it leave lengths as they are.
float deviceContentScale()
{
    const GraphicsDevice *device = GraphicsDevice::instance();
    return device ? device->contentScale() : 1.0f;
}

} // namespace

RulerDimension::RulerDimension()
{
    fetchTextures();
}

// No parts are built here: weak_from_this() is empty until a shared_ptr owns the object, so the
// handles could not be given their parent yet.
RulerDimension::RulerDimension(const Vector2 &startPoint, const Vector2 &endPoint)
    : m_startPosition(startPoint), m_endPosition(endPoint)
{
}

RulerDimension::~RulerDimension() = default;

int RulerDimension::elementType() const
{
    return RulerDimensionType;
}

bool RulerDimension::tracksModifications() const
{
    return true;
}

void RulerDimension::invalidate()
{
    createParts();
}

void RulerDimension::fetchTextures()
{
    const TextureRegistry *registry = TextureRegistry::instance();
    m_normalTexture = registry->texture(NormalTextureKey, 0);
    m_compactTexture = registry->texture(CompactTextureKey, 0);
    m_labelTexture = registry->texture(LabelTextureKey, 0);
}

// Needs a shared_ptr to own the dimension already. The end caps get neither position nor texture
// here; the first Update() that finds their texture differing from the wanted one lets
// styleEndCaps() set both.
void RulerDimension::createParts()
{
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    fetchTextures();
    const float contentScale = deviceContentScale();
    m_measuredAngle = Math::directionOf(m_startPosition, m_endPosition);
    m_distance = Vector2::distance(m_endPosition, m_startPosition) / contentScale;

    const auto makeHandle = [this] {
        auto handle = std::make_shared<RulerDimensionControlPoint>(0);
        handle->setParent(weak_from_this(), true);
        return handle;
    };
    m_startPoint = makeHandle();
    m_startPoint->setAngle(m_measuredAngle);
    m_endPoint = makeHandle();
    // Half a turn more than the start cap, so that the two caps face opposite ways along the line.
    m_endPoint->setAngle(m_measuredAngle + std::numbers::pi_v<float>);
    const auto labelHandle = makeHandle();
    labelHandle->setPosition((m_startPosition + m_endPosition) / 2.0f);
    labelHandle->setTexture(m_labelTexture);
    setLabelHandle(labelHandle);

    m_label = std::make_shared<BasicTextVersioned>(QString(), quint32(contentScale * LabelTextSize),
                                                   LabelDpi);
    m_label->setAnchor(Vector2(0.0f, 0.0f));
    m_label->setAngle(0.0f);
    m_label->setInheritParentTransform(true);
    m_label->setTextColor(Qt::black);
    // The label hangs under its handle, not under the dimension, and so follows label drags by
    // itself.
    m_label->setParent(std::weak_ptr<SceneElement>(m_labelHandle), true);
    connectControlPoints();
}

void RulerDimension::setLabelHandle(const std::shared_ptr<ControlPointVersioned> &handle)
{
    m_labelHandle = handle;
    if (m_labelHandle)
        m_labelHandle->setAllowMagnifier(false);
}

// Call this once per set of handles: connections are not merged, so a second call over the same
// handles would record each drag twice.
void RulerDimension::connectControlPoints()
{
    const std::initializer_list<std::shared_ptr<ControlPointVersioned>> handles{m_startPoint, m_endPoint,
                                                                                 m_labelHandle};
    for (const auto &handle : handles) {
        if (!handle)
            continue;
        // The connection holds the handle weakly; a shared_ptr captured here would let the
        // handle's own connection keep it alive.
        const std::weak_ptr<ControlPointVersioned> weakHandle = handle;
        connect(handle.get(), &ControlPointVersioned::controlPointMoveFinished, this,
                [this, weakHandle] {
                    if (const auto moved = weakHandle.lock())
                        recordHandleMove(moved);
                },
                Qt::QueuedConnection);
    }
    if (m_labelHandle) {
        connect(m_labelHandle.get(), &ControlPointVersioned::controlPointLongPressed, this,
                &RulerDimension::postLongTap, Qt::QueuedConnection);
    }
}

// With an end cap missing, the box stays as default-constructed. The half size takes absolute
// values because the end may lie left of or above the start.
AABB RulerDimension::localBounds() const
{
    AABB box;
    if (!m_startPoint || !m_endPoint)
        return box;
    const Vector2 start = m_startPoint->position();
    const Vector2 end = m_endPoint->position();
    box.center = (start + end) / 2.0f;
    const Vector2 half = (end - start) / 2.0f;
    box.offset = Vector2(std::fabs(half.x), std::fabs(half.y));
    return box;
}

void RulerDimension::updateGeometry()
{
}

void RulerDimension::prepareResources(const std::shared_ptr<RenderPanel> &)
{
}

void RulerDimension::updateLabelText()
{
    const Scene *owner = scene();
    const float measurementScale = owner ? owner->measurementScale() : 1.0f;
    // m_distance was divided by the content scale, so it is multiplied back here: ends 300 units
    // apart at a content scale of 2 give 150, then 150 * 2 = 300, and a measurement scale of 0.1
    // makes that "30.0". Without a scene the measurement scale is 1.
    const float value = measurementScale * m_distance * deviceContentScale();
    if (m_label)
        m_label->setText(QString::number(double(value), 'f', 1), m_label->textSize(),
                         m_label->textDpi());
    m_needsTextUpdate = false;
}

void RulerDimension::childControlPointDragStarted(const Pointer &controlPoint)
{
    if (controlPoint)
        m_dragStartPosition = controlPoint->position();
}

void RulerDimension::childControlPointMoved(const Pointer &controlPoint, const Vector2 &position)
{
    if (m_placingHandles || !controlPoint)
        return;
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    if (controlPoint == m_labelHandle) {
        // A missing end cap counts where it was last measured.
        const Vector2 start = m_startPoint ? m_startPoint->position() : m_startPosition;
        const Vector2 end = m_endPoint ? m_endPoint->position() : m_endPosition;
        const Vector2 half = (end - start) / 2.0f;
        AABB bounds;
        bounds.center = (start + end) / 2.0f;
        bounds.offset = Vector2(std::fabs(half.x), std::fabs(half.y));
        // The reach is widened across the ruler's direction, then by half again. For ends (0, 0)
        // and (200, 0) the angle is 0 and the half size (100, 0), so reach is (100 * 1.5, 50 *
        // 1.5) = (150, 75): the label may go from x -50 to 250 and from y -75 to 75. Reach is
        // never negative, which std::clamp needs for its bounds to be in order.
        const Vector2 reach(
            (bounds.offset.x + std::fabs(std::sin(m_measuredAngle) * LabelReach)) * LabelReachFactor,
            (bounds.offset.y + std::fabs(std::cos(m_measuredAngle) * LabelReach)) * LabelReachFactor);
        const Vector2 clamped(std::clamp(position.x, bounds.center.x - reach.x, bounds.center.x + reach.x),
                              std::clamp(position.y, bounds.center.y - reach.y, bounds.center.y + reach.y));
        m_labelHandle->setPositionIfMoved(clamped);
        return;
    }
    if (controlPoint == m_startPoint || controlPoint == m_endPoint)
        followEndCaps();
}

// A missing cap keeps its last stored position, so the length can still be measured. The text is
// rebuilt at once, without waiting for the next update.
void RulerDimension::followEndCaps()
{
    if (m_startPoint)
        m_startPosition = m_startPoint->position();
    if (m_endPoint)
        m_endPosition = m_endPoint->position();
    m_distance = std::fabs(Vector2::distance(m_endPosition, m_startPosition) / deviceContentScale());
    m_measuredAngle = Math::directionOf(m_startPosition, m_endPosition);
    if (m_startPoint)
        m_startPoint->setAngle(m_measuredAngle);
    if (m_endPoint)
        m_endPoint->setAngle(m_measuredAngle + std::numbers::pi_v<float>);
    updateLabelText();
}

// Runs from the event loop after the drag has ended, so the scene may be gone or the handle may
// have another parent by then; both cases are dropped. The move is measured from
// m_dragStartPosition, which the start of the drag set. A move of (2, 1.5) leaves no undo step,
// one of (0, 2.5) does.
void RulerDimension::recordHandleMove(const std::shared_ptr<ControlPointVersioned> &handle)
{
    Scene *owner = scene();
    if (!owner || handle->parent().get() != this)
        return;
    const Vector2 delta = handle->position() - m_dragStartPosition;
    if (std::fabs(delta.x) <= SmallestRecordedMove && std::fabs(delta.y) <= SmallestRecordedMove)
        return;
    const SceneLock lock(owner->weak_from_this().lock());
    const auto command = std::make_shared<ChildElementGeometryCommand>(
        owner, handle, selfPointer(), delta, 0.0f, Vector2(1.0f, 1.0f));
    // The handle already stands where the drag left it: take it back, so that the push's redo
    // makes the move.
    command->undo();
    owner->undoStack()->push(command);
}

void RulerDimension::postLongTap()
{
    Scene *owner = scene();
    if (!owner)
        return;
    // The event queue takes ownership of the event and deletes it after delivery. The weak target
    // covers a dimension that is destroyed before then.
    auto *event = new LongTapEvent;
    event->setTarget(weak_from_this());
    QCoreApplication::postEvent(owner, event);
}

// One compact dimension makes its sibling dimensions compact too, so that a layer shows a single
// style. Siblings report the m_compact of their own latest update, so one updated earlier in the
// same pass picks up a change only at its next update.
bool RulerDimension::usesCompactStyle() const
{
    if (m_compact)
        return true;
    const Pointer owner = parent();
    if (!owner)
        return false;
    const List siblings = owner->children();
    return std::any_of(siblings.cbegin(), siblings.cend(), [this](const Pointer &sibling) {
        if (sibling.get() == this || sibling->elementType() != RulerDimensionType)
            return false;
        return static_cast<const RulerDimension &>(*sibling).isCompact();
    });
}

void RulerDimension::Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context)
{
    SceneElement::Update(panel, context);
    if (!panel || !context)
        return;
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    const float zoom = panel->view().zoom();
    const float contentScale = context->contentScaleFactor();

    if (m_labelHandle)
        m_labelHandle->setUniformScale(contentScale * 0.5f * zoom);
    if (m_startPoint)
        m_startPoint->setUniformScale(zoom);
    if (m_endPoint)
        m_endPoint->setUniformScale(zoom);
    if (m_label) {
        // The label inherits its handle's transform; this factor cancels the contentScale * 0.5 in
        // the handle's scale and leaves only the zoom.
        m_label->setUniformScale(1.0f / (contentScale * 0.5f));
        // createParts() makes the label with a size multiplied by the content scale, 24 at a scale
        // of 2; the first update brings it to 12. This comes before updateLabelText(), which
        // reuses the label's current size.
        if (m_label->textSize() != LabelTextSize)
            m_label->setText(m_label->textString(), LabelTextSize, m_label->textDpi());
    }

    m_distance = Vector2::distance(m_startPosition, m_endPosition) / contentScale;
    if (m_needsTextUpdate)
        updateLabelText();
    // A distance of 90 at zoom 2 gives 45 and stays normal; at zoom 2.5 it gives 36 and turns
    // compact. This must be set before usesCompactStyle() reads it.
    m_compact = m_distance / zoom < CompactLength;

    const bool compact = usesCompactStyle();
    const std::shared_ptr<Texture2D> capTexture = compact ? m_compactTexture : m_normalTexture;
    if (m_labelHandle)
        m_labelHandle->setColor(compact ? Color4ub(0, 0, 0, 1) : Color4ub::White);
    if (m_label) {
        m_label->setTextColor(compact ? Qt::white : Qt::black);
        if (compact)
            m_label->setActive(true, false);
        m_label->setPosition(Vector2(0.0f, -2.0f));
    }
    // Caps are restyled only when their texture has to change, not at each update.
    if ((m_startPoint && m_startPoint->texture() != capTexture)
        || (m_endPoint && m_endPoint->texture() != capTexture))
        styleEndCaps(capTexture);
}

void RulerDimension::styleEndCaps(const std::shared_ptr<Texture2D> &texture)
{
    const float width = texture ? float(texture->width()) : 0.0f;
    const float angle = Math::directionOf(m_startPosition, m_endPosition);
    const auto style = [&](RulerDimensionControlPoint &cap, const Vector2 &position, float capAngle) {
        // Restyling is no edit of the document, yet an end cap tracks its modifications. A cap
        // that was unmodified is therefore cleared again, while one the user has already moved
        // keeps its mark.
        const bool unmodified = !cap.isModified();
        cap.setTexture(texture);
        cap.setAnchor(Vector2(-width / 2.0f, 0.0f));
        cap.setPositionIfMoved(position);
        cap.setAngle(capAngle);
        if (unmodified)
            cap.clearModified();
    };
    if (m_startPoint)
        style(*m_startPoint, m_startPosition, angle);
    if (m_endPoint)
        style(*m_endPoint, m_endPosition, angle + std::numbers::pi_v<float>);
}

} // namespace LibVellum
