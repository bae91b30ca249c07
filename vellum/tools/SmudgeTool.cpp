/*
 * Turns a drag over a photo into a DistortionStroke child of that photo, painted with a brush that
 * samples the photo where the drag began. A press remembers the start, the first move creates the
 * stroke and opens an undo macro, later moves add points, and release, cancel or deactivation
 * closes the macro. Between events the drag lives in m_currentStrokeId and m_macroOpen; the stroke
 * is looked up again each time because the active photo can change. Touch and mouse share the same
 * drawing and finishing code.
 */
#include "tools/SmudgeTool.h"

#include "render/MouseInputEvent.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/ContentLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/Matrix4.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "tools/DrawContext.h"
#include "tools/NewChildElementCommand.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <cmath>
#include <numbers>

namespace LibVellum {

namespace {

// The first segment waits until the drag has gone this far from its start, in scene units.
constexpr float FirstSegmentDistance = 5.0f;
// Later points need this many view pixels from the last one.
constexpr float PointSpacing = 5.0f;
// Past this meshed length the release point is left off.
constexpr float ReleasePointLengthLimit = 100.0f;
const Color4ub OpaqueWhite(255, 255, 255, 255);

// Stroke points are kept in the photo's own space, because the stroke inherits the photo's
// transform and would otherwise be transformed twice.
Vector2 toPhotoLocal(const Sprite &photo, const Vector2 &scenePoint)
{
    Vector2 local;
    Matrix4::transformPoint(scenePoint, photo.inverseWorldMatrix(), local);
    return local;
}

// A stroke without a mesh counts as length 0, so finishDrag treats it as short.
float meshedLength(const Stroke &stroke)
{
    return stroke.meshing() ? stroke.meshing()->totalLength() : 0.0f;
}

const TouchPoint *findTouch(const TouchPointList &touches, int id)
{
    for (const TouchPoint &touch : touches) {
        if (touch.id == id)
            return &touch;
    }
    return nullptr;
}

} // namespace

SmudgeTool::SmudgeTool(const QString &name, ToolManager *toolManager)
    : AbstractTool(name, toolManager->drawContext())
    , m_toolManager(toolManager)
{
}

SmudgeTool::~SmudgeTool() = default;

int SmudgeTool::toolType() const
{
    return 101;
}

bool SmudgeTool::wantsRawMouse(const MouseInputEvent &) const
{
    return true;
}

bool SmudgeTool::wantsRawTouches(const TouchPointList &) const
{
    return true;
}

// Only the fields are reset here. An open macro is ended by deactivate, through cancelDrawing.
void SmudgeTool::activate()
{
    m_macroOpen = false;
    m_moved = false;
    m_activeTouchId = 0;
    m_currentStrokeId = NoStroke;
    m_startPointId = NoPointer;
}

// Takes panel 0 whichever panel is active, whereas view() takes the active one.
std::shared_ptr<Scene> SmudgeTool::scene() const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->renderPanel(0) : nullptr;
    return panel ? panel->scene() : nullptr;
}

const SceneView *SmudgeTool::view() const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    // The panels live as long as the draw context, which outlives its tools.
    return panel ? &panel->view() : nullptr;
}

// Prefers the photo with the scene's active tag and falls back to the primary photo. Callers such
// as extendSmudgeStroke already hold the scene lock, so SceneLock has to allow nesting on one
// thread.
std::shared_ptr<Sprite> SmudgeTool::smudgePhoto() const
{
    const std::shared_ptr<Scene> scene = this->scene();
    if (!scene)
        return nullptr;
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> content = scene->activeContentLayer();
    if (!content)
        return nullptr;
    if (std::shared_ptr<Sprite> photo = content->photoByTag(scene->activePhotoTag()))
        return photo;
    return content->primaryPhoto();
}

// Searches only the children of the photo that is current now. After a change of photo the result
// is null although the id is still set, and callers have to handle that.
std::shared_ptr<DistortionStroke> SmudgeTool::currentSmudgeStroke() const
{
    if (m_currentStrokeId == NoStroke)
        return nullptr;
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const std::shared_ptr<Sprite> photo = smudgePhoto();
    return photo ? std::dynamic_pointer_cast<DistortionStroke>(photo->findChildById(m_currentStrokeId))
                 : nullptr;
}

// An early return leaves the drag state as it was, so the next move simply tries again.
void SmudgeTool::createSmudgeStroke()
{
    const std::shared_ptr<Scene> scene = this->scene();
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    if (!scene || !context)
        return;
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> content = scene->activeContentLayer();
    const std::shared_ptr<Sprite> photo = smudgePhoto();
    // Without a photo there is nothing to smudge.
    if (!content || !photo)
        return;
    // A drag whose stroke is lost (another photo became the active one) keeps what it drew as a
    // step of its own: the new stroke must not nest its macro inside the open one.
    closeMacro();

    auto stroke = std::make_shared<DistortionStroke>(Meshing::CMRSplineMeshing);
    stroke->setSelectable(false, true);
    stroke->setBrushColor(OpaqueWhite);
    stroke->setBrushLineStyle(context->lineStyle());
    if (!content->photoByTag(scene->activePhotoTag())) {
        // Smudging the primary photo shows it fully.
        photo->setColor(OpaqueWhite);
        Q_EMIT activePhotoOpacityChanged();
    }
    photo->addChild(stroke);
    stroke->setInheritParentTransform(true);
    stroke->setActive(true, true);
    stroke->setParent(std::weak_ptr<SceneElement>(photo), true);

    UndoStack *stack = scene->undoStack();
    // Has to be read before the push, which makes the stack dirty; touchesCancelled needs the
    // earlier state.
    m_cleanBeforeDrag = stack->isClean();
    // The macro stays open for the rest of the drag. Later points go straight into the stroke
    // without commands of their own, so undoing this step takes back the whole stroke.
    stack->pushInAnonymousMacro(std::make_shared<NewChildElementCommand>(photo, stroke));
    m_macroOpen = true;
    m_currentStrokeId = stroke->elementId();
}

// A drag passes through three stages here. The first move creates the stroke and makes its own
// position the start, replacing the pressed one; the following moves wait until beginFirstSegment
// has enough distance; after that, points are appended one at a time.
void SmudgeTool::extendSmudgeStroke(int pointer, const Vector2 &viewPoint)
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const std::shared_ptr<DistortionStroke> stroke = currentSmudgeStroke();
    if (!stroke) {
        createSmudgeStroke();
        m_startPointId = pointer;
        m_startPosition = viewPoint;
        return;
    }
    const std::shared_ptr<Sprite> photo = smudgePhoto();
    const SceneView *view = this->view();
    if (!photo || !view)
        return;
    if (stroke->path()->pointCount() == 0) {
        beginFirstSegment(*stroke, *photo, viewPoint);
        return;
    }
    const Vector2 last = view->sceneToView(stroke->path()->lastPoint());
    if (Vector2::distance(last, viewPoint) >= PointSpacing)
        stroke->appendPathPoint(toPhotoLocal(*photo, view->viewToScene(viewPoint)));
}

// The caller has checked that a view exists. Returning early leaves the path empty, so the next
// move comes here again with the same start. A zero photo scale is refused because it divides
// below.
void SmudgeTool::beginFirstSegment(DistortionStroke &stroke, const Sprite &photo,
                                   const Vector2 &viewPoint)
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const SceneView *view = this->view();
    const Vector2 a = view->viewToScene(m_startPosition);
    const Vector2 b = view->viewToScene(viewPoint);
    const float s = photo.scale().x;
    if (Vector2::distance(a, b) < FirstSegmentDistance || s == 0.0f || !context)
        return;
    Vector2 d = b - a;
    d.normalize();

    // The sample is smudgeSize canvas pixels wide, in photo pixels.
    const int k = int(std::roundf(float(m_smudgeSize) * view->zoom() * view->pixelRatio()
                                  * context->contentScaleFactor() / s));
    // k is in photo pixels: a smudge size of 40 on a photo scaled by 2, with the other factors at
    // 1, gives k = 20 and h = 10.
    const float h = float(k) * 0.5f;
    // The path begins half a sample behind the start. With a = (0, 0), b = (10, 0), h = 10 and s =
    // 2, it runs from x = -20 to 10, and the five points lie at -20, -12.5, -5, 2.5 and 10 before
    // conversion to photo space.
    const Vector2 start = a - d * (h * s);
    for (const float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
        Vector2 p;
        Vector2::lerp(start, b, t, p);
        stroke.appendPathPoint(toPhotoLocal(photo, p));
    }
    stroke.appendPathPoint(toPhotoLocal(photo, b));

    auto brush = std::make_shared<BrushDefinitionV2>();
    brush->isSampledTextureBrush = true;
    brush->textureCenter = toPhotoLocal(photo, a);
    // The angle of the reversed drag direction less a quarter turn, brought into the range from 0
    // to 2π. A drag along positive x gives π/2, one along positive y gives π.
    float rotation = std::atan2(-d.y, -d.x) - std::atan2(1.0f, 0.0f);
    if (rotation < 0.0f)
        rotation += 2.0f * std::numbers::pi_v<float>;
    brush->textureRotation = rotation;
    brush->textureZoom = 1.0f / s;
    brush->textureWidth = k;
    brush->textureHeight = k;
    stroke.setBrush(brush);
    // The radius is half the sample's width, so the stroke is as wide as the patch it samples.
    stroke.setBrushRadius(h);
}

// Shared by touch and mouse. A press without a move adds no point, but the stroke id, macro and
// start are still reset for the next drag.
void SmudgeTool::finishDrag(const Vector2 &viewPoint, bool touchEnd)
{
    m_toolManager->deactivateMagnifier();
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const std::shared_ptr<DistortionStroke> stroke = m_moved ? currentSmudgeStroke() : nullptr;
    const std::shared_ptr<Sprite> photo = smudgePhoto();
    const SceneView *view = this->view();
    if (stroke && photo && view) {
        if (meshedLength(*stroke) < ReleasePointLengthLimit) {
            const Vector2 last = toPhotoLocal(*photo, view->viewToScene(viewPoint));
            if (touchEnd) {
                // This bypasses appendPathPoint, so the path has to be marked as changed by hand
                // before the geometry is updated.
                stroke->path()->append(last);
                stroke->markPathChanged();
            } else {
                stroke->appendPathPoint(last);
            }
        }
        stroke->updateGeometry();
    }
    // Also when the stroke was not found: should its photo become the active one again, the
    // next drag must start a stroke of its own instead of extending this one outside any step.
    m_currentStrokeId = NoStroke;
    closeMacro();
    m_moved = false;
    m_startPointId = NoPointer;
}

// Can be called at any time, since the flag makes a second call do nothing. That keeps each
// endMacro matched to one opened macro.
void SmudgeTool::closeMacro()
{
    if (!m_macroOpen)
        return;
    if (const std::shared_ptr<Scene> scene = this->scene()) {
        const SceneLock lock(scene);
        scene->undoStack()->endMacro();
    }
    m_macroOpen = false;
}

void SmudgeTool::clearDragState()
{
    m_moved = false;
    m_activeTouchId = 0;
    m_startPointId = NoPointer;
}

// Keeps what has been drawn as a finished undo step; taking the drag back is left to
// touchesCancelled.
void SmudgeTool::cancelDrawing()
{
    if (const std::shared_ptr<DistortionStroke> stroke = currentSmudgeStroke()) {
        const std::shared_ptr<Scene> scene = this->scene();
        const SceneLock lock(scene);
        stroke->updateGeometry();
    }
    closeMacro();
    m_currentStrokeId = NoStroke;
}

void SmudgeTool::deactivate()
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    const std::shared_ptr<Scene> scene = panel ? panel->scene() : nullptr;
    if (!scene) {
        clearDragState();
        return;
    }
    {
        const SceneLock lock(scene);
        const std::shared_ptr<ContentLayer> content = scene->activeContentLayer();
        const SceneElement::List manipulators =
            content ? content->childrenOfType(StrokeEditManipType) : SceneElement::List();
        if (!manipulators.isEmpty()
            && std::dynamic_pointer_cast<StrokeEditManip>(manipulators.constFirst())) {
            scene->removeElement(manipulators.constFirst());
        }
    }
    m_toolManager->deactivateMagnifier();
    // A mode change or tool switch in the middle of a drag: its macro must not stay open for
    // every later command to land in.
    cancelDrawing();
    clearDragState();
}

void SmudgeTool::contextActionTriggered(int)
{
}

void SmudgeTool::touchesBegan(const TouchPointList &touches)
{
    // One finger draws at a time: while touch 3 is active, a new touch 4 is ignored. An id of 0
    // stands for no touch.
    if (m_activeTouchId > 0 || touches.isEmpty())
        return;
    m_activeTouchId = touches.constFirst().id;
    if (!currentSmudgeStroke()) {
        m_startPointId = touches.constFirst().id;
        m_startPosition = touches.constFirst().position;
    }
}

void SmudgeTool::touchesMoved(const TouchPointList &touches)
{
    const TouchPoint *touch = findTouch(touches, m_activeTouchId);
    if (!touch)
        return;
    m_moved = true;
    extendSmudgeStroke(touch->id, touch->position);
}

void SmudgeTool::touchesEnded(const TouchPointList &touches)
{
    const TouchPoint *touch = findTouch(touches, m_activeTouchId);
    if (!touch)
        return;
    finishDrag(touch->position, true);
    // finishDrag leaves this id alone because the mouse uses it too; until it is cleared, no new
    // touch can start a drag.
    m_activeTouchId = 0;
}

void SmudgeTool::touchesCancelled(const TouchPointList &)
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    // Fetched before the undo, because the lookup by id fails once the stroke is no longer a child
    // of the photo.
    const std::shared_ptr<DistortionStroke> stroke = currentSmudgeStroke();
    // The drag is taken back also when its stroke is no longer found (another photo became the
    // active one): its macro must not stay open for every later command to land in.
    if (m_macroOpen && scene) {
        UndoStack *stack = scene->undoStack();
        // The macro has to be closed first, so that the undo takes back the drag as one step.
        stack->endMacro();
        stack->undo();
        // Only the drag is taken back: earlier unsaved edits stay unsaved.
        if (m_cleanBeforeDrag)
            stack->setClean();
    }
    if (stroke)
        stroke->updateGeometry();
    m_macroOpen = false;
    clearDragState();
}

void SmudgeTool::mousePressed(const MouseInputEvent &event)
{
    if (currentSmudgeStroke())
        return;
    m_startPointId = MousePointer;
    m_startPosition = event.position;
}

void SmudgeTool::mouseMoved(const MouseInputEvent &event)
{
    m_moved = true;
    extendSmudgeStroke(MousePointer, event.position);
}

void SmudgeTool::mouseReleased(const MouseInputEvent &event)
{
    finishDrag(event.position, false);
}

} // namespace LibVellum
