/*
 * Keeps the list of content layers, names one of them active by index, and runs the passes over
 * their element trees: transforms, drawing, picking and the selection mask. Adding, removing,
 * picking and exporting work on the active layer, while drawing walks the whole list. draw()
 * brings elements up to date before drawElementsOfSpace() renders the layers. Picking numbers
 * elements in pre-order, and activeContentLayerAction() turns such an index back into an element.
 * One mutex keeps drawing, export and the tidying after a load from overlapping.
 */
#include "scene/Scene.h"

#include "render/GraphicsDevice.h"
#include "render/LongTapEvent.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/RulerDimension.h"
#include "scene/RulerDimensionControlPoint.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "render/VellumMetaTypes.h"
#include "scene/SynchronizingScene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <atomic>

namespace LibVellum {

namespace {

// The element at pre-order index n is drawn with 128 + n * 256, so an integer division by 256
// gives n back. The layer itself gets 128 (index 0), its first child 384 (index 1) and the next
// element visited 640, where 640 / 256 = 2.
constexpr quint32 FirstPickValue = 128;
constexpr quint32 PickValueStep = 256;
constexpr quint32 SelectionMaskValue = 0xFFFFFFFF;

// Shared by all scenes, so that two scenes never hand out the same selection revision.
std::atomic<quint64> lastSelectionRevision{0};

// Elements that the pick passes never draw: the mouth shadow, the selection rectangle and the
// lip-mask sprite.
bool isNeverPicked(const SceneElement &element)
{
    return element.elementType() == MouthShadowType || element.elementType() == SelectionBoxType
        || element.key() == LipMaskSpriteKey;
}

// An area without valid bounds sets no limit, so each element passes; otherwise the element itself
// decides whether it can reach the area.
bool reachesPickArea(const SceneElement &element, const SceneElement::PickArea &area)
{
    return !area.bounds.valid || element.canReachPickArea(area);
}

// Compares by object, not by content. As a set it also drops order and duplicates, which is what
// setSelection() relies on to recognise an unchanged selection.
QSet<SceneElement *> identities(const SceneElement::List &elements)
{
    QSet<SceneElement *> set;
    for (const SceneElement::Pointer &element : elements)
        set.insert(element.get());
    return set;
}

} // namespace

Scene::Scene()
    : m_undoStack(this)
{
    // Scene loading futures carry the scene handle across threads.
    registerMetaTypes();

    // A scene is made for the device it will be drawn on.
    if (const GraphicsDevice *device = GraphicsDevice::instance())
        m_contentScaleFactor = device->contentScale();

    // A scene may be built on a loading thread. QObject delivers posted events and queued slots in
    // the thread the object belongs to, so the scene is handed to the application's thread; this
    // has to be called from the thread that owns it now. Without an application object it stays
    // where it was made.
    if (const QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

Scene::~Scene()
{
    detachContentLayers();
}

// Only clears the back pointers and leaves the list as it is, so clear() has to call it before
// emptying the list.
void Scene::detachContentLayers()
{
    // Layers held elsewhere (commands, controllers) must not keep pointing at this scene.
    for (const ContentLayerPointer &layer : std::as_const(m_contentLayers))
        layer->setScene(nullptr, false);
}

// An empty scene is an ordinary state and gives null quietly. With layers present, an index out of
// range goes through contentLayerAt(), which logs a warning and also gives null, so callers must
// check the result either way.
Scene::ContentLayerPointer Scene::activeContentLayer() const
{
    if (m_contentLayers.isEmpty())
        return {};
    return contentLayerAt(m_activeContentLayerIndex);
}

Scene::ContentLayerPointer Scene::contentLayerAt(int index) const
{
    if (index < 0 || index >= m_contentLayers.size()) {
        qCWarning(lcVellum) << "No content layer" << index << "of" << m_contentLayers.size();
        return {};
    }
    return m_contentLayers.at(index);
}

int Scene::indexOfContentLayer(const ContentLayerPointer &layer) const
{
    return int(m_contentLayers.indexOf(layer));
}

// Tags are not checked for uniqueness: the first layer in list order wins. No match gives null
// without a warning.
Scene::ContentLayerPointer Scene::findContentLayerByTag(int tag) const
{
    for (const ContentLayerPointer &layer : m_contentLayers) {
        if (layer->tag() == tag)
            return layer;
    }
    return {};
}

void Scene::addContentLayer(const ContentLayerPointer &layer)
{
    if (!layer)
        return;
    layer->setScene(this, false);
    m_contentLayers.append(layer);
}

Scene::ContentLayerPointer Scene::newContentLayer()
{
    auto layer = std::make_shared<ContentLayer>();
    addContentLayer(layer);
    return layer;
}

// Removing the active layer makes the first remaining one active and resets the photo tag.
// Removing one before it shifts the index: with A, B, C and C active at 2, removing A leaves the
// index at 1, still C. The parameter may refer to the list's own entry, so it is not used after
// removeAt().
void Scene::removeContentLayer(const ContentLayerPointer &layer)
{
    const int index = indexOfContentLayer(layer);
    if (index < 0)
        return;
    layer->setScene(nullptr, false);
    m_contentLayers.removeAt(index);

    if (index == m_activeContentLayerIndex) {
        m_activeContentLayerIndex = 0;
        m_activePhotoTag = 0;
        if (!m_contentLayers.isEmpty())
            m_contentLayers.first()->setActive(true, false);
    } else if (index < m_activeContentLayerIndex) {
        // Keep naming the same layer.
        --m_activeContentLayerIndex;
    }
}

// Sets the index and the active flag of each layer together, so that at most the given layer is
// flagged. Null or a layer that is not in the list gives index -1, and activeContentLayer() then
// returns null.
void Scene::setActiveContentLayer(const ContentLayerPointer &layer)
{
    m_activeContentLayerIndex = indexOfContentLayer(layer);
    for (const ContentLayerPointer &each : std::as_const(m_contentLayers))
        each->setActive(each == layer, false);
    if (!layer)
        return;
    if (layer->tag() == 2 || layer->tag() == 3)
        copyGuidesFromFirstLayer(*layer);
    for (const auto &designLayer : layer->designLayers())
        designLayer->ensureStackingOrder();
}

// The photos of tags 2 and 3 show the guides of the first photo, locked.
void Scene::copyGuidesFromFirstLayer(const ContentLayer &layer)
{
    // The source is whichever layer stands first in the list, not one with a certain tag, so
    // moving layers to the front or the end changes where guides are copied from.
    const SceneElement::Pointer sourceGuides =
        m_contentLayers.isEmpty() ? nullptr : m_contentLayers.first()->elementByKey(GuidesLayerKey);
    const SceneElement::Pointer guides = layer.elementByKey(GuidesLayerKey);
    // When the first layer is itself the target, both lookups give the same guides; returning here
    // keeps them from being locked.
    if (!sourceGuides || !guides || sourceGuides == guides)
        return;

    const auto sourceMidline = std::dynamic_pointer_cast<GuideLine>(
        sourceGuides->findChildByKey(GuidesLayer::MidlineGuideKey));
    const auto midline = std::dynamic_pointer_cast<GuideLine>(
        guides->findChildByKey(GuidesLayer::MidlineGuideKey));
    // The position is taken from the handle of the source line, so a line without a handle has
    // nothing to copy. The midline and the proportion guide are handled separately: one is still
    // copied if the other is missing.
    if (sourceMidline && sourceMidline->handle() && midline) {
        midline->setPosition(sourceMidline->handle()->position());
        midline->setLocked(true);
    }

    const auto sourceGuide = std::dynamic_pointer_cast<ProportionGuide>(
        sourceGuides->findChildByKey(GuidesLayer::ProportionGuideKey));
    const auto guide = std::dynamic_pointer_cast<ProportionGuide>(
        guides->findChildByKey(GuidesLayer::ProportionGuideKey));
    if (!sourceGuide || !guide)
        return;
    // Copies at most two points, fewer if the source path is shorter. They are written straight
    // into the path, so the guide has to be told afterwards with markPathChanged().
    for (int i = 0; i < 2 && i < sourceGuide->path()->pointCount(); ++i)
        guide->path()->setPoint(i, sourceGuide->path()->pointAt(i));
    guide->markPathChanged();
    // The qualified call runs the base class version, so no override in ProportionGuide takes
    // part. The remaining values are copied one by one below, before the geometry is updated from
    // them.
    guide->SceneElement::setPosition(sourceGuide->position());
    guide->setMidlineBasePosition(sourceGuide->midlineBasePosition());
    guide->setGuideLengthValue(sourceGuide->guideLengthValue());
    guide->setHalfWidth(sourceGuide->halfWidth());
    guide->worldTransform();
    guide->updateGeometry();
    guide->setLocked(true);
    guide->UpdateGuideLines();
}

void Scene::setActiveContentLayerByTag(int tag)
{
    if (const ContentLayerPointer layer = findContentLayerByTag(tag))
        setActiveContentLayer(layer);
}

// The index of the layer to activate is looked up after the move, because the move shifts it. With
// A, B, C, moving A to the end and activating B gives B, C, A and index 0; the old index 1 would
// name C. Only the index is set here: active flags and guides are left to setActiveContentLayer().
void Scene::moveContentLayerToEnd(const ContentLayerPointer &layer, const ContentLayerPointer &layerToActivate)
{
    if (const int index = indexOfContentLayer(layer); index >= 0)
        m_contentLayers.move(index, m_contentLayers.size() - 1);
    if (const int active = indexOfContentLayer(layerToActivate); active >= 0)
        m_activeContentLayerIndex = active;
}

// The lookup follows the move here too: with A, B, C, moving C to the front and activating B gives
// C, A, B and index 2, where the old index 1 would name A.
void Scene::moveContentLayerToFront(const ContentLayerPointer &layer, const ContentLayerPointer &layerToActivate)
{
    if (const int index = indexOfContentLayer(layer); index >= 0)
        m_contentLayers.move(index, 0);
    if (const int active = indexOfContentLayer(layerToActivate); active >= 0)
        m_activeContentLayerIndex = active;
}

SceneElement::List Scene::activeContentLayerElements() const
{
    const ContentLayerPointer layer = activeContentLayer();
    return layer ? layer->children() : SceneElement::List();
}

// Holds the mutex for the whole export, so draw() and normalizeAfterLoad() wait until it is done.
// Returns false when there is no active layer.
bool Scene::forActiveContentLayer(IOBuffer &buffer, const char *header) const
{
    const QMutexLocker locker(&m_mutex);
    const ContentLayerPointer layer = activeContentLayer();
    return layer && layer->exportStrokesSTL(buffer, header);
}

std::shared_ptr<SceneElement> Scene::activeMeasuresLayer()
{
    const ContentLayerPointer layer = activeContentLayer();
    return layer ? layer->measuresLayer() : nullptr;
}

// The undo stack goes first, while the layers are still attached to the scene. If something was
// selected the revision moves on, so that a remembered revision no longer matches, but
// selectionChanged() is not emitted here.
void Scene::clear()
{
    m_undoStack.clear();
    if (!m_selection.isEmpty())
        m_selectionRevision = ++lastSelectionRevision;
    m_selection.clear();
    detachContentLayers();
    m_contentLayers.clear();
    m_activeContentLayerIndex = 0;
}

void Scene::addElement(const SceneElement::Pointer &element)
{
    if (const ContentLayerPointer layer = activeContentLayer())
        layer->addElement(element);
}

void Scene::removeElement(const SceneElement::Pointer &element)
{
    unregisterElement(element);
}

void Scene::unregisterElement(const SceneElement::Pointer &elementRef)
{
    // A copy: the reference may be an entry of the selection that is about to change.
    const SceneElement::Pointer element = elementRef;
    // The selection is put right before the layer lets go of the element, so slots of
    // selectionChanged() run while the layer still has it. removeAll() also drops duplicates,
    // which setSelection() would store as given.
    if (m_selection.contains(element)) {
        element->setSelected(false);
        m_selection.removeAll(element);
        noteSelectionChanged();
    }
    if (const ContentLayerPointer layer = activeContentLayer())
        layer->unregisterElement(element);
}

SceneElement::Pointer Scene::activeContentLayerAction(int n) const
{
    const ContentLayerPointer layer = activeContentLayer();
    return layer ? layer->elementAtPreorderIndex(n) : nullptr;
}

// Elements already selected are not added twice and new ones go to the end, so the order of
// selection is kept. An empty list changes nothing and sends no signal.
void Scene::select(const SceneElement::List &elementsRef)
{
    const SceneElement::List elements = elementsRef;
    if (elements.isEmpty())
        return;
    for (const SceneElement::Pointer &element : elements) {
        if (!m_selection.contains(element))
            m_selection.append(element);
    }
    noteSelectionChanged();
}

void Scene::setSelection(const SceneElement::List &elementsRef)
{
    const SceneElement::List elements = elementsRef;
    // The same elements in another order count as no change: A, B against B, A keeps the old order
    // and emits nothing.
    if (identities(elements) == identities(m_selection))
        return;
    m_selection = elements;
    for (const SceneElement::Pointer &element : elements)
        element->setSelected(true);
    noteSelectionChanged();
}

void Scene::deselect(const SceneElement::List &elementsRef)
{
    // The copy lets a caller pass the scene's own selection, which shrinks while the loop runs.
    const SceneElement::List elements = elementsRef;
    bool removed = false;
    for (const SceneElement::Pointer &element : elements) {
        element->setSelected(false);
        // removeOne() stands on the left so that it runs for each element; the other way round,
        // the first hit would short-circuit the rest and leave them selected.
        removed = m_selection.removeOne(element) || removed;
    }
    if (removed)
        noteSelectionChanged();
}

void Scene::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    for (const SceneElement::Pointer &element : std::as_const(m_selection))
        element->setSelected(false);
    // The list is emptied before the one signal for the whole change, so slots already see an
    // empty selection.
    m_selection.clear();
    noteSelectionChanged();
}

// The revision is set before the signal, so slots can compare it at once. The shared counter is
// incremented first and starts at 0, so the first revision handed out is 1.
void Scene::noteSelectionChanged()
{
    m_selectionRevision = ++lastSelectionRevision;
    Q_EMIT selectionChanged();
}

// Starts from a null rectangle, which united() ignores, so the first element sets the bounds and
// an empty selection returns a null rectangle. Bounds with neither width nor height are ignored as
// well.
QRectF Scene::selectionBounds() const
{
    QRectF bounds;
    for (const SceneElement::Pointer &element : m_selection)
        bounds = bounds.united(AABB::toRect(element->localBounds()));
    return bounds;
}

namespace {

// Parents come before children, since a child's world transform builds on its parent's. An
// inactive element ends the walk for its whole subtree.
void updateTransformsOf(const SceneElement::Pointer &element)
{
    if (!element->isActive())
        return;
    element->worldTransform();
    const SceneElement::List children = element->children();
    for (const SceneElement::Pointer &child : children)
        updateTransformsOf(child);
}

void drawWalk(const SceneElement::Pointer &element, Scene *panelScene,
              const std::shared_ptr<RenderPanel> &panel, const DrawContext *context)
{
    // Set before the activity check, so an inactive element still learns its scene, though its
    // descendants are not reached.
    element->setScene(panelScene, false);
    if (!element->isActive())
        return;
    element->worldTransform();
    element->Update(panel, context);
    element->prepareResources(panel);
    // Update() and prepareResources() may move or lay out the element, so its transform is brought
    // up to date again before the children use it. The children are fetched only now, so those
    // added during Update() are part of this frame.
    element->worldTransform();
    const SceneElement::List children = element->children();
    for (const SceneElement::Pointer &child : children)
        drawWalk(child, panelScene, panel, context);
}

} // namespace

void Scene::updateTransforms()
{
    const QList<ContentLayerPointer> layers = m_contentLayers;
    for (const ContentLayerPointer &layer : layers)
        updateTransformsOf(layer);
}

DrawContext *Scene::drawContext() const
{
    return m_drawContext.data();
}

void Scene::setDrawContext(DrawContext *context)
{
    m_drawContext = context;
}

void Scene::draw(DrawContext *context, const std::shared_ptr<RenderPanel> &panel)
{
    const QMutexLocker locker(&m_mutex);
    m_drawContext = context;

    // Elements are given the panel's scene, which need not be this one. The shared pointer keeps
    // that scene alive and the lock is held until the walk ends. Without a panel the elements get
    // a null scene.
    const std::shared_ptr<Scene> panelScene = panel ? panel->scene() : nullptr;
    const SceneLock panelLock(panelScene);
    const QList<ContentLayerPointer> layers = m_contentLayers;
    for (const ContentLayerPointer &layer : layers)
        drawWalk(layer, panelScene.get(), panel, context);
}

// Only the layers are filtered by activity and space here; what lies inside a layer is up to its
// render(). Updating and preparing resources happen in draw(), so that has to run first.
void Scene::drawElementsOfSpace(int space, RenderBuffer *buffer)
{
    const QList<ContentLayerPointer> layers = m_contentLayers;
    for (const ContentLayerPointer &layer : layers) {
        if (layer->isActive() && layer->drawSpace() == space)
            layer->render(buffer);
    }
}

namespace {

// Pre-order pick walk. Every visited element takes the next value, drawn or not, so that a value
// decodes to the same pre-order index that activeContentLayerAction counts.
void pickWalk(const SceneElement::Pointer &element, quint32 &value,
              const std::function<bool(const SceneElement &)> &shouldDraw, bool skipUnidentified)
{
    if (skipUnidentified && element->elementId() == 0) {
        // An element without an id cannot be decoded: draw nothing of its subtree, but keep the
        // count so that the elements after it still decode to themselves.
        std::function<void(const SceneElement::Pointer &)> skip = [&](const SceneElement::Pointer &e) {
            value += PickValueStep;
            const SceneElement::List children = e->children();
            for (const SceneElement::Pointer &child : children)
                skip(child);
        };
        // Counts the element itself too: one without an id that has two childless children moves
        // the value on by 3 * 256 = 768.
        skip(element);
        return;
    }
    // Input handled since the last frame may have moved the element, while its transform is
    // still the one that frame computed: a press is picked against where the element stands.
    element->worldTransform();
    // A refused element still takes its value and its children are still visited, because the
    // filter judges each element alone and a child may have another space or type than its parent.
    if (shouldDraw(*element))
        element->drawForPicking(value);
    value += PickValueStep;
    const SceneElement::List children = element->children();
    for (const SceneElement::Pointer &child : children)
        pickWalk(child, value, shouldDraw, skipUnidentified);
}

} // namespace

void Scene::drawContentLayers(int space, const SceneElement::PickArea &area)
{
    const ContentLayerPointer layer = activeContentLayer();
    if (!layer)
        return;
    quint32 value = FirstPickValue;
    pickWalk(layer, value, [space, &area](const SceneElement &e) {
        return e.isActive() && e.drawSpace() == space && !isNeverPicked(e)
            && reachesPickArea(e, area);
    }, true);
}

// Here the caller's types decide, so a mouth shadow is drawn if its type is among them, unlike in
// drawContentLayers(). Elements without an id are drawn as well, since the walk is told not to
// skip them.
void Scene::drawContentLayersWith(int space, const std::set<unsigned> &types,
                                  const SceneElement::PickArea &area)
{
    const ContentLayerPointer layer = activeContentLayer();
    if (!layer)
        return;
    quint32 value = FirstPickValue;
    pickWalk(layer, value, [space, &types, &area](const SceneElement &e) {
        return e.isActive() && e.elementType() != SelectionBoxType && e.drawSpace() == space
            && types.count(unsigned(e.elementType())) > 0 && e.key() != LipMaskSpriteKey
            && reachesPickArea(e, area);
    }, false);
}

namespace {

// An element that is inactive, in another space or not selectable hides its whole subtree from the
// mask. All drawn elements share one value, so the mask tells selected from unselected but not one
// element from another.
void drawMask(const SceneElement::Pointer &element, int space)
{
    if (!element->isActive() || element->drawSpace() != space || !element->isSelectable())
        return;
    element->drawForPicking(SelectionMaskValue);
    const SceneElement::List children = element->children();
    for (const SceneElement::Pointer &child : children)
        drawMask(child, space);
}

} // namespace

void Scene::drawSelectionMask(int space)
{
    const SceneElement::List selection = m_selection;
    for (const SceneElement::Pointer &element : selection)
        drawMask(element, space);
}

// Puts loaded elements into a new layer, then restores what the tree needs: photo roles from the
// legacy keys, scene and parent links, dimensions inside the measures layer, and the stacking
// order. The mutex is held throughout, so no frame sees a half-built tree.
void Scene::normalizeAfterLoad(const SceneElement::List &elements)
{
    const QMutexLocker locker(&m_mutex);

    const ContentLayerPointer layer = newContentLayer();
    // The new layer is already in the list, so first() is valid even in an empty scene. In a scene
    // that had layers, the earlier first one becomes active, not the new one.
    setActiveContentLayer(m_contentLayers.first());
    for (const SceneElement::Pointer &element : elements)
        layer->addChild(element);
    const SceneElement::List children = layer->children();
    for (const SceneElement::Pointer &child : children) {
        if (child->key() == LegacyPrimaryPhotoKey)
            layer->setPrimaryPhoto(child);
        else if (child->key() == LegacySecondaryPhotoKey)
            layer->setSecondaryPhoto(child);
    }

    // Walks down and sets the scene and the parent link of each descendant. It is a std::function
    // because a lambda cannot call itself by name.
    std::function<void(const SceneElement::Pointer &)> adopt = [&](const SceneElement::Pointer &element) {
        element->setScene(this, false);
        const SceneElement::List descendants = element->children();
        for (const SceneElement::Pointer &child : descendants) {
            child->setParent(std::weak_ptr<SceneElement>(element), true);
            adopt(child);
        }
    };
    for (const SceneElement::Pointer &element : elements) {
        adopt(element);
        // A dimension's label handle hangs under the dimension again.
        if (element->elementType() == RulerDimensionType) {
            const auto dimension = std::static_pointer_cast<RulerDimension>(element);
            if (const auto labelHandle = dimension->labelHandle())
                labelHandle->setParent(std::weak_ptr<SceneElement>(element), true);
        }
    }

    const QList<ContentLayerPointer> layers = m_contentLayers;
    for (const ContentLayerPointer &contentLayer : layers) {
        const SceneElement::Pointer measures = contentLayer->measuresLayer();
        // Dimensions stored directly in the content layer move into its measures layer.
        const SceneElement::List direct = contentLayer->children();
        for (const SceneElement::Pointer &child : direct) {
            if (child->elementType() != RulerDimensionType)
                continue;
            // Taken out of the content layer before it joins the measures layer, so the dimension
            // is never a child of both. The loop runs over a copy because this changes the layer's
            // children.
            contentLayer->unregisterElement(child);
            measures->addChild(child);
            child->setParent(std::weak_ptr<SceneElement>(measures), true);
        }
        const SceneElement::Pointer simulation = contentLayer->elementByKey(SimulationLayerKey);
        const SceneElement::Pointer mouthShadow = contentLayer->elementByKey(MouthShadowKey);
        const SceneElement::Pointer guides = contentLayer->guidesLayer();
        const SceneElement::Pointer mask = contentLayer->maskLayer();

        // Skips a layer that does not exist. NoKey means that the element keeps the key it has.
        const auto moveToEnd = [&contentLayer](const SceneElement::Pointer &element, int key) {
            if (!element)
                return;
            if (key != NoKey)
                element->setKey(key);
            contentLayer->moveChildToEnd(element);
        };
        // Each call puts its element last, so the order of the calls is the final order, after all
        // other children. For example, measures, photo, guides, mask becomes photo, mask, guides,
        // measures. Reordering these lines changes the stacking.
        moveToEnd(simulation, SimulationLayerKey);
        moveToEnd(mask, NoKey);
        moveToEnd(mouthShadow, MouthShadowKey);
        moveToEnd(guides, GuidesLayerKey);
        moveToEnd(measures, MeasuresLayerKey);
    }
}

void Scene::removeDegenerateStrokes()
{
    const ContentLayerPointer layer = activeContentLayer();
    if (!layer)
        return;
    for (const auto &designLayer : layer->designLayers()) {
        SceneElement::List degenerate;
        for (const SceneElement::Pointer &child : designLayer->children()) {
            if (child->elementType() != StrokeType)
                continue;
            const auto &path = std::static_pointer_cast<Stroke>(child)->path();
            // An open path needs two points and a closed one three: two points stay when open and
            // go when closed. Strokes are collected first, because removing them inside the loop
            // would change the list being walked.
            if (path->pointCount() < 2 || (path->isClosed() && path->pointCount() < 3))
                degenerate.append(child);
        }
        for (const SceneElement::Pointer &stroke : std::as_const(degenerate))
            designLayer->removeChild(stroke);
    }
}

// The scale is stored even when there is nothing to relabel yet. Only dimensions directly in the
// active layer's measures layer are marked; their label text depends on the scale.
void Scene::setMeasurementScale(float scale)
{
    m_measurementScale = scale;
    if (m_contentLayers.isEmpty())
        return;
    const SceneElement::Pointer measures = activeMeasuresLayer();
    if (!measures)
        return;
    const SceneElement::List children = measures->children();
    for (const SceneElement::Pointer &child : children) {
        if (child->elementType() == RulerDimensionType)
            std::static_pointer_cast<RulerDimension>(child)->markLabelDirty();
    }
}

bool Scene::event(QEvent *event)
{
    // Lower event types, such as timers, deferred deletion and queued calls, belong to QObject and
    // must reach it. Higher ones are reported as not handled.
    if (event->type() < LongTapEvent::EventType)
        return QObject::event(event);
    if (event->type() != LongTapEvent::EventType)
        return false;
    // The event holds its target weakly, so an element deleted before delivery gives null and the
    // event is consumed without a signal. The locked pointer keeps the dimension alive during the
    // emit, which covers direct slots but not queued ones.
    const SceneElement::Pointer target = static_cast<LongTapEvent *>(event)->target().lock();
    if (target && target->elementType() == RulerDimensionType)
        Q_EMIT dimensionLongTapped(static_cast<RulerDimension *>(target.get()));
    return true;
}

// A scene without layers counts as unmodified, and the check stops at the first modified layer.
bool Scene::isUnmodified() const
{
    return std::all_of(m_contentLayers.cbegin(), m_contentLayers.cend(),
                       [](const ContentLayerPointer &layer) { return layer->isUnmodified(); });
}

} // namespace LibVellum
