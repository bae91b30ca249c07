/*
 * Turns drags of the handles laid over one stroke into undoable commands on its path. The stroke
 * is held by id and looked up again for each edit and layout, so a stroke that has gone away makes
 * these calls do nothing. Update() places the move handle and the buttons, while the vertex
 * handles follow the path only when rebuildControlPoints() runs. Handle moves arrive in
 * childControlPointMoved(), which pushes one command per move into the macro that
 * pointMoveStarted() opened. Positions pass between three frames on the way: the manipulator's,
 * the scene's and the stroke's own.
 */
#include "tools/StrokeEditManip.h"

#include "render/TextureRegistry.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/ManipButton.h"
#include "tools/MoveVertexCommand.h"
#include "tools/PathMoveCommand.h"
#include "tools/RenderPanel.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace LibVellum {

namespace {

constexpr int VertexTextureKey = 100;
// Negative so that it can never be taken for the index of a path point, which is what the vertex
// handles carry as user data.
constexpr int MoveHandleUserData = -1;
// How far below the stroke's box the move handle sits, in device pixels.
constexpr float MoveHandleGap = 40.0f;

const QString AcceptNormal = QStringLiteral(":/Manip/acceptButtonNormal.png");
const QString AcceptPressed = QStringLiteral(":/Manip/acceptButtonPressed.png");
const QString OrangeUnchecked = QStringLiteral(":/Manip/manipButtonOrange.png");
const QString OrangeChecked = QStringLiteral(":/Manip/manipButtonOrange_active.png");
const QString SymmetryNormal = QStringLiteral(":/Manip/Symmetry.png");
const QString SymmetryActive = QStringLiteral(":/Manip/Symmetry_active.png");

} // namespace

StrokeEditManip::StrokeEditManip(ElementId strokeId, const std::weak_ptr<DrawContext> &drawContext,
                                 const std::shared_ptr<Texture2D> &vertexTexture)
    : m_strokeId(strokeId)
    , m_drawContext(drawContext)
    , m_vertexTexture(vertexTexture ? vertexTexture
                                    : TextureRegistry::instance()->texture(VertexTextureKey, 0))
{
    setTracksModifications(false);
    setSelectable(false, true);
}

StrokeEditManip::~StrokeEditManip() = default;

int StrokeEditManip::elementType() const
{
    return StrokeEditManipType;
}

// A fixed answer: the override reports false whatever setTracksModifications() is given.
bool StrokeEditManip::tracksModifications() const
{
    return false;
}

// Empty because the handles and buttons are child elements and Update() does their layout.
void StrokeEditManip::updateGeometry()
{
}

void StrokeEditManip::prepareResources(const std::shared_ptr<RenderPanel> &)
{
}

// Walks from the draw context to the active panel, its scene and the active layer; a gap on the
// way gives an empty pair. When the id is unknown or names another kind of element, the scene is
// set but the stroke is null, so callers test the stroke. The lock covers the lookup alone, and
// callers that edit take their own.
StrokeEditManip::StrokeInScene StrokeEditManip::findStroke() const
{
    const std::shared_ptr<DrawContext> context = m_drawContext.lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    const std::shared_ptr<Scene> scene = panel ? panel->scene() : nullptr;
    if (!scene)
        return {};
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    if (!layer) {
        qCDebug(lcVellum) << "Error! Layer is null.";
        return {};
    }
    return {scene, std::dynamic_pointer_cast<Stroke>(layer->elementById(m_strokeId))};
}

AABB StrokeEditManip::strokeBox(const std::shared_ptr<Stroke> &stroke) const
{
    // The stroke reports its box in the scene; the handles and buttons live in this frame, which
    // differs from the scene wherever the manipulator's ancestors are transformed.
    stroke->worldTransform();
    const AABB box = stroke->localBounds();
    // Corners of an invalid box mean nothing, so they are not mapped.
    if (!box.valid)
        return {};
    const Vector2 &c = box.center;
    const Vector2 &h = box.offset;
    // The box is a centre with half extents. All four corners are mapped, because under a rotation
    // any of them can become the extreme one. Centre (10, 5) with half extents (4, 2) gives the
    // corners (6, 3), (14, 3), (14, 7) and (6, 7). A quarter turn that takes (x, y) to (-y, x)
    // then yields low (-7, 6) and high (-3, 14), so the result has centre (-5, 10) and half
    // extents (2, 4).
    const Vector2 corners[] = {c - h, c + Vector2(h.x, -h.y), c + h, c + Vector2(-h.x, h.y)};
    Vector2 low = mapFromScene(corners[0]);
    Vector2 high = low;
    for (const Vector2 &corner : corners) {
        const Vector2 p = mapFromScene(corner);
        Vector2::min(low, p, low);
        Vector2::max(high, p, high);
    }
    AABB result;
    result.valid = true;
    result.center = (low + high) * 0.5f;
    result.offset = (high - low) * 0.5f;
    return result;
}

// Looks the stroke up in the manipulator's own content layer, not through the draw context as
// findStroke() does, so the box does not depend on which panel is active.
AABB StrokeEditManip::localBounds() const
{
    const std::shared_ptr<ContentLayer> layer = contentLayer();
    const auto stroke =
        layer ? std::dynamic_pointer_cast<Stroke>(layer->elementById(m_strokeId)) : nullptr;
    return stroke ? strokeBox(stroke) : AABB();
}

// Goes from the stroke's frame through the scene to the manipulator's frame. The index is not
// checked here; callers stay below the path's point count.
Vector2 StrokeEditManip::handlePosition(const Stroke &stroke, int index) const
{
    if (!scene())
        return {};
    return mapFromScene(stroke.mapToScene(stroke.path()->pointAt(index)));
}

// The move handle and the vertex handles report to the same three slots, so each kind of drag runs
// through the one m_drag guard.
void StrokeEditManip::connectHandle(const std::shared_ptr<ControlPointVersioned> &handle)
{
    connect(handle.get(), &ControlPointVersioned::controlPointMoveStarted, this,
            &StrokeEditManip::pointMoveStarted);
    connect(handle.get(), &ControlPointVersioned::controlPointMoveFinished, this,
            &StrokeEditManip::pointMoveFinished);
    connect(handle.get(), &ControlPointVersioned::controlPointMoveCancelled, this,
            &StrokeEditManip::pointMoveCancelled);
}

void StrokeEditManip::invalidate()
{
    SceneElement::invalidate();
    // This can run more than once: the move handle is made the first time and then kept, while the
    // accept button is replaced on every call.
    if (m_moveHandleEnabled && !m_moveHandle) {
        m_moveHandle = std::make_shared<ControlPointVersioned>(MoveHandleUserData);
        m_moveHandle->setAllowMagnifier(false);
        m_moveHandle->setTexture(TextureRegistry::instance()->texture(TextureRegistry::MoveHandleTextureKey, 0));
        m_moveHandle->setTracksModifications(false);
        m_moveHandle->setInheritParentTransform(false);
        addChild(m_moveHandle);
        m_moveHandle->setDrawSpace(SceneSpace);
        connectHandle(m_moveHandle);
    }
    m_initialized = true;
    addAcceptButton();
}

void StrokeEditManip::addAcceptButton()
{
    // Takes the earlier button out first, or the manipulator would end up with two button children
    // and only the newer one would be laid out.
    if (m_acceptButton)
        removeChild(m_acceptButton);
    m_acceptButton = std::make_shared<ManipButton>(0);
    m_acceptButton->setInheritParentTransform(false);
    m_acceptButton->setToggleButton(false);
    addChild(m_acceptButton);
    m_acceptButton->addStateTexture(0, AcceptNormal);
    m_acceptButton->addStateTexture(1, AcceptPressed);
    if (m_orangeAcceptButton)
        m_acceptButton->setButtonTextures(OrangeUnchecked, OrangeChecked);
    connect(m_acceptButton.get(), &ManipButton::pressed, this, &StrokeEditManip::accepted);
    m_acceptButton->setActive(m_acceptButtonShown, false);
}

void StrokeEditManip::setAcceptButtonShown(bool shown)
{
    m_acceptButtonShown = shown;
}

void StrokeEditManip::setMoveHandleEnabled(bool enabled)
{
    m_moveHandleEnabled = enabled;
}

void StrokeEditManip::setOrangeAcceptButton()
{
    m_orangeAcceptButton = true;
}

// Hiding removes the button altogether, whereas the accept button is only made inactive. Asking
// for the state it already has changes nothing. A new button gets its place at the next Update().
void StrokeEditManip::setSymmetryButtonShown(bool shown)
{
    if (m_symmetryButton) {
        if (!shown) {
            removeChild(m_symmetryButton);
            m_symmetryButton.reset();
        }
        return;
    }
    if (!shown)
        return;
    m_symmetryButton = std::make_shared<ManipButton>(0);
    m_symmetryButton->setInheritParentTransform(false);
    m_symmetryButton->setToggleButton(false);
    addChild(m_symmetryButton);
    m_symmetryButton->addStateTexture(0, SymmetryNormal);
    m_symmetryButton->addStateTexture(1, SymmetryActive);
    connect(m_symmetryButton.get(), &ManipButton::pressed, this, &StrokeEditManip::symmetryClicked);
}

void StrokeEditManip::rebuildControlPoints()
{
    const StrokeInScene found = findStroke();
    if (!found.stroke)
        return;
    const Stroke &stroke = *found.stroke;
    found.stroke->worldTransform();
    worldTransform();
    // Setting a handle's position can come back through childControlPointMoved(), which would push
    // a command for each placed handle. The rollback restores the former value on every way out of
    // the method.
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    const int count = stroke.path()->pointCount();
    // With an unchanged count the handles are reused, so a handle being dragged survives the edits
    // its own drag makes.
    if (count == m_vertexHandles.size()) {
        for (int i = 0; i < count; ++i)
            m_vertexHandles[i]->setPositionIfMoved(handlePosition(stroke, i));
        return;
    }
    for (const std::shared_ptr<ControlPointVersioned> &handle : std::as_const(m_vertexHandles))
        removeChild(handle);
    m_vertexHandles.clear();
    for (int i = 0; i < count; ++i) {
        // The handle carries its path index as user data. Its place in m_vertexHandles is the same
        // number, and symmetryClicked() counts on that order.
        auto handle = std::make_shared<ControlPointVersioned>(i);
        handle->setTracksModifications(false);
        handle->setTexture(m_vertexTexture);
        addChild(handle);
        handle->setPosition(handlePosition(stroke, i));
        connectHandle(handle);
        m_vertexHandles.append(handle);
    }
}

void StrokeEditManip::Update(const std::shared_ptr<const RenderPanel> &panel,
                             const DrawContext *context)
{
    // The first layout creates the handles if nobody has called invalidate() before.
    if (!m_initialized)
        invalidate();
    const StrokeInScene found = findStroke();
    if (!found.stroke)
        return;
    worldTransform();
    const AABB box = strokeBox(found.stroke);
    const float zoom = panel ? panel->view().zoom() : 1.0f;
    const float scaling = context ? context->bufferScalingFactor() : 1.0f;
    // The gap grows with zoom and buffer scaling. With box centre (100, 50), half extents (30,
    // 20), zoom 2 and scaling 1, the anchor is (100, 50 + 20 + 80) = (100, 150). The symmetry
    // button then sits at (70, 150) and the accept button at (130, 150), under the two ends of the
    // box.
    const Vector2 anchor(box.center.x, box.center.y + box.offset.y + MoveHandleGap * zoom * scaling);

    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    if (m_moveHandle) {
        m_moveHandle->setPositionIfMoved(anchor);
        // The next drag measures its first delta from here. Reading the position back from the
        // handle keeps the base equal to where it really is; a stale base would make the stroke
        // jump when the drag starts.
        m_lastMoveHandlePosition = m_moveHandle->position();
    }
    if (m_symmetryButton)
        m_symmetryButton->setPosition(anchor - Vector2(box.offset.x, 0.0f));
    if (m_acceptButton)
        m_acceptButton->setActive(m_acceptButtonShown, false);
    else if (m_acceptButtonShown)
        addAcceptButton();
    // Tested again because the branch above may just have created the button.
    if (m_acceptButton)
        m_acceptButton->setPosition(anchor + Vector2(box.offset.x, 0.0f));
}

// Callers may already hold the scene's lock, as childControlPointMoved() does, so this relies on
// SceneLock allowing the same thread to take it twice.
void StrokeEditManip::pushCommand(const std::shared_ptr<Scene> &scene,
                                  std::shared_ptr<UndoCommand> command)
{
    const SceneLock lock(scene);
    scene->undoStack()->push(std::move(command));
}

void StrokeEditManip::childControlPointMoved(const Pointer &controlPoint, const Vector2 &position)
{
    // Our own placements of the handles are not drags.
    if (m_placingHandles)
        return;
    const StrokeInScene found = findStroke();
    if (!found.stroke)
        return;
    const SceneLock lock(found.scene);
    const SynchronizingScene handle{found.scene};
    if (controlPoint == m_moveHandle) {
        // The command gets the step since the last move, not the whole way. A handle going from x
        // = 0 to 3 and then to 5 pushes shifts of 3 and 2, which add up to 5; without moving the
        // base along, they would add up to 8.
        const Vector2 delta = position - m_lastMoveHandlePosition;
        pushCommand(found.scene, std::make_shared<PathMoveCommand>(handle, found.stroke, delta));
        m_lastMoveHandlePosition = position;
        return;
    }
    const auto vertex = std::dynamic_pointer_cast<ControlPointVersioned>(controlPoint);
    // A child that is no ControlPointVersioned gets -1 and is ignored. The upper bound catches a
    // handle whose point has left the path before the handles were rebuilt.
    const int index = vertex ? vertex->userData() : -1;
    if (index < 0 || index >= found.stroke->path()->pointCount())
        return;
    worldTransform();
    // Path points live in the stroke's own frame, so the handle position is taken there first. The
    // command wants an offset: a point at (10, 10) dragged to (12, 9) gives (2, -1).
    const Vector2 target = found.stroke->mapFromScene(mapToScene(position));
    pushCommand(found.scene,
                std::make_shared<MoveVertexCommand>(
                    handle, m_strokeId, index, target - found.stroke->path()->pointAt(index)));
}

// Opens the macro that gathers the many small commands of one drag into one undo step.
void StrokeEditManip::pointMoveStarted()
{
    const StrokeInScene found = findStroke();
    m_drag.begin(found.scene, QStringLiteral("Move point"));
}

void StrokeEditManip::pointMoveFinished()
{
    m_drag.end();
}

// Takes the same path as a finished move: the commands pushed so far are not taken back here.
void StrokeEditManip::pointMoveCancelled()
{
    m_drag.end();
}

// Moves the points of the first half to the mirror images of their partners in the second half,
// which stays put. It reads handle positions, not path points, so the handles must be in line with
// the path.
void StrokeEditManip::symmetryClicked()
{
    const StrokeInScene found = findStroke();
    if (!found.stroke)
        return;
    const SceneLock lock(found.scene);
    Stroke &stroke = *found.stroke;
    stroke.markMeshDirty();
    worldTransform();
    // Read once before the loop: each pushed move can change the box, and an axis taken anew would
    // drift from pair to pair.
    const float cx = strokeBox(found.stroke).center.x;
    UndoStack *undoStack = found.scene->undoStack();
    undoStack->beginMacro(QStringLiteral("Symmetry Enabled"));
    const int n = m_vertexHandles.size();
    if (n >= 2) {
        const SynchronizingScene handle{found.scene};
        // Pairs the handles from both ends inwards. Five handles give the pairs 0 with 4 and 1
        // with 3, and handle 2 in the middle keeps its place.
        for (int i = 0; i < n / 2; ++i) {
            const int index = m_vertexHandles[i]->userData();
            if (index < 0 || index >= stroke.path()->pointCount())
                continue;
            const Vector2 q = m_vertexHandles[n - 1 - i]->position();
            // Reflects across the vertical line x = cx: with cx = 50, a partner at (80, 20) gives
            // the target (20, 20).
            const Vector2 target = stroke.mapFromScene(mapToScene(Vector2(2.0f * cx - q.x, q.y)));
            undoStack->push(std::make_shared<MoveVertexCommand>(
                handle, m_strokeId, index, target - stroke.path()->pointAt(index)));
        }
    }
    undoStack->endMacro();
    // Ends the batch markMeshDirty() began, as the other path edits do; otherwise the stroke
    // would hold back its path signals for good.
    stroke.transformPath(Matrix3::identity());
}

} // namespace LibVellum
