/*
 * Builds shapes on top of the brush tool in two ways. In Curve and Sketch, touches and mouse moves
 * go on to BrushTool; in Line and Rectangle, touches are dropped and the mouse handlers shape the
 * path: a left press opens a stroke, moves rewrite its points and a left release completes it. The
 * mode equals the index of the chosen context action, so the order in which the actions are added
 * must match the ShapeMode values.
 */
#include "tools/ShapeTool.h"

#include "render/MouseInputEvent.h"
#include "scene/Path.h"
#include "scene/Stroke.h"
#include "tools/ToolContextAction.h"

#include <cmath>
#include <cstdlib>

namespace LibVellum {

namespace {

constexpr int AngleSnapAction = 0;
constexpr qint16 ShapeGroup = 1;
constexpr qint16 NoGroup = -1;
constexpr int PolylineMeshing = 0;

// Indexed by the mode minus Curve, so Rectangle (3) takes entry 2; the order must follow
// ShapeMode.
const char *const ModeIcons[] = {
    "ContextActions/Curve",
    "ContextActions/Line",
    "ContextActions/Rectangle",
    "ContextActions/Free_curve",
};

} // namespace

ShapeTool::ShapeTool(const QString &name, ToolManager *toolManager, int controlPointMode)
    : BrushTool(name, toolManager, controlPointMode)
{
}

ShapeTool::~ShapeTool() = default;

void ShapeTool::createContextActions()
{
    auto snap = std::make_shared<ToolContextAction>(tr("Angle Snap"), false,
                                                    QStringLiteral("AngleSnap"));
    snap->setToggleable(true);
    addContextAction(snap);

    const struct
    {
        QString name;
        const char *icon;
    } modes[] = {
        {tr("Curve"), "Curve"},
        {tr("Line"), "Line"},
        {tr("Rectangle"), "Rectangle"},
        {tr("Sketch"), "Free_curve"},
    };
    bool first = true;
    for (const auto &mode : modes) {
        auto action = std::make_shared<ToolContextAction>(mode.name, true,
                                                          QString::fromLatin1(mode.icon));
        action->setToggleable(true);
        action->setExclusiveGroup(ShapeGroup);
        // Only the first entry starts toggled, which agrees with the reset of m_shapeMode to Curve
        // below.
        action->setToggled(first);
        first = false;
        addContextAction(action);
    }
    m_shapeMode = Curve;
}

void ShapeTool::contextActionTriggered(int index)
{
    const ContextActionList &actions = contextActions();
    if (index < 0 || index >= int(actions.size()))
        return;
    const std::shared_ptr<ToolContextAction> &action = actions.at(size_t(index));
    const qint16 group = action->exclusiveGroup();
    // Pressing the mode that is already active leaves it on, so the group does not end up with
    // nothing chosen.
    if (group != NoGroup)
        action->setToggled(true);

    if (index == AngleSnapAction) {
        action->setToggled(!action->isToggled());
        m_angleSnap = action->isToggled();
    } else if (index >= Curve && index <= Sketch) {
        m_shapeMode = index;
        setIconName(QString::fromLatin1(ModeIcons[index - Curve]));
    }

    if (group != NoGroup) {
        for (const std::shared_ptr<ToolContextAction> &other : actions) {
            if (other != action && other->exclusiveGroup() == group)
                other->setToggled(false);
        }
    }

    // Leaving Line turns angle snap off as well as disabling it; coming back enables the action
    // but does not turn it on again.
    const std::shared_ptr<ToolContextAction> &snap = actions.at(AngleSnapAction);
    if (m_shapeMode != Line) {
        snap->setToggled(false);
        m_angleSnap = false;
    }
    snap->setEnabled(m_shapeMode == Line);

    setControlPointMode(m_shapeMode == Sketch ? 0 : 1);
}

// The touch handlers share one test of the mode, so Line and Rectangle ignore a touch from
// beginning to end.
void ShapeTool::touchesBegan(const TouchPointList &touches)
{
    if (takesTouches())
        BrushTool::touchesBegan(touches);
}

void ShapeTool::touchesMoved(const TouchPointList &touches)
{
    if (takesTouches())
        BrushTool::touchesMoved(touches);
}

void ShapeTool::touchesEnded(const TouchPointList &touches)
{
    if (takesTouches())
        BrushTool::touchesEnded(touches);
}

void ShapeTool::touchesCancelled(const TouchPointList &touches)
{
    if (takesTouches())
        BrushTool::touchesCancelled(touches);
}

void ShapeTool::mousePressed(const MouseInputEvent &event)
{
    // Line and Rectangle need a stroke before moves can shape it. The check for a current stroke
    // keeps another press from beginning a second one.
    if (!takesTouches() && event.button == Qt::LeftButton && !currentStroke())
        beginStroke(PolylineMeshing, false);
    BrushTool::mousePressed(event);
}

void ShapeTool::mouseMoved(const MouseInputEvent &event)
{
    if (takesTouches()) {
        BrushTool::mouseMoved(event);
        return;
    }
    const std::shared_ptr<Stroke> stroke = currentStroke();
    if (!stroke)
        return;
    Vector2 p = toScene(event.position);
    const std::shared_ptr<Path> &path = stroke->path();
    if (m_shapeMode == Line) {
        // The first move adds the end point just as it is; later moves replace it. Only those are
        // constrained, since constrainPoint needs two points in the path.
        if (path->pointCount() == 1) {
            stroke->appendPathPoint(p);
        } else if (path->pointCount() > 1) {
            constrainPoint(p);
            stroke->setPathPoint(1, p);
        }
        return;
    }
    if (path->pointCount() == 0)
        return;
    // Copies of the anchor fill the path up to the rectangle's five points.
    while (path->pointCount() < 5)
        stroke->insertPathPoint(0, path->pointAt(0));
    // With the anchor at (0, 0) and the pointer at (4, 3), the path becomes (0, 0), (0, 3), (4,
    // 3), (4, 0), (0, 0). The repeated anchor brings the outline back to its start.
    const Vector2 a = path->pointAt(0);
    stroke->setPathPoint(1, Vector2(a.x, p.y));
    stroke->setPathPoint(2, p);
    stroke->setPathPoint(3, Vector2(p.x, a.y));
    stroke->setPathPoint(4, a);
}

void ShapeTool::mouseReleased(const MouseInputEvent &event)
{
    BrushTool::mouseReleased(event);
    // Like the brush, only the left button finishes anything.
    if (event.button != Qt::LeftButton)
        return;
    if (m_shapeMode == Line) {
        const std::shared_ptr<Stroke> stroke = currentStroke();
        // A press and release without a move in between gives no second point, so the line is not
        // completed here.
        if (stroke && stroke->path()->pointCount() == 2)
            completeLine();
    } else if (m_shapeMode == Rectangle) {
        completeLine();
    }
}

void ShapeTool::constrainPoint(Vector2 &point)
{
    if (m_shapeMode != Line || !m_angleSnap)
        return;
    const std::shared_ptr<Stroke> stroke = currentStroke();
    if (!stroke || stroke->path()->pointCount() < 2)
        return;
    const Path &path = *stroke->path();
    // Measures from the last point but one, which in a two-point line is its fixed start.
    const Vector2 a = path.pointAt(path.pointCount() - 2);
    const float theta = std::atan2(point.y - a.y, point.x - a.x) * 57.29577951308232f;
    // Directions just short of 180 degrees snap onto it; the formula below would give 165.
    int snapped;
    if (std::fabs(180.0f - theta) < 3.0f)
        snapped = -90;
    else
        snapped = -(15 * (int(theta) / 15) - 90);
    // The variable snapped holds 90 minus the wanted direction, which is why the sine gives x and
    // the cosine y. At 50 degrees, 50 / 15 is 3 in whole numbers, so the direction becomes 45 and
    // snapped is 45. At 100 degrees the direction becomes 90, snapped is 0 and the point lands at
    // (a.x, a.y + d).
    const double d = std::hypot(double(point.x - a.x), double(point.y - a.y));
    const double radians = snapped * 3.141592653589793 / 180.0;
    point = Vector2(float(a.x + std::sin(radians) * d), float(a.y + std::cos(radians) * d));
}

} // namespace LibVellum
