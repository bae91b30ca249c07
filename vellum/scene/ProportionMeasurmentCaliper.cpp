/*
 * Measures the width-to-height proportion of a rectangle that four side handles and a separate
 * movement handle stretch, turn and shift, and shows it as a percentage label. Two side lengths,
 * the angle and the position define the rectangle; the path corners and the handle positions are
 * worked out from them. invalidate() builds the label and handles, a handle drag rewrites the
 * defining values and then places the handles again, and Update() refreshes the label text once a
 * change has marked it dirty. A shared placing flag makes the drag handler ignore moves reported
 * while the caliper places its own handles.
 */
#include "scene/ProportionMeasurmentCaliper.h"

#include "render/TextureRegistry.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ControlPointVersioned.h"
#include "tools/RenderPanel.h"
#include "tools/DrawContext.h"

#include <QScopedValueRollback>

#include <cmath>

namespace LibVellum {

namespace {

constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;
// The movement handle hangs this far below the rectangle.
constexpr float MoveHandleDrop = 130.0f;

} // namespace

std::shared_ptr<ProportionMeasurmentCaliper> ProportionMeasurmentCaliper::create()
{
    return std::make_shared<ProportionMeasurmentCaliper>();
}

ProportionMeasurmentCaliper::ProportionMeasurmentCaliper() : Stroke(2)
{
}

ProportionMeasurmentCaliper::~ProportionMeasurmentCaliper() = default;

int ProportionMeasurmentCaliper::elementType() const
{
    return ProportionMeasurmentCaliperType;
}

bool ProportionMeasurmentCaliper::tracksModifications() const
{
    return true;
}

float ProportionMeasurmentCaliper::handleDist(int axis) const
{
    return axis >= 0 && axis < m_handleDists.size() ? m_handleDists.at(axis) : 0.0f;
}

// Missing entries are filled with zero up to the axis, so the two lengths can be set in either
// order. The axis must not be negative.
void ProportionMeasurmentCaliper::setHandleDist(int axis, float value)
{
    while (m_handleDists.size() <= axis)
        m_handleDists.append(0.0f);
    m_handleDists[axis] = value;
}

// The path comes first because the label and the movement handle take their offsets from the
// bounds.
void ProportionMeasurmentCaliper::invalidate()
{
    Stroke::invalidate();
    resetPath();
    createLabel();
    createHandles();
    updateGeometry();
}

// The path holds two opposite corners centred on the origin: lengths 80 and 100 give (-40, -50)
// and (40, 50). Position and angle are not part of it.
void ProportionMeasurmentCaliper::resetPath()
{
    const Vector2 half(handleDist(0) / 2.0f, handleDist(1) / 2.0f);
    while (path()->pointCount() < 2)
        path()->append(Vector2());
    setPathPoint(0, -half);
    setPathPoint(1, half);
}

bool ProportionMeasurmentCaliper::isUsableContentScale(float scale)
{
    constexpr float LargestContentScale = 16.0f;
    return std::isfinite(scale) && scale > 0.0f && scale <= LargestContentScale;
}

void ProportionMeasurmentCaliper::createLabel()
{
    if (m_label)
        removeChild(m_label);
    // The text is a placeholder; the dirty flag set below makes the next Update with a panel and
    // context replace it.
    m_label = std::make_shared<BasicTextVersioned>(QStringLiteral("80%"),
                                                   quint32(m_contentScaleFactor * 6.0f), LabelDpi);
    m_label->setParent(weak_from_this(), true);
    m_label->setDrawSpace(SceneSpace);
    m_label->setUniformScale(1.0f);
    m_label->setInheritParentTransform(true);
    m_label->setPosition(Vector2(0.0f, -localBounds().offset.y - 4.0f * m_contentScaleFactor));
    m_labelDirty = true;
}

void ProportionMeasurmentCaliper::createHandles()
{
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    const TextureRegistry *registry = TextureRegistry::instance();
    m_handleTexture = registry->texture(HandleTextureKey, 0);
    m_moveHandleTexture = registry->texture(MoveHandleTextureKey, 0);
    // Side handles survive a repeated invalidate and are only placed again, whereas the movement
    // handle is rebuilt each time.
    if (m_handles.isEmpty()) {
        for (int i = 0; i < SideHandleCount; ++i) {
            auto handle = std::make_shared<ControlPointVersioned>(i);
            handle->setParent(weak_from_this(), true);
            handle->setTexture(m_handleTexture);
            handle->setDrawSpace(SceneSpace);
            handle->setUniformScale(1.0f);
            handle->setInheritParentTransform(false);
            handle->setAllowMagnifier(true);
            m_handles.append(handle);
        }
    }
    placeHandles();

    if (m_moveHandle)
        removeChild(m_moveHandle);
    m_moveHandle = std::make_shared<ControlPointVersioned>(SideHandleCount);
    m_moveHandle->setColor(Color4ub::White);
    m_moveHandle->setTexture(m_moveHandleTexture);
    m_moveHandle->setParent(weak_from_this(), true);
    m_moveHandle->setInheritParentTransform(false);
    m_moveHandle->setPosition(moveHandleHome(sideCentre()));
    m_moveHandle->setUniformScale(1.0f);
    m_moveHandle->setAllowMagnifier(false);
    m_moveHandle->setDrawSpace(SceneSpace);
    m_moveHandleLastPos = m_moveHandle->position();
}

// Handles 0 and 2 face each other, so their midpoint is the centre; until the side handles exist
// the element's position stands in.
Vector2 ProportionMeasurmentCaliper::sideCentre() const
{
    if (m_handles.size() < SideHandleCount)
        return position();
    return (m_handles.at(0)->position() + m_handles.at(2)->position()) / 2.0f;
}

Vector2 ProportionMeasurmentCaliper::moveHandleHome(const Vector2 &centre) const
{
    return centre + Vector2(0.0f, boundingBox().offset.y + MoveHandleDrop);
}

// Even indices lie on axis 0 and odd ones on axis 1, with the first two turned half a circle to
// the opposite side. At angle 0, centre (0, 0) and lengths 80 and 100, handles 0 to 3 land at
// (-40, 0), (0, -50), (40, 0) and (0, 50). Position, angle and lengths must be current before the
// call.
void ProportionMeasurmentCaliper::placeHandle(int index)
{
    if (index < 0 || index >= m_handles.size())
        return;
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    const float turn = angle() + (index % 2 == 1 ? HalfPi : 0.0f) + (index < 2 ? -Pi : 0.0f);
    ControlPointVersioned &handle = *m_handles.at(index);
    handle.setPositionIfMoved(position()
                              + Vector2(std::cos(turn), std::sin(turn)) * (handleDist(index % 2) * 0.5f));
    if (handle.angle() != turn)
        handle.setAngle(turn);
    m_labelDirty = true;
}

void ProportionMeasurmentCaliper::placeHandles()
{
    for (int i = 0; i < SideHandleCount; ++i)
        placeHandle(i);
}

void ProportionMeasurmentCaliper::childControlPointDragStarted(const Pointer &)
{
}

// The path points are corners while the side handles sit mid-side, so no handle has a path point
// to follow.
void ProportionMeasurmentCaliper::syncHandleToPoint(int)
{
}

void ProportionMeasurmentCaliper::childControlPointMoved(const Pointer &controlPoint,
                                                         const Vector2 &p)
{
    if (m_placingHandles || m_handles.size() < SideHandleCount)
        return;
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    const int side = int(m_handles.indexOf(std::dynamic_pointer_cast<ControlPointVersioned>(controlPoint)));
    if (side >= 0) {
        const int oppositeIndex = (side + 2) % SideHandleCount;
        const Vector2 opposite = m_handles.at(oppositeIndex)->position();
        Vector2 d = p - opposite;
        // Makes the vector run from the lower index to the higher whichever end is dragged, so the
        // angle does not jump by half a turn between the two.
        if (side < oppositeIndex)
            d = -d;
        const Vector2 centre = (p + opposite) / 2.0f;
        setHandleDist(side % 2, d.length());
        // The odd pair lies a quarter turn ahead of the caliper's angle. With handle 1 at (0, -40)
        // and handle 3 dragged to (0, 60), d is (0, 100): the length is 100, the centre (0, 10)
        // and the angle 0.
        setAngle(std::atan2(d.y, d.x) - (side % 2 == 1 ? HalfPi : 0.0f));
        setPosition(centre);
        // The dragged handle's opposite stays put, while the other pair keeps its length and
        // swings round to the new centre and angle.
        placeHandles();
        resetPath();
        if (m_moveHandle) {
            // Runs after resetPath because the home position depends on the bounds. Storing the
            // result keeps the next movement drag from starting with a jump.
            m_moveHandle->setPosition(moveHandleHome(centre));
            m_moveHandleLastPos = m_moveHandle->position();
        }
        return;
    }
    if (controlPoint && controlPoint == m_moveHandle) {
        // Only the step since the last report is applied, so grabbing the handle off its centre
        // does no harm. The side handles still hold their old places here, which makes
        // sideCentre() the centre before the move.
        setPosition(sideCentre() + (p - m_moveHandleLastPos));
        m_moveHandleLastPos = p;
        placeHandles();
        resetPath();
    }
}

void ProportionMeasurmentCaliper::Update(const std::shared_ptr<const RenderPanel> &panel,
                                         const DrawContext *context)
{
    Stroke::Update(panel, context);
    if (!panel || !context)
        return;
    if (context->contentScaleFactor() != m_contentScaleFactor) {
        m_contentScaleFactor = context->contentScaleFactor();
        m_labelDirty = true;
    }
    // The zoom can change without marking the label dirty, so the scale is set on every update.
    if (m_label)
        m_label->setUniformScale(panel->view().zoom());
    if (m_labelDirty)
        updateLabel();
}

void ProportionMeasurmentCaliper::updateLabel()
{
    if (!m_label)
        return;
    // The rectangle's own width over its height: moving or turning the caliper changes neither.
    const AABB box = ownFrameBounds();
    // A flat rectangle has no ratio: it shows no text, like one that rounds below 1 %.
    constexpr float LargestShownRatio = 1.0e9f;
    // Adding 0.5 before the floor rounds to the nearest percent: 80 by 100 gives 80.5 and shows
    // 80%. A zero height yields infinity or NaN, which the finite check below rejects; the upper
    // limit keeps the value within qint32.
    const float ratio = box.offset.x / box.offset.y * 100.0f + 0.5f;
    const bool shown = std::isfinite(ratio) && ratio >= 1.0f && ratio < LargestShownRatio;
    m_currentAspect = shown ? qint32(std::floor(ratio)) : 0;
    if (shown) {
        m_label->setText(QString::number(m_currentAspect) + QLatin1Char('%'),
                         quint32(m_contentScaleFactor * 6.0f), LabelDpi);
        m_labelDirty = false;
    } else {
        // The dirty flag stays set here, so the ratio is tried again on each update until there is
        // one to show.
        m_label->setText(QString(), 12, LabelDpi);
    }
    const float height = handleDist(1);
    const float turn = angle();
    // Past a quarter turn the inherited rotation would leave the text upside down. Half a turn
    // back and the opposite edge keep it upright and above the rectangle.
    if (turn < -HalfPi || turn > HalfPi) {
        m_label->setAngle(turn < 0.0f ? Pi : -Pi);
        m_label->setPosition(Vector2(0.0f, height / 2.0f));
    } else {
        m_label->setAngle(0.0f);
        m_label->setPosition(Vector2(0.0f, -height / 2.0f));
    }
}

} // namespace LibVellum
