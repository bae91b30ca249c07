/*
 * Turns mouse, touch and gesture input into selecting, moving, reshaping, cloning and deleting
 * elements of the active scene. A press picks elements and then starts a move of the selection,
 * changes the selection, arms a path point or opens a selection box; moves apply the change live,
 * and the release records or finishes it and resets the drag state. A selection change comes back
 * through onSelectionChanged, which swaps the manipulator in the content layer's manip layer: a
 * stroke-edit manipulator for one two-point stroke, a transform frame otherwise. Edits go through
 * the scene's undo stack, with macros joining related commands into one step. Methods that hold
 * the scene lock call others that take it again, so the code depends on nested locking by one
 * thread.
 */
#include "tools/SelectTransformTool.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/GuideLine.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "scene/SynchronizingScene.h"
#include "tools/ActiveLayerElement.h"
#include "tools/AddPathPointCommand.h"
#include "tools/CloneElementCommand.h"
#include "tools/DeleteElementCommand.h"
#include "tools/DeleteVertexCommand.h"
#include "tools/DrawContext.h"
#include "tools/EditStrokeCommand.h"
#include "tools/EditStrokeWidthCommand.h"
#include "tools/ElementGeometryCommand.h"
#include "tools/HideElementCommand.h"
#include "tools/MoveVertexCommand.h"
#include "tools/PathMoveCommand.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"
#include "tools/SelectionBox.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolContextAction.h"
#include "tools/ToolManager.h"
#include "tools/TransformManip.h"
#include "tools/UndoStack.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>

namespace LibVellum {

namespace {

// A tooth moves with its fill, as the frame's transforms and the commands that record the move do.
void translateSelected(SceneElement &element, const Vector2 &delta)
{
    element.translateBy(delta);
    if (auto *stroke = qobject_cast<Stroke *>(&element))
        stroke->translateFill(delta);
}

// The extra handle of a stroke-edit manipulator, which moves the whole stroke.
constexpr int ExtraHandleUserData = -1;
// A drag that ends closer than this (scene units) to where it started moved nothing.
constexpr float NoMovement = 1e-4f;
// Given to a stroke that toggleSelectedStrokeClosed closes while its templateBasePath is empty; a
// path that is already set stays.
const QString DefaultSimulationMaterial = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");

// Compares the type tag and not the class: a guide curve of VirizCurveGuideType can cast to Stroke
// and still is not plain. Null gives false. The static casts to Stroke further down rely on this
// test having passed.
bool isPlainStroke(const SceneElement::Pointer &element)
{
    return element && element->elementType() == StrokeType;
}

// A tooth shown only through its simulation fill is not selectable itself but counts as a hit,
// and so does the fill.
bool isSelectableHit(const SceneElement::Pointer &element)
{
    if (!element)
        return false;
    if (element->isSelectable())
        return true;
    // An inactive fill is no hit. An active one counts although it is not selectable, because the
    // callers replace it with its parent stroke.
    if (element->elementType() == SimulationComponentType && element->isActive())
        return true;
    const auto stroke = std::dynamic_pointer_cast<Stroke>(element);
    return stroke && stroke->hasVisibleSimulationFill();
}

// The manipulator a hit handle belongs to; empty for anything else.
std::shared_ptr<StrokeEditManip> handleOwner(const SceneElement::Pointer &element)
{
    if (!element || element->elementType() != ControlPointType)
        return {};
    // The cast also rejects a control point that hangs under some other parent, so a result means
    // both a handle and a stroke-edit manipulator.
    return std::dynamic_pointer_cast<StrokeEditManip>(element->parent());
}

// The extra handle is left out because its user data is a marker, whereas that of the other
// handles is used as a vertex index.
bool isEditablePoint(const SceneElement::Pointer &element)
{
    const auto point = std::dynamic_pointer_cast<ControlPointVersioned>(element);
    return point && handleOwner(point) && point->userData() != ExtraHandleUserData;
}

// The id is the same for press, move and release, so the comparison with m_dragTouchId in
// touchesMoved holds for a whole mouse drag.
TouchPointList touchFromMouse(const MouseInputEvent &event, int state)
{
    TouchPoint touch;
    touch.id = 1;
    touch.position = event.position;
    touch.pressure = event.pressure;
    touch.state = state;
    touch.drawContext = event.drawContext;
    return {touch};
}

} // namespace

// The manager must not be null: it is dereferenced here, before the body runs.
SelectTransformTool::SelectTransformTool(const QString &name, ToolManager *manager)
    : AbstractTool(name, manager->drawContext()), m_toolManager(manager)
{
}

SelectTransformTool::~SelectTransformTool() = default;

int SelectTransformTool::toolType() const
{
    return ToolType;
}

// Without a panel there is no view to convert with, and the point comes back unchanged.
Vector2 SelectTransformTool::Canvas::toScene(const Vector2 &viewPoint) const
{
    return panel ? panel->view().viewToScene(viewPoint) : viewPoint;
}

// Looks everything up anew at each call instead of caching it. Each step needs the one before: no
// context means no panel, no panel no scene, no scene no content layer. So a caller that has
// tested content may use scene, panel and context too, while one that tested just scene must still
// expect a null content.
SelectTransformTool::Canvas SelectTransformTool::canvas() const
{
    Canvas result;
    result.context = drawContext().lock();
    if (!result.context)
        return result;
    result.panel = result.context->activeRenderPanel();
    result.scene = result.panel ? result.panel->scene() : nullptr;
    if (result.scene) {
        const SceneLock lock(result.scene);
        result.content = result.scene->activeContentLayer();
    }
    return result;
}

std::shared_ptr<Layer> SelectTransformTool::manipLayer() const
{
    const Canvas c = canvas();
    return c.content ? c.content->manipLayer() : nullptr;
}

// Looks at the first child of the manip layer and no further, as shownStrokeEditManip does. A
// manipulator added behind another one would not be found by either, which is why the old one is
// removed before a new one is added.
std::shared_ptr<TransformManip> SelectTransformTool::shownTransformManip() const
{
    const std::shared_ptr<Layer> layer = manipLayer();
    if (!layer || layer->children().isEmpty())
        return {};
    return std::dynamic_pointer_cast<TransformManip>(layer->children().constFirst());
}

std::shared_ptr<StrokeEditManip> SelectTransformTool::shownStrokeEditManip() const
{
    const std::shared_ptr<Layer> layer = manipLayer();
    if (!layer || layer->children().isEmpty())
        return {};
    return std::dynamic_pointer_cast<StrokeEditManip>(layer->children().constFirst());
}

// Input filters

bool SelectTransformTool::editablePointAt(const Vector2 &viewPoint) const
{
    if (!m_addRemoveMode)
        return false;
    // Once a point is armed, the position no longer matters: a fast drag may leave the handle
    // behind and must still receive raw events until the release disarms it.
    if (m_vertexDragArmed)
        return true;
    const Canvas c = canvas();
    if (!c.context || !c.scene)
        return false;
    DrawContext::ElementList hits;
    c.context->pickAt(c.toScene(viewPoint), DrawContext::PickAcceptingInput, hits);
    return std::any_of(hits.cbegin(), hits.cend(), isEditablePoint);
}

bool SelectTransformTool::wantsRawMouse(const MouseInputEvent &event) const
{
    return editablePointAt(event.position);
}

bool SelectTransformTool::wantsRawTouches(const TouchPointList &touches) const
{
    // The first touch decides for the whole list, just as the touch handlers work with the first
    // touch alone.
    return !touches.isEmpty() && editablePointAt(touches.constFirst().position);
}

// Life cycle

void SelectTransformTool::activate()
{
    m_movingSelection = false;
    // The actions start disabled; onSelectionChanged enables them when a selection is made.
    setContextActionsEnabled(false, false);
    const Canvas c = canvas();
    if (c.scene) {
        // Bound to the scene that is active at this moment. The connection is kept so that
        // deactivate can drop it.
        m_selectionConnection = connect(c.scene.get(), &Scene::selectionChanged, this,
                                        &SelectTransformTool::onSelectionChanged);
    }
}

// Also serves as the cancel path for touches and gestures. The unrecorded move has to be rolled
// back first, since that needs the selection and the applied distance and refits the frame that is
// removed a few lines later. The selection itself is kept; deactivate clears it.
bool SelectTransformTool::prepareDeactivation()
{
    cancelSelectionMove();
    m_vertexDragArmed = false;
    m_pointTapPending = false;
    m_editVertexIndex = 0;
    m_editElementId = 0;
    m_addRemoveMode = false;
    m_dragStartPoint = Vector2();
    m_dragLastPoint = Vector2();
    removeStrokeEditManip();
    removeTransformManip();
    removeSelectionBox();
    m_toolManager->deactivateMagnifier();
    // Closes the macro that addPointAt may have opened. This is called here and in touchesEnded
    // without asking whether a point was added, so end() has to accept a macro that was not begun.
    m_addPointMacro.end();
    return true;
}

void SelectTransformTool::deactivate()
{
    // Disconnecting comes first: otherwise clearSelection below would call onSelectionChanged on a
    // tool that is being shut down.
    disconnect(m_selectionConnection);
    const Canvas c = canvas();
    if (c.context) {
        removeStrokeEditManip();
        removeTransformManip();
        m_contentLayerSetupMode = false;
        if (c.scene) {
            const SceneLock lock(c.scene);
            c.scene->clearSelection();
        }
    }
    m_movingSelection = false;
    m_addRemoveMode = false;
}

// A cancelled touch does more than stop the drag: it puts moved elements back, leaves add/remove
// mode and removes the manipulators.
void SelectTransformTool::touchesCancelled(const TouchPointList &)
{
    prepareDeactivation();
}

bool SelectTransformTool::gestureCanceled(const GestureEvent &)
{
    prepareDeactivation();
    return true;
}

// Context actions

void SelectTransformTool::createContextActions()
{
    const auto add = [this](const QString &name, const char *iconName) {
        auto action = std::make_shared<ToolContextAction>(name);
        action->setIconName(QString::fromLatin1(iconName));
        addContextAction(action);
    };
    // The order of these three calls has to match MirrorAction, DuplicateAction and DeleteAction,
    // which serve as indexes into the action list.
    add(tr("Mirror"), "Mirror");
    add(tr("Duplicate"), "Copy");
    add(tr("Delete"), "Delete");
}

void SelectTransformTool::contextActionTriggered(int index)
{
    switch (index) {
    case MirrorAction:
        mirrorSelection();
        break;
    case DuplicateAction:
        duplicateSelection();
        break;
    case DeleteAction:
        deleteSelection();
        break;
    default:
        break;
    }
}

// Needs the three actions from createContextActions to exist, as they are fetched by index. Mirror
// and delete share a flag because they work on several elements, while onSelectionChanged allows
// duplicate for exactly one.
void SelectTransformTool::setContextActionsEnabled(bool mirrorAndDelete, bool duplicate)
{
    const ContextActionList &actions = contextActions();
    actions.at(MirrorAction)->setEnabled(mirrorAndDelete);
    actions.at(DuplicateAction)->setEnabled(duplicate);
    actions.at(DeleteAction)->setEnabled(mirrorAndDelete);
}

// Mouse and touch input

void SelectTransformTool::mousePressed(const MouseInputEvent &event)
{
    touchesBegan(touchFromMouse(event, TouchPoint::Began));
}

void SelectTransformTool::mouseMoved(const MouseInputEvent &event)
{
    touchesMoved(touchFromMouse(event, TouchPoint::Moved));
}

void SelectTransformTool::mouseReleased(const MouseInputEvent &event)
{
    touchesEnded(touchFromMouse(event, TouchPoint::Ended));
}

void SelectTransformTool::touchesBegan(const TouchPointList &touches)
{
    // A second finger that lands during a move must not restart it or change the selection under
    // it.
    if (touches.isEmpty() || m_movingSelection)
        return;
    const TouchPoint &touch = touches.constFirst();
    const Canvas c = canvas();
    if (!c.scene || !c.content)
        return;
    const Vector2 p = c.toScene(touch.position);

    // In this mode a press edits points and nothing else: it neither changes the selection nor
    // starts a move or a selection box.
    if (m_addRemoveMode) {
        handleTapAddRemove(c.context.get(), p);
        return;
    }

    DrawContext::ElementList hits;
    c.context->pickAt(p, DrawContext::PickAll, hits);
    // Drops what cannot be selected, so that a press on such an element counts as a press on empty
    // space. Handles stay if they are selectable themselves.
    hits.erase(std::remove_if(hits.begin(), hits.end(),
                              [](const SceneElement::Pointer &hit) { return !isSelectableHit(hit); }),
               hits.end());

    const SceneLock lock(c.scene);
    SceneElement::Pointer candidate;
    // Takes the first hit that leads to an element. A handle whose stroke is not found, or a fill
    // without a parent, gives null and the next hit gets its turn.
    for (const SceneElement::Pointer &hit : hits) {
        if (const std::shared_ptr<StrokeEditManip> manip = handleOwner(hit)) {
            // A handle stands for the stroke it edits.
            candidate = activeLayerElement(c.scene.get(), manip->strokeId());
        } else if (hit->elementType() == SimulationComponentType) {
            candidate = hit->parent();
        } else {
            candidate = hit;
        }
        if (candidate)
            break;
    }

    const std::shared_ptr<TransformManip> frame = shownTransformManip();
    // Inside its frame a press takes what is selected, also where an open or thin outline
    // leaves nothing to hit; another outline there is still chosen by a press on it, except in
    // a frame as small on screen as a pick's reach, where every press also reaches the outline
    // of a neighbour running along it.
    const bool onFrameArea = frame && !m_contentLayerSetupMode
        && (!isPlainStroke(candidate) || frame->isSmallOnScreen())
        && !c.scene->selection().isEmpty() && frame->frameContains(p);
    // A selected candidate is kept. Otherwise the first selected element stands in for it, which
    // sends a press inside the frame to the drag branch below.
    if (onFrameArea && !(candidate && c.scene->selection().contains(candidate)))
        candidate = c.scene->selection().constFirst();

    if (!hits.empty() || onFrameArea) {
        // Something outside the frame's targets was pressed: the old frame goes, and the code
        // after this chain makes the element the new selection.
        if (frame && candidate && !frame->hasTarget(candidate)) {
            removeTransformManip();
        } else if (candidate && c.scene->selection().contains(candidate)
                   && !(frame && m_contentLayerSetupMode)) {
            // A press on what is selected drags it, whether or not its frame is shown: the frame
            // hides while the elements move, as it does while one of its handles is dragged. A
            // photo layer being placed moves by its frame only.
            if (frame)
                frame->setActive(false, true);
            m_movingSelection = true;
            m_dragStartPoint = p;
            m_dragLastPoint = p;
            // Holds the distance really applied so far. Recording and cancelling both work from
            // it, so it must start at zero for each drag.
            m_dragApplied = Vector2();
            // Ties the drag to this touch; moves reported for another id do not shift the
            // selection.
            m_dragTouchId = touch.id;
            return;
        }
        if (isPlainStroke(candidate) && candidate->children().size() == 1)
            Q_EMIT singleStrokeSelected(candidate->elementId());
        // Hits without a usable candidate clear the selection. While a content layer is being set
        // up the selection is left as it is.
        if (!m_contentLayerSetupMode)
            c.scene->setSelection(candidate ? SceneElement::List{candidate} : SceneElement::List{});
        return;
    }

    // Nothing was hit. During content layer setup the frame has to survive such a press; otherwise
    // the press deselects and may open a selection box.
    if (m_contentLayerSetupMode)
        return;
    removeStrokeEditManip();
    removeTransformManip();
    c.scene->clearSelection();
    if (!m_selectionBox && m_selectionBoxEnabled)
        startSelectionBox(c, p, touch.position);
}

// The box is a scene element whose path has two points: point 0 is the pressed corner and stays,
// point 1 is the corner that dragSelectionBox moves. It stays inactive until the first move.
void SelectTransformTool::startSelectionBox(const Canvas &canvas, const Vector2 &scenePoint,
                                            const Vector2 &viewPoint)
{
    m_selectionBox = std::make_shared<SelectionBox>();
    m_selectionBox->setActive(false, true);
    if (m_selectionBox->sizeMode() == 0) {
        // The outline keeps its width on screen.
        m_selectionBox->setBrushRadius(m_selectionBox->brushRadius()
                                       * canvas.panel->view().zoom());
    }
    canvas.scene->addElement(m_selectionBox);
    m_selectionBox->appendPathPoint(scenePoint);
    // The second corner starts two view units away on both axes, converted separately, so the box
    // does not begin with two equal corners.
    m_selectionBox->appendPathPoint(canvas.toScene(viewPoint - Vector2(2.0f, 2.0f)));
}

void SelectTransformTool::touchesMoved(const TouchPointList &touches)
{
    if (touches.isEmpty())
        return;
    const TouchPoint &touch = touches.constFirst();
    // A move turns a tap on a point into a drag, so the release will no longer delete that point.
    m_pointTapPending = false;
    const Canvas c = canvas();
    if (!c.scene)
        return;
    if (m_movingSelection && touch.id == m_dragTouchId)
        moveSelection(c, touch.position);
    else if (m_vertexDragArmed)
        dragPoint(c, touch.position);
    else if (m_selectionBox)
        dragSelectionBox(c, touch.position);
}

// Factor for drags while the magnifier is open. Zoom 0.2 is raised to the floor of 0.5 and gives
// 0.25, zoom 1 gives 0.5 and zoom 2 gives 1, so below zoom 2 the element moves less than the
// pointer.
float SelectTransformTool::magnifierDamping(const Canvas &canvas) const
{
    return std::max(0.5f, canvas.panel->view().zoom()) * 0.5f;
}

// Works in steps from the previous pointer position. That position is stored before damping and
// axis locks apply, so the part they take away is not made up later. With the magnifier open at
// zoom 1, a pointer going from x 10 to x 14 moves the selection by 2, and the next step counts
// from 14.
void SelectTransformTool::moveSelection(const Canvas &canvas, const Vector2 &viewPoint)
{
    const Vector2 q = canvas.toScene(viewPoint);
    Vector2 d = q - m_dragLastPoint;
    m_dragLastPoint = q;
    if (ToolManager::isMagnifierOpen())
        d = d * magnifierDamping(canvas);
    if (m_toolManager->axisLockX())
        d.x = 0.0f;
    if (m_toolManager->axisLockY())
        d.y = 0.0f;
    const SceneLock lock(canvas.scene);
    // Iterates over a copy of the list, so the loop does not depend on the scene's own list
    // staying unchanged while elements move.
    for (const SceneElement::Pointer &element : SceneElement::List(canvas.scene->selection()))
        translateSelected(*element, d);
    // Adds the damped and locked step and not the pointer's path, so that undo and cancel give
    // back exactly what was applied.
    m_dragApplied += d;
}

void SelectTransformTool::dragSelectionBox(const Canvas &canvas, const Vector2 &viewPoint)
{
    const SceneLock lock(canvas.scene);
    m_selectionBox->setPathPoint(1, canvas.toScene(viewPoint));
    m_selectionBox->setActive(true, true);

    const Vector2 a = m_selectionBox->path()->pointAt(0);
    const Vector2 b = m_selectionBox->path()->pointAt(1);
    const SceneView &view = canvas.panel->view();
    // The pick rectangle mixes units: its centre is in scene coordinates, its half size in device
    // coordinates. Corners at device (100, 50) and (40, 90) give (30, -20), which becomes (30, 20)
    // below, since a box may be dragged in either direction.
    const Vector2 halfSize = (view.sceneToDevice(a) - view.sceneToDevice(b)) * 0.5f;
    DrawContext::PickRect rect;
    rect.center = (a + b) * 0.5f;
    rect.halfSize = Vector2(std::fabs(halfSize.x), std::fabs(halfSize.y));
    DrawContext::ElementList hits;
    canvas.context->pickInRect(
        rect, hits, {StrokeType, SpriteType, VirizCurveGuideType, SimulationComponentType});

    SceneElement::List selection;
    for (const SceneElement::Pointer &hit : hits) {
        if (!hit || hit == m_selectionBox || !isSelectableHit(hit))
            continue;
        // A fill stands for its parent stroke. When both lie in the box the same stroke turns up
        // twice, and the contains test keeps it single.
        const SceneElement::Pointer element =
            hit->elementType() == SimulationComponentType ? hit->parent() : hit;
        if (element && !selection.contains(element))
            selection.append(element);
    }
    // The selection follows the box at each move and is replaced as a whole, so elements that the
    // box no longer covers drop out again.
    if (!m_contentLayerSetupMode)
        canvas.scene->setSelection(selection);
}

void SelectTransformTool::touchesEnded(const TouchPointList &touches)
{
    const Canvas c = canvas();
    if (!c.scene)
        return;
    const SceneLock lock(c.scene);
    if (m_movingSelection)
        recordSelectionMove(c);
    // Builds the manipulator for what the box selected, by the same rule as onSelectionChanged.
    // This has to happen before removeSelectionBox, because the box pointer is what tells that a
    // box was open. With an empty selection no manipulator is created.
    if (m_selectionBox) {
        const SceneElement::List &selection = c.scene->selection();
        const auto single = selection.size() == 1
            ? std::dynamic_pointer_cast<Stroke>(selection.constFirst())
            : nullptr;
        if (single && single->path()->pointCount() == 2)
            createStrokeEditManip();
        else
            createTransformManip(false);
    }
    m_toolManager->deactivateMagnifier();
    // Still pending means that no move came since a handle was pressed: the tap deletes the point.
    if (m_pointTapPending && !touches.isEmpty())
        deleteTappedPoint(c, touches.constFirst().position);
    m_pointTapPending = false;
    removeSelectionBox();
    // Ends the macro begun by addPointAt, so inserting a point and dragging it in the same touch
    // is undone in one step.
    m_addPointMacro.end();
    m_movingSelection = false;
    m_vertexDragArmed = false;
    m_editVertexIndex = 0;
    m_editElementId = 0;
    Q_EMIT interactionFinished();
}

void SelectTransformTool::recordSelectionMove(const Canvas &canvas)
{
    m_movingSelection = false;
    // A click on what is selected moves nothing: no step for the history, no change to save.
    if (m_dragApplied.length() < NoMovement) {
        m_dragApplied = Vector2();
        showFrameAgain();
        return;
    }
    UndoStack *const stack = canvas.scene->undoStack();
    stack->beginMacro(QStringLiteral("Move Selected Elements"));
    for (const SceneElement::Pointer &element : SceneElement::List(canvas.scene->selection())) {
        UndoCommand::Pointer command;
        // The class decides here and not the type tag, so a guide curve that is a Stroke is
        // recorded as a path move as well.
        if (const auto stroke = std::dynamic_pointer_cast<Stroke>(element))
            command = std::make_shared<PathMoveCommand>(SynchronizingScene{canvas.scene}, stroke,
                                                        m_dragApplied);
        else
            command = std::make_shared<ElementGeometryCommand>(canvas.scene.get(), element,
                                                               m_dragApplied);
        // The drag has moved the element already: undo puts it back, the push moves it again.
        command->undo();
        stack->push(command);
    }
    stack->endMacro();
    m_dragApplied = Vector2();
    showFrameAgain();
}

void SelectTransformTool::showFrameAgain()
{
    // The targets have moved since the frame was hidden, so it is fitted to them before it is
    // shown again.
    if (const std::shared_ptr<TransformManip> frame = shownTransformManip()) {
        frame->fitToTargets();
        frame->setActive(true, true);
    }
}

// Nothing has been put on the undo stack during the drag, so shifting the elements back by the
// applied sum is enough. This relies on the selection being the same as when the drag began.
void SelectTransformTool::cancelSelectionMove()
{
    if (!m_movingSelection)
        return;
    m_movingSelection = false;
    const Canvas c = canvas();
    if (c.scene) {
        const SceneLock lock(c.scene);
        for (const SceneElement::Pointer &element : SceneElement::List(c.scene->selection()))
            translateSelected(*element, -m_dragApplied);
        showFrameAgain();
    }
    m_dragApplied = Vector2();
}

// Gestures

bool SelectTransformTool::handleGestureEvent(const GestureEvent &event)
{
    // A gesture takes over from a box that the same fingers may have started as touches.
    // Tap-and-hold, pan and pinch then go to the base class; other gestures are declined.
    removeSelectionBox();
    switch (event.gestureType()) {
    case Qt::TapAndHoldGesture:
    case Qt::PanGesture:
    case Qt::PinchGesture:
        return AbstractTool::handleGestureEvent(event);
    default:
        return false;
    }
}

bool SelectTransformTool::gestureNone(const GestureEvent &)
{
    return true;
}

bool SelectTransformTool::gestureStarted(const GestureEvent &event)
{
    removeSelectionBox();
    // Accepts a pan with one finger and nothing else, as gestureFinished does.
    if (event.gestureType() != Qt::PanGesture || event.pointCount() != 1)
        return false;
    m_dragStartPoint = canvas().toScene(event.position());
    return true;
}

// Returns false for a pan too, even one that gestureStarted accepted. The selection is moved by
// the touch handlers and not from here.
bool SelectTransformTool::gestureUpdated(const GestureEvent &event)
{
    return event.gestureType() != Qt::PinchGesture && event.gestureType() != Qt::PanGesture;
}

bool SelectTransformTool::gestureFinished(const GestureEvent &event)
{
    if (event.gestureType() != Qt::PanGesture || event.pointCount() != 1)
        return false;
    m_dragStartPoint = Vector2();
    m_dragLastPoint = Vector2();
    return true;
}

// Selection changes

void SelectTransformTool::onSelectionChanged()
{
    const Canvas c = canvas();
    if (!c.scene)
        return;
    const SceneLock lock(c.scene);
    // A copy, because the manipulators are removed and created while it is in use.
    const SceneElement::List selection = c.scene->selection();
    setContextActionsEnabled(!selection.isEmpty(), selection.size() == 1);
    // Both kinds are removed before a new one is added: the lookups see just the first child of
    // the manip layer, and createStrokeEditManip refuses to work while a frame is shown.
    removeStrokeEditManip();
    removeTransformManip();
    if (selection.isEmpty())
        return;
    // One stroke with two points is edited by its end points; three or more points, another type
    // or several elements get the frame.
    const auto single =
        selection.size() == 1 ? std::dynamic_pointer_cast<Stroke>(selection.constFirst()) : nullptr;
    if (single && single->path()->pointCount() == 2)
        createStrokeEditManip();
    else
        createTransformManip(false);
}

// Manipulators

void SelectTransformTool::createTransformManip(bool showAcceptButton)
{
    const Canvas c = canvas();
    if (!c.scene || !c.content)
        return;
    const SceneLock lock(c.scene);
    const SceneElement::List selection = c.scene->selection();
    if (selection.isEmpty())
        return;
    // Replacing a frame emits transformModeChanged(false) here and true at the end, so a listener
    // sees the mode go off and on again.
    if (shownTransformManip())
        removeTransformManip();

    const auto frame = std::make_shared<TransformManip>(selection, m_toolManager);
    connect(frame.get(), &TransformManip::interactionStarted, this,
            &SelectTransformTool::selectionBoundsChanged);
    connect(frame.get(), &TransformManip::interactionUpdated, this,
            &SelectTransformTool::selectionBoundsChanged);
    connect(frame.get(), &TransformManip::interactionFinished, this,
            &SelectTransformTool::selectionBoundsChanged);
    connect(frame.get(), &TransformManip::accepted, this, &SelectTransformTool::transformAccepted);

    const SceneElement::Pointer &first = selection.constFirst();
    const int firstType = first->elementType();
    frame->setAcceptButtonShown(showAcceptButton);
    // Several elements together, a single guide curve or a single sprite get the symmetric
    // handles; a single plain stroke gets none.
    const bool symmetric =
        selection.size() > 1 || firstType == VirizCurveGuideType || firstType == SpriteType;
    frame->setSymmetricHandleMask(symmetric ? TransformManip::SymmetricCornersAndSides : 0);
    frame->setEdgeHandlesShown(!(selection.size() == 1 && firstType == SpriteType));
    // Hangs the frame in the manip layer, which is where shownTransformManip looks for it.
    frame->setParent(std::weak_ptr<SceneElement>(c.content->manipLayer()), true);

    // Teeth shown only through their fills never open the magnifier from the frame.
    const bool magnifier =
        std::any_of(selection.cbegin(), selection.cend(), [](const SceneElement::Pointer &e) {
            const auto stroke = std::dynamic_pointer_cast<Stroke>(e);
            return isPlainStroke(e)
                && !(stroke->hasNoColor() && stroke->children().size() == 1
                     && stroke->hasVisibleSimulationFill());
        });
    // One qualifying stroke is enough to allow the magnifier. A selection without a plain stroke,
    // such as sprites alone, leaves it off.
    frame->setHandlesAllowMagnifier(magnifier);
    Q_EMIT transformModeChanged(true);
}

void SelectTransformTool::createStrokeEditManip()
{
    const Canvas c = canvas();
    if (!c.scene || !c.content)
        return;
    const SceneLock lock(c.scene);
    const SceneElement::List selection = c.scene->selection();
    // Does nothing while a transform frame is shown, so callers have to remove the frame first.
    // Point editing also needs exactly one selected element.
    if (selection.size() != 1 || shownTransformManip())
        return;
    const SceneElement::Pointer &element = selection.constFirst();
    const int type = element->elementType();
    const auto stroke = std::dynamic_pointer_cast<Stroke>(element);
    if (!stroke || (type != StrokeType && type != VirizCurveGuideType))
        return;
    // One stroke-edit manipulator at a time.
    removeStrokeEditManip();

    const auto manip = std::make_shared<StrokeEditManip>(stroke->elementId(), c.context);
    manip->setParent(std::weak_ptr<SceneElement>(c.content->manipLayer()), true);
    // A two-point stroke gets no accept button. Where the button exists, accepting toggles
    // add/remove mode through strokeEditAccepted.
    manip->setAcceptButtonShown(stroke->path()->pointCount() > 2);
    manip->rebuildControlPoints();
    connect(manip.get(), &StrokeEditManip::accepted, this,
            &SelectTransformTool::strokeEditAccepted);

    if (stroke->path()->isClosed()) {
        const AABB box = stroke->path()->boundingBox();
        const float scale = c.context->contentScaleFactor();
        const float height = float(c.panel->rect().height());
        // The zoom value grows in proportion to the height of the stroke's box. With scale 1 and a
        // panel 900 high, an offset.y of 30 gives 297 / 30 * 2 = 19.8 and a zoom of about 0.05; an
        // offset.y of 60 gives about 0.1. The view is then centred on the stroke.
        const float zoom = scale / ((height * 0.33f / box.offset.y) * 2.0f);
        c.context->changeActiveView([&](SceneView &view) {
            view.setZoom(zoom, true);
            view.setPosition(box.center, true);
        });
    }
    if (type == VirizCurveGuideType)
        manip->setSymmetryButtonShown(true);
}

// A stroke-edit manipulator may sit directly in the content layer or in its manip layer, and each
// place has its own way of removal. Without one the call changes nothing, so callers need not
// check first.
void SelectTransformTool::removeStrokeEditManip()
{
    const Canvas c = canvas();
    if (!c.scene || !c.content)
        return;
    const SceneLock lock(c.scene);
    const SceneElement::List direct = c.content->childrenOfType(StrokeEditManipType);
    if (!direct.isEmpty() && std::dynamic_pointer_cast<StrokeEditManip>(direct.constFirst()))
        c.scene->removeElement(direct.constFirst());
    if (const std::shared_ptr<StrokeEditManip> manip = shownStrokeEditManip())
        c.content->manipLayer()->removeChild(manip);
}

void SelectTransformTool::removeTransformManip()
{
    const Canvas c = canvas();
    if (!c.scene || !c.content)
        return;
    const SceneLock lock(c.scene);
    // The shared pointer keeps the frame alive while it is taken out of the layer. Without a frame
    // the method returns before the signal, so repeated calls do not announce the end of the mode
    // twice.
    const std::shared_ptr<TransformManip> frame = shownTransformManip();
    if (!frame)
        return;
    c.content->manipLayer()->removeChild(frame);
    Q_EMIT transformModeChanged(false);
}

// The order matters: createStrokeEditManip returns without effect as long as the frame is shown.
void SelectTransformTool::switchToStrokeEditManip()
{
    removeTransformManip();
    createStrokeEditManip();
}

void SelectTransformTool::removeSelectionBox()
{
    if (!m_selectionBox)
        return;
    m_selectionBox->setActive(false, true);
    if (const std::shared_ptr<Scene> scene = canvas().scene) {
        const SceneLock lock(scene);
        scene->removeElement(m_selectionBox);
    }
    // The pointer doubles as the sign that a box is open, for touchesMoved and touchesEnded, so it
    // has to be cleared together with the scene element.
    m_selectionBox.reset();
}

// Modes

void SelectTransformTool::setAddRemoveMode(bool on)
{
    // The flag is set and announced before the manipulators are swapped, so a listener called
    // directly still finds the old manipulator.
    m_addRemoveMode = on;
    Q_EMIT addRemoveModeChanged(on);
    if (on) {
        switchToStrokeEditManip();
    } else {
        removeStrokeEditManip();
        createTransformManip(false);
    }
    // Swapping manipulators does not change the selection, so onSelectionChanged does not run and
    // the actions have to be switched here. They are off while points are edited.
    setContextActionsEnabled(!on, !on);
}

void SelectTransformTool::toggleAddRemMode()
{
    setAddRemoveMode(!m_addRemoveMode);
}

void SelectTransformTool::strokeEditAccepted()
{
    toggleAddRemMode();
}

void SelectTransformTool::setContentLayerSetupMode(bool on)
{
    // While the flag is set, presses do not alter the selection or open a box, and the placed
    // layer moves by its frame. Switching it off removes the manipulators but keeps the selection.
    m_contentLayerSetupMode = on;
    if (!on) {
        removeTransformManip();
        removeStrokeEditManip();
    }
}

// Attribute edits

template <typename Change>
void SelectTransformTool::editSelectedStrokes(Change change)
{
    const Canvas c = canvas();
    if (!c.scene)
        return;
    const SceneLock lock(c.scene);
    const SceneElement::List selection = c.scene->selection();
    if (selection.isEmpty())
        return;
    // Collects one command per plain stroke in a group, so a change to several strokes is a single
    // undo step.
    const auto group = std::make_shared<UndoCommand>();
    for (const SceneElement::Pointer &element : selection) {
        if (!isPlainStroke(element))
            continue;
        const auto stroke = std::static_pointer_cast<Stroke>(element);
        // Starts from the stroke's present attributes. The callable changes the fields it is
        // about, and the rest go back into the command as they were.
        EditStrokeCommand::StrokeState state(stroke);
        change(state);
        group->addChild(std::make_shared<EditStrokeCommand>(stroke, state));
    }
    // Nothing is applied yet, so undo only restores the current states; the push applies.
    group->undo();
    c.scene->undoStack()->push(group);
}

void SelectTransformTool::setBrushColor(Color4ub color)
{
    editSelectedStrokes([color](EditStrokeCommand::StrokeState &state) {
        state.brushColor = color;
        // The stashed colour is set along with the visible one, so it does not keep an older
        // colour.
        state.stashedBrushColor = color;
    });
}

void SelectTransformTool::setLineStyle(int lineStyle)
{
    editSelectedStrokes(
        [lineStyle](EditStrokeCommand::StrokeState &state) { state.lineStyle = lineStyle; });
}

// Unlike colour and line style, this uses one command that receives the selection as it is,
// without leaving out elements that are not plain strokes.
void SelectTransformTool::setBrushWidth(float radius)
{
    const Canvas c = canvas();
    if (!c.scene)
        return;
    const SceneLock lock(c.scene);
    if (c.scene->selection().isEmpty())
        return;
    const auto command = std::make_shared<EditStrokeWidthCommand>(radius);
    command->addStrokes(c.scene->selection());
    c.scene->undoStack()->push(command);
}

void SelectTransformTool::toggleSelectedStrokeClosed()
{
    const Canvas c = canvas();
    if (!c.scene)
        return;
    const SceneLock lock(c.scene);
    if (c.scene->selection().isEmpty())
        return;
    UndoStack *const stack = c.scene->undoStack();
    stack->beginMacro(QStringLiteral("Close/Open Selected Lines"));
    // The first selected element alone is toggled. Its pointer is copied because it is needed
    // again after the command has run.
    const SceneElement::Pointer first = c.scene->selection().constFirst();
    bool closed = false;
    if (isPlainStroke(first)) {
        const auto stroke = std::static_pointer_cast<Stroke>(first);
        const bool closing = !stroke->path()->isClosed();
        // A closed line below three points would be dropped as degenerate at the next load.
        if (!closing || stroke->path()->pointCount() >= 3) {
            EditStrokeCommand::StrokeState state(stroke);
            state.closed = closing;
            // A stroke may be closed without a material path; it then gets the default one.
            // Opening a stroke leaves the path as it is.
            if (closing && state.templateBasePath.isEmpty())
                state.templateBasePath = DefaultSimulationMaterial;
            stack->push(std::make_shared<EditStrokeCommand>(stroke, state));
            closed = closing;
        }
    }
    stack->endMacro();
    // Reports the result and not the request: true just when the stroke was closed now. An open
    // line with two points stays open and reports false, as does an element that is not a plain
    // stroke.
    Q_EMIT strokeClosedChanged(first->elementId(), closed);
}

void SelectTransformTool::alignChildrenToPath()
{
    const Canvas c = canvas();
    if (!c.scene)
        return;
    const SceneLock lock(c.scene);
    const SceneElement::List &selection = c.scene->selection();
    if (selection.isEmpty() || !isPlainStroke(selection.constFirst()))
        return;
    const auto stroke = std::static_pointer_cast<Stroke>(selection.constFirst());
    const SceneElement::List children = stroke->children();
    // Child i goes to path point i. The shorter list sets the limit: with 5 children and 3 points,
    // children 3 and 4 keep their positions.
    const int count = std::min(int(children.size()), stroke->path()->pointCount());
    for (int i = 0; i < count; ++i)
        children.at(i)->setPosition(stroke->path()->pointAt(i));
}

// Point editing

bool SelectTransformTool::handleTapAddRemove(DrawContext *context, const Vector2 &scenePoint)
{
    // A tap on a handle arms that point for a drag or a delete; a tap on a selected stroke inserts
    // a point there. The return value tells whether one of the two happened.
    const Canvas c = canvas();
    if (!context || !c.scene)
        return false;
    DrawContext::ElementList hits;
    context->pickAtOfTypes(scenePoint, DrawContext::PickNearest, hits,
                           {StrokeType, ControlPointType});
    if (hits.empty() || !hits.front())
        return false;
    const SceneElement::Pointer hit = hits.front();

    const SceneLock lock(c.scene);
    if (const auto point = std::dynamic_pointer_cast<ControlPointVersioned>(hit)) {
        const std::shared_ptr<StrokeEditManip> manip = handleOwner(point);
        if (!manip || point->userData() == ExtraHandleUserData)
            return false;
        // Pending and armed together leave the choice open: a release without a move deletes the
        // point, while a move clears the pending flag and drags it.
        m_pointTapPending = true;
        m_editVertexIndex = point->userData();
        m_vertexDragArmed = true;
        m_editElementId = manip->strokeId();
        m_dragStartPoint = scenePoint;
        return true;
    }

    const auto stroke = std::dynamic_pointer_cast<Stroke>(hit);
    // Points are added to selected strokes alone, so a tap on a neighbouring line does not change
    // it.
    if (!stroke || !c.scene->selection().contains(hit))
        return false;
    const Path &path = *stroke->path();
    const int n = path.pointCount();
    // A closed path has one more segment, from its last point back to the first: 4 points make 4
    // segments closed and 3 open.
    const int segments = path.isClosed() ? n : n - 1;
    int index = n - 1;
    float best = 999999.0f;
    for (int i = 0; i < segments; ++i) {
        // The ends are mapped to the scene because path points are local to the stroke while the
        // tap is in scene coordinates.
        const Vector2 a = stroke->mapToScene(path.pointAt(i));
        const Vector2 b = stroke->mapToScene(path.pointAt(i + 1 == n ? 0 : i + 1));
        const float d = Vector2::distanceToSegment(a, b, scenePoint);
        // Strictly nearer: at equal distances the earlier segment takes the point.
        if (d < best) {
            best = d;
            // The new point goes between the segment's ends. On a closed path of 4 points, segment
            // 1 gives index 2, and the closing segment 3 gives index 4, which is behind the last
            // point.
            index = i + 1;
        }
    }
    qCDebug(lcVellum, "Insert point at index: %d with distance: %2f", index, double(best));
    addPointAt(stroke->elementId(), index, scenePoint);
    return true;
}

void SelectTransformTool::addPointAt(ElementId element, int index, const Vector2 &scenePoint)
{
    const std::shared_ptr<Scene> scene = canvas().scene;
    if (!scene)
        return;
    // Arms the new point as if its handle had been pressed, so the same touch can drag it at once.
    // The pending flag is not set, so a release without a move keeps the point.
    m_dragStartPoint = scenePoint;
    m_editVertexIndex = index;
    m_editElementId = element;
    m_vertexDragArmed = true;
    // Begun before the insert is pushed and left open on return, so that the moves from dragPoint
    // join it. touchesEnded or prepareDeactivation ends it.
    m_addPointMacro.begin(scene, QStringLiteral("Add Point"));
    const SceneLock lock(scene);
    scene->undoStack()->push(
        std::make_shared<AddPathPointCommand>(SynchronizingScene{scene}, element, index, scenePoint));
}

// Measures from the start of the drag and not from the previous event, unlike moveSelection. With
// the magnifier open at zoom 1, a start at x 10 and a pointer at x 18 give the target 14. If the
// point is at 10 the command gets +4 in scene terms; if the next target is 16 it gets +2.
void SelectTransformTool::dragPoint(const Canvas &canvas, const Vector2 &viewPoint)
{
    Vector2 d = canvas.toScene(viewPoint) - m_dragStartPoint;
    if (ToolManager::isMagnifierOpen())
        d = d * magnifierDamping(canvas);
    const Vector2 target = m_dragStartPoint + d;

    const SceneLock lock(canvas.scene);
    const auto stroke = activeLayerElement<Stroke>(canvas.scene.get(), m_editElementId);
    // The stroke is looked up by its id at each move, and the index is checked against the path as
    // it is now, since either may have gone out of date during the drag.
    if (!stroke || m_editVertexIndex < 0 || m_editVertexIndex >= stroke->path()->pointCount())
        return;
    // The command adds its delta to the stroke-local point.
    const Vector2 delta =
        stroke->mapFromScene(target) - stroke->path()->pointAt(m_editVertexIndex);
    canvas.scene->undoStack()->push(std::make_shared<MoveVertexCommand>(
        SynchronizingScene{canvas.scene}, m_editElementId, m_editVertexIndex, delta));
    if (ToolManager::isMagnifierOpen())
        m_toolManager->updateMagnifierPosition(target);
    Q_EMIT createdPointDragged();
}

void SelectTransformTool::deleteTappedPoint(const Canvas &canvas, const Vector2 &viewPoint)
{
    // Picks again at the release position and takes the vertex from the handle found there, not
    // from the index stored at the press.
    DrawContext::ElementList hits;
    canvas.context->pickAtOfTypes(canvas.toScene(viewPoint), DrawContext::PickNearest, hits,
                                  {ControlPointType});
    if (hits.empty())
        return;
    const auto point = std::dynamic_pointer_cast<ControlPointVersioned>(hits.front());
    const std::shared_ptr<StrokeEditManip> manip = handleOwner(point);
    if (!manip)
        return;
    const auto stroke = activeLayerElement<Stroke>(canvas.scene.get(), manip->strokeId());
    // A path keeps at least two points: with three the tapped one goes, with two the tap does
    // nothing.
    if (stroke && stroke->path()->pointCount() > 2) {
        canvas.scene->undoStack()->push(std::make_shared<DeleteVertexCommand>(
            SynchronizingScene{canvas.scene}, manip->strokeId(), point->userData()));
    }
}

// Context actions

void SelectTransformTool::mirrorSelection()
{
    // Two points that span a vertical mirror axis, at x 0 unless a midline is found. A midline at
    // 12 gives (12, 100) and (12, -100).
    Vector2 a(0.0f, 100.0f);
    Vector2 b(0.0f, -100.0f);
    const Canvas c = canvas();
    if (c.content) {
        const SceneLock lock(c.scene);
        if (const SceneElement::Pointer guides = c.content->elementByKey(GuidesLayerKey)) {
            // The midline runs through its handle; the guide line element itself stays put.
            if (const auto midline = std::dynamic_pointer_cast<GuideLine>(
                    guides->findChildByKey(FacialMidlineKey))) {
                a.x = midline->linePosition();
                b.x = midline->linePosition();
            }
        }
    }
    cloneSelection(Vector2(), a, b);
}

void SelectTransformTool::duplicateSelection()
{
    Vector2 offset(10.0f, 10.0f);
    const Canvas c = canvas();
    if (c.scene) {
        const SceneLock lock(c.scene);
        const SceneElement::List &selection = c.scene->selection();
        const SceneElement::Pointer first = selection.isEmpty() ? nullptr : selection.constFirst();
        // Covers a closed stroke with a tooth tag. Anything else, including a tag that does not
        // begin with a digit from 1 up, keeps the fixed offset of 10 by 10.
        if (isPlainStroke(first)) {
            const auto stroke = std::static_pointer_cast<Stroke>(first);
            const QString tag = stroke->toothTag();
            if (stroke->path()->isClosed() && !tag.isEmpty()) {
                const AABB bounds = stroke->localBounds();
                const int quadrant = tag.at(0).isDigit() ? tag.at(0).digitValue() : -1;
                if (quadrant > 0) {
                    // A copy of a right-side tooth goes left, any other right; both go up.
                    const float x = (quadrant == 1 || quadrant == 4) ? -0.5f : 0.5f;
                    // With bounds.offset of (4, 6), a tag beginning with 1 gives (-2, -3) and one
                    // beginning with 2 gives (2, -3).
                    offset = Vector2(x * bounds.offset.x, -0.5f * bounds.offset.y);
                }
            }
        }
    }
    // Two equal points span no axis; this is how a plain copy differs from the call in
    // mirrorSelection.
    cloneSelection(offset, Vector2(), Vector2());
}

// Shared by mirror and duplicate. The commands are not asked for their copies: the plain strokes
// of the design layer are listed before and after, and those that are new become the selection.
void SelectTransformTool::cloneSelection(const Vector2 &offset, const Vector2 &mirrorA,
                                         Vector2 mirrorB)
{
    const Canvas c = canvas();
    if (!c.scene)
        return;
    const SceneLock lock(c.scene);
    // Has to be a copy, since the scene's selection is cleared before the loop over these
    // elements.
    const SceneElement::List selected = c.scene->selection();
    if (selected.isEmpty())
        return;
    const auto plainStrokes = [&c] {
        SceneElement::List strokes;
        if (const std::shared_ptr<DesignLayer> design = activeDesignLayer(c.scene.get())) {
            for (const SceneElement::Pointer &child : design->children()) {
                if (isPlainStroke(child))
                    strokes.append(child);
            }
        }
        return strokes;
    };
    // Must be taken before the first clone command is pushed, or the copies would count as old
    // strokes and not be selected.
    const SceneElement::List before = plainStrokes();

    removeStrokeEditManip();
    removeTransformManip();
    UndoStack *const stack = c.scene->undoStack();
    stack->beginMacro(QStringLiteral("Clone Selected Elements"));
    c.scene->clearSelection();
    int cloned = 0;
    for (const SceneElement::Pointer &element : selected) {
        if (!isPlainStroke(element))
            continue;
        stack->push(std::make_shared<CloneElementCommand>(c.scene, element, offset, mirrorA,
                                                          mirrorB));
        ++cloned;
        // Sent once for each cloned stroke, for a plain duplicate as well as for a mirrored one.
        Q_EMIT strokeMirrored();
    }
    stack->endMacro();

    SceneElement::List copies;
    for (const SceneElement::Pointer &stroke : plainStrokes()) {
        if (!before.contains(stroke))
            copies.append(stroke);
    }
    // The id of the last copy in layer order, or 0 when nothing was cloned.
    const uint newId = copies.isEmpty() ? 0 : copies.constLast()->elementId();
    c.scene->clearSelection();
    removeTransformManip();
    c.scene->setSelection(copies);

    // Requires one clone command and one new stroke, so the static cast is applied to an entry
    // that plainStrokes has already checked.
    const auto single = cloned == 1 && copies.size() == 1
        ? std::static_pointer_cast<Stroke>(copies.constFirst())
        : nullptr;
    // Sets the manipulator for the copies explicitly. If the selection signal has already created
    // one, the two functions replace it and do not add a second.
    if (single && single->path()->pointCount() == 2)
        createStrokeEditManip();
    else
        createTransformManip(false);
    Q_EMIT strokeDuplicated(newId);
}

void SelectTransformTool::deleteSelection()
{
    const Canvas c = canvas();
    if (!c.scene)
        return;
    const SceneLock lock(c.scene);
    // A copy, so the loop does not depend on the scene's selection while the commands remove or
    // hide elements.
    const SceneElement::List selected = c.scene->selection();
    if (selected.isEmpty())
        return;
    UndoStack *const stack = c.scene->undoStack();
    stack->beginMacro(QStringLiteral("Delete elements"));
    for (const SceneElement::Pointer &element : selected) {
        // The smile curve survives hidden, so that it can be shown again.
        if (element->elementType() == VirizCurveGuideType)
            stack->push(std::make_shared<HideElementCommand>(c.scene.get(), element->elementId()));
        else
            stack->push(std::make_shared<DeleteElementCommand>(element));
    }
    stack->endMacro();
    // The manipulators refer to elements that were just removed or hidden, so they go as well, and
    // the selection is emptied last.
    removeStrokeEditManip();
    removeTransformManip();
    c.scene->clearSelection();
}

} // namespace LibVellum
