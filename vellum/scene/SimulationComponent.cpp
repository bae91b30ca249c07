/*
 * Keeps a sprite's mask and shade textures in step with its parent stroke. The stroke's signals
 * arrive queued and at most raise a flag; the next Update() does the rebuild, mapping the outline
 * into scene space, and render() binds the shades before the sprite draws. The copy of the
 * stroke's path refreshed at each rebuild is what later notifications are compared with.
 * Connecting needs a parent stroke, so Update() keeps calling invalidate() until one is found.
 */
#include "scene/SimulationComponent.h"

#include "render/EffectTextureMix.h"
#include "render/GraphicsDevice.h"
#include "render/LibraryGlobals.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/Stroke.h"

namespace LibVellum {

SimulationComponent::SimulationComponent(ElementId associatedStrokeId,
                                         const SimulationtexTextureInfo &textureInfo)
    : m_associatedStrokeId(associatedStrokeId)
    , m_textureInfo(textureInfo)
{
}

SimulationComponent::SimulationComponent()
    : SimulationComponent(0, SimulationtexTextureInfo())
{
}

SimulationComponent::~SimulationComponent() = default;

std::shared_ptr<SimulationComponent> SimulationComponent::ofStroke(const SceneElement &stroke)
{
    if (stroke.children().isEmpty())
        return {};
    return std::dynamic_pointer_cast<SimulationComponent>(stroke.children().constFirst());
}

int SimulationComponent::elementType() const
{
    return SimulationComponentType;
}

std::shared_ptr<Stroke> SimulationComponent::parentStroke() const
{
    const Pointer owner = parent();
    // The type code is checked before the static cast, so a parent that answers another code, such
    // as DistortionStrokeType, gives null.
    if (!owner || owner->elementType() != StrokeType)
        return {};
    return std::static_pointer_cast<Stroke>(owner);
}

void SimulationComponent::invalidate()
{
    Sprite::invalidate();
    const std::shared_ptr<Stroke> stroke = parentStroke();
    // Without a stroke the connected flag stays false, so Update() calls this again on the next
    // frame.
    if (!stroke)
        return;
    // Callers may invalidate a connected fill again; one delivery per change is enough.
    const auto connection = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(stroke.get(), &Stroke::strokePathModified, this,
            &SimulationComponent::parentStrokeModified, connection);
    connect(stroke.get(), &Stroke::strokeBoundsChanged, this,
            &SimulationComponent::parentStrokeModified, connection);
    if (auto mix = std::dynamic_pointer_cast<EffectTextureMix>(effect())) {
        connect(mix.get(), &EffectTextureMix::effectValuesChanged, this,
                &SimulationComponent::effectValuesChanged, connection);
    }
    m_signalsConnected = true;
    m_strokePathCopy.assign(*stroke->path());
    m_needsPathUpdate = true;
}

void SimulationComponent::Update(const std::shared_ptr<const RenderPanel> &panel,
                                 const DrawContext *context)
{
    // A shade whose file does not read now stays assigned and is tried again next frame.
    for (std::shared_ptr<Texture2D> &texture : m_shades) {
        // Zero width marks a shade without pixels; one with no source path has nothing to be read
        // from and is left alone.
        if (!texture || texture->sourcePath().isEmpty() || texture->width() > 0)
            continue;
        auto loaded = Texture2D::fromFile(texture->sourcePath(), FilterLinear, WrapClampToEdge);
        if (loaded && loaded->width() > 0)
            texture = std::move(loaded);
    }
    // Connecting also raises the path flag, so the mask is built further down in this same call.
    if (!m_signalsConnected)
        invalidate();
    if (m_needsPathUpdate) {
        m_needsPathUpdate = false;
        const std::shared_ptr<Stroke> stroke = parentStroke();
        if (!stroke)
            return;
        rebuildMaskPath(*stroke);
    }
    Sprite::Update(panel, context);
}

void SimulationComponent::rebuildMaskPath(const Stroke &stroke)
{
    // Kept in the stroke's own coordinates, unlike the outline below, because
    // parentStrokeModified() compares it with the stroke's path point by point.
    m_strokePathCopy.assign(*stroke.path());
    Path outline;
    outline.assign(*stroke.path());
    outline.forEachPoint([&stroke](Vector2 &point) { point = stroke.mapToScene(point); });
    outline.setClosed(true);
    outline.resample(MaskPathPoints);
    // Slot 0 is reused, so repeated rebuilds replace this mask and do not pile up new ones.
    if (maskPathCount() > 0)
        setMaskPath(0, outline);
    else
        addMaskPath(outline, {});
}

void SimulationComponent::parentStrokeModified()
{
    // Delivery is queued, so the fill may have lost its stroke by the time this runs.
    const std::shared_ptr<Stroke> stroke = parentStroke();
    if (!stroke)
        return;
    const Path &outline = *stroke->path();
    if (outline.pointCount() != m_strokePathCopy.pointCount()) {
        m_needsPathUpdate = true;
        return;
    }
    bool moved = false;
    for (int i = 0; i < outline.pointCount() && !moved; ++i)
        moved = outline.pointAt(i) != m_strokePathCopy.pointAt(i);
    // Moved points count only together with a change of closedness: with 12 points on both sides,
    // one moved point and a newly closed path raise the flag, while a move alone does not.
    if (moved && outline.isClosed() != m_strokePathCopy.isClosed())
        m_needsPathUpdate = true;
}

void SimulationComponent::render(RenderBuffer *buffer)
{
    // Every shade unit is bound, so the mix never samples what an earlier fill left there: a
    // shade without pixels shows as the normal shade.
    if (GraphicsDevice *device = GraphicsDevice::instance()) {
        for (ShadeUnit unit : {WhitenedUnit, HighlightsUnit, WhitenedHighlightsUnit}) {
            const std::shared_ptr<Texture2D> &own = shade(unit);
            device->bindTexture(int(unit), own && own->width() > 0 ? own : texture());
        }
    }
    Sprite::render(buffer);
}

void SimulationComponent::setShade(ShadeUnit unit, const std::shared_ptr<Texture2D> &texture)
{
    m_shades[size_t(unit - WhitenedUnit)] = texture;
}

void SimulationComponent::setWhitenedTexture(const std::shared_ptr<Texture2D> &texture)
{
    setShade(WhitenedUnit, texture);
}

void SimulationComponent::setHighlightsTexture(const std::shared_ptr<Texture2D> &texture)
{
    setShade(HighlightsUnit, texture);
}

void SimulationComponent::setWhitenedHighlightsTexture(const std::shared_ptr<Texture2D> &texture)
{
    setShade(WhitenedHighlightsUnit, texture);
}

void SimulationComponent::storeTransforms()
{
    // Scale comes first and anchor second; a later call under the same id replaces the earlier
    // pair.
    m_storedTransforms.insert(textureId(), {scale(), anchor()});
}

QString SimulationComponent::textureId() const
{
    if (const Texture2DSplit *tiles = tiledTexture()) {
        QString source = tiles->coordinator()->sourcePath();
        const QString root = dataRootPath();
        // With root /data, /data/a/b.png becomes /a/b.png, so the id of a file below the root does
        // not depend on where the root lies.
        if (!root.isEmpty() && source.startsWith(root))
            source.remove(0, root.size());
        return source;
    }
    return QString::number(texture() ? texture()->textureId() : 0u);
}

void SimulationComponent::emitTextureUpdated()
{
    if (const Pointer owner = parent())
        Q_EMIT simulationComponentTextureUpdated(owner->elementId());
}

} // namespace LibVellum
