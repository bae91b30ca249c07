/*
 * Lays out a symmetric measuring guide around a base point on the midline: measure lines, section
 * boxes, a label, a smile curve and the handles that reshape them. Base position, half width and
 * guide length are the shared state; setters and handle drags change them and raise m_needsLayout,
 * and Update() then runs UpdateGuideLines() to place the parts from them. The layout moves the
 * same handles the user drags, so m_placingHandles makes childControlPointMoved() ignore moves
 * made by code. createParts() has to run before a layout can produce sections.
 */
#include "scene/ProportionGuide.h"

#include "render/VellumLogging.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/GuideLine.h"
#include "scene/SVGTemplateParser.h"
#include "tools/DrawContext.h"
#include "tools/ManipButton.h"
#include "tools/RenderPanel.h"

#include <QFile>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace LibVellum {

namespace {

// Alpha 0 hides the guide's own stroke; what is seen are its child lines, curve, label and
// handles.
const Color4ub InvisibleColor(255, 255, 255, 0);
const Color4ub LineColor(103, 253, 247, 128);
const QColor LabelColor(103, 253, 247, 255);
constexpr float QuarterTurnBack = -1.5707964f;
constexpr float EndpointReach = 0.25f;
constexpr float MeasureLineReach = 99999.0f;
// Far below a pixel of any photo: what the rounding of a layout moves a section by.
constexpr float SectionTolerance = 1e-3f;
const QString CurveTemplate = QStringLiteral(":/VirizCurveGuide.svg");

float valueAt(const VirizCurveGuide::Parabola &p, float x)
{
    return p.c2 * x * x + p.c1 * x + p.c0;
}

} // namespace

ProportionGuide::ProportionGuide()
    : Stroke(2)
{
    setSizeMode(ScreenSize);
    setBrushColor(InvisibleColor);
    setStashedBrushColor(InvisibleColor);
    setBrushRadius(2.0f);
    setSelectable(false, true);
    connect(this, &SceneElement::activeChanged, this, &ProportionGuide::activeChangedInternal);
}

ProportionGuide::ProportionGuide(ElementId midlineGuideId)
    : Stroke(2)
    , m_midlineGuideId(midlineGuideId)
{
    setSizeMode(ScreenSize);
    setBrushColor(InvisibleColor);
    setStashedBrushColor(InvisibleColor);
    setBrushRadius(2.0f);
    setSelectable(false, true);
    updateGeometry();
}

ProportionGuide::~ProportionGuide() = default;

int ProportionGuide::elementType() const
{
    return ProportionGuideType;
}

bool ProportionGuide::tracksModifications() const
{
    return true;
}

// The user data is the handle's role, by which childControlPointMoved() chooses what a drag
// changes. Callers hold m_placingHandles while they create and place handles, so the first
// positions are not taken for drags.
std::shared_ptr<ControlPointVersioned>
ProportionGuide::createHandle(int userData, const std::shared_ptr<Texture2D> &texture)
{
    auto handle = std::make_shared<ControlPointVersioned>(userData);
    handle->setColor(Color4ub::White);
    handle->setTexture(texture);
    addChild(handle);
    handle->setAllowMagnifier(false);
    handle->setUniformScale(1.0f);
    handle->setDrawSpace(SceneSpace);
    return handle;
}

void ProportionGuide::createParts(const std::shared_ptr<Texture2D> &handleTexture,
                                  const std::shared_ptr<Texture2D> &movementHandleTexture)
{
    // Restores the former value when the scope ends, on early returns too. Nested uses therefore
    // leave the flag set until the outermost one is done.
    const QScopedValueRollback placing(m_placingHandles, true);
    const float n = float(m_halfWidth);
    // Meant to run once per guide: the two points appended here are the indices 0 and 1 that the
    // layout rewrites.
    appendPathPoint({-n, 0});
    appendPathPoint({n, 0});
    worldTransform();

    m_handleStart = createHandle(StartHandle, handleTexture);
    m_handleStart->setPosition({-n, 0});
    m_handleEnd = createHandle(EndHandle, handleTexture);
    m_handleEnd->setPosition({n, 0});
    const AABB box = boundingBox();
    const Vector2 c = box.center;
    const float h = std::abs(box.offset.y);
    m_handleLength = createHandle(LengthHandle, handleTexture);
    // Without the parent's transform the handle's position is a scene position, which is why later
    // code passes it through mapToScene().
    m_handleLength->setInheritParentTransform(false);
    m_handleLength->setPosition({c.x, c.y + h - float(m_guideLength)});
    m_lengthHandleLastPos = m_handleLength->position();
    m_handleMovement = createHandle(MovementHandle, movementHandleTexture);
    m_handleMovement->setInheritParentTransform(false);
    m_handleMovement->setPosition({c.x, c.y + h + MovementHandleDrop});
    m_moveHandleStart = m_handleMovement->position();

    createAcceptButton();
    // The movement handle is left out, because these signals serve the label, which shows the
    // ratio of width to length while one of the two changes.
    for (const auto &handle : {m_handleStart, m_handleEnd, m_handleLength})
        connectControlPoint(handle);

    m_measureLines.clear();
    // The coordinates are placeholders; UpdateGuideLines() sets both ends of each line.
    for (int i = 0; i < MeasureLineCount; ++i)
        m_measureLines.append(createMeasureLine({i * 100.0f, 0}, {i * 100.0f, 100}));
    m_centralTopLine = createMeasureLine({-100, 100}, {100, 100});
    m_centralTopLine->setInheritParentTransform(false);
    m_centralTopLine->setActive(false, true);

    // A negative scale means not yet known; Update() fills it from the first draw context it is
    // given.
    m_labelBaseScale = -1.0f;
    m_ignoreVirizCurve = false;
    m_widthToLengthRatio = 0.8f;
    // The default constructor has already made this connection and the one taking an id has not;
    // the unique flag keeps a single one in both cases.
    connect(this, &SceneElement::activeChanged, this, &ProportionGuide::activeChangedInternal,
            Qt::UniqueConnection);
    createLabel();
}

void ProportionGuide::createAcceptButton()
{
    m_acceptButton = std::make_shared<ManipButton>(0);
    m_acceptButton->setInheritParentTransform(false);
    m_acceptButton->setToggleButton(false);
    addChild(m_acceptButton);
    m_acceptButton->setActive(!isLocked(), true);
    m_acceptButton->addStateTexture(0, QStringLiteral(":/Manip/acceptButtonNormal.png"));
    m_acceptButton->addStateTexture(1, QStringLiteral(":/Manip/acceptButtonPressed.png"));
    connect(m_acceptButton.get(), &ManipButton::pressed, this, &ProportionGuide::acceptedInternal);
}

void ProportionGuide::createLabel()
{
    m_label = std::make_shared<BasicTextVersioned>(QStringLiteral("80%"), LabelTextSize,
                                                   LabelTextDpi);
    addChild(m_label);
    m_label->anchorCenter();
    m_label->setDrawSpace(SceneSpace);
    m_label->setUniformScale(1.0f);
    m_label->setInheritParentTransform(true);
    m_label->setPosition({0, 0});
    m_label->setActive(false, true);
    m_label->setTextColor(QColor(103, 253, 247, 128));
}

std::shared_ptr<Stroke> ProportionGuide::createMeasureLine(const Vector2 &a, const Vector2 &b)
{
    auto line = std::make_shared<Stroke>(2);
    line->setSizeMode(ScreenSize);
    line->setBrushColor(LineColor);
    line->setStashedBrushColor(LineColor);
    line->setBrushRadius(2.0f);
    line->appendPathPoint(a);
    line->appendPathPoint(b);
    addChild(line);
    line->setInheritParentTransform(true);
    line->setSelectable(false, true);
    line->updateGeometry();
    return line;
}

void ProportionGuide::connectControlPoint(const std::shared_ptr<ControlPointVersioned> &handle)
{
    // Queued, so the slots run from the event loop after the handle has finished its own drag
    // handling. They tell the handles apart by sender().
    connect(handle.get(), &ControlPointVersioned::controlPointMoveStarted, this,
            &ProportionGuide::controlPointDragStarted, Qt::QueuedConnection);
    connect(handle.get(), &ControlPointVersioned::controlPointMoveFinished, this,
            &ProportionGuide::controlPointDragFinished, Qt::QueuedConnection);
}

// Can be reached from Update() and from UpdateGuideLines() when there is no curve, and itself ends
// in a layout. That does not recurse further, because m_virizCurve is set before the layout runs,
// and a template that fails returns earlier.
void ProportionGuide::createVirizCurve()
{
    const QScopedValueRollback placing(m_placingHandles, true);
    QFile file(CurveTemplate);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcVellum) << "Could not read the smile curve template" << CurveTemplate;
        return;
    }
    AABB bounds;
    const QList<std::shared_ptr<Stroke>> strokes =
        SVGTemplateParser().parse(QString::fromUtf8(file.readAll()), bounds);
    if (strokes.isEmpty() || bounds.center.x <= 0.0f) {
        qCWarning(lcVellum) << "The smile curve template holds no curve";
        return;
    }
    // The template's middle lies on the midline and its half width spans the guide's half
    // width. The curve stands at the midline base, so its points are taken from there: a curve
    // made once the guide has left the scene's origin has the same shape as one made there.
    Path mapped;
    // The template's centre serves as its half width, which is why the check above asks for a
    // positive one. With a half width of 150 and a centre at x = 50 the scale is 3, and template x
    // values of 0 and 100 become -150 and 150.
    const float scale = float(m_halfWidth) / bounds.center.x;
    for (const Vector2 &p : *strokes.constFirst()->path())
        mapped.append((p - bounds.center) * scale);

    m_virizCurve = VirizCurveGuide::fromPath(mapped);
    addChild(m_virizCurve);
    m_virizCurve->setInheritParentTransform(false);
    m_virizCurve->setDrawSpace(SceneSpace);
    m_virizCurve->placeGuide(m_midlineBasePos);
    m_virizCurve->setSelectable(false, true);
    m_virizCurve->updateGeometry();
    m_virizCurve->worldTransform();

    // The curve handles borrow the look of the length handle; before createParts() has run there
    // is none and the texture is null.
    const std::shared_ptr<Texture2D> texture =
        m_handleLength ? m_handleLength->texture() : std::shared_ptr<Texture2D>();
    const Path &curve = *m_virizCurve->path();
    m_virizCurveHandleStart = createHandle(CurveStartHandle, texture);
    m_virizCurveHandleEnd = createHandle(CurveEndHandle, texture);
    for (const auto &handle : {m_virizCurveHandleStart, m_virizCurveHandleEnd}) {
        handle->setInheritParentTransform(false);
        connectControlPoint(handle);
        handle->setActive(!m_locked, true);
    }
    if (!curve.isEmpty()) {
        m_virizCurveHandleStart->setPosition(m_virizCurve->mapToScene(curve.pointAt(0)));
        m_virizCurveHandleEnd->setPosition(m_virizCurve->mapToScene(curve.lastPoint()));
    }

    m_needsLayout = true;
    markModified();
    // Keeps this layout from emitting sectionsChanged while the curve is still being set up.
    const QSignalBlocker blocker(this);
    UpdateGuideLines();
}

void ProportionGuide::remakeVirizCurve()
{
    // Goes over the members by address so that the reset reaches them. The connections to this
    // guide are cut before a handle is removed, so an old handle can no longer report a drag here.
    for (std::shared_ptr<ControlPointVersioned> *handle : {&m_virizCurveHandleStart, &m_virizCurveHandleEnd}) {
        if (*handle) {
            disconnect(handle->get(), nullptr, this, nullptr);
            removeChild(*handle);
            handle->reset();
        }
    }
    if (m_virizCurve) {
        removeChild(m_virizCurve);
        m_virizCurve.reset();
    }
    createVirizCurve();
}

std::shared_ptr<GuideLine> ProportionGuide::linkedMidlineGuide() const
{
    // The link is weak and does not keep the midline guide alive. Once it has expired or was never
    // found, the next call looks it up again by id; an element of another class counts as not
    // found.
    if (std::shared_ptr<GuideLine> cached = m_midlineGuide.lock())
        return cached;
    if (const std::shared_ptr<ContentLayer> content = contentLayer())
        m_midlineGuide = std::dynamic_pointer_cast<GuideLine>(content->elementById(m_midlineGuideId));
    return m_midlineGuide.lock();
}

void ProportionGuide::followMidline()
{
    const std::shared_ptr<GuideLine> midline = linkedMidlineGuide();
    // Only x comes from the midline; the base keeps its own height. With no midline guide or
    // handle the base stays where it is.
    if (midline && midline->handle())
        m_midlineBasePos.x = mapFromScene({midline->handle()->position().x, 0}).x;
}

void ProportionGuide::setMidlineBasePos(float y)
{
    // Takes the height alone; setMidlineBasePosition() replaces both coordinates.
    m_midlineBasePos.y = y;
    m_needsLayout = true;
    Q_EMIT midlineBasePosChanged();
}

float ProportionGuide::centralWidth() const
{
    return float(2.0 * m_halfWidth) * 0.5f / HalfWidthPerCentralWidth;
}

void ProportionGuide::setCentralWidth(float width)
{
    // One half of the guide is made of three adjoining widths: the central one and two that are
    // fixed fractions of it. centralWidth() goes the other way, from the half width back to the
    // central one.
    setHalfWidth(width * LateralRatio + width + width * CanineRatio);
    if (m_handleStart && m_handleEnd) {
        const QScopedValueRollback placing(m_placingHandles, true);
        const Vector2 reach(float(m_halfWidth), 0);
        m_handleEnd->setPositionIfMoved(m_midlineBasePos + reach);
        m_handleStart->setPositionIfMoved(m_midlineBasePos - reach);
    }
    Q_EMIT centralWidthChanged();
}

float ProportionGuide::guideLength() const
{
    return m_handleLength ? m_handleLength->position().y - m_midlineBasePos.y : 0.0f;
}

void ProportionGuide::setGuideLength(float value)
{
    // The stored length is a magnitude, while the handle takes the signed value. With the base at
    // y = 200, a value of -120 stores 120 and puts the handle at y = 80 before mapping to the
    // scene.
    m_guideLength = std::abs(value);
    if (m_handleLength) {
        const QScopedValueRollback placing(m_placingHandles, true);
        m_handleLength->setPositionIfMoved(
            mapToScene({m_handleLength->position().x, value + m_midlineBasePos.y}));
    }
    m_needsLayout = true;
    Q_EMIT guideLengthChanged();
}

void ProportionGuide::setHalfWidth(double halfWidth)
{
    // Not finite or too small collapses every part onto the midline.
    m_halfWidth = std::isfinite(halfWidth) ? std::max(halfWidth, MinimumHalfWidth)
                                           : MinimumHalfWidth;
    m_needsLayout = true;
}

void ProportionGuide::setMidlineBasePosition(const Vector2 &position)
{
    m_midlineBasePos = position;
    m_needsLayout = true;
    Q_EMIT midlineBasePosChanged();
}

Vector2 ProportionGuide::leftEndPosition() const
{
    return m_midlineBasePos - Vector2(float(m_halfWidth), 0);
}

Vector2 ProportionGuide::rightEndPosition() const
{
    return m_midlineBasePos + Vector2(float(m_halfWidth), 0);
}

Vector2 ProportionGuide::lengthHandlePosition() const
{
    return m_handleLength ? m_handleLength->position() : Vector2();
}

Vector2 ProportionGuide::movementHandlePosition() const
{
    return m_handleMovement ? m_handleMovement->position() : Vector2();
}

VirizCurveGuide::Parabola ProportionGuide::virizCurveCoefficients() const
{
    // Callers get a usable parabola in any state: the default stands in while the curve is missing
    // or ignored.
    if (!m_virizCurve || m_ignoreVirizCurve)
        return VirizCurveGuide::DefaultParabola;
    return m_virizCurve->parabolaCoefficients();
}

void ProportionGuide::setFollowVirizCurve(bool follow)
{
    m_followVirizCurve = follow;
    m_needsLayout = true;
}

void ProportionGuide::setIgnoreVirizCurve(bool ignore)
{
    m_ignoreVirizCurve = ignore;
    m_needsLayout = true;
}

void ProportionGuide::setAcceptButtonShown(bool shown)
{
    if (m_acceptButton)
        m_acceptButton->setActive(shown, true);
}

void ProportionGuide::setLocked(bool locked)
{
    m_locked = locked;
    for (const auto &handle : {m_handleStart, m_handleEnd, m_handleLength, m_handleMovement}) {
        if (handle)
            handle->setActive(!locked, true);
    }
    if (m_acceptButton)
        m_acceptButton->setActive(!locked, true);
    if (m_virizCurve) {
        for (const auto &handle : {m_virizCurveHandleStart, m_virizCurveHandleEnd}) {
            if (handle)
                handle->setActive(!locked, true);
        }
    } else {
        // With no curve there are no curve handles to switch, and a layout is requested instead,
        // which creates the curve if the guide follows one.
        m_needsLayout = true;
    }
    // Locking unlinks the guide from the strokes; unlocking does not link it again.
    if (locked)
        m_unlinkFromStrokes = true;
    Q_EMIT lockedChanged(locked);
}

void ProportionGuide::activeChangedInternal(bool active)
{
    // Showing and hiding double as unlocking and locking: setGuideShown() switches the element,
    // its activeChanged signal arrives here, and setLocked() switches the handles. Hiding
    // therefore also unlinks the guide from the strokes.
    setLocked(!active);
}

void ProportionGuide::setActive(bool active, bool)
{
    setGuideShown(active);
}

void ProportionGuide::hideGuide()
{
    setGuideShown(false);
}

void ProportionGuide::showGuide()
{
    setGuideShown(true);
}

// The base class's switch emits activeChanged; setActive() of this class ends here, so a
// virtual call would come straight back.
void ProportionGuide::setGuideShown(bool shown)
{
    // Without a change there is no signal, so the lock state also stays as it is.
    if (shown == isActive())
        return;
    SceneElement::setActive(shown, false);
    moveMovementHandleBelowBase();
}

void ProportionGuide::moveMovementHandleBelowBase()
{
    if (!m_handleMovement)
        return;
    const QScopedValueRollback placing(m_placingHandles, true);
    // Puts the handle a fixed drop below the base, in scene coordinates. The MovementHandle case
    // of childControlPointMoved() subtracts the same drop to get the base back, so the two must
    // stay in step.
    m_handleMovement->setPositionIfMoved(
        position() + Vector2(m_midlineBasePos.x, m_midlineBasePos.y + MovementHandleDrop));
    m_moveHandleStart = m_handleMovement->position();
}

bool ProportionGuide::isDragging() const
{
    if (Stroke::isDragging())
        return true;
    const std::shared_ptr<GuideLine> midline = linkedMidlineGuide();
    // The guide follows the midline's x, so a drag of the midline counts as a drag of the guide.
    return midline && midline->isDragging();
}

void ProportionGuide::syncHandleToPoint(int index)
{
    // The path has just two points; the other handles have no point to be synced to.
    if (index == StartHandle || index == EndHandle)
        Stroke::syncHandleToPoint(index);
}

void ProportionGuide::childControlPointDragStarted(const Pointer &controlPoint)
{
    Stroke::childControlPointDragStarted(controlPoint);
    // A length handle on the base gives no ratio; the last one stays.
    const float length = m_handleLength ? m_handleLength->position().y - m_midlineBasePos.y : 0.0f;
    // The ratio keeps its sign. With the base at y = 200, the handle at y = 80 and a central width
    // of 96 it is 96 / -120 = -0.8, and the negative sign later puts the handle back on the same
    // side of the base.
    if (length != 0.0f)
        m_widthToLengthRatio = centralWidth() / length;
}

bool ProportionGuide::isWidthOrLengthHandle(const QObject *sender) const
{
    const auto *handle = qobject_cast<const ControlPointVersioned *>(sender);
    // Relies on the order of the handle ids: an id placed between StartHandle and LengthHandle
    // would count as well. A null sender gives false.
    return handle && handle->userData() >= StartHandle && handle->userData() <= LengthHandle;
}

void ProportionGuide::setLabelShown(bool shown)
{
    // Needs a label; both callers test for it first.
    m_label->setActive(shown, true);
    if (m_centralTopLine)
        m_centralTopLine->setActive(shown, true);
}

void ProportionGuide::controlPointDragStarted()
{
    if (isWidthOrLengthHandle(sender()) && m_label)
        setLabelShown(true);
}

void ProportionGuide::controlPointDragFinished()
{
    if (!isWidthOrLengthHandle(sender()) || !m_label)
        return;
    setLabelShown(false);
    m_needsLayout = true;
}

void ProportionGuide::acceptedInternal()
{
    Q_EMIT accepted();
}

void ProportionGuide::childControlPointMoved(const Pointer &controlPoint, const Vector2 &position)
{
    // Moves made by the layout or by the code below end here; otherwise each correction of a
    // handle would be handled as another drag.
    if (m_placingHandles)
        return;
    const auto handle = std::dynamic_pointer_cast<ControlPointVersioned>(controlPoint);
    if (!handle)
        return;
    const QScopedValueRollback placing(m_placingHandles, true);
    followMidline();
    const Vector2 m = m_midlineBasePos;
    const int k = handle->userData();

    switch (k) {
    case StartHandle:
    case EndHandle:
        // The distance to the midline sets both halves. With the midline at x = 400, an end handle
        // dragged to 520 gives 120, and the next layout puts the ends at 280 and 520.
        setHalfWidth(std::abs(position.x - m.x));
        break;
    case LengthHandle:
        // Works with the step since the last position: a handle going from y = 80 to y = 60 adds
        // 20 to the length.
        m_guideLength += double(m_lengthHandleLastPos.y - position.y);
        m_lengthHandleLastPos = position;
        break;
    case MovementHandle: {
        const std::shared_ptr<GuideLine> midline = linkedMidlineGuide();
        if (!midline || !midline->handle())
            return;
        // The handle slides along the midline: its x is pinned and just its height moves the base.
        // With no midline the drag changes nothing in the guide.
        handle->setPositionIfMoved({midline->handle()->position().x, handle->position().y});
        m_moveHandleStart = handle->position();
        m_midlineBasePos = mapFromScene(handle->position() + Vector2(0, -MovementHandleDrop));
        // Takes x from the midline again, because setPositionIfMoved() may have left out a tiny
        // step.
        followMidline();
        break;
    }
    case CurveStartHandle:
    case CurveEndHandle:
        moveSmileCurveEnd(*handle, k == CurveStartHandle);
        Q_EMIT virizCurveChanged();
        break;
    default:
        break;
    }

    // The dragged movement handle has just defined the base, so it is not placed from it again.
    if (k != MovementHandle)
        moveMovementHandleBelowBase();
    if (k == StartHandle || k == EndHandle) {
        // The length follows the width so that the ratio of the drag start stays.
        const float u = (1.0f / m_widthToLengthRatio) * centralWidth();
        // With a ratio of -0.8 and a new central width of 120, u is -150: the length becomes 150
        // and the handle goes 150 above the base.
        m_guideLength = std::abs(u);
        if (m_handleLength) {
            m_handleLength->setPositionIfMoved(
                mapToScene({m_handleLength->position().x, u + m.y}));
        }
        Q_EMIT guideLengthChanged();
    }
    m_needsLayout = true;
    invalidate();
    updateGeometry();
}

// The curve stays symmetric about the midline: the dragged end sets both ends, the parabola
// through the ends and the base gives the two points between.
void ProportionGuide::moveSmileCurveEnd(ControlPointVersioned &handle, bool start)
{
    if (!m_virizCurve || m_virizCurve->path()->pointCount() < VirizCurveGuide::PointCount)
        return;
    const Vector2 m = m_midlineBasePos;
    const Path &curve = *m_virizCurve->path();
    const int end = start ? 0 : VirizCurveGuide::PointCount - 1;
    Vector2 p = handle.position();
    // An end of the curve moves up and down only; its x stays with the curve point.
    p.x = m_virizCurve->mapToScene(curve.pointAt(end)).x;
    // The end may rise by two guide lengths and sink by one. With the base at y = 200 and a length
    // of 120 it stays between -40 and 320.
    p.y = std::clamp(p.y, m.y - 2.0f * float(m_guideLength), m.y + float(m_guideLength));
    handle.setPositionIfMoved(p);

    const Vector2 moved = p - m;
    // Relative to the base, a start point at (-150, -40) is mirrored to (150, -40), an end point
    // the other way round.
    const Vector2 mirrored(start ? std::abs(p.x - m.x) : -std::abs(p.x - m.x), p.y - m.y);
    m_virizCurve->setPathPoint(end, moved);
    m_virizCurve->setPathPoint(VirizCurveGuide::PointCount - 1 - end, mirrored);
    // Read after both ends are set, since the coefficients follow from the curve's points.
    const VirizCurveGuide::Parabola parabola = virizCurveCoefficients();
    // The point halfway in x between two others, on the parabola. Points 1 and 3 depend on points
    // 0, 2 and 4 alone, so neither affects the other.
    const auto between = [&](int a, int b) {
        const float x = (curve.pointAt(a).x + curve.pointAt(b).x) / 2.0f;
        return m_virizCurve->mapToScene({x, valueAt(parabola, x)}) - m;
    };
    if (start) {
        m_virizCurve->setPathPoint(1, between(0, 2));
        m_virizCurve->setPathPoint(3, between(2, 4));
    } else {
        m_virizCurve->setPathPoint(3, between(2, 4));
        m_virizCurve->setPathPoint(1, between(0, 2));
    }
}

void ProportionGuide::Update(const std::shared_ptr<const RenderPanel> &panel,
                             const DrawContext *context)
{
    Stroke::Update(panel, context);
    if (m_labelBaseScale < 0.0f && context)
        m_labelBaseScale = context->contentScaleFactor();
    // The curve is made at the first update, not by createParts(); doing so raises m_needsLayout,
    // and the layout below runs with signals enabled.
    if (!m_virizCurve)
        createVirizCurve();
    // Against the midline the last layout followed, not against the movement handle: that
    // handle only moves by 1e-5 or more, so a smaller step of the midline, which the view's
    // edge placement of its handle makes, would otherwise lay the guide out at every frame.
    const std::optional<float> midlineX = midlineHandleX();
    const bool midlineMoved = midlineX && midlineX != m_laidOutMidlineX;
    if (!m_needsLayout && !midlineMoved)
        return;
    UpdateGuideLines();
    if (m_label && panel)
        m_label->setUniformScale(panel->view().zoom() * m_labelBaseScale);
    m_needsLayout = false;
}

QString ProportionGuide::percentageText(double percentage)
{
    // A length of 0 gives no ratio to show.
    if (!std::isfinite(percentage) || std::abs(percentage) > std::numeric_limits<int>::max())
        return {};
    return QString::number(int(std::round(percentage))) + QLatin1Char('%');
}

std::optional<float> ProportionGuide::midlineHandleX() const
{
    const std::shared_ptr<GuideLine> midline = linkedMidlineGuide();
    if (!midline || !midline->handle())
        return std::nullopt;
    return midline->handle()->position().x;
}

bool ProportionGuide::sameSections(const QList<AABB> &a, const QList<AABB> &b)
{
    const auto near = [](const Vector2 &p, const Vector2 &q) {
        return Vector2::distance(p, q) < SectionTolerance;
    };
    // Scene files keep a box's place and size, not its valid flag, which the layout sets.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [&near](const AABB &p, const AABB &q) {
        return near(p.center, q.center) && near(p.offset, q.offset);
    });
}

void ProportionGuide::UpdateGuideLines()
{
    if (!scene())
        return;
    const QScopedValueRollback placing(m_placingHandles, true);
    followMidline();
    // Remembered so that Update() can tell whether the midline has moved since this layout.
    m_laidOutMidlineX = midlineHandleX();
    const Vector2 m = m_midlineBasePos;
    setBrushColor(InvisibleColor);
    setStashedBrushColor(InvisibleColor);

    const float n = float(m_halfWidth);
    const float w = float(2.0 * m_halfWidth);
    // Both ends have the same height, so dir is the unit vector along x. perp is dir turned by a
    // right angle, the direction in which the measure lines rise from the base.
    Vector2 dir = (m + Vector2(n, 0)) - (m - Vector2(n, 0));
    dir.normalize();
    Vector2 perp = dir;
    perp.rotate(QuarterTurnBack);

    // The same value as centralWidth(). The boundaries mirror each other about the base: with a
    // base at x = 400 and u = 80, p0 lies at 320 and p1 at 480, and p5 and p6 lie a further
    // fraction of u outside them.
    const float u = w * 0.5f / HalfWidthPerCentralWidth;
    const Vector2 p0 = m - dir * u;
    const Vector2 p1 = m + dir * u;
    const Vector2 p5 = p0 - dir * (u * LateralRatio);
    const Vector2 p6 = p1 + dir * (u * LateralRatio);
    const float length = float(m_guideLength);

    if (m_label) {
        // Centres the label in the section left of the midline, at half the guide's height. Its
        // text is the central width as a share of the length: 80 over 100 reads 80%.
        m_label->setPosition({m.x - u * 0.5f, m.y - length * 0.5f});
        m_label->setTextColor(LabelColor);
        m_label->setText(percentageText(double(u) / m_guideLength * 100.0), LabelTextSize,
                         m_label->textDpi());
    }

    setPathPoint(0, m - Vector2(n, 0));
    setPathPoint(1, m + Vector2(n, 0));

    if (m_followVirizCurve && m_handleStart && m_handleEnd) {
        const VirizCurveGuide::Parabola parabola = virizCurveCoefficients();
        // The path points stay on the straight base, while the handles go to the height of the
        // curve at the guide's two ends.
        m_handleStart->setPositionIfMoved({m.x - n, valueAt(parabola, -n) + m.y});
        m_handleEnd->setPositionIfMoved({m.x + n, valueAt(parabola, n) + m.y});
    }

    if (m_centralTopLine) {
        // This line does not inherit the guide's transform, so the guide's position is added by
        // hand.
        m_centralTopLine->setPathPoint(0, position() + m + Vector2(-u, -length));
        m_centralTopLine->setPathPoint(1, position() + m + Vector2(u, -length));
    }

    // The curve reaches past each end of the guide by a quarter of the width. With w = 200, f is
    // 50 and the curve runs from x = -150 to x = 150.
    const float f = w * EndpointReach;
    if (m_followVirizCurve) {
        if (m_virizCurve) {
            if (!m_virizCurve->isActive())
                m_virizCurve->SceneElement::setActive(true, false);
            m_virizCurve->placeGuide(m);
            m_virizCurve->invalidate();
            m_virizCurve->worldTransform();
            // A curve too short to be a parabola is left as it is.
            if (m_virizCurve->path()->pointCount() >= VirizCurveGuide::PointCount) {
                const auto curveParabola = [this] {
                    return m_ignoreVirizCurve ? VirizCurveGuide::DefaultParabola
                                              : m_virizCurve->parabolaCoefficients();
                };
                // The old parabola gives the height at the new width, so a wider guide extends the
                // curve and keeps its shape. With c2 = 0.002 and the other coefficients 0, x0 =
                // -150 gives y0 = 45. Both ends take that height, which keeps the curve symmetric.
                VirizCurveGuide::Parabola parabola = curveParabola();
                const float x0 = -w * 0.5f - f;
                const float y0 = valueAt(parabola, x0);
                m_virizCurve->setPathPoint(0, {x0, y0});
                m_virizCurve->setPathPoint(4, {w * 0.5f + f, y0});
                m_virizCurve->setPathPoint(2, {0, 0});
                // Read again because the ends and the middle have changed. Points 1 and 3 go
                // halfway out on the new parabola; in the example above x1 = -75 gives 11.25.
                parabola = curveParabola();
                const Path &curve = *m_virizCurve->path();
                const float x1 = curve.pointAt(0).x * 0.5f;
                const float x3 = curve.pointAt(4).x * 0.5f;
                m_virizCurve->setPathPoint(1, {x1, valueAt(parabola, x1)});
                m_virizCurve->setPathPoint(3, {x3, valueAt(parabola, x3)});
                if (m_virizCurveHandleStart && m_virizCurveHandleEnd) {
                    m_virizCurveHandleStart->setPositionIfMoved(
                        m_virizCurve->mapToScene(curve.pointAt(0)));
                    m_virizCurveHandleEnd->setPositionIfMoved(
                        m_virizCurve->mapToScene(curve.pointAt(4)));
                }
            }
        } else {
            createVirizCurve();
            qCDebug(lcVellum, "UpdateGuideLines() called without valid smile curve");
        }
    } else if (m_virizCurve && m_virizCurve->isActive()) {
        // The qualified call runs the base class's switch directly and goes past any override in
        // the curve's class.
        m_virizCurve->SceneElement::setActive(false, false);
    }

    moveMovementHandleBelowBase();
    if (m_acceptButton) {
        // Level with the movement handle and below the right end of the curve, which lies at the
        // same w / 2 + f from the base.
        m_acceptButton->setPositionIfMoved(
            position() + Vector2(w * 0.5f + m.x + f, m.y + MovementHandleDrop));
    }

    // Before createParts() there are no lines, and the layout ends without touching the sections
    // or emitting a signal.
    if (m_measureLines.isEmpty())
        return;
    // Ordered from left to right, with the midline at index 3: section i lies between the
    // boundaries i and i + 1, so the order decides the order of the sections.
    const Vector2 boundaries[MeasureLineCount] = {m - Vector2(n, 0), p5, p0, m, p1, p6,
                                                  m + Vector2(n, 0)};
    // The old boxes are set aside for the comparison at the end, and the list starts empty.
    const QList<AABB> previousSections = std::exchange(m_sectionBounds, {});
    const VirizCurveGuide::Parabola parabola = virizCurveCoefficients();
    for (int i = 0; i < MeasureLineCount; ++i) {
        const Vector2 o = mapFromScene(boundaries[i]);
        // The parabola is relative to the base, so x goes in without the base's x and the height
        // is added to the base's y.
        Vector2 bottom(o.x, valueAt(parabola, o.x - m.x) + m.y);
        Vector2 top = o + perp * length;
        if (!m_followVirizCurve)
            bottom = Vector2(o.x, m.y + length);
        if (i < MeasureLineCount - 1) {
            const Vector2 half = (top - o) / 2.0f;
            const Vector2 next = mapFromScene(boundaries[i + 1]);
            // Half the distance to the next boundary and half the height. Between x = 320 and x =
            // 400 the box has a half width of 40 and its centre at 360; half.y keeps the sign of
            // the direction in which the lines rise.
            const Vector2 offset((next.x - o.x) * 0.5f, half.y);
            m_sectionBounds.append(AABB{true, mapToScene(o + offset), offset});
        }
        if (m_ignoreVirizCurve) {
            // Stretches the lines far beyond the guide when the curve is ignored. The section box
            // has already been taken from the unstretched ends.
            bottom.y = -MeasureLineReach;
            top.y = MeasureLineReach;
        }
        if (i < m_measureLines.size()) {
            const std::shared_ptr<Stroke> &line = m_measureLines.at(i);
            line->setPathPoint(0, bottom);
            line->setPathPoint(1, top);
            line->setBrushColor(LineColor);
            line->updateGeometry();
        }
        if (i == 3 && m_handleLength) {
            m_handleLength->setPositionIfMoved(mapToScene(top));
            // The next drag step is measured from here; an older position would add the layout's
            // own move to the length.
            m_lengthHandleLastPos = m_handleLength->position();
        }
    }
    for (int i = 0; i < OuterSectionCount; ++i) {
        // Continues the row outward from the box that is first at the moment. The centre moves by
        // the half width, so neighbours overlap by half: a box at 100 with a half width of 20 is
        // followed by one at 80 that spans 60 to 100.
        const AABB first = m_sectionBounds.constFirst();
        m_sectionBounds.prepend(
            AABB{true, {first.center.x - first.offset.x, first.center.y}, first.offset});
    }
    for (int i = 0; i < OuterSectionCount; ++i) {
        // The same on the right, with the centre moving to the other side.
        const AABB last = m_sectionBounds.constLast();
        m_sectionBounds.append(
            AABB{true, {last.center.x + last.offset.x, last.center.y}, last.offset});
    }
    // A layout that leaves the sections where they were, as the first one after a scene is read
    // does, is no change that the teeth fitted to them would have to follow.
    if (!sameSections(previousSections, m_sectionBounds))
        Q_EMIT sectionsChanged();
    updateGeometry();
}

} // namespace LibVellum
