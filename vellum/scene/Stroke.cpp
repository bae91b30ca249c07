/*
 * Keeps a path, the mesh drawn from it and the child elements laid on it in step. Path edits
 * change m_path and go through markPathChanged(), which signals at once or, in a batch, only
 * raises a flag. Per frame, Update() sizes the line for the camera, then prepareResources()
 * compares revisions and rebuilds the mesh if needed. render() and drawForPicking() share
 * drawMesh() and differ in colour, blend and textures. appendPathPoint() spaces its points by the
 * m_zoom that Update() left, so the spacing follows the last panel updated.
 */
#include "scene/Stroke.h"

#include "render/GraphicsDevice.h"
#include "render/RenderBuffer.h"
#include "render/Texture2D.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Math.h"
#include "scene/MeshingStroke.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <algorithm>
#include <cmath>

namespace LibVellum {

namespace {

// Smaller changes are dropped by setBrushRadius(). The comparison is with the stored value, so
// small steps add up: from 2.0, a call with 2.006 is ignored and a later one with 2.012 is stored.
constexpr float RadiusThreshold = 0.01f;
constexpr float DepthThreshold = 0.0001f;
constexpr quint8 LockedAlpha = 128;
constexpr quint8 UnlockedAlpha = 255;

} // namespace

// m_path is created here and used below without a null check, so it must stay set; m_meshing is
// checked, as a stroke may have no mesher.
Stroke::Stroke(int meshingType)
    : m_meshing(Meshing::create(meshingType))
    , m_path(std::make_shared<Path>())
    , m_depth(Meshing::nextStrokeDepth())
{
    setSelectable(true, true);
}

Stroke::~Stroke()
{
    // The path is declared after the mesher and would be destroyed first; the explicit reset lets
    // the mesher go while the path still exists. The destructor stands in this file because the
    // header only forward declares MeshingStroke.
    m_meshing.reset();
}

int Stroke::elementType() const
{
    return StrokeType;
}

void Stroke::invalidate()
{
    // The version goes up first, so that the worldTransform() call right after it works from the
    // new state and not at some later read.
    bumpTransformVersion();
    worldTransform();
}

Vector2 Stroke::localCenter() const
{
    return m_path->boundingBox().center;
}

AABB Stroke::ownFrameBounds() const
{
    // Meshers without bounds of their own (none built yet, or the spline) leave the offset
    // negative.
    AABB local = m_meshing ? m_meshing->bounds() : AABB();
    if (!m_meshing || local.offset.x < 0.0f)
        local = m_path->boundingBox();
    // Set even when the path has no points, so callers get a box marked valid in every case.
    local.valid = true;
    return local;
}

AABB Stroke::localBounds() const
{
    const AABB local = ownFrameBounds();
    Vector2 first;
    Vector2 second;
    Matrix4::transformPoint(local.center - local.offset, worldMatrix(), first);
    Matrix4::transformPoint(local.center + local.offset, worldMatrix(), second);
    AABB box;
    box.valid = true;
    // offset is half the size, so opposite corners (2, 3) and (6, 5) give centre (4, 4) and offset
    // (2, 1).
    box.center = (first + second) * 0.5f;
    box.offset = (second - first) * 0.5f;
    return box;
}

AABB Stroke::boundingBox() const
{
    return mapBoxToWorld(ownFrameBounds());
}

bool Stroke::hitTest(const Vector2 &point, float tolerance)
{
    if (!m_meshing)
        return false;
    // Rotation about the centre of the path's box, where worldTransform() turns the stroke.
    const Vector2 c = m_path->boundingBox().center;
    // Undoes the stroke's placement: the position and centre are subtracted, the rotation is
    // reversed, and the centre is added back. With a quarter turn (cosine 0, sine 1) q = (0, 1)
    // becomes (1, 0) before the centre returns, which is the frame the mesh was built in.
    const Vector2 q = point - position() - c;
    const float cosine = Math::cos(angle());
    const float sine = Math::sin(angle());
    const Vector2 local(q.x * cosine + q.y * sine + c.x, q.y * cosine - q.x * sine + c.y);
    return m_meshing->hitTest(*this, local, tolerance);
}

void Stroke::updateGeometry()
{
    // Everything that watches the path sees a change; the mesh stays current.
    m_path->touch();
    // Matches the step that touch() makes in the path's revision. Without it prepareResources()
    // would take the touch for an edit and rebuild, and since rebuildMesh() ends here, it would do
    // so every frame.
    ++m_meshedRevision;
    bumpTransformVersion();
    worldTransform();
}

namespace {

// Device pixels per logical pixel of a line that keeps its width on screen. An export scales
// with its width against a 1920-pixel screen.
float screenPixelScale(const RenderPanel &panel, const DrawContext &context)
{
    float scale = 1.0f;
    if (context.isExporting()) {
        float width = 0.0f;
        if (const RenderBuffer *canvas = context.canvasBuffer()) {
            width = float(canvas->width());
        } else {
            width = float(panel.rect().width()) * context.contentScaleFactor();
            // A panel without a usable width counts as the reference width, which gives scale 1.
            if (width < 1.0f)
                width = 1920.0f;
        }
        // A 3840-pixel export doubles the line; a 960-pixel one would halve it but is held at
        // 0.75, so that thin lines survive small images.
        scale = width <= 0.0f ? 1.0f : std::clamp(width / 1920.0f, 0.75f, 4.0f);
    } else {
        const float ratio = context.windowPixelRatio() > 0.0f ? context.windowPixelRatio() : 1.0f;
        scale = context.bufferScalingFactor() * context.contentScaleFactor() / ratio;
    }
    return scale > 0.0f ? scale : 1.0f;
}

} // namespace

void Stroke::Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context)
{
    SceneElement::Update(panel, context);
    // Without a panel or context the sizes of the previous update stay in force.
    if (!panel || !context)
        return;
    const float zoom = panel->view().zoom();
    if (m_sizeMode != ScreenSize) {
        // The radius is in scene units: the line scales with the view.
        m_zoom = 1.0f;
        // Radius 6 at render scale 2 and zoom 1.5 gives 2. The lower limits keep the divisor above
        // zero.
        m_effectiveRadius = m_brushRadius
            / (std::max(context->renderScale(), 0.0001f) * std::max(zoom, 0.0001f));
        return;
    }
    const float pixelScale = screenPixelScale(*panel, *context);
    m_zoom = zoom * pixelScale;
    // A zero radius would make the point spacing of appendPathPoint() infinite.
    if (m_brushRadius > 0.0f) {
        // Keeps m_brushRadius * m_zoom from falling below what a radius of 0.75 gives at this
        // render scale. With zoom 2, both scales 1 and radius 0.5 the candidates are 3 and 2; 3
        // wins, and the product is 1.5.
        m_zoom = std::max(zoom * context->renderScale() * pixelScale * 0.75f / m_brushRadius,
                          m_zoom);
    }
    // The half width has a floor of 0.75 before scaling: radius 0.2 at pixel scale 2 gives 1.5,
    // not 0.4.
    m_effectiveRadius = std::max(m_brushRadius, 0.75f) * pixelScale;
}

void Stroke::prepareResources(const std::shared_ptr<RenderPanel> &panel)
{
    SceneElement::prepareResources(panel);
    if (!m_meshing)
        return;
    // Three separate causes: the path moved on, a batched edit is pending, or the mesher reports
    // its geometry as stale. The cast makes both sides unsigned, because the stored revision is an
    // int.
    if (quint32(m_meshedRevision) != m_path->revision() || m_pathChangePending
        || m_meshing->isStale()) {
        rebuildMesh();
    }
}

void Stroke::rebuildMesh()
{
    // The order matters: the revision is recorded after the build and before updateGeometry(),
    // which advances it together with the path's. The signal comes last, so listeners read the
    // bounds of the new mesh.
    m_meshing->build(*this);
    m_meshedRevision = int(m_path->revision());
    m_pathChangePending = false;
    updateGeometry();
    Q_EMIT strokeBoundsChanged();
}

// Callers check m_meshing first. Only the colour is put back afterwards; blend, depth state and
// view matrix stay set, so the next draw must set its own.
template <typename Draw>
void Stroke::drawMesh(Color4ub color, const BlendPreset *blend, Draw draw)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || !device->shaders())
        return;
    // A pool reset since the last frame took this mesh's bytes away.
    if (m_meshing->isStale())
        rebuildMesh();
    // Tested after the rebuild, since a path may yield no geometry even then. No device state has
    // been touched at this point.
    if (!m_meshing->hasGeometry())
        return;
    const Color4ub former = device->color();
    device->setColor(color);
    device->setPendingBlend(blend);
    device->setPendingDepthStencil(DepthStencilDefault);
    device->setViewMatrix(worldMatrix());
    Meshing::bindSharedBuffers();
    // Comes after the pending states, matrix and buffers are set and before the draw call that
    // relies on them.
    device->applyState();
    draw();
    device->setColor(former);
}

void Stroke::render(RenderBuffer *buffer)
{
    if (m_meshing && isActive()) {
        // The textures are set inside the callback, so a stroke with nothing to draw leaves the
        // bound ones alone.
        drawMesh(m_brushColor, BlendAlpha, [this] {
            if (m_brush) {
                GraphicsDevice *device = GraphicsDevice::instance();
                device->setTexture0(m_brush->texture);
                device->setTexture1(m_brush->brushTexture);
            }
            m_meshing->render(*this);
        });
    }
    SceneElement::render(buffer);
}

void Stroke::drawForPicking(quint32 pickValue)
{
    if (!m_meshing)
        return;
    // The lowest byte goes to red: 0x04030201 becomes (1, 2, 3, 4). Alpha carries part of the
    // value, so the draw must be opaque; blending would change the bytes that are read back.
    const Color4ub pick(quint8(pickValue), quint8(pickValue >> 8), quint8(pickValue >> 16),
                        quint8(pickValue >> 24));
    drawMesh(pick, BlendOpaque, [this] { m_meshing->drawForPicking(*this); });
}

// May answer true needlessly but must not answer false for a stroke that could be hit. Whenever
// the mesh or its type leaves the extent uncertain, the answer is therefore true.
bool Stroke::canReachPickArea(const PickArea &area) const
{
    // Until the next frame rebuilds it, the mesh may still be an earlier path's.
    if (!m_meshing || m_path->pointCount() < 2 || quint32(m_meshedRevision) != m_path->revision()
        || m_pathChangePending) {
        return true;
    }
    const int meshing = m_meshing->meshingType();
    if (meshing != Meshing::PolylineMeshing && meshing != Meshing::CMRSplineMeshing)
        return true;
    AABB local = m_path->boundingBox();
    // A spline segment blends four path points with negative weights of at most -1/8 in sum, so
    // the curve leaves the points' box by at most an eighth of the box's size on each side.
    if (meshing == Meshing::CMRSplineMeshing)
        local.offset = local.offset * 1.25f;
    const AABB world = mapBoxToWorld(local);
    // The ribbon's half width in buffer pixels, a pixel more against rounding, and the brushed
    // ribbon's half width in scene units.
    const float reach =
        (std::abs(m_effectiveRadius) + 1.0f) * area.pixelSize + std::abs(m_brushRadius);
    // Two boxes meet when, on both axes, their centres are no farther apart than the sum of their
    // half sizes. Touching edges count.
    return std::abs(world.center.x - area.bounds.center.x)
        <= world.offset.x + area.bounds.offset.x + reach
        && std::abs(world.center.y - area.bounds.center.y)
        <= world.offset.y + area.bounds.offset.y + reach;
}

void Stroke::setLocked(bool locked)
{
    // A visible line shows its lock through alpha, which is overwritten both ways. A transparent
    // one keeps its colour untouched, because another alpha would stop it comparing equal to
    // NoColor.
    if (!hasNoColor()) {
        Color4ub color = m_brushColor;
        color.a = locked ? LockedAlpha : UnlockedAlpha;
        updateDrawAttribute(m_brushColor, color);
        setSelectable(!locked, true);
        return;
    }
    // A transparent outline with a visible fill stays selectable through its fill.
    const bool fill = hasVisibleSimulationFill();
    // Locked with a fill, or unlocked, leaves the stroke selectable; locked without a fill does
    // not.
    setSelectable(locked ? fill : true, false);
    if (fill)
        children().first()->setSelectable(true, true);
}

bool Stroke::copyStateFrom(const Pointer &source)
{
    if (!SceneElement::copyStateFrom(source) || source->elementType() != StrokeType)
        return false;
    const auto other = std::static_pointer_cast<const Stroke>(source);
    m_sizeMode = other->m_sizeMode;
    m_zoom = other->m_zoom;
    m_effectiveRadius = other->m_effectiveRadius;
    // Copies the contents into this stroke's own Path object, so whoever holds path() keeps a
    // current pointer and the two strokes stay independent.
    m_path->assign(*other->m_path);
    m_brushRadius = other->m_brushRadius;
    m_brushColor = other->m_brushColor;
    m_stashedBrushColor = other->m_stashedBrushColor;
    m_brushLineStyle = other->m_brushLineStyle;
    m_toothTag = other->m_toothTag;
    m_meshing = Meshing::create(other->m_meshing ? other->m_meshing->meshingType()
                                                 : Meshing::CMRSplineMeshing);
    // The new mesher has built nothing. Keeping the old revision could make it match the path's by
    // chance and let prepareResources() skip the build.
    m_meshedRevision = 0;
    bumpTransformVersion();
    return true;
}

void Stroke::setUserTag(const QString &tag)
{
    if (tag == m_toothTag)
        return;
    m_toothTag = tag;
    Q_EMIT userTagChanged();
}

void Stroke::appendPathPoint(const Vector2 &p)
{
    // Radius 2 with m_zoom 1.5 gives a spacing of 0.75; a point exactly that far away is still
    // dropped. With radius 0 any point that differs from the last is kept.
    const float spacing = m_brushRadius * m_zoom * 0.25f;
    if (m_path->isEmpty() || Vector2::distanceSquared(p, m_path->lastPoint()) > spacing * spacing)
        m_path->append(p);
    markPathChanged();
}

void Stroke::insertPathPoint(int index, const Vector2 &p)
{
    // Signals at once even during a batch, and neither raises the pending flag nor marks the
    // fills; the mesh follows through the path's revision.
    m_path->insertPoint(index, p);
    Q_EMIT strokePathModified();
}

void Stroke::setPathPoint(int index, const Vector2 &p)
{
    // Writing a point's present value ends here, without signals. The range test only guards
    // pointAt(); an index outside the range goes on to setPoint().
    if (index >= 0 && index < m_path->pointCount() && m_path->pointAt(index) == p)
        return;
    m_path->setPoint(index, p);
    markPathChanged();
}

void Stroke::removePathPoint(int index)
{
    m_path->removePoint(index);
    markPathChanged();
}

void Stroke::translateFill(const Vector2 &delta)
{
    // The move is given in the frame of the stroke's parent, the fill is placed in the scene: a
    // turned or scaled layer turns and scales the move as well.
    Vector2 sceneDelta = delta;
    if (const Pointer holder = parent(); holder && inheritsParentTransform()) {
        holder->worldTransform();
        // Subtracting the mapped origin leaves out the parent's translation, since a move is a
        // direction and not a place. With scale 2 and offset (10, 0), delta (1, 0) maps to (12, 0)
        // - (10, 0) = (2, 0).
        sceneDelta = holder->mapToScene(delta) - holder->mapToScene(Vector2());
    }
    for (const Pointer &child : List(children())) {
        // Children that inherit the transform already follow the stroke's position; moving them
        // here would count the move twice.
        if (!child->inheritsParentTransform())
            child->translateBy(sceneDelta);
        // The fill's mask is the outline in scene coordinates, which the move changes as well.
        if (child->elementType() == SimulationComponentType)
            std::static_pointer_cast<SimulationComponent>(child)->setNeedsPathUpdate(true);
    }
}

void Stroke::transformPath(const Matrix3 &m)
{
    // Makes markPathChanged() in the loop only raise the flag, so many moved points lead to one
    // signal after it. The flag stays up for prepareResources().
    m_deferPathSignals = true;
    m_pathChangePending = false;
    const Vector2 origin = position();
    for (int i = 0; i < m_path->pointCount(); ++i) {
        const Vector2 p = m_path->pointAt(i);
        // The matrix acts on position + point, while the position itself stays. At position (10,
        // 0), scaling by 2 takes point (1, 0) through (11, 0) and (22, 0) to a stored (12, 0).
        Vector2 q = p + origin;
        Matrix3::transformPoint(q, m);
        q -= origin;
        if (q != p) {
            m_path->setPoint(i, q);
            markPathChanged();
        }
    }
    m_deferPathSignals = false;
    if (m_pathChangePending)
        Q_EMIT strokePathModified();
    // Unlike updateGeometry(), this leaves m_meshedRevision behind, so the mesh is rebuilt even if
    // no point moved.
    m_path->touch();
    bumpTransformVersion();
    worldTransform();
    const List kids = children();
    for (const Pointer &child : kids) {
        child->composeTransform(m);
        if (child->elementType() == SimulationComponentType)
            std::static_pointer_cast<SimulationComponent>(child)->setNeedsPathUpdate(true);
    }
    // Sent in every case, after the children have their new transforms, for listeners that read
    // those too.
    Q_EMIT strokePathModified();
}

void Stroke::childControlPointDragStarted(const Pointer &)
{
    m_dragging = true;
}

void Stroke::childControlPointMoved(const Pointer &controlPoint, const Vector2 &position)
{
    const auto handle = std::dynamic_pointer_cast<ControlPointVersioned>(controlPoint);
    if (!handle)
        return;
    setPathPoint(handle->userData(), position);
    bumpTransformVersion();
    worldTransform();
}

void Stroke::childControlPointDragFinished(const Pointer &)
{
    m_dragging = false;
}

void Stroke::syncHandleToPoint(int index)
{
    // Relies on handles standing in the child list in point order. childControlPointMoved() goes
    // by the handle's user data instead, so both must name the same index.
    const List &kids = children();
    if (index < 0 || index >= kids.size() || index >= m_path->pointCount())
        return;
    if (const auto handle = std::dynamic_pointer_cast<ControlPointVersioned>(kids.at(index)))
        handle->setPositionIfMoved(m_path->pointAt(index));
}

void Stroke::markMeshDirty()
{
    // Opens a batch and marks no mesh itself. The batch lasts until transformPath() closes it; a
    // rebuild in between clears the pending flag but not this one.
    m_deferPathSignals = true;
    m_pathChangePending = false;
}

void Stroke::markPathChanged()
{
    if (m_deferPathSignals) {
        m_pathChangePending = true;
    } else {
        Q_EMIT strokePathModified();
        // isTooth() reads the path's closed state, which any edit may have changed; the signal
        // goes out without a comparison.
        Q_EMIT isToothChanged();
    }
    // The fills follow the outline at their next Update().
    const List kids = children();
    for (const Pointer &child : kids) {
        if (child->elementType() == SimulationComponentType)
            std::static_pointer_cast<SimulationComponent>(child)->setNeedsPathUpdate(true);
    }
}

template <typename T, typename Changed>
void Stroke::updateDrawAttribute(T &field, const T &value, Changed changed)
{
    // An unchanged value leaves the transform version alone, so setters can be called repeatedly
    // at no cost to the draw state.
    if (!changed(field, value))
        return;
    field = value;
    bumpTransformVersion();
}

template <typename T>
void Stroke::updateDrawAttribute(T &field, const T &value)
{
    updateDrawAttribute(field, value, [](const T &a, const T &b) { return !(a == b); });
}

void Stroke::setBrushColor(Color4ub color)
{
    updateDrawAttribute(m_brushColor, color);
}

QColor Stroke::brushQColor() const
{
    return QColor(m_brushColor.r, m_brushColor.g, m_brushColor.b, m_brushColor.a);
}

void Stroke::setBrushQColor(const QColor &color)
{
    m_brushColor = Color4ub(quint8(color.red()), quint8(color.green()), quint8(color.blue()),
                            quint8(color.alpha()));
    // Unlike setBrushColor(), this notifies the property's listeners, and it does so even for an
    // equal colour.
    Q_EMIT brushColorChanged();
    bumpTransformVersion();
}

void Stroke::setBrushRadius(float radius)
{
    updateDrawAttribute(m_brushRadius, radius,
                        [](float a, float b) { return std::fabs(b - a) >= RadiusThreshold; });
}

void Stroke::setDepth(float depth)
{
    updateDrawAttribute(m_depth, depth,
                        [](float a, float b) { return std::fabs(b - a) >= DepthThreshold; });
}

void Stroke::setBrushLineStyle(int style)
{
    updateDrawAttribute(m_brushLineStyle, style);
}

void Stroke::setRenderMode(int mode)
{
    updateDrawAttribute(m_renderMode, mode);
}

void Stroke::setBrush(const std::shared_ptr<BrushDefinitionV2> &brush)
{
    // Compares pointers, so changes inside the same brush definition do not count as a new brush.
    updateDrawAttribute(m_brush, brush);
}

void Stroke::setTemplateBasePath(const QString &path)
{
    m_templateBasePath = path;
    markModified();
}

void Stroke::setTransparent(bool transparent)
{
    if (transparent) {
        // A second call would otherwise stash NoColor and lose the real colour. The matching test
        // below keeps a visible colour from being replaced by an old stash.
        if (hasNoColor())
            return;
        m_stashedBrushColor = m_brushColor;
        m_brushColor = Color4ub::NoColor;
    } else {
        if (!hasNoColor())
            return;
        m_brushColor = m_stashedBrushColor == Color4ub::NoColor ? Color4ub::White
                                                                : m_stashedBrushColor;
    }
    markModified();
}

bool Stroke::hasVisibleSimulationFill() const
{
    if (children().isEmpty())
        return false;
    // Only the first child is looked at, and setLocked() relies on that when it addresses the fill
    // as first().
    const Pointer &first = children().first();
    return first->elementType() == SimulationComponentType && first->isActive();
}

StrokeDrawParameters Stroke::drawParameters() const
{
    StrokeDrawParameters parameters;
    parameters.width = m_effectiveRadius;
    parameters.lineStyle = m_brushLineStyle;
    parameters.renderMode = m_renderMode;
    parameters.depth = m_depth;
    if (m_meshing) {
        parameters.subdivisionCount = m_meshing->subdivisionCount();
        // A mesher with one control point per segment reports 0 streams; one with four reports 4.
        parameters.streamCount =
            m_meshing->controlPointsPerSegment() > 1 ? m_meshing->controlPointsPerSegment() : 0;
        parameters.meshLength = m_meshing->totalLength();
        parameters.longestSampleStep = m_meshing->longestSampleStep();
        parameters.blockBounds = m_meshing->blockBounds();
    }
    // Narrower in the draw context's half-size selection pass.
    const DrawContext *context = scene() ? scene()->drawContext() : nullptr;
    parameters.selectionPassScale = context ? context->selectionPassScale() : 1.0f;
    parameters.smudgeRadius = m_brushRadius;
    if (m_brush && m_brush->brushTexture)
        parameters.brushTextureWidth = float(m_brush->brushTexture->width());
    parameters.vertexBuffer = Meshing::sharedVertexBuffer();
    parameters.indexBuffer = Meshing::sharedIndexBuffer();
    return parameters;
}

} // namespace LibVellum
