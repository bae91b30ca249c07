/*
 * Sorts incoming mouse, touch and gesture events by action or state and passes them to one handler
 * per kind, with defaults that do nothing or return a fixed answer. A concrete tool therefore
 * supplies just the handlers it needs. The base itself keeps the tool's id, name, icon name, draw
 * context and a list of context actions that is built on first request.
 */
#include "tools/AbstractTool.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "tools/ToolContextAction.h"
#include "tools/ToolManager.h"

#include <QtCore/qnamespace.h>

#include <atomic>

namespace LibVellum {

namespace {

// Atomic, so tools constructed on different threads still get different ids: the first gets 0, the
// next 1. The id of a destroyed tool is not handed out again.
std::atomic<int> s_nextToolId{0};

} // namespace

AbstractTool::AbstractTool(const QString &name, const std::weak_ptr<DrawContext> &drawContext)
    : m_name(name), m_drawContext(drawContext), m_toolId(s_nextToolId.fetch_add(1))
{
}

AbstractTool::~AbstractTool() = default;

// Held weakly: the tool does not keep the context alive.
void AbstractTool::setDrawContext(const std::weak_ptr<DrawContext> &drawContext)
{
    m_drawContext = drawContext;
}

void AbstractTool::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    // Emitted even when the new name equals the old one.
    Q_EMIT iconNameChanged();
}

void AbstractTool::addContextAction(const std::shared_ptr<ToolContextAction> &action)
{
    m_contextActions.push_back(action);
}

const AbstractTool::ContextActionList &AbstractTool::contextActions()
{
    if (!m_actionsBuilt) {
        // Set before the build, so that a call to contextActions() from within
        // createContextActions() returns the list so far instead of recursing.
        m_actionsBuilt = true;
        createContextActions();
    }
    return m_contextActions;
}

void AbstractTool::handleMouseEvent(const MouseInputEvent &event)
{
    switch (event.action) {
    case MouseInputEvent::Press:
        mousePressed(event);
        break;
    case MouseInputEvent::Move:
        mouseMoved(event);
        break;
    case MouseInputEvent::Release:
        mouseReleased(event);
        break;
    case MouseInputEvent::Cancel:
        mouseOtherAction(event);
        break;
    default:
        break;
    }
}

void AbstractTool::handleTouchEvent(const TouchPointList &touches)
{
    using Handler = void (AbstractTool::*)(const TouchPointList &);
    // Indexed by touch state, so the order must follow the TouchPoint values, with Began as 0.
    static constexpr Handler handlers[] = {
        &AbstractTool::touchesBegan,
        &AbstractTool::touchesMoved,
        &AbstractTool::touchesEnded,
        &AbstractTool::touchesCancelled,
    };
    // Groups touches by state, keeping their order within a group: moved A, began B, moved C gives
    // touchesBegan with B, then touchesMoved with A and C.
    for (int state = TouchPoint::Began; state <= TouchPoint::Cancelled; ++state) {
        TouchPointList ofState;
        for (const TouchPoint &touch : touches) {
            if (touch.state == state)
                ofState.append(touch);
        }
        if (!ofState.isEmpty())
            (this->*handlers[state])(ofState);
    }
}

bool AbstractTool::isMeasureTool() const
{
    return false;
}

bool AbstractTool::wantsRawMouse(const MouseInputEvent &) const
{
    return false;
}

bool AbstractTool::wantsRawTouches(const TouchPointList &) const
{
    return false;
}

void AbstractTool::activate()
{
}

void AbstractTool::deactivate()
{
}

void AbstractTool::cancelDrawing()
{
}

void AbstractTool::setBrushColor(Color4ub)
{
}

void AbstractTool::setBrushWidth(float)
{
}

void AbstractTool::setLineStyle(int)
{
}

void AbstractTool::createContextActions()
{
}

void AbstractTool::mousePressed(const MouseInputEvent &)
{
}

void AbstractTool::mouseReleased(const MouseInputEvent &)
{
}

void AbstractTool::mouseMoved(const MouseInputEvent &)
{
}

void AbstractTool::mouseOtherAction(const MouseInputEvent &)
{
}

bool AbstractTool::isSimulationTool() const
{
    return false;
}

bool AbstractTool::handleGestureEvent(const GestureEvent &event)
{
    switch (event.state()) {
    case Qt::NoGesture:
        return gestureNone(event);
    case Qt::GestureStarted:
        return gestureStarted(event);
    case Qt::GestureUpdated:
        return gestureUpdated(event);
    case Qt::GestureFinished:
        return gestureFinished(event);
    case Qt::GestureCanceled:
        return gestureCanceled(event);
    default:
        return false;
    }
}

bool AbstractTool::gestureNone(const GestureEvent &)
{
    return false;
}

bool AbstractTool::gestureStarted(const GestureEvent &)
{
    return false;
}

bool AbstractTool::gestureUpdated(const GestureEvent &)
{
    return false;
}

bool AbstractTool::gestureFinished(const GestureEvent &)
{
    return false;
}

bool AbstractTool::gestureCanceled(const GestureEvent &)
{
    return false;
}

bool AbstractTool::prepareDeactivation()
{
    return true;
}

// The pointer is left untouched, so a caller must not expect a value through it.
bool AbstractTool::canActivateTool(int *)
{
    return true;
}

void AbstractTool::returnToSelectTool(ToolManager *toolManager)
{
    // Runs before the switch, and also when no tool of type 100 exists and this tool stays active.
    cancelDrawing();
    const ToolManager::ToolList selectTools = toolManager->toolsOfType(100);
    if (selectTools.empty())
        return;
    toolManager->setActiveToolById(selectTools.front()->toolId());
}

} // namespace LibVellum
