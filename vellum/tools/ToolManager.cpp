/*
 * Keeps one tool per row with at most one active, and decides for each input event whether a scene
 * element or the active tool gets it. An element hit by a press or touch is remembered in
 * m_captures under its pointer id, and one that accepts a tap in m_gestureCapture by element id,
 * so later events of the interaction reach it wherever the pointer goes. Changing the tool or the
 * draw context cancels the pointer captures first. Colour, width and line style changes of the
 * draw context are passed on to the active tool.
 */
#include "tools/ToolManager.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/TouchListEvent.h"
#include "render/TextureRegistry.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/AbstractTool.h"
#include "tools/BrushTool.h"
#include "tools/DrawContext.h"
#include "tools/LipMaskTool.h"
#include "tools/MagnifierLoupe.h"
#include "tools/RenderPanel.h"
#include "tools/ScaleCalibrationTool.h"
#include "tools/SelectTransformTool.h"
#include "tools/ShapeTool.h"
#include "tools/SimulationTool.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace LibVellum {

namespace {

// One flag for the whole process, not one per manager; constructing a manager resets it.
std::atomic<bool> s_magnifierOpen{false};

// The loupe's side in logical pixels; the buffer pixels follow the content scale.
constexpr float LoupeSide = 220.0f;

struct ToolRowDescription
{
    struct
    {
        const char *source;
        const char *disambiguation;
    } name;
    const char *iconName;
};

// The order must match the row numbers, since createTools() uses one index for this table, the
// factory and m_tools. The first row needs no inner braces because QT_TRANSLATE_NOOP3 expands to a
// braced pair of text and disambiguation.
constexpr ToolRowDescription Rows[ToolManager::RowCount] = {
    {QT_TRANSLATE_NOOP3("LibVellum::ToolManager", "Select", "Selection Tool"), "Select"},
    {{QT_TRANSLATE_NOOP("LibVellum::ToolManager", "Tooth"), nullptr}, "DrawTooth"},
    {{QT_TRANSLATE_NOOP("LibVellum::ToolManager", "Shape"), nullptr}, "Curve"},
    {{QT_TRANSLATE_NOOP("LibVellum::ToolManager", "Measure"), nullptr}, "Measure"},
    {{QT_TRANSLATE_NOOP("LibVellum::ToolManager", "Simulate"), nullptr}, "Simulation"},
    {{QT_TRANSLATE_NOOP("LibVellum::ToolManager", "Lip Mask"), nullptr}, "LipMask"},
};

// The program's tools, row by row.
std::shared_ptr<AbstractTool> programTool(int row, const QString &name, ToolManager *manager)
{
    // A row without a case gives null, which createTools() takes as a row to leave empty.
    switch (row) {
    case ToolManager::SelectRow:
        return std::make_shared<SelectTransformTool>(name, manager);
    case ToolManager::ToothRow: {
        auto tooth = std::make_shared<BrushTool>(name, manager, 1);
        tooth->setControlPointMode(1);
        tooth->setClosedStrokeMode(true);
        return tooth;
    }
    case ToolManager::ShapeRow: {
        auto shape = std::make_shared<ShapeTool>(name, manager, 1);
        shape->setControlPointMode(1);
        shape->setClosedStrokeMode(false);
        return shape;
    }
    case ToolManager::MeasureRow:
        return std::make_shared<ScaleCalibrationTool>(name, manager);
    case ToolManager::SimulationRow:
        return std::make_shared<SimulationTool>(name, manager);
    case ToolManager::LipMaskRow:
        return std::make_shared<LipMaskTool>(name, manager);
    default:
        return {};
    }
}

// Null when the context, its active panel or the panel's scene is absent, so callers have a single
// result to test.
std::shared_ptr<Scene> activeScene(const std::shared_ptr<DrawContext> &context)
{
    if (!context)
        return {};
    const std::shared_ptr<RenderPanel> panel = context->activeRenderPanel();
    return panel ? panel->scene() : nullptr;
}

} // namespace

ToolManager::ToolManager(const std::weak_ptr<DrawContext> &drawContext, QObject *parent)
    : ToolManager(drawContext, programTool, parent)
{
}

ToolManager::ToolManager(const std::weak_ptr<DrawContext> &drawContext, const ToolFactory &factory,
                         QObject *parent)
    : QObject(parent), m_drawContext(drawContext)
{
    s_magnifierOpen = false;
    // The tools receive this manager while its constructor is still running: m_drawContext is set
    // by then, but the context's signals are not yet connected.
    createTools(factory);
    connectDrawContext();
}

ToolManager::~ToolManager()
{
    qCDebug(lcVellum, "Tool manager destroyed");
}

// A factory may return null for a row. The slot then stays empty and the later rows keep their
// numbers, so code that walks m_tools must expect nulls. Names are translated once, here, and do
// not follow a later change of language.
void ToolManager::createTools(const ToolFactory &factory)
{
    for (int row = 0; row < RowCount; ++row) {
        const QString name = tr(Rows[row].name.source, Rows[row].name.disambiguation);
        std::shared_ptr<AbstractTool> tool = factory(row, name, this);
        if (!tool)
            continue;
        tool->setIconName(QString::fromLatin1(Rows[row].iconName));
        m_tools[size_t(row)] = std::move(tool);
    }
}

void ToolManager::connectDrawContext()
{
    const std::shared_ptr<DrawContext> context = m_drawContext.lock();
    if (!context)
        return;
    connect(context.get(), &DrawContext::activeColorChanged, this,
            &ToolManager::brushColorDidChange);
    connect(context.get(), &DrawContext::brushRadiusChanged, this,
            &ToolManager::brushWidthDidChange);
    connect(context.get(), &DrawContext::lineStyleChanged, this,
            &ToolManager::brushLineStyleDidChange);
}

void ToolManager::setDrawContext(const std::weak_ptr<DrawContext> &drawContext)
{
    // This must come before m_drawContext is replaced, because closing the magnifier finds the
    // scene to take the loupe out of through the former context.
    if (m_loupe)
        deactivateMagnifier();
    cancelCaptures();
    m_gestureCapture = 0;
    // Otherwise the former context would go on changing the active tool's brush. Only its
    // connections to this manager are cut.
    if (const std::shared_ptr<DrawContext> former = m_drawContext.lock())
        disconnect(former.get(), nullptr, this, nullptr);
    m_drawContext = drawContext;
    connectDrawContext();
    // Inactive tools get the new context too, since activateToolAt() does not hand it over later.
    for (const std::shared_ptr<AbstractTool> &tool : m_tools) {
        if (tool)
            tool->setDrawContext(drawContext);
    }
}

// Stays silent for -1, the normal state without a tool, where toolAt() would log a warning.
std::shared_ptr<AbstractTool> ToolManager::activeTool() const
{
    if (m_activeIndex < 0 || m_activeIndex >= RowCount)
        return {};
    return m_tools[size_t(m_activeIndex)];
}

// Null has two meanings: an index out of range, which is logged, or a valid row that the factory
// left empty.
std::shared_ptr<AbstractTool> ToolManager::toolAt(int index) const
{
    if (index < 0 || index >= RowCount) {
        qCWarning(lcVellum) << "No tool row" << index << "of" << int(RowCount);
        return {};
    }
    return m_tools[size_t(index)];
}

ToolManager::ToolList ToolManager::toolsOfType(int type) const
{
    ToolList tools;
    for (const std::shared_ptr<AbstractTool> &tool : m_tools) {
        if (tool && tool->toolType() == type)
            tools.push_back(tool);
    }
    return tools;
}

// Returns whether the wanted index is the active one afterwards; -1 asks for no tool. An index
// without a tool still ends the current one: with row 2 active, a call with 9 deactivates row 2,
// announces -1 and returns false. Asking for the index that is already active announces nothing.
bool ToolManager::activateToolAt(int index, int *reason)
{
    if (index == m_activeIndex)
        return true;

    const std::shared_ptr<AbstractTool> tool = index == -1 ? nullptr : toolAt(index);
    // Asked before anything is changed, so a refusal leaves the current tool active and its
    // captures alone.
    if (tool && !tool->canActivateTool(reason)) {
        Q_EMIT toolActivationFailed(
            tr("No teeth found in the current design.  Please create some teeth before "
               "activating the Simulation tool."));
        return false;
    }

    if (const std::shared_ptr<AbstractTool> previous = activeTool()) {
        // A drag that an element took must not carry on into the next tool, and must close
        // what it opened.
        cancelCaptures();
        // The old tool is still the active one while it shuts down, so calls back into the manager
        // find it.
        previous->prepareDeactivation();
        previous->deactivate();
        m_activeIndex = -1;
    }
    if (tool)
        tool->activate();
    // Set after activate(), so activeTool() is null while the new tool starts up. Listeners are
    // told once the switch is complete.
    m_activeIndex = tool ? index : -1;
    Q_EMIT activeToolChanged(m_activeIndex);
    return m_activeIndex == index;
}

// An id that no tool has ends the active tool, as deactivateAllTools() does.
void ToolManager::setActiveToolById(int toolId)
{
    const auto found = std::find_if(m_tools.cbegin(), m_tools.cend(),
                                    [toolId](const std::shared_ptr<AbstractTool> &tool) {
                                        return tool && tool->toolId() == toolId;
                                    });
    activateToolAt(found == m_tools.cend() ? -1 : int(found - m_tools.cbegin()));
}

void ToolManager::setActiveTool(const AbstractTool *tool)
{
    const auto found = std::find_if(m_tools.cbegin(), m_tools.cend(),
                                    [tool](const std::shared_ptr<AbstractTool> &candidate) {
                                        // Empty rows hold null, so without the test of tool a null
                                        // argument would match the first empty row instead of
                                        // meaning no tool.
                                        return tool && candidate.get() == tool;
                                    });
    activateToolAt(found == m_tools.cend() ? -1 : int(found - m_tools.cbegin()));
}

void ToolManager::deactivateAllTools()
{
    activateToolAt(-1);
}

// Only the tool active at this moment hears of the change; one activated later gets nothing from
// here.
void ToolManager::brushColorDidChange(QColor color)
{
    if (const std::shared_ptr<AbstractTool> tool = activeTool()) {
        tool->setBrushColor(Color4ub(quint8(color.red()), quint8(color.green()),
                                     quint8(color.blue()), quint8(color.alpha())));
    }
}

void ToolManager::brushWidthDidChange(float radius)
{
    if (const std::shared_ptr<AbstractTool> tool = activeTool())
        tool->setBrushWidth(radius);
}

void ToolManager::brushLineStyleDidChange(int lineStyle)
{
    if (const std::shared_ptr<AbstractTool> tool = activeTool())
        tool->setLineStyle(lineStyle);
}

// The magnifier

bool ToolManager::isMagnifierOpen()
{
    return s_magnifierOpen;
}

void ToolManager::activateMagnifier(const Vector2 &scenePoint)
{
    s_magnifierOpen = true;
    const std::shared_ptr<DrawContext> context = m_drawContext.lock();
    // A loupe that is already there is used again, so moving from one magnified spot to another
    // adds no second one to the scene.
    if (m_loupe) {
        m_loupe->setActive(true, true);
    } else if (context) {
        // The texture is sized in buffer pixels: a content scale of 2 gives 440 by 440.
        const int side = int(context->contentScaleFactor() * LoupeSide);
        m_loupe = std::make_shared<MagnifierLoupe>(side, side, 1.0f, TextureRegistry::instance());
        if (const std::shared_ptr<Scene> scene = activeScene(context)) {
            const SceneLock lock(scene);
            scene->addElement(m_loupe);
        }
    }
    updateMagnifierPosition(scenePoint);
    Q_EMIT magnifierOpened();
}

// The loupe is centred on the very point it magnifies. Does nothing while there is no loupe.
void ToolManager::updateMagnifierPosition(const Vector2 &scenePoint)
{
    if (!m_loupe)
        return;
    m_loupe->setPosition(scenePoint);
    m_loupe->setMagnifiedPoint(scenePoint);
}

// The flag, the gesture capture and the signal are dealt with even when no loupe exists, which
// matches activateMagnifier() setting the flag and signalling without a draw context. Dropping the
// capture sends the rest of a running tap gesture to the tool.
void ToolManager::deactivateMagnifier()
{
    if (m_loupe) {
        m_loupe->setActive(false, true);
        if (const std::shared_ptr<Scene> scene = activeScene(m_drawContext.lock())) {
            const SceneLock lock(scene);
            scene->removeElement(m_loupe);
        }
        m_loupe.reset();
    }
    s_magnifierOpen = false;
    m_gestureCapture = 0;
    Q_EMIT magnifierDismissed();
}

// Input dispatch

bool ToolManager::processEvent(const std::shared_ptr<InputEvent> &event)
{
    // Fetched once: if a handler switches tools, the rest of this event still goes to the tool
    // that was active when it came in.
    const std::shared_ptr<AbstractTool> tool = activeTool();
    if (!tool || !event)
        return false;
    // The records are not polymorphic: the kind names the class.
    switch (event->kind()) {
    case InputEvent::Mouse:
        return processMouseEvent(static_cast<const MouseInputEvent &>(*event), *tool);
    case InputEvent::Gesture:
        return processGestureEvent(static_cast<GestureEvent &>(*event), *tool);
    case InputEvent::TouchList:
        return processTouchEvent(static_cast<const TouchListEvent &>(*event), *tool);
    default:
        return false;
    }
}

// Converts the view point to the scene and takes the first hit, in the order pickAt() lists them,
// that is active and accepts input.
std::shared_ptr<SceneElement> ToolManager::inputElementAt(const Vector2 &viewPoint) const
{
    const std::shared_ptr<DrawContext> context = m_drawContext.lock();
    if (!context)
        return {};
    const std::shared_ptr<RenderPanel> panel = context->activeRenderPanel();
    DrawContext::ElementList hits;
    context->pickAt(panel->view().viewToScene(viewPoint), DrawContext::PickAcceptingInput, hits);
    const auto found = std::find_if(hits.cbegin(), hits.cend(),
                                    [](const std::shared_ptr<SceneElement> &element) {
                                        return element->isActive() && element->acceptsInput();
                                    });
    return found == hits.cend() ? nullptr : *found;
}

// Captures are weak, so null means either that the pointer has no capture or that its element no
// longer exists.
std::shared_ptr<SceneElement> ToolManager::capturedElement(int pointerId) const
{
    const auto found = m_captures.find(pointerId);
    return found == m_captures.cend() ? nullptr : found->second.lock();
}

// Looks the element up by id in the layer active now, so deleting it or switching layers in the
// middle of a gesture gives null.
std::shared_ptr<SceneElement> ToolManager::gestureCaptureElement() const
{
    const std::shared_ptr<Scene> scene = activeScene(m_drawContext.lock());
    if (!scene)
        return {};
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    return layer ? layer->elementById(m_gestureCapture) : nullptr;
}

// The entry goes even when its element has died, so the pointer id is free for a new capture.
void ToolManager::cancelCapture(int pointerId)
{
    if (const std::shared_ptr<SceneElement> earlier = capturedElement(pointerId))
        earlier->cancelInteraction();
    m_captures.erase(pointerId);
}

void ToolManager::cancelCaptures()
{
    // cancelInteraction may call back into the manager: walk a copy.
    const auto captures = std::exchange(m_captures, {});
    for (const auto &[pointerId, element] : captures) {
        if (const std::shared_ptr<SceneElement> captured = element.lock())
            captured->cancelInteraction();
    }
}

bool ToolManager::processMouseEvent(const MouseInputEvent &event, AbstractTool &tool)
{
    constexpr int MousePointer = 0;
    if (event.action == MouseInputEvent::Press) {
        // A press starts a new interaction: a capture whose release never came (it happened
        // outside the canvas) ends here, or it would take this press's moves.
        cancelCapture(MousePointer);
        // A tool that wants the raw press keeps elements from capturing it, and so gets the moves
        // and the release as well.
        if (!tool.wantsRawMouse(event)) {
            if (const std::shared_ptr<SceneElement> hit = inputElementAt(event.position))
                m_captures[MousePointer] = hit;
        }
    }

    bool consumed = false;
    // A capture made just above is found here already, so the element sees the press itself and
    // not only the moves.
    if (const std::shared_ptr<SceneElement> captured = capturedElement(MousePointer))
        consumed = captured->handleMouse(event, this);
    // Cleared only after the element has been given the release.
    if (event.action == MouseInputEvent::Release)
        m_captures.clear();
    // While a capture exists the tool gets nothing, even if the element returned false. On a
    // release the map is already empty, so consumed alone keeps an event the element used from
    // reaching the tool too.
    if (m_captures.empty() && !consumed)
        tool.handleMouseEvent(event);
    return true;
}

bool ToolManager::processGestureEvent(GestureEvent &event, AbstractTool &tool)
{
    const std::shared_ptr<DrawContext> context = m_drawContext.lock();
    const std::shared_ptr<Scene> scene = activeScene(context);
    const SceneLock lock(scene);

    if (event.gestureType() == Qt::PinchGesture && event.hasPosition()
        && event.state() == Qt::GestureStarted && scene && !scene->selection().isEmpty()) {
        // A pinch that starts over the first selected element scales the selection.
        DrawContext::ElementList hits;
        context->pickAt(context->activeRenderPanel()->view().viewToScene(event.position()),
                        DrawContext::PickAcceptingInput, hits);
        const std::shared_ptr<SceneElement> first = scene->selection().constFirst();
        const bool overFirst = std::any_of(
            hits.cbegin(), hits.cend(), [&first](const std::shared_ptr<SceneElement> &element) {
                return element == first && element->isActive() && element->isSelectable();
            });
        // Only names the target: a pinch is no tap, so the event goes on to the tool just below.
        if (overFirst)
            event.setTarget(first);
    }

    // Elements are offered only taps and tap-and-holds; pinches, pans and swipes belong to the
    // tool.
    if (event.gestureType() != Qt::TapGesture && event.gestureType() != Qt::TapAndHoldGesture)
        return tool.handleGestureEvent(event);

    bool consumed = false;
    if (event.state() == Qt::GestureStarted) {
        const std::shared_ptr<SceneElement> hit = inputElementAt(event.position());
        // The element must accept the start of the gesture to get the rest of it. Keeping its id
        // and not a pointer lets a later lookup notice that it has left the layer.
        if (hit && hit->handleGesture(event, this)) {
            consumed = true;
            m_gestureCapture = hit->elementId();
        }
    } else if (m_gestureCapture == 0) {
        // No element took the start of this gesture, so the tool gets its later states too.
        return tool.handleGestureEvent(event);
    } else if (const std::shared_ptr<SceneElement> captured = gestureCaptureElement()) {
        consumed = captured->handleGesture(event, this);
        if (event.state() == Qt::GestureFinished || event.state() == Qt::GestureCanceled)
            m_gestureCapture = 0;
    } else {
        // The element went away during its gesture: the rest of the gesture is spent.
        consumed = true;
        m_gestureCapture = 0;
    }
    // An element that returns false lets the tool have the same event.
    return consumed || tool.handleGestureEvent(event);
}

bool ToolManager::processTouchEvent(const TouchListEvent &event, AbstractTool &tool)
{
    TouchPointList unclaimed = event.touches;
    bool consumed = false;
    // The tool's wish for raw touches counts only while nothing is captured. Otherwise a second
    // finger could cut an element off from the touch it is following.
    if (!m_captures.empty() || m_gestureCapture != 0 || !tool.wantsRawTouches(event.touches)) {
        for (const TouchPoint &touch : event.touches) {
            if (touch.state == TouchPoint::Began) {
                // A touch whose end never came must not take the new touch of its id.
                cancelCapture(touch.id);
                if (const std::shared_ptr<SceneElement> hit = inputElementAt(touch.position))
                    m_captures[touch.id] = hit;
            }
            const auto capture = m_captures.find(touch.id);
            if (capture != m_captures.end()) {
                if (const std::shared_ptr<SceneElement> captured = capture->second.lock()) {
                    consumed = captured->handleTouch(touch, this);
                    // A touch given to its element is taken off the list meant for the tool,
                    // whatever the element returned.
                    unclaimed.removeIf(
                        [&touch](const TouchPoint &other) { return other.id == touch.id; });
                } else {
                    // The element died during the touch: the touch stays on the list, so the tool
                    // can pick it up.
                    m_captures.erase(capture);
                }
            }
            // Done after the element has handled the touch, so that it still receives its end or
            // cancellation.
            if (touch.state == TouchPoint::Ended || touch.state == TouchPoint::Cancelled)
                m_captures.erase(touch.id);
        }
    }
    // One captured touch holds back all the others: with finger 1 on a handle and finger 2 on the
    // empty canvas, the tool sees neither while finger 1 stays down.
    if (m_captures.empty() && !consumed)
        tool.handleTouchEvent(unclaimed);
    // A capture left behind by a vanished element would keep the condition above true and deny the
    // tool its raw touches.
    if (m_gestureCapture != 0 && !gestureCaptureElement())
        m_gestureCapture = 0;
    // Touches handed to the tool are reported as not consumed, unlike mouse events, which always
    // count as handled.
    return consumed;
}

} // namespace LibVellum
