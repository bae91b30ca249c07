/*
 * Gives scene objects a common base: a node in a tree that places itself, converts points between
 * coordinate spaces, draws its children and receives input. Parents own their children through
 * shared pointers while children hold a weak link back, so an element must itself be owned by a
 * shared pointer before children can be added. Setters record a transform change, and
 * worldTransform() later rebuilds the stored matrices that the bounds and the map functions read.
 * Document edits set a flag per element, which isUnmodified() gathers by walking down the tree.
 * Touch, mouse and gesture events are split by phase into handlers that decline by default.
 */
#include "scene/SceneElement.h"

#include "render/GestureEvent.h"
#include "render/LibraryGlobals.h"
#include "render/MouseInputEvent.h"
#include "render/TouchPoint.h"
#include "render/VellumLogging.h"
#include "render/VellumMetaTypes.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace LibVellum {

// The id taken here is provisional for a loaded element: finishLoading() replaces it with the
// stored one.
SceneElement::SceneElement()
    : m_elementId(nextElementId())
{
    registerMetaTypes();
    // Scenes are read on worker threads; their elements must live where the scene is drawn.
    if (const QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

SceneElement::~SceneElement() = default;

// Answers null while no shared pointer owns the element, which includes its own constructor and
// destructor. Callers have to check the result. The const cast lets const searches hand out a
// pointer that can be edited.
SceneElement::Pointer SceneElement::selfPointer() const
{
    Pointer self = std::const_pointer_cast<SceneElement>(weak_from_this().lock());
    if (!self)
        qCWarning(lcVellum) << "Element" << m_elementId << "is not owned by a shared pointer";
    return self;
}

void SceneElement::setKey(int key)
{
    if (key == m_key)
        return;
    m_key = key;
    markModified();
}

// The position is not converted, so the same numbers are read in the new space from now on and the
// element may land elsewhere.
void SceneElement::setDrawSpace(int space)
{
    if (space == m_drawSpace)
        return;
    m_drawSpace = space;
    markModified();
}

// An element that does not track modifications answers for its whole subtree: its children are not
// asked, even when one of them has changed.
bool SceneElement::isUnmodified() const
{
    if (!tracksModifications())
        return true;
    if (m_modified)
        return false;
    return std::all_of(m_children.cbegin(), m_children.cend(),
                       [](const Pointer &child) { return child->isUnmodified(); });
}

// Searches depth first and tests the element itself before its children, so the first match in
// tree order wins.
SceneElement::Pointer SceneElement::findInSubtree(const std::function<bool(const SceneElement &)> &matches) const
{
    if (matches(*this))
        return selfPointer();
    // Iterates over a copy of the list, so the loop stays valid if a callback alters m_children.
    const List children = m_children;
    for (const Pointer &child : children) {
        if (Pointer found = child->findInSubtree(matches))
            return found;
    }
    return {};
}

// Keys can repeat. The first match is returned, and that may be this element itself.
SceneElement::Pointer SceneElement::findChildByKey(int key) const
{
    return findInSubtree([key](const SceneElement &e) { return e.m_key == key; });
}

SceneElement::Pointer SceneElement::findChildById(ElementId id) const
{
    return findInSubtree([id](const SceneElement &e) { return e.m_elementId == id; });
}

// The search starts at the parent, so a content layer asked for its own layer does not find
// itself. The static cast relies on elementType() alone.
std::shared_ptr<ContentLayer> SceneElement::contentLayer() const
{
    for (Pointer ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (ancestor->elementType() == ContentLayerType)
            return std::static_pointer_cast<ContentLayer>(ancestor);
    }
    return {};
}

// Differs from removeChild() in that the child is also unregistered from its scene, while
// childRemoved is not emitted and this element is not marked modified.
void SceneElement::detachChild(const Pointer &childRef)
{
    // A copy: the reference may be an entry of the list that is about to change.
    const Pointer child = childRef;
    if (!child || !m_children.removeOne(child))
        return;
    // The child has already left the list, so the removeChild() call that relinking makes on this
    // element finds nothing and returns at once.
    child->setParent(static_cast<SceneElement *>(nullptr), true);
    child->setScene(nullptr, true);
}

void SceneElement::invalidate()
{
    bumpTransformVersion();
}

QString SceneElement::debugDescription(int depth) const
{
    QString text = QString(QStringLiteral("----")).repeated(depth)
        + QLatin1String(metaObject()->className())
        + QStringLiteral(" id: %1 active: %2\n")
              .arg(m_elementId)
              .arg(m_active ? QStringLiteral("true") : QStringLiteral("false"));
    for (const Pointer &child : m_children)
        text += child->debugDescription(depth + 1);
    return text;
}

void SceneElement::addChild(const Pointer &child)
{
    insertChildAt(child, int(m_children.size()));
}

void SceneElement::insertChildAt(const Pointer &child, int index)
{
    insertChild(child, index);
}

// Null and duplicate children are ignored. The position is clamped: with three children, 9 appends
// at index 3 and -1 inserts at 0. The child is not taken out of a former parent's list, so to move
// an element between parents use setParent() with relink.
void SceneElement::insertChild(const Pointer &child, int position)
{
    if (!child || m_children.contains(child))
        return;
    // The child needs a weak link to this element. Without an owning shared pointer there is none
    // to give, so nothing is inserted.
    const Pointer self = selfPointer();
    if (!self)
        return;
    m_children.insert(std::clamp(position, 0, int(m_children.size())), child);
    // Both calls pass false because the list is already up to date. With true, setParent() would
    // take the child out and add it again.
    child->setScene(m_scene, false);
    child->setParent(std::weak_ptr<SceneElement>(self), false);
    // Children that do not track modifications come and go without marking the parent as changed.
    if (child->tracksModifications())
        markModified();
    Q_EMIT childAdded(child->elementId());
}

void SceneElement::removeChild(const Pointer &childRef)
{
    const Pointer child = childRef;
    if (!child || !m_children.removeOne(child))
        return;
    // The scene is cleared before the parent, so a slot on parentSceneChanged can still reach the
    // old parent.
    child->setScene(nullptr, false);
    child->setParent(static_cast<SceneElement *>(nullptr), false);
    if (child->tracksModifications())
        markModified();
    Q_EMIT childRemoved(child->elementId());
}

// With registerWithScene the element leaves the old scene's books before m_scene changes and
// enters the new one's afterwards. Descendants only get the pointer, so just the root of the moved
// subtree is registered.
void SceneElement::setScene(Scene *scene, bool registerWithScene)
{
    if (scene == m_scene)
        return;
    if (m_scene && registerWithScene) {
        if (const Pointer self = selfPointer())
            m_scene->unregisterElement(self);
    }
    m_scene = scene;
    const List children = m_children;
    for (const Pointer &child : children)
        child->setScene(scene, false);
    if (scene && registerWithScene) {
        if (const Pointer self = selfPointer())
            scene->addElement(self);
    }
    Q_EMIT parentSceneChanged();
}

void SceneElement::setParent(SceneElement *parent, bool relink)
{
    setParent(parent ? parent->weak_from_this() : std::weak_ptr<SceneElement>(), relink);
}

// With relink the child lists of both parents are updated too; without it only the back link
// changes, which is how insertChild() and removeChild() call it. Relinking to the current parent
// moves the element to the end of that parent's list.
void SceneElement::setParent(const std::weak_ptr<SceneElement> &parent, bool relink)
{
    const Pointer self = relink ? selfPointer() : Pointer();
    if (relink && !self)
        return;
    // This has to run before m_parent is assigned: removeChild() calls back into setParent() with
    // an empty parent and would wipe the new link. A move between two parents therefore emits
    // parentElementChanged three times.
    if (const Pointer oldParent = m_parent.lock(); oldParent && relink)
        oldParent->removeChild(self);
    m_parent = parent;
    // The stored version belonged to the old parent and says nothing about the new one.
    m_cachedParentVersion = 0;
    bumpTransformVersion();
    if (const Pointer newParent = m_parent.lock(); newParent && relink)
        newParent->addChild(self);
    Q_EMIT parentElementChanged();
}

void SceneElement::setAngle(float angle)
{
    if (angle == m_angle)
        return;
    bumpTransformVersion();
    m_angle = angle;
    markModified();
    Q_EMIT geometryChanged();
}

// positionChanged carries the distance moved, so it is worked out before m_position is
// overwritten.
void SceneElement::setPosition(const Vector2 &position)
{
    if (!(position != m_position))
        return;
    const Vector2 delta = position - m_position;
    bumpTransformVersion();
    m_position = position;
    markModified();
    Q_EMIT positionChanged(delta);
    Q_EMIT geometryChanged();
}

void SceneElement::setUniformScale(float scale)
{
    setScale(Vector2(scale, scale));
}

void SceneElement::setScale(const Vector2 &scale)
{
    // Scaling alone is not a document change: elements rescale themselves to the zoom.
    if (!(scale != m_scale))
        return;
    bumpTransformVersion();
    m_scale = scale;
    Q_EMIT geometryChanged();
}

void SceneElement::setAnchor(const Vector2 &anchor)
{
    if (!(anchor != m_anchor))
        return;
    // Keep the element where it is on screen: the anchor moves, the position follows.
    Vector2 shift = m_anchor - anchor;
    shift.rotate(m_angle);
    m_position -= shift;
    bumpTransformVersion();
    m_anchor = anchor;
    markModified();
    Q_EMIT geometryChanged();
}

// The angle is in radians and is not wrapped: adding 6.2832 to 0.5 stores 6.7832.
void SceneElement::rotateBy(float delta)
{
    setAngle(m_angle + delta);
}

void SceneElement::translateBy(const Vector2 &delta)
{
    setPosition(m_position + delta);
}

void SceneElement::scaleBy(const Vector2 &factor)
{
    setScale(m_scale * factor);
}

// Tiny differences are dropped so that rounding noise does not mark the document modified or wake
// listeners. A shift of 0.000005 is ignored, one of 0.00002 is applied.
void SceneElement::setPositionIfMoved(const Vector2 &p)
{
    if (Vector2::distance(p, m_position) >= 1e-5f)
        setPosition(p);
}

// Combines position, angle and scale with the given matrix and splits the product back into those
// three values. Shear has no field to live in and is lost, and the anchor takes no part. Using the
// setters means each value that really changes emits its own signals.
void SceneElement::composeTransform(const Matrix3 &m)
{
    const float c = std::cos(m_angle);
    const float s = std::sin(m_angle);
    Matrix3 local(m_scale.x * c, m_scale.y * s, 0.0f, -m_scale.x * s, m_scale.y * c, 0.0f,
                  m_position.x, m_position.y, 1.0f);
    local.multiply(m);
    setPosition(local.translation());
    setAngle(local.rotationAngle());
    setScale(local.scale());
    worldTransform();
}

void SceneElement::childControlPointDragStarted(const Pointer &)
{
}

void SceneElement::childControlPointMoved(const Pointer &, const Vector2 &)
{
}

void SceneElement::childControlPointDragFinished(const Pointer &)
{
}

// The factors count half extents of the local bounds. For a box 80 wide and 40 high the half size
// is (40, 20), so (-1, -1) puts the anchor at (-40, -20) and (0, 1) at (0, 20).
void SceneElement::anchorAtOffset(float fx, float fy)
{
    const Vector2 half = localBounds().offset;
    setAnchor(Vector2(fx * half.x, fy * half.y));
}

void SceneElement::anchorTopLeft()
{
    anchorAtOffset(-1.0f, -1.0f);
}

void SceneElement::anchorTopCenter()
{
    anchorAtOffset(0.0f, -1.0f);
}

void SceneElement::anchorTopRight()
{
    anchorAtOffset(1.0f, -1.0f);
}

void SceneElement::anchorBottomLeft()
{
    anchorAtOffset(-1.0f, 1.0f);
}

void SceneElement::anchorBottomCenter()
{
    anchorAtOffset(0.0f, 1.0f);
}

void SceneElement::anchorBottomRight()
{
    anchorAtOffset(1.0f, 1.0f);
}

void SceneElement::anchorCenter()
{
    anchorAtOffset(0.0f, 0.0f);
}

// There is no early return, so setting the same value again still marks the element and emits
// activeChanged. Without recursive the children keep their own flags, though render() skips them
// along with an inactive parent.
void SceneElement::setActive(bool active, bool recursive)
{
    m_active = active;
    if (recursive) {
        // A locked element keeps its children inactive.
        const bool childActive = active && !isLocked();
        for (int i = 0; i < m_children.size(); ++i)
            m_children.at(i)->setActive(childActive, true);
    }
    markModified();
    Q_EMIT activeChanged(active);
}

// Position, angle and scale keep their values, so the element can jump when the parent's transform
// starts or stops applying.
void SceneElement::setInheritParentTransform(bool inherit)
{
    if (inherit == m_inheritParentTransform)
        return;
    bumpTransformVersion();
    m_inheritParentTransform = inherit;
    markModified();
}

Vector2 SceneElement::localCenter() const
{
    return Vector2::Zero;
}

AABB SceneElement::boundingBox() const
{
    return mapBoxToWorld(localBounds());
}

// Maps the four corners and takes the upright box around them, so a rotated box grows to fit. Half
// extents of (10, 5) turned by 90 degrees become (5, 10). It reads m_worldMatrix as stored and
// does not call worldTransform() itself.
AABB SceneElement::mapBoxToWorld(const AABB &local) const
{
    const Vector2 lo = local.center - local.offset;
    const Vector2 hi = local.center + local.offset;
    const Vector2 corners[4] = {lo, Vector2(hi.x, lo.y), hi, Vector2(lo.x, hi.y)};

    Vector2 mapped;
    Matrix4::transformPoint(corners[0], m_worldMatrix, mapped);
    Vector2 boxMin = mapped;
    Vector2 boxMax = mapped;
    for (int i = 1; i < 4; ++i) {
        Matrix4::transformPoint(corners[i], m_worldMatrix, mapped);
        Vector2::min(boxMin, mapped, boxMin);
        Vector2::max(boxMax, mapped, boxMax);
    }

    AABB box;
    // An invalid box stays invalid, although its corners are mapped like those of a valid one.
    box.valid = local.valid;
    box.center = (boxMax + boxMin) * 0.5f;
    box.offset = (boxMax - boxMin) * 0.5f;
    return box;
}

// Rebuilds the matrices only when this element's version, or that of a parent it inherits from,
// differs from the one last used. The anchor lands on the position: with position (100, 50),
// anchor (10, 0), scale 2, no rotation, no parent and a zero local centre, local (10, 0) maps to
// (100, 50) and local (15, 0) to (110, 50).
void SceneElement::worldTransform()
{
    const Pointer parentElement = m_parent.lock();
    const bool inherit = parentElement && m_inheritParentTransform;
    if (m_transformVersion == m_cachedVersion
        && !(inherit && parentElement->m_transformVersion != m_cachedParentVersion)) {
        return;
    }

    m_cachedVersion = m_transformVersion;
    const Vector2 c = localCenter();
    Matrix4 m;
    if (inherit) {
        // The parent is refreshed first because its matrix is the starting point for this one.
        parentElement->worldTransform();
        m_cachedParentVersion = parentElement->m_transformVersion;
        m = parentElement->m_worldMatrix;
    }
    // The local centre is added to both translation and pivot, so with a zero anchor the element
    // turns and scales about its centre, and with neutral values it stays in place.
    const Vector2 translation = m_position + c;
    const Vector2 pivot = m_anchor + c;
    m.translate(translation.x, translation.y, 0.0f);
    m.rotate(m_angle);
    m.scale(m_scale.x, m_scale.y, 1.0f);
    m.translate(-pivot.x, -pivot.y, 0.0f);

    m_worldMatrix = m;
    // A singular matrix keeps the previous inverse.
    Matrix4::invert(m, m_inverseWorldMatrix);
}

bool SceneElement::hitTest(const Vector2 &, float)
{
    return false;
}

// Does nothing and does not pass the call on to the children, unlike prepareResources().
void SceneElement::Update(const std::shared_ptr<const RenderPanel> &, const DrawContext *)
{
}

// Inactive children are prepared as well, whereas render() leaves them out.
void SceneElement::prepareResources(const std::shared_ptr<RenderPanel> &panel)
{
    const List children = m_children;
    for (const Pointer &child : children)
        child->prepareResources(panel);
}

void SceneElement::render(RenderBuffer *buffer)
{
    const List children = m_children;
    for (const Pointer &child : children) {
        if (child->isActive())
            child->render(buffer);
    }
}

void SceneElement::drawForPicking(quint32)
{
}

// True is the cautious answer: a needless draw only costs time, while a wrong false would leave
// the element out of the pick pass.
bool SceneElement::canReachPickArea(const PickArea &) const
{
    return true;
}

bool SceneElement::isSelectable() const
{
    return m_selectable;
}

// Neither marks the document modified nor emits a signal.
void SceneElement::setSelectable(bool selectable, bool recursive)
{
    m_selectable = selectable;
    if (recursive) {
        for (const Pointer &child : std::as_const(m_children))
            child->setSelectable(selectable, true);
    }
}

void SceneElement::setSelected(bool)
{
}

bool SceneElement::tracksModifications() const
{
    return m_tracksModifications;
}

// Switching tracking on marks the element modified. Switching it off leaves the flag alone, since
// markModified() then does nothing and isUnmodified() no longer looks at it.
void SceneElement::setTracksModifications(bool track)
{
    if (track == m_tracksModifications)
        return;
    m_tracksModifications = track;
    markModified();
}

bool SceneElement::isLocked() const
{
    return false;
}

void SceneElement::setLocked(bool)
{
}

// Copies placement and behaviour flags, but not id, key, parent, scene, children or the modified
// flag, and emits no signals. Matrices and version counters are taken together so that the copied
// cache still matches the copied values.
bool SceneElement::copyStateFrom(const Pointer &source)
{
    if (!source)
        return false;
    m_worldMatrix = source->m_worldMatrix;
    m_inverseWorldMatrix = source->m_inverseWorldMatrix;
    m_anchor = source->m_anchor;
    m_position = source->m_position;
    m_scale = source->m_scale;
    m_angle = source->m_angle;
    m_transformVersion = source->m_transformVersion;
    m_cachedVersion = source->m_cachedVersion;
    m_cachedParentVersion = source->m_cachedParentVersion;
    m_active = source->m_active;
    m_inheritParentTransform = source->m_inheritParentTransform;
    m_drawSpace = source->m_drawSpace;
    m_selectable = source->m_selectable;
    m_tracksModifications = source->m_tracksModifications;
    return true;
}

// Falls back to a default view when the scene has no draw context, with a warning, or when the
// context has no active panel, silently.
SceneView SceneElement::currentView() const
{
    DrawContext *context = m_scene ? m_scene->drawContext() : nullptr;
    if (!context) {
        qCWarning(lcVellum) << "Element" << m_elementId << "mapped before its scene was drawn";
        return {};
    }
    const std::shared_ptr<RenderPanel> panel = context->activeRenderPanel();
    return panel ? panel->view() : SceneView();
}

namespace {

Vector2 transformed(const Matrix4 &matrix, const Vector2 &p)
{
    Vector2 out;
    Matrix4::transformPoint(p, matrix, out);
    return out;
}

} // namespace

// The world matrix leads into the element's own draw space. The view is needed only to cross from
// device to scene, so an element in scene space maps here even before the first frame.
Vector2 SceneElement::mapToScene(const Vector2 &p) const
{
    const Vector2 q = transformed(m_worldMatrix, p);
    return m_drawSpace == DeviceSpace ? currentView().deviceToScene(q) : q;
}

Vector2 SceneElement::mapToDevice(const Vector2 &p) const
{
    const Vector2 q = transformed(m_worldMatrix, p);
    return m_drawSpace == SceneSpace ? currentView().sceneToDevice(q) : q;
}

Vector2 SceneElement::mapToView(const Vector2 &p) const
{
    Vector2 q = transformed(m_worldMatrix, p);
    if (const Pointer parentElement = m_parent.lock())
        q = transformed(parentElement->m_worldMatrix, q);
    const SceneView view = currentView();
    return m_drawSpace == SceneSpace ? view.sceneToView(q) : view.deviceToView(q);
}

// Runs the other way round: the point is brought into the draw space first, because that is where
// the inverse matrix starts.
Vector2 SceneElement::mapFromScene(const Vector2 &p) const
{
    if (m_drawSpace == SceneSpace)
        return transformed(m_inverseWorldMatrix, p);
    return transformed(m_inverseWorldMatrix, currentView().sceneToDevice(p));
}

Vector2 SceneElement::mapFromDevice(const Vector2 &p) const
{
    if (m_drawSpace == DeviceSpace)
        return transformed(m_inverseWorldMatrix, p);
    return transformed(m_inverseWorldMatrix, currentView().deviceToScene(p));
}

Vector2 SceneElement::mapFromView(const Vector2 &p) const
{
    const SceneView view = currentView();
    const Vector2 q = m_drawSpace == SceneSpace ? view.viewToScene(p) : view.viewToDevice(p);
    return transformed(m_inverseWorldMatrix, q);
}

bool SceneElement::acceptsInput() const
{
    return false;
}

// The acceptsInput() check lives here, so calling dispatchTouch() directly bypasses it. The base
// class refuses input, so a subclass has to opt in.
bool SceneElement::handleTouch(const TouchPoint &touch, ToolManager *manager)
{
    if (!acceptsInput())
        return false;
    return dispatchTouch(touch, manager);
}

bool SceneElement::dispatchTouch(const TouchPoint &touch, ToolManager *manager)
{
    switch (touch.state) {
    case TouchPoint::Began:
        return touchBegan(touch, manager);
    case TouchPoint::Moved:
        return touchMoved(touch, manager);
    case TouchPoint::Ended:
        return touchEnded(touch, manager);
    case TouchPoint::Cancelled:
        return touchCancelled(touch, manager);
    default:
        return false;
    }
}

bool SceneElement::touchBegan(const TouchPoint &, ToolManager *)
{
    return false;
}

bool SceneElement::touchMoved(const TouchPoint &, ToolManager *)
{
    return false;
}

bool SceneElement::touchEnded(const TouchPoint &, ToolManager *)
{
    return false;
}

bool SceneElement::touchCancelled(const TouchPoint &, ToolManager *)
{
    return false;
}

bool SceneElement::handleMouse(const MouseInputEvent &event, ToolManager *manager)
{
    if (!acceptsInput())
        return false;
    return dispatchMouse(event, manager);
}

bool SceneElement::dispatchMouse(const MouseInputEvent &event, ToolManager *manager)
{
    switch (event.action) {
    case MouseInputEvent::Press:
        return mousePressed(event, manager);
    case MouseInputEvent::Move:
        return mouseMoved(event, manager);
    case MouseInputEvent::Release:
        return mouseReleased(event, manager);
    case MouseInputEvent::Cancel:
        return mouseCancelled(event, manager);
    default:
        return false;
    }
}

bool SceneElement::mousePressed(const MouseInputEvent &, ToolManager *)
{
    return false;
}

bool SceneElement::mouseReleased(const MouseInputEvent &, ToolManager *)
{
    return false;
}

bool SceneElement::mouseMoved(const MouseInputEvent &, ToolManager *)
{
    return false;
}

bool SceneElement::mouseCancelled(const MouseInputEvent &, ToolManager *)
{
    return false;
}

// Gestures are not filtered by acceptsInput(), unlike touch and mouse, so a handler sees them even
// on an element that refuses other input.
bool SceneElement::handleGesture(const GestureEvent &event, ToolManager *manager)
{
    switch (event.state()) {
    case Qt::NoGesture:
        return gestureNone(event, manager);
    case Qt::GestureStarted:
        return gestureStarted(event, manager);
    case Qt::GestureUpdated:
        return gestureUpdated(event, manager);
    case Qt::GestureFinished:
        return gestureFinished(event, manager);
    case Qt::GestureCanceled:
        return gestureCancelled(event, manager);
    default:
        return false;
    }
}

bool SceneElement::gestureNone(const GestureEvent &, ToolManager *)
{
    return false;
}

bool SceneElement::gestureStarted(const GestureEvent &, ToolManager *)
{
    return false;
}

bool SceneElement::gestureUpdated(const GestureEvent &, ToolManager *)
{
    return false;
}

bool SceneElement::gestureFinished(const GestureEvent &, ToolManager *)
{
    return false;
}

bool SceneElement::gestureCancelled(const GestureEvent &, ToolManager *)
{
    return false;
}

bool SceneElement::cancelInteraction()
{
    return false;
}

// Sets the flag on this element only. Ancestors need no notice because isUnmodified() looks
// downwards from them.
void SceneElement::markModified()
{
    if (tracksModifications())
        m_modified = true;
}

// Restores the stored id and the parent links, so the child list must be filled before this runs
// and a shared pointer must already own the element.
void SceneElement::finishLoading(ElementId loadedId)
{
    m_elementId = loadedId;
    const std::weak_ptr<SceneElement> self = weak_from_this();
    for (const Pointer &child : std::as_const(m_children))
        child->setParent(self, false);
    bumpTransformVersion();
    // Keeps new ids clear of loaded ones: with the counter at 40, loading id 57 moves it to 58,
    // while loading id 12 leaves it alone.
    if (loadedId > elementIdCounter())
        setElementIdCounter(loadedId + 1);
}

} // namespace LibVellum
