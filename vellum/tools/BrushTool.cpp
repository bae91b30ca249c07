/*
 * Turns mouse and touch input into strokes: both kinds of event end in the same press, move and
 * release steps. In control-point mode a press starts an outline, grabs a vertex handle or inserts
 * a point, moves shift the edited vertex, and the release closes the step or deletes a vertex that
 * was only clicked. In freehand mode the moves themselves start and extend the stroke. The stroke
 * in progress is remembered by id alone, and its undo macro stays open across presses, so every
 * way of ending it has to close that macro and forget the id.
 */
#include "tools/BrushTool.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/Path.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "scene/SynchronizingScene.h"
#include "tools/AddPathPointCommand.h"
#include "tools/DeleteVertexCommand.h"
#include "tools/DrawContext.h"
#include "tools/EditStrokeCommand.h"
#include "tools/MoveVertexCommand.h"
#include "tools/NewElementCommand.h"
#include "tools/RenderPanel.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <QtCore/qnamespace.h>

#include <algorithm>

namespace LibVellum {

namespace {

// The one mode that places vertices; any other value of the mode draws freehand.
constexpr int ControlPointDrawing = 1;
constexpr int SplineMeshing = 2;

std::shared_ptr<ContentLayer> activeContent(const std::shared_ptr<Scene> &scene)
{
    return scene ? scene->activeContentLayer() : nullptr;
}

// The result points into the given list and is valid only as long as that list is.
const TouchPoint *findTouch(const TouchPointList &touches, int id)
{
    const auto found = std::find_if(touches.cbegin(), touches.cend(),
                                    [id](const TouchPoint &touch) { return touch.id == id; });
    return found == touches.cend() ? nullptr : &*found;
}

} // namespace

BrushTool::BrushTool(const QString &name, ToolManager *toolManager, int controlPointMode)
    : AbstractTool(name, toolManager->drawContext())
    , m_toolManager(toolManager)
    , m_controlPointMode(controlPointMode)
{
}

BrushTool::~BrushTool() = default;

int BrushTool::toolType() const
{
    return 101;
}

bool BrushTool::isFreehand() const
{
    return m_controlPointMode != ControlPointDrawing;
}

void BrushTool::constrainPoint(Vector2 &)
{
}

std::shared_ptr<Scene> BrushTool::scene() const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    return panel ? panel->scene() : nullptr;
}

// Without a panel the view point comes back unconverted.
Vector2 BrushTool::toScene(const Vector2 &viewPoint) const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    return panel ? panel->view().viewToScene(viewPoint) : viewPoint;
}

// Resolves the id in the active content layer at every call, so the result is null once the stroke
// has left that layer or another content layer has become active. Callers have to test it each
// time.
std::shared_ptr<Stroke> BrushTool::currentStroke() const
{
    if (m_currentStrokeId == NoStroke)
        return {};
    const std::shared_ptr<Scene> s = scene();
    if (!s)
        return {};
    const SceneLock lock(s);
    const std::shared_ptr<ContentLayer> content = activeContent(s);
    return content ? std::dynamic_pointer_cast<Stroke>(content->elementById(m_currentStrokeId))
                   : nullptr;
}

void BrushTool::pushCommand(const std::shared_ptr<UndoCommand> &command)
{
    if (const std::shared_ptr<Scene> s = scene()) {
        const SceneLock lock(s);
        s->undoStack()->push(command);
    }
}

// Opens a macro nested in the stroke's own, so that a press and the drag after it form one step.
// The clean state is read before the macro opens, because a cancelled press has to restore the
// state from before it. Whoever opens a step relies on the release, the cancel or the end of the
// stroke to close it.
void BrushTool::beginPointStep(const std::shared_ptr<Scene> &scene, const QString &name)
{
    const SceneLock lock(scene);
    m_cleanBeforePoint = scene->undoStack()->isClean();
    scene->undoStack()->beginMacro(name);
    m_pointMacroOpen = true;
}

// Only resets flags. An open point macro must be ended before this call, since afterwards nothing
// remembers that it is open.
void BrushTool::clearPressState()
{
    m_pointMacroOpen = false;
    m_moved = false;
    m_vertexPressed = false;
    m_trackedTouchId = 0;
}

void BrushTool::activate()
{
    clearPressState();
}

void BrushTool::deactivate()
{
    if (const std::shared_ptr<Scene> s = scene()) {
        const SceneLock lock(s);
        const std::shared_ptr<ContentLayer> content = activeContent(s);
        const SceneElement::List manipulators =
            content ? content->childrenOfType(StrokeEditManipType) : SceneElement::List();
        // The outline's manipulator is a direct child of the content layer, which is why it is
        // looked for there.
        if (!manipulators.isEmpty()
            && std::dynamic_pointer_cast<StrokeEditManip>(manipulators.constFirst())) {
            s->removeElement(manipulators.constFirst());
        }
    }
    m_toolManager->deactivateMagnifier();
    // A freehand stroke in progress ends here too: its macro must not outlive the tool.
    cancelDrawing();
    // Comes after cancelDrawing(), which still needs the macro flag to know how many macros to
    // end. It also clears the flags when there was no stroke and that call returned early.
    clearPressState();
}

void BrushTool::cancelDrawing()
{
    const std::shared_ptr<Stroke> stroke = currentStroke();
    // Without a stroke no macro is ended here; only the id and the vertex index are reset.
    if (!stroke) {
        m_currentStrokeId = NoStroke;
        m_editedVertexIndex = 0;
        return;
    }
    stroke->updateGeometry();
    if (const std::shared_ptr<Scene> s = scene()) {
        const SceneLock lock(s);
        const std::shared_ptr<ContentLayer> content = activeContent(s);
        const QList<std::shared_ptr<DesignLayer>> layers =
            content ? content->designLayers() : QList<std::shared_ptr<DesignLayer>>();
        const int active = content ? content->activeDesignLayerIndex() : -1;
        if (active >= 0 && active < layers.size())
            layers.at(active)->ensureStackingOrder();
        // A press still in progress has its own step open inside the stroke's.
        if (m_pointMacroOpen)
            s->undoStack()->endMacro();
        // Ends the stroke's own macro, opened in beginStroke(). It must follow the end of the
        // point step, because macros close from the inside out.
        s->undoStack()->endMacro();
    }
    m_pointMacroOpen = false;
    m_currentStrokeId = NoStroke;
    m_editedVertexIndex = 0;
}

void BrushTool::contextActionTriggered(int index)
{
    if (index == 0)
        completeLine();
}

void BrushTool::completeLine()
{
    // Reached from the manipulator's accept button and from context action 0. An ordinary outline
    // needs no further edit, since returning to the select tool ends the drawing.
    if (m_closedStrokeMode)
        finishClosedStroke();
    else
        returnToSelectTool(m_toolManager);
}

void BrushTool::finishClosedStroke()
{
    const std::shared_ptr<Stroke> stroke = currentStroke();
    // With fewer than three points nothing happens and the outline stays in progress, so the user
    // can go on adding points.
    if (!stroke || stroke->path()->pointCount() < 3)
        return;
    EditStrokeCommand::StrokeState state(stroke);
    state.closed = true;
    state.templateBasePath = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");
    // Pushed while the stroke's macro is still open, so closing the outline belongs to the same
    // undo step as drawing it. The return to the select tool ends that macro and therefore comes
    // later.
    pushCommand(std::make_shared<EditStrokeCommand>(stroke, state));
    const ElementId id = stroke->elementId();
    returnToSelectTool(m_toolManager);
    // Emitted last, when the drawing has ended and the tool switch has been asked for, so
    // receivers don't meet a stroke still in progress.
    Q_EMIT closedStrokeCreated(id);
}

std::shared_ptr<Stroke> BrushTool::beginStroke(int meshingType, bool acceptButtonShown)
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<Scene> s = scene();
    if (!context || !s)
        return {};
    auto stroke = std::make_shared<Stroke>(meshingType);
    stroke->setBrushColor(context->activeColor());
    stroke->setStashedBrushColor(context->activeColor());
    stroke->setBrushRadius(context->brushRadius());
    stroke->setBrushLineStyle(context->lineStyle());

    const SceneLock lock(s);
    const std::shared_ptr<ContentLayer> content = activeContent(s);
    if (!content)
        return {};
    const QList<std::shared_ptr<DesignLayer>> layers = content->designLayers();
    // An index outside the list is pulled to its nearest end: with three layers, -1 gives layer 0
    // and 7 gives layer 2.
    const int active = std::clamp(content->activeDesignLayerIndex(), 0, int(layers.size()) - 1);
    const std::shared_ptr<DesignLayer> target = layers.at(active);
    target->addChild(stroke);
    // The macro opened here is left open on purpose. Later points and moves collect in it until
    // the stroke ends.
    s->undoStack()->pushInAnonymousMacro(std::make_shared<NewElementCommand>(
        s.get(), content->tag(), target->elementId(), stroke));

    if (m_controlPointMode == ControlPointDrawing) {
        // A direct child of the content layer: the path commands rebuild handles only for
        // manipulators in the manipulator layer, so this one shows its move handle and accept
        // button but no vertex handles.
        m_manip = std::make_shared<StrokeEditManip>(stroke->elementId(), context);
        m_manip->setParent(std::weak_ptr<SceneElement>(content), true);
        m_manip->invalidate();
        connect(m_manip.get(), &StrokeEditManip::accepted, this, &BrushTool::completeLine);
        m_manip->setAcceptButtonShown(acceptButtonShown);
    }
    // From here on currentStroke() finds the stroke. The early returns above leave the id
    // untouched.
    m_currentStrokeId = stroke->elementId();
    return stroke;
}

std::shared_ptr<ControlPointVersioned> BrushTool::hitControlPoint(const Vector2 &scenePoint) const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    if (!context)
        return {};
    DrawContext::ElementList hits;
    // Strokes are picked along with handles, so a stroke that comes first in the result hides a
    // handle behind it and the press counts as an insertion.
    context->pickAtOfTypes(scenePoint, DrawContext::PickNearest, hits,
                           {StrokeType, ControlPointType});
    const auto handle = hits.empty() ? nullptr
                                     : std::dynamic_pointer_cast<ControlPointVersioned>(hits.front());
    // Accepts only a handle that belongs to a stroke manipulator and carries a vertex index. A
    // negative user value marks no vertex and is refused, because pressAt() uses the value as the
    // index to edit.
    if (!handle || !dynamic_cast<StrokeEditManip *>(handle->parent().get()) || !currentStroke()
        || handle->userData() < 0) {
        return {};
    }
    return handle;
}

// Answers where the new vertex goes: inside the nearest segment when the press hit this stroke,
// otherwise at the end. The point step it opens stays open for the drag that may follow.
int BrushTool::insertPoint(const Vector2 &scenePoint)
{
    const std::shared_ptr<Stroke> stroke = currentStroke();
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<Scene> s = scene();
    if (!stroke || !context || !s)
        return 0;
    const int n = stroke->path()->pointCount();
    DrawContext::ElementList hits;
    context->pickAtOfTypes(scenePoint, DrawContext::PickNearest, hits, {StrokeType});

    int index = n;
    if (!hits.empty() && hits.front() == stroke && n >= 2) {
        // The closing segment is left out, and a tie keeps the earlier segment.
        float nearest = 999999.0f;
        // Segment i runs from point i to point i + 1, so a new vertex on it takes index i + 1.
        // With four points and a press nearest the segment from 1 to 2, the answer is 2 and the
        // old point 2 becomes 3.
        for (int i = 0; i + 1 < n; ++i) {
            const float d = Vector2::distanceToSegment(
                stroke->path()->pointAt(i), stroke->path()->pointAt(i + 1), scenePoint);
            if (d < nearest) {
                nearest = d;
                index = i + 1;
            }
        }
    }
    beginPointStep(s, QStringLiteral("Insert point"));
    pushCommand(std::make_shared<AddPathPointCommand>(SynchronizingScene{s}, stroke->elementId(),
                                                      index, scenePoint));
    return index;
}

// Pointer input

void BrushTool::pressAt(const Vector2 &viewPoint)
{
    const Vector2 p = toScene(viewPoint);
    // A freehand press draws nothing; the first move creates the stroke, so a click without
    // movement leaves no stroke behind.
    if (isFreehand())
        return;
    if (!currentStroke()) {
        const std::shared_ptr<Stroke> stroke = beginStroke(SplineMeshing, true);
        const std::shared_ptr<Scene> s = scene();
        if (!stroke || !s)
            return;
        // The step opens only after beginStroke() has opened the stroke's macro, so it nests
        // inside. Index 0 on the empty path makes the command append.
        beginPointStep(s, QStringLiteral("Add Point"));
        pushCommand(std::make_shared<AddPathPointCommand>(SynchronizingScene{s},
                                                          stroke->elementId(), 0, p));
        m_editedVertexIndex = 0;
        return;
    }
    m_dragOrigin = p;
    if (const std::shared_ptr<ControlPointVersioned> handle = hitControlPoint(p)) {
        m_editedVertexIndex = handle->userData();
        // No point step is opened for an existing vertex. The flag lets the release tell a plain
        // click, which deletes the vertex, from a drag.
        m_vertexPressed = true;
    } else {
        m_editedVertexIndex = insertPoint(p);
    }
}

void BrushTool::moveTo(const Vector2 &viewPoint)
{
    // Set before anything else, so that even a tiny move keeps the release from deleting the
    // pressed vertex.
    m_moved = true;
    const std::shared_ptr<Stroke> stroke = currentStroke();
    if (isFreehand()) {
        const std::shared_ptr<Stroke> target = stroke ? stroke : beginStroke(SplineMeshing, true);
        if (target)
            target->appendPathPoint(toScene(viewPoint));
        return;
    }
    if (!stroke)
        return;
    Vector2 position = toScene(viewPoint);
    // A lone first point has no neighbour to be constrained against and follows the pointer
    // freely.
    if (stroke->path()->pointCount() > 1)
        constrainPoint(position);
    Vector2 delta = position - m_dragOrigin;
    const bool loupeOpen = ToolManager::isMagnifierOpen();
    if (loupeOpen) {
        const std::shared_ptr<DrawContext> context = drawContext().lock();
        const float zoom = context ? context->activeRenderPanel()->view().zoom() : 1.0f;
        // With the loupe open, the drag is scaled by half the zoom, the zoom counting as at least
        // 0.5. A drag of 10 units becomes 5 at zoom 1, 10 at zoom 2 and 2.5 at zoom 0.2.
        delta = delta * (std::max(0.5f, zoom) * 0.5f);
    }
    // With the loupe closed the origin cancels out and the target is simply the pointer position.
    const Vector2 target = m_dragOrigin + delta;
    if (m_editedVertexIndex >= 0 && m_editedVertexIndex < stroke->path()->pointCount()) {
        const Vector2 current = stroke->path()->pointAt(m_editedVertexIndex);
        if (const std::shared_ptr<Scene> s = scene()) {
            // The command takes an offset, so it gets the distance from where the vertex is now,
            // not from where the drag began. Passing the whole drag each time would add up the
            // earlier moves again.
            pushCommand(std::make_shared<MoveVertexCommand>(
                SynchronizingScene{s}, stroke->elementId(), m_editedVertexIndex, target - current));
        }
    }
    if (loupeOpen)
        m_toolManager->updateMagnifierPosition(position);
}

void BrushTool::releaseAt(const Vector2 &viewPoint)
{
    const std::shared_ptr<Stroke> stroke = currentStroke();
    if (isFreehand()) {
        if (stroke) {
            stroke->appendPathPoint(toScene(viewPoint));
            stroke->updateGeometry();
            if (const std::shared_ptr<Scene> s = scene()) {
                // Freehand drawing opens no point step, so the stroke's macro is the only one to
                // end.
                const SceneLock lock(s);
                s->undoStack()->endMacro();
            }
            m_currentStrokeId = NoStroke;
        }
        clearPressState();
        return;
    }
    m_toolManager->deactivateMagnifier();
    if (stroke) {
        const std::shared_ptr<Scene> s = scene();
        // A handle pressed and released without a move thins out the outline by that vertex.
        if (m_vertexPressed && !m_moved && s) {
            pushCommand(std::make_shared<DeleteVertexCommand>(SynchronizingScene{s},
                                                              stroke->elementId(),
                                                              m_editedVertexIndex));
        }
        // Ends only the point step. The stroke's macro stays open for the next press.
        if (m_pointMacroOpen && s) {
            const SceneLock lock(s);
            s->undoStack()->endMacro();
        }
    }
    clearPressState();
}

void BrushTool::mousePressed(const MouseInputEvent &event)
{
    if (event.button == Qt::LeftButton)
        pressAt(event.position);
}

void BrushTool::mouseMoved(const MouseInputEvent &event)
{
    moveTo(event.position);
}

void BrushTool::mouseReleased(const MouseInputEvent &event)
{
    if (event.button == Qt::LeftButton)
        releaseAt(event.position);
}

void BrushTool::touchesBegan(const TouchPointList &touches)
{
    // Only the first finger draws. Others are ignored until the press state is cleared, which sets
    // the tracked id back to 0.
    if (m_trackedTouchId > 0 || touches.isEmpty())
        return;
    m_trackedTouchId = touches.constFirst().id;
    pressAt(touches.constFirst().position);
}

void BrushTool::touchesMoved(const TouchPointList &touches)
{
    if (const TouchPoint *touch = findTouch(touches, m_trackedTouchId))
        moveTo(touch->position);
}

void BrushTool::touchesEnded(const TouchPointList &touches)
{
    if (const TouchPoint *touch = findTouch(touches, m_trackedTouchId))
        releaseAt(touch->position);
}

void BrushTool::touchesCancelled(const TouchPointList &)
{
    const std::shared_ptr<Stroke> stroke = currentStroke();
    const std::shared_ptr<Scene> s = scene();
    if (stroke && s && m_pointMacroOpen) {
        {
            const SceneLock lock(s);
            UndoStack *stack = s->undoStack();
            // The step has to be complete before it can be undone as a whole, with the inserted
            // point and its moves together.
            stack->endMacro();
            stack->undo();
            // Only the press is taken back: earlier unsaved edits stay unsaved.
            if (m_cleanBeforePoint)
                stack->setClean();
        }
        stroke->updateGeometry();
    }
    clearPressState();
}

bool BrushTool::gestureStarted(const GestureEvent &event)
{
    if (event.gestureType() != Qt::TapAndHoldGesture)
        return false;
    if (m_toolManager->magnifierEnabled() && m_controlPointMode == ControlPointDrawing) {
        // Re-anchors the drag at the held point, so the scaled movement under the loupe is
        // measured from there.
        m_dragOrigin = toScene(event.position());
        m_toolManager->activateMagnifier(m_dragOrigin);
    }
    return true;
}

} // namespace LibVellum
