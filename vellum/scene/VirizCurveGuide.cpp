/*
 * A stroke with a fixed screen-sized brush that can be locked, shown, hidden and read as a
 * parabola. Activation through setActive places the curve at the proportion guide's handles once,
 * with m_positionInitialized recording that this has been done. Showing and hiding both end in
 * setGuideShown, and locking, unlocking or hiding also takes the curve out of the scene's
 * selection.
 */
#include "scene/VirizCurveGuide.h"

#include "scene/ContentLayer.h"
#include "scene/ElementId.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"

namespace LibVellum {

namespace {

const Color4ub GuideColor(103, 253, 247, 128);

} // namespace

VirizCurveGuide::VirizCurveGuide()
    : Stroke(2)
{
    setSizeMode(ScreenSize);
    setBrushColor(GuideColor);
    setBrushLineStyle(StrokeDrawParameters::SolidLine);
    setBrushRadius(2.0f);
    setSelectable(true, true);
}

VirizCurveGuide::~VirizCurveGuide() = default;

// Takes a path of any length, but parabolaCoefficients answers with the default parabola until
// there are five points.
std::shared_ptr<VirizCurveGuide> VirizCurveGuide::fromPath(const Path &path)
{
    auto guide = std::make_shared<VirizCurveGuide>();
    for (const Vector2 &p : path)
        guide->appendPathPoint(p);
    guide->updateGeometry();
    return guide;
}

int VirizCurveGuide::elementType() const
{
    return VirizCurveGuideType;
}

bool VirizCurveGuide::tracksModifications() const
{
    return true;
}

void VirizCurveGuide::childControlPointMoved(const Pointer &, const Vector2 &)
{
}

// Expands the Lagrange form, one denominator per point. For (0, 0), (1, 1), (2, 4): g = -1, h = 2,
// l = 2, which gives c0 = 0, c1 = 2 - 2 = 0 and c2 = -1 + 0 + 2 = 1, so y = x².
VirizCurveGuide::Parabola VirizCurveGuide::parabolaThrough(const Vector2 &first,
                                                           const Vector2 &middle,
                                                           const Vector2 &last)
{
    const float a = first.x;
    const float b = first.y;
    const float c = middle.x;
    const float d = middle.y;
    const float e = last.x;
    const float f = last.y;
    // Two points on one vertical define no parabola.
    if (a == c || a == e || c == e)
        return DefaultParabola;
    const float g = (c - e) * (c - a);
    const float h = (a - e) * (a - c);
    const float l = (e - c) * (e - a);
    return {d * a * e / g + c * b * e / h + f * a * c / l,
            -b * (e + c) / h - d * (e + a) / g - f * (c + a) / l, d / g + b / h + f / l};
}

VirizCurveGuide::Parabola VirizCurveGuide::parabolaCoefficients() const
{
    if (path()->pointCount() < PointCount)
        return DefaultParabola;
    return parabolaThrough(path()->pointAt(0), path()->pointAt(2), path()->pointAt(4));
}

// Setting the same state again returns early and so leaves the selection alone.
void VirizCurveGuide::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    setBrushLineStyle(locked ? StrokeDrawParameters::DottedLine : StrokeDrawParameters::SolidLine);
    setSelectable(!locked, true);
    deselectSelf();
}

void VirizCurveGuide::deselectSelf()
{
    if (Scene *owner = scene())
        owner->deselect({selfPointer()});
}

// Needs a scene, which setActive checks before calling.
void VirizCurveGuide::placeAtProportionGuide()
{
    const AABB bounds = localBounds();
    const float hx = bounds.offset.x;
    const float hy = bounds.offset.y;
    const std::shared_ptr<ContentLayer> content = scene()->activeContentLayer();
    const Pointer guides = content ? content->elementByKey(GuidesLayerKey) : nullptr;
    const auto proportion = guides ? std::dynamic_pointer_cast<ProportionGuide>(
                                         guides->findChildByKey(GuidesLayer::ProportionGuideKey))
                                   : nullptr;
    if (proportion) {
        // With half extents hx = 50 and hy = 5 the lower curve goes to (p.x - 50, p.y - 10), any
        // other to (p.x - 50, p.y - 20).
        if (key() == LowerCurveKey) {
            const Vector2 p = proportion->lengthHandlePosition();
            SceneElement::setPosition({p.x - hx, p.y - 2.0f * hy});
        } else {
            const Vector2 p = proportion->movementHandlePosition();
            SceneElement::setPosition({p.x - hx, p.y - 4.0f * hy});
        }
    }
    // Set even when no proportion guide was found, so a later activation does not try again.
    m_positionInitialized = true;
}

// Showing and hiding always apply to the whole curve.
void VirizCurveGuide::setActive(bool active, bool)
{
    // Without a scene the flag stays false, and the first activation inside one still does the
    // placement.
    if (scene()) {
        if (active && !m_positionInitialized)
            placeAtProportionGuide();
        else if (!active)
            deselectSelf();
    }
    setGuideShown(active);
}

void VirizCurveGuide::placeGuide(const Vector2 &position)
{
    SceneElement::setPosition(position);
}

void VirizCurveGuide::hideGuide()
{
    deselectSelf();
    setGuideShown(false);
}

// Unlike setActive(true), this never triggers the one-time placement.
void VirizCurveGuide::showGuide()
{
    setGuideShown(true);
}

// The base class's own switch: setActive() of this class ends here, so calling it virtually
// would come straight back.
void VirizCurveGuide::setGuideShown(bool shown)
{
    SceneElement::setActive(shown, true);
}

} // namespace LibVellum
