/*
 * Lets the user edit the outline of the lip mask over a photo. Activation makes a default mask
 * when there is no mask sprite, copies the mask path into a temporary stroke and puts an editing
 * manipulator on it. Mouse and touch input share pressAt, moveTo and releaseAt, which change the
 * stroke through undo commands; its modified signal leads to onLipStrokeModified, which copies the
 * outline to the mask layer, mask sprite and photo and rebuilds the shadow. Deactivation takes the
 * stroke and manipulator away again, so the two calls belong in pairs.
 */
#include "tools/LipMaskTool.h"

#include "render/MouseInputEvent.h"
#include "render/Texture2DSplit.h"
#include "render/TextureRegistry.h"
#include "render/VellumLogging.h"
#include "scene/AABB.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/ElementId.h"
#include "scene/Layer.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/SynchronizingScene.h"
#include "tools/AbstractMouthPathDataProvider.h"
#include "tools/AddPathPointCommand.h"
#include "tools/DeleteElementCommand.h"
#include "tools/DeleteVertexCommand.h"
#include "tools/DrawContext.h"
#include "tools/MoveVertexCommand.h"
#include "tools/NewElementCommand.h"
#include "tools/RenderPanel.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <algorithm>

namespace LibVellum {

namespace {

// Point count of a newly made outline, which the user edits vertex by vertex; the copies made
// after an edit use the denser count below.
constexpr int OutlinePoints = 16;
constexpr int MaskCopyPoints = 200;
// The check against this is strict: an outline of 5 points can lose one, an outline of 4 cannot.
constexpr int FewestPointsAfterDelete = 4;
constexpr int VertexHandleTextureKey = 111;
const Color4ub OutlineColor(252, 192, 144, 255);
const Color4ub OpaqueWhite(255, 255, 255, 255);

// Sets the sprite's first mask path, or adds it when the sprite has none.
void setFirstMaskPath(Sprite &sprite, const Path &path)
{
    // Replacing path 0 instead of adding one keeps repeated edits from piling up paths; further
    // paths of the sprite stay as they are.
    if (sprite.maskPathCount() > 0)
        sprite.setMaskPath(0, path);
    else
        sprite.addMaskPath(path, {});
}

// The result points into the caller's list, so it holds only as long as that list is unchanged;
// null means that no touch has this id.
const TouchPoint *findTouch(const TouchPointList &touches, int id)
{
    const auto found = std::find_if(touches.cbegin(), touches.cend(),
                                    [id](const TouchPoint &touch) { return touch.id == id; });
    return found == touches.cend() ? nullptr : &*found;
}

} // namespace

LipMaskTool::LipMaskTool(const QString &name, ToolManager *toolManager)
    : AbstractTool(name, toolManager->drawContext())
    , m_toolManager(toolManager)
{
}

LipMaskTool::~LipMaskTool() = default;

int LipMaskTool::toolType() const
{
    return 106;
}

bool LipMaskTool::wantsRawMouse(const MouseInputEvent &) const
{
    return true;
}

void LipMaskTool::contextActionTriggered(int)
{
}

// Goes through the weakly held draw context and its active panel at each call, so the result is
// null when either is missing.
std::shared_ptr<Scene> LipMaskTool::scene() const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    return panel ? panel->scene() : nullptr;
}

// Without an active panel the view point comes back unchanged, as there is no view to convert it
// with.
Vector2 LipMaskTool::toScene(const Vector2 &viewPoint) const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    return panel ? panel->view().viewToScene(viewPoint) : viewPoint;
}

// Gives null both when the key has no element and when the element under it is not a mask layer.
std::shared_ptr<MaskLayer> LipMaskTool::existingMaskLayer(const ContentLayer &content)
{
    return std::dynamic_pointer_cast<MaskLayer>(content.elementByKey(MaskLayerKey));
}

void LipMaskTool::setMouthPathDataProvider(
    const std::shared_ptr<AbstractMouthPathDataProvider> &provider)
{
    m_mouthPathProvider = provider;
}

// Activation

void LipMaskTool::defaultOutline(ContentLayer &content, Path &path) const
{
    // A provider's points win over the computed shape. If the provider has expired or its path is
    // empty, the pentagon below is built instead.
    if (const std::shared_ptr<AbstractMouthPathDataProvider> provider = m_mouthPathProvider.lock()) {
        for (const Vector2 &p : provider->mouthPath())
            path.append(p);
    }
    if (path.pointCount() > 0)
        return;

    // A pentagon around the closed outlines of the active design layer, wider than the teeth
    // and narrowing toward the bottom.
    const QList<std::shared_ptr<DesignLayer>> layers = content.designLayers();
    // The index is pulled into the list's range: with 3 layers, 5 becomes 2 and -1 becomes 0.
    const int active = std::clamp(content.activeDesignLayerIndex(), 0, int(layers.size()) - 1);
    AABB box;
    bool any = false;
    for (const SceneElement::Pointer &child : layers.at(active)->children()) {
        const auto stroke = std::dynamic_pointer_cast<Stroke>(child);
        if (!stroke || !stroke->path()->isClosed())
            continue;
        Path mapped;
        // Points are mapped to the scene before the box is taken, so strokes with different
        // transforms are measured in one coordinate system.
        for (int i = 0; i < stroke->path()->pointCount(); ++i)
            mapped.append(stroke->mapToScene(stroke->path()->pointAt(i)));
        // The first outline replaces the box instead of merging with it, so the area of a default
        // box cannot affect the result.
        if (any) {
            AABB::merge(box, mapped.boundingBox());
        } else {
            box = mapped.boundingBox();
            any = true;
        }
    }
    const Vector2 t = box.center;
    const float hx = box.offset.x;
    const float hy = box.offset.y;
    // The offset serves as half the box size. With centre (0, 0) and offset (100, 40), w is 150
    // and the corners are (-150, -20), (0, -40), (150, -20), (75, 40) and (-75, 40).
    const float w = 1.5f * hx;
    path.append(t + Vector2(-w, -0.5f * hy));
    path.append(t + Vector2(0.0f, -hy));
    path.append(t + Vector2(w, -0.5f * hy));
    path.append(t + Vector2(0.5f * w, hy));
    path.append(t + Vector2(-0.5f * w, hy));
}

// Called from activate with the scene locked. The sprite is added as an undo step, while the paths
// on the mask layer and the photo are set directly, outside that step.
void LipMaskTool::createDefaultMask(const std::shared_ptr<Scene> &scene,
                                    const std::shared_ptr<ContentLayer> &content,
                                    const std::shared_ptr<MaskLayer> &maskLayer)
{
    Path path;
    defaultOutline(*content, path);
    path.resample(OutlinePoints);
    path.setClosed(true);

    auto sprite = std::make_shared<Sprite>();
    sprite->setSelectable(false, true);
    sprite->setKey(LipMaskSpriteKey);
    const std::shared_ptr<Sprite> photo = content->primaryPhoto();
    // The sprite shows the photo's own image: a plain texture is shared, a tiled one gets a new
    // Texture2DSplit over the same coordinator. Without a photo the mask is still made, but no
    // texture is set.
    if (photo) {
        if (photo->texture())
            sprite->setTexture(photo->texture());
        else if (photo->tiledTexture())
            sprite->setTiledTexture(new Texture2DSplit(photo->tiledTexture()->coordinator()));
        sprite->setAngle(photo->angle());
    } else {
        qCWarning(lcVellum) << "Lip mask: no primary photo to show through the mask";
    }
    sprite->setInnerMaskColor(Color4ub(0, 0, 0, 0));
    sprite->addMaskPath(path, {});

    maskLayer->setMaskPath(path);
    if (photo)
        setFirstMaskPath(*photo, path);

    scene->undoStack()->push(std::make_shared<NewElementCommand>(
        scene.get(), content->tag(), maskLayer->elementId(), sprite));

    bringGuidesToFront(*content);
    maskLayer->setActive(true, false);
}

void LipMaskTool::bringGuidesToFront(ContentLayer &content) const
{
    // Front means the end of the child list; without guides the order stays as it is.
    if (const SceneElement::Pointer guides = content.elementByKey(GuidesLayerKey))
        content.moveChildToEnd(guides);
}

void LipMaskTool::activate()
{
    clearPressState();
    const std::shared_ptr<Scene> s = scene();
    if (!s)
        return;
    const SceneLock lock(s);
    const std::shared_ptr<ContentLayer> content = s->activeContentLayer();
    const std::shared_ptr<MaskLayer> maskLayer = content ? content->maskLayer() : nullptr;
    if (!maskLayer)
        return;

    // A mask sprite that is already there means an earlier mask, whose path is kept and loaded
    // into the outline below.
    if (!maskLayer->maskSprite())
        createDefaultMask(s, content, maskLayer);

    // An existing shadow is shown only over a photo whose colour is exactly opaque white; another
    // colour, or no photo, hides it.
    if (const std::shared_ptr<MouthShadow> shadow = maskLayer->mouthShadow()) {
        const std::shared_ptr<Sprite> photo = content->primaryPhoto();
        shadow->setActive(photo && photo->color() == OpaqueWhite, true);
    } else {
        auto created = std::make_shared<MouthShadow>();
        created->setKey(MouthShadowKey);
        created->setParent(std::weak_ptr<SceneElement>(maskLayer), true);
        // The key registered here is the one onLipStrokeModified looks up to rebuild the shadow
        // after an edit.
        content->registerKey(created, MouthShadowKey);
    }

    const std::shared_ptr<Layer> manipLayer = content->manipLayer();
    // The outline is a working copy: it cannot be selected and does not track modifications, while
    // the lasting path stays in the mask layer.
    if (!m_lipStroke) {
        m_lipStroke = std::make_shared<Stroke>(2);
        m_lipStroke->setSizeMode(1);
        m_lipStroke->setBrushColor(OutlineColor);
        m_lipStroke->setBrushRadius(2.0f);
        m_lipStroke->setSelectable(false, false);
        m_lipStroke->setTracksModifications(false);
        manipLayer->addChild(m_lipStroke);
    }
    // The path is filled before the signal is connected below, so loading the outline does not run
    // onLipStrokeModified.
    m_lipStroke->path()->clear();
    m_lipStroke->path()->assign(maskLayer->maskPath());
    m_lipStroke->setActive(true, true);
    manipLayer->setActive(true, false);

    m_editManip = std::make_shared<StrokeEditManip>(
        m_lipStroke->elementId(), drawContext(),
        TextureRegistry::instance()->texture(VertexHandleTextureKey, 0));
    manipLayer->addChild(m_editManip);
    m_editManip->rebuildControlPoints();
    m_editManip->setAcceptButtonShown(true);
    m_editManip->setMoveHandleEnabled(false);
    m_editManip->setOrangeAcceptButton();

    connect(m_lipStroke.get(), &Stroke::strokePathModified, this, &LipMaskTool::onLipStrokeModified);
    connect(m_editManip.get(), &StrokeEditManip::accepted, this, &LipMaskTool::lipMaskEditAccepted);
}

void LipMaskTool::deactivate()
{
    // A press still in progress must not leave its step open for later commands.
    closeInsertMacro();
    if (m_lipStroke) {
        if (const std::shared_ptr<Scene> s = scene()) {
            const SceneLock lock(s);
            // Disconnecting first keeps changes made while the stroke is taken down from reaching
            // onLipStrokeModified.
            disconnect(m_lipStroke.get(), nullptr, this, nullptr);
            m_lipStroke->setActive(false, true);
            const std::shared_ptr<ContentLayer> content = s->activeContentLayer();
            if (content) {
                const std::shared_ptr<Layer> manipLayer = content->manipLayer();
                manipLayer->removeChild(m_editManip);
                manipLayer->removeChild(m_lipStroke);
            }
        }
        m_editManip.reset();
        m_lipStroke.reset();
    }
    m_toolManager->deactivateMagnifier();
    clearPressState();
}

// Keeping the mask in step with the outline

void LipMaskTool::onLipStrokeModified()
{
    const std::shared_ptr<Scene> s = scene();
    if (!s || !m_lipStroke)
        return;
    const SceneLock lock(s);
    const std::shared_ptr<ContentLayer> content = s->activeContentLayer();
    if (!content)
        return;
    // Two versions go out: the layer keeps the outline's own vertices, which the next activation
    // loads for editing, while the sprite and the photo get the one resampled to 200 points.
    Path outline;
    outline.assign(*m_lipStroke->path());
    Path dense;
    dense.assign(outline);
    dense.resample(MaskCopyPoints);

    // Any part may be gone: an undo can take the sprite away while the outline is edited.
    if (const std::shared_ptr<MaskLayer> maskLayer = existingMaskLayer(*content)) {
        maskLayer->setMaskPath(outline);
        const std::shared_ptr<Sprite> sprite = maskLayer->maskSprite();
        // A sprite without a mask path is left alone, unlike the photo, which gets one added.
        if (sprite && sprite->maskPathCount() > 0)
            sprite->setMaskPath(0, dense);
    }
    if (const std::shared_ptr<Sprite> photo = content->primaryPhoto())
        setFirstMaskPath(*photo, dense);
    if (const auto shadow = std::dynamic_pointer_cast<MouthShadow>(content->elementByKey(MouthShadowKey)))
        shadow->rebuild();
    // The handles carry vertex indices, and inserting or deleting a vertex shifts the indices
    // after it, so they have to be rebuilt with the path.
    if (m_editManip)
        m_editManip->rebuildControlPoints();
}

// Pointer input

std::shared_ptr<SceneElement> LipMaskTool::pickAt(const Vector2 &scenePoint) const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    if (!context)
        return {};
    DrawContext::ElementList hits;
    // The nearest stroke can be one other than the lip outline, so insertPointAt picks again among
    // strokes and compares the result.
    context->pickAtOfTypes(scenePoint, DrawContext::PickNearest, hits,
                           {ControlPointType, ManipButtonType, StrokeType});
    return hits.empty() ? nullptr : hits.front();
}

int LipMaskTool::insertPointAt(const Vector2 &scenePoint)
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<Scene> s = scene();
    if (!context || !s || !m_lipStroke)
        return NothingInserted;
    DrawContext::ElementList hits;
    context->pickAtOfTypes(scenePoint, DrawContext::PickNearest, hits, {StrokeType});
    if (hits.empty() || hits.front() != m_lipStroke)
        return NothingInserted;

    // Every segment counts, the closing one too; a tie keeps the earlier segment.
    const Path &path = *m_lipStroke->path();
    const int n = path.pointCount();
    int index = n;
    float nearest = 999999.0f;
    // Segment i runs from point i to point i + 1, so a new point on it goes in at i + 1. With 5
    // points, the closing segment from 4 back to 0 wraps through the modulo and gives index 5, the
    // end of the list.
    for (int i = 0; i < n; ++i) {
        const float d =
            Vector2::distanceToSegment(path.pointAt(i), path.pointAt((i + 1) % n), scenePoint);
        if (d < nearest) {
            nearest = d;
            index = i + 1;
        }
    }

    const SceneLock lock(s);
    // The clean state is read before the macro starts, because touchesCancelled needs it to
    // restore the stack. The macro stays open after this method returns, so that the moves of the
    // same press join the insertion in one undo step; closeInsertMacro ends it on release.
    m_cleanBeforeInsert = s->undoStack()->isClean();
    s->undoStack()->beginMacro(QStringLiteral("Insert point"));
    m_insertMacroOpen = true;
    s->undoStack()->push(std::make_shared<AddPathPointCommand>(
        SynchronizingScene{s}, m_lipStroke->elementId(), index, scenePoint));
    if (m_editManip)
        m_editManip->rebuildControlPoints();
    return index;
}

std::shared_ptr<SceneElement> LipMaskTool::pressAt(const Vector2 &viewPoint)
{
    m_moved = false;
    m_pressPoint = toScene(viewPoint);
    const std::shared_ptr<SceneElement> hit = pickAt(m_pressPoint);
    // A handle's user data is its vertex index. Only this branch sets m_pointPressed, so a release
    // without movement deletes a vertex that was already there, not one just inserted.
    if (const auto handle = std::dynamic_pointer_cast<ControlPointVersioned>(hit)) {
        m_activeIndex = handle->userData();
        m_pointPressed = true;
    } else if (hit && hit->elementType() == StrokeType) {
        m_activeIndex = insertPointAt(m_pressPoint);
    } else {
        m_activeIndex = -1;
        m_pointPressed = false;
        // The button is handed back so that the caller can pass on the event in its own form,
        // mouse or touch.
        if (hit && hit->elementType() == ManipButtonType)
            return hit;
    }
    return {};
}

void LipMaskTool::moveTo(const Vector2 &viewPoint)
{
    // The outline may have lost points since the press, which would leave the index past the end.
    if (!m_lipStroke || m_activeIndex >= m_lipStroke->path()->pointCount())
        return;
    // A move that gets this far turns the press into a drag, so releaseAt will not delete the
    // vertex.
    m_moved = true;
    if (m_activeIndex < 0) {
        m_toolManager->deactivateMagnifier();
        return;
    }
    const std::shared_ptr<Scene> s = scene();
    if (!s)
        return;
    Vector2 delta = toScene(viewPoint) - m_pressPoint;
    const bool loupeOpen = ToolManager::isMagnifierOpen();
    if (loupeOpen) {
        const std::shared_ptr<DrawContext> context = drawContext().lock();
        const float zoom = context ? context->activeRenderPanel()->view().zoom() : 1.0f;
        // With the magnifier open the drag is scaled by half the zoom, the zoom counting as at
        // least 0.5: zoom 1 gives 0.5, zoom 4 gives 2, and zoom 0.2 gives 0.25.
        delta = delta * (std::max(0.5f, zoom) * 0.5f);
    }
    const Vector2 target = m_pressPoint + delta;
    {
        const SceneLock lock(s);
        // The command takes a step from the vertex's present position. With the magnifier closed,
        // a press at (100, 100), the pointer now at (110, 100) and the vertex at (104, 100), the
        // target is (110, 100) and the step (6, 0). Pushing the whole distance from the press
        // point each time would count earlier moves twice.
        const Vector2 current = m_lipStroke->path()->pointAt(m_activeIndex);
        s->undoStack()->push(std::make_shared<MoveVertexCommand>(
            SynchronizingScene{s}, m_lipStroke->elementId(), m_activeIndex, target - current));
    }
    if (loupeOpen)
        m_toolManager->updateMagnifierPosition(target);
}

std::shared_ptr<SceneElement> LipMaskTool::releaseAt(const Vector2 &viewPoint)
{
    m_toolManager->deactivateMagnifier();
    const std::shared_ptr<Scene> s = scene();
    // Pressing and releasing an existing vertex without a move deletes it, as long as enough
    // points remain.
    if (s && m_lipStroke && !m_moved && m_pointPressed
        && m_lipStroke->path()->pointCount() > FewestPointsAfterDelete && m_activeIndex >= 0) {
        const SceneLock lock(s);
        s->undoStack()->push(std::make_shared<DeleteVertexCommand>(
            SynchronizingScene{s}, m_lipStroke->elementId(), m_activeIndex));
    }
    closeInsertMacro();
    const std::shared_ptr<SceneElement> hit = pickAt(toScene(viewPoint));
    m_pointPressed = false;
    m_moved = false;
    // The button under the release point gets the event, whether or not the press began on it.
    return hit && hit->elementType() == ManipButtonType ? hit : nullptr;
}

void LipMaskTool::closeInsertMacro()
{
    if (!m_insertMacroOpen)
        return;
    // The flag is cleared first, so a second call does not try to end the macro again.
    m_insertMacroOpen = false;
    if (const std::shared_ptr<Scene> s = scene()) {
        const SceneLock lock(s);
        s->undoStack()->endMacro();
    }
}

void LipMaskTool::clearPressState()
{
    // This forgets the macro flag without ending the macro, so an open one has to be closed
    // beforehand, as deactivate and touchesCancelled do.
    m_pointPressed = false;
    m_insertMacroOpen = false;
    m_moved = false;
    m_activeTouchId = 0;
}

void LipMaskTool::mousePressed(const MouseInputEvent &event)
{
    if (event.button != Qt::LeftButton)
        return;
    if (const std::shared_ptr<SceneElement> button = pressAt(event.position))
        button->handleMouse(event, m_toolManager);
}

void LipMaskTool::mouseMoved(const MouseInputEvent &event)
{
    if (event.button == Qt::LeftButton)
        moveTo(event.position);
}

void LipMaskTool::mouseReleased(const MouseInputEvent &event)
{
    if (event.button != Qt::LeftButton)
        return;
    if (const std::shared_ptr<SceneElement> button = releaseAt(event.position))
        button->handleMouse(event, m_toolManager);
}

void LipMaskTool::touchesBegan(const TouchPointList &touches)
{
    // One finger is tracked at a time. An id of 0 stands for none, and further touches are ignored
    // until the tracked one ends or is cancelled.
    if (m_activeTouchId > 0 || touches.isEmpty())
        return;
    const TouchPoint &touch = touches.constFirst();
    m_activeTouchId = touch.id;
    if (const std::shared_ptr<SceneElement> button = pressAt(touch.position))
        button->handleTouch(touch, m_toolManager);
}

void LipMaskTool::touchesMoved(const TouchPointList &touches)
{
    if (const TouchPoint *touch = findTouch(touches, m_activeTouchId))
        moveTo(touch->position);
}

void LipMaskTool::touchesEnded(const TouchPointList &touches)
{
    const TouchPoint *touch = findTouch(touches, m_activeTouchId);
    // When the tracked touch is not among those that ended, the press state stays and just the
    // magnifier closes.
    if (!touch) {
        m_toolManager->deactivateMagnifier();
        return;
    }
    // With its own copy, the event passed to the button does not depend on the list staying
    // unchanged during releaseAt.
    const TouchPoint ended = *touch;
    if (const std::shared_ptr<SceneElement> button = releaseAt(ended.position))
        button->handleTouch(ended, m_toolManager);
    m_activeTouchId = 0;
}

void LipMaskTool::touchesCancelled(const TouchPointList &)
{
    if (m_insertMacroOpen) {
        if (const std::shared_ptr<Scene> s = scene()) {
            const SceneLock lock(s);
            UndoStack *stack = s->undoStack();
            // The macro has to end before it can be undone as a single step, which takes back the
            // insertion together with the moves made since.
            stack->endMacro();
            stack->undo();
            // The insertion is taken back, not the edits before it: those stay unsaved.
            if (m_cleanBeforeInsert)
                stack->setClean();
        }
    }
    clearPressState();
    m_toolManager->deactivateMagnifier();
}

// Mask operations for the view controller

std::shared_ptr<Path> LipMaskTool::lipMaskPath() const
{
    // Callers get a copy they can read without holding the lock. It is never null, but stays empty
    // when there is no scene, content layer or mask layer.
    auto copy = std::make_shared<Path>();
    const std::shared_ptr<Scene> s = scene();
    if (!s)
        return copy;
    const SceneLock lock(s);
    const std::shared_ptr<ContentLayer> content = s->activeContentLayer();
    if (const std::shared_ptr<MaskLayer> maskLayer = content ? existingMaskLayer(*content) : nullptr)
        copy->assign(maskLayer->maskPath());
    return copy;
}

std::shared_ptr<MouthShadow> LipMaskTool::mouthShadow() const
{
    const std::shared_ptr<Scene> s = scene();
    if (!s)
        return {};
    const SceneLock lock(s);
    const std::shared_ptr<ContentLayer> content = s->activeContentLayer();
    const std::shared_ptr<MaskLayer> maskLayer = content ? existingMaskLayer(*content) : nullptr;
    return maskLayer ? maskLayer->mouthShadow() : nullptr;
}

float LipMaskTool::lipShadowOpacity() const
{
    const std::shared_ptr<MouthShadow> shadow = mouthShadow();
    // A result of 0 can mean a missing shadow as well as a shadow whose opacity is 0.
    return shadow ? shadow->opacity() : 0.0f;
}

float LipMaskTool::lipShadowSize() const
{
    const std::shared_ptr<MouthShadow> shadow = mouthShadow();
    return shadow ? shadow->size() : 0.0f;
}

void LipMaskTool::setLipShadowOpacity(float opacity)
{
    // mouthShadow has released its own lock by the time it returns, so the change takes a new one;
    // the shared pointer keeps the shadow alive in between.
    if (const std::shared_ptr<MouthShadow> shadow = mouthShadow()) {
        const SceneLock lock(scene());
        shadow->setOpacity(opacity);
    }
}

void LipMaskTool::setLipShadowSize(float size)
{
    if (const std::shared_ptr<MouthShadow> shadow = mouthShadow()) {
        const SceneLock lock(scene());
        shadow->setSize(size);
    }
}

void LipMaskTool::resetLipMask()
{
    const std::shared_ptr<Scene> s = scene();
    if (!s)
        return;
    const SceneLock lock(s);
    const std::shared_ptr<ContentLayer> content = s->activeContentLayer();
    const std::shared_ptr<MaskLayer> maskLayer = content ? existingMaskLayer(*content) : nullptr;
    if (!maskLayer)
        return;
    // The macro gives the deletion a translated name. The step removes the mask layer as a whole,
    // not just its outline.
    s->undoStack()->beginMacro(tr("Reset Lip Mask"));
    s->undoStack()->push(std::make_shared<DeleteElementCommand>(maskLayer));
    s->undoStack()->endMacro();
}

} // namespace LibVellum
