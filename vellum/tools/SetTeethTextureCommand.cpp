/*
 * Switches the texture of tooth fills in both directions through one route: redo hands the new
 * path and undo the old one to applyTexture, which picks the material or the photo branch by the
 * path's prefix. The old path is read from the scene during construction, so the command has to be
 * made before the fills change. The design layer is held weakly and looked up again on each use;
 * once it is gone, redo and undo change nothing. Photo placements are stored in the simulation
 * layer, not in the command, so a later command can find them again.
 */
#include "tools/SetTeethTextureCommand.h"

#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"

namespace LibVellum {

namespace {

// Enlarges the default scale at a first placement: a scale of 1.0 is set and stored as 1.2. A
// stored scale already contains the factor and is not multiplied again.
constexpr float PhotoFillScaleFactor = 1.2f;

// An empty path does not match and would count as a photo, which is why applyTexture turns empty
// paths away first.
bool isMaterialFolder(const QString &path)
{
    return path.startsWith(QLatin1String(":/"));
}

} // namespace

SetTeethTextureCommand::SetTeethTextureCommand(const std::weak_ptr<DesignLayer> &designLayer,
                                               const QList<ElementId> &toothStrokeIds,
                                               const QString &texturePath, const Vector2 &anchor,
                                               const Vector2 &position, float angle,
                                               const Vector2 &scale,
                                               const StrokeAnchors &strokeAnchors)
    : m_newTexturePath(texturePath)
    , m_anchor(anchor)
    , m_position(position)
    , m_scale(scale)
    , m_angle(angle)
    , m_strokeAnchors(strokeAnchors)
    , m_designLayer(designLayer)
    , m_toothStrokeIds(toothStrokeIds)
{
    // Has to run after the initializers, because the lookup reads both m_designLayer and
    // m_newTexturePath.
    m_oldTexturePath = currentTexturePath();
}

SetTeethTextureCommand::~SetTeethTextureCommand() = default;

// The texture of the last closed stroke that has a fill: its photo, else its material folder.
// A photo goes to the upper teeth only, so a switch to one looks only at those: a lower tooth
// keeps its material under any photo and says nothing about what undo should bring back.
// A stroke's material folder comes from the scene file and counts only as a resource path.
QString SetTeethTextureCommand::currentTexturePath() const
{
    const std::shared_ptr<DesignLayer> designLayer = m_designLayer.lock();
    if (!designLayer)
        return {};
    const bool upperTeethOnly = !isMaterialFolder(m_newTexturePath);
    const SceneElement::List children = designLayer->children();
    // The first match from the back ends the search, even when it yields no usable path; earlier
    // children are not asked.
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if ((*child)->elementType() != StrokeType)
            continue;
        const auto stroke = std::static_pointer_cast<Stroke>(*child);
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*stroke);
        // With a photo as the new texture, a stroke tagged "36" is passed over while one tagged
        // "16" can answer.
        if (!stroke->path()->isClosed() || !fill || (upperTeethOnly && isLowerTooth(stroke->toothTag())))
            continue;
        // Tiles come before the folder: applyPhotoTexture sets them on the fill and does not
        // itself touch the stroke's folder, which may still name an earlier material.
        if (const Texture2DSplit *tiles = fill->tiledTexture())
            return tiles->coordinator()->sourcePath();
        const QString folder = stroke->templateBasePath();
        if (isMaterialFolder(folder))
            return folder;
        if (!folder.isEmpty()) {
            qCWarning(lcVellum) << "Ignoring the material folder" << folder << "of stroke"
                                << stroke->elementId() << ": not a resource path";
        }
        // An empty old path makes undo leave the fills as they are.
        return {};
    }
    return {};
}

// Refusing every merge keeps two switches in a row as two undo steps.
bool SetTeethTextureCommand::mergeWith(const Pointer &)
{
    return false;
}

void SetTeethTextureCommand::redo()
{
    applyTexture(m_newTexturePath);
}

void SetTeethTextureCommand::undo()
{
    applyTexture(m_oldTexturePath);
}

// The length test rejects other spellings of a number: "038" parses to 38 but has three
// characters. "39" and "40" fall between the ranges. An empty or non-numeric tag is not a lower
// tooth, so its fill does receive a photo.
bool SetTeethTextureCommand::isLowerTooth(const QString &toothTag)
{
    bool isNumber = false;
    const int number = toothTag.toInt(&isNumber, 10);
    if (!isNumber || toothTag.size() != 2)
        return false;
    return (number >= 31 && number <= 38) || (number >= 41 && number <= 48);
}

// Climbs from the design layer to its content layer and finds the simulation layer there by key.
// The result is empty if any step fails, and callers then return without changing anything.
std::shared_ptr<VirizSimulationLayer> SetTeethTextureCommand::simulationLayer() const
{
    const std::shared_ptr<DesignLayer> designLayer = m_designLayer.lock();
    if (!designLayer)
        return {};
    const auto content = std::dynamic_pointer_cast<ContentLayer>(designLayer->parent());
    if (!content)
        return {};
    return std::dynamic_pointer_cast<VirizSimulationLayer>(content->elementByKey(SimulationLayerKey));
}

void SetTeethTextureCommand::applyTexture(const QString &path)
{
    // Nothing to go back to when the fills showed no texture the command could name.
    if (path.isEmpty())
        return;
    if (isMaterialFolder(path))
        applyMaterialTexture(path);
    else
        applyPhotoTexture(path);
}

void SetTeethTextureCommand::applyMaterialTexture(const QString &materialFolder)
{
    const std::shared_ptr<VirizSimulationLayer> layer = simulationLayer();
    if (!layer)
        return;
    layer->applyTexture(materialFolder);
    // The reset comes before the reads below, so the layer is given the reset values and not those
    // left over from the previous texture.
    EffectTextureMix::resetSharedValues();
    layer->setGlobalWhitening(EffectTextureMix::sharedWhitening());
    layer->setGlobalHighlights(EffectTextureMix::sharedHighlights());
    layer->setGlobalBrightness(EffectTextureMix::sharedBrightness());
}

void SetTeethTextureCommand::applyPhotoTexture(const QString &photoPath)
{
    const std::shared_ptr<VirizSimulationLayer> layer = simulationLayer();
    const std::shared_ptr<DesignLayer> designLayer = m_designLayer.lock();
    // Both layers are checked before the loop, so a missing one leaves every fill untouched.
    if (!layer || !designLayer)
        return;
    const SceneElement::List children = designLayer->children();
    for (const SceneElement::Pointer &child : children) {
        if (child->elementType() != StrokeType)
            continue;
        const auto stroke = std::static_pointer_cast<Stroke>(child);
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*stroke);
        if (!fill || isLowerTooth(stroke->toothTag()))
            continue;
        // Empties these three before the effect is created and the photo is set, so that none set
        // for the previous texture is carried over.
        fill->setWhitenedTexture({});
        fill->setHighlightsTexture({});
        fill->setWhitenedHighlightsTexture({});
        fill->createWhiteningEffect();
        fill->setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::CacheCoordinator(photoPath)));
        // Has to follow setTiledTexture, because the placement key is read from the fill's tiles.
        placePhotoFill(*layer, *stroke, *fill);
    }
    EffectWhitening::resetSharedValues();
    layer->setGlobalWhitening(EffectWhitening::sharedWhitening());
    layer->setGlobalBrightness(EffectWhitening::sharedLightness());
}

// A tooth goes back to where it was under this photo; the first time, the defaults place it and
// the placement is stored for the next time.
void SetTeethTextureCommand::placePhotoFill(VirizSimulationLayer &layer, const Stroke &stroke,
                                            SimulationComponent &fill)
{
    // Photo path and stroke id together name a placement, so one tooth can keep a different
    // placement under each photo.
    const QString key = fill.tiledTexture()->coordinator()->sourcePath();
    const ElementId strokeId = stroke.elementId();
    if (const auto stored = layer.componentTransform(key, int(strokeId))) {
        fill.setScale(stored->scale);
        fill.setAnchor(stored->anchor);
        fill.setPosition(stored->position);
        fill.setAngle(stored->angle);
        return;
    }
    fill.setAnchor(m_anchor);
    fill.setPosition(m_position);
    fill.setAngle(m_angle);
    fill.setAnchor(m_strokeAnchors[strokeId]);
    fill.setScale(m_scale * PhotoFillScaleFactor);
    // Reads the values back from the fill, so the stored placement is what the fill holds,
    // enlarged scale included.
    layer.setComponentTransform(key, int(strokeId), fill.anchor(), fill.scale(), fill.position(),
                                fill.angle());
}

} // namespace LibVellum
