/*
 * Dresses the tooth strokes of the active design layer with simulation fills and switches between
 * the simulated and the plain view. The fills are the first children of those strokes, so
 * applyTexture and setSimulationShown both start from activeDesignLayer and walk its children.
 * Placements are remembered per material folder and stroke id, which lets a fill return to its
 * place when a material is chosen again. The global whitening, highlights and brightness are kept
 * here and also pushed into static effect values that are shared beyond this layer.
 */
#include "scene/VirizSimulationLayer.h"

#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace LibVellum {

namespace {

// The material set's sub-folders in the order of texture units 0 to 3.
constexpr std::array<const char *, 4> ShadeFolders = {
    "NormalShade/NoHighlights",
    "Whitened/NoHighlights",
    "NormalShade/Highlights",
    "Whitened/Highlights",
};

constexpr float FillPlacementScale = 0.5f;
constexpr float FillEffectValue = 0.5f;

} // namespace

// The reset comes before the reads; otherwise the new layer would start from whatever values
// another layer had set last. It also changes the shared values for the effects already in use.
VirizSimulationLayer::VirizSimulationLayer()
{
    EffectTextureMix::resetSharedValues();
    m_globalWhitening = EffectTextureMix::sharedWhitening();
    m_globalHighlights = EffectTextureMix::sharedHighlights();
    m_globalBrightness = EffectTextureMix::sharedBrightness();
}

VirizSimulationLayer::~VirizSimulationLayer() = default;

int VirizSimulationLayer::elementType() const
{
    return VirizSimulationLayerType;
}

// The layer reports a default box because the fills hang below the tooth strokes, not below this
// layer.
AABB VirizSimulationLayer::localBounds() const
{
    return AABB();
}

// Teeth past the last one with images are mapped back to it: "17" and "18" give 16, "28" gives 26,
// "36" gives 35 and "47" gives 45. Numbers outside those ranges come back unchanged, so "15" stays
// 15 and "49" stays 49.
int VirizSimulationLayer::materialToothNumber(const QString &toothTag)
{
    bool isNumber = false;
    const int number = toothTag.toInt(&isNumber, 10);
    if (!isNumber)
        return 0;
    for (const int lastWithImages : {16, 26, 35, 45}) {
        // Integer division keeps the quadrant digit: 35 / 10 * 10 + 8 = 38.
        const int quadrantEnd = lastWithImages / 10 * 10 + 8;
        if (number > lastWithImages && number <= quadrantEnd)
            return lastWithImages;
    }
    return number;
}

// The scene's active content layer wins; the layer's own content layer serves when there is no
// scene or the scene has none active. Callers must handle an empty result.
std::shared_ptr<DesignLayer> VirizSimulationLayer::activeDesignLayer() const
{
    std::shared_ptr<ContentLayer> content = scene() ? scene()->activeContentLayer() : nullptr;
    if (!content)
        content = contentLayer();
    if (!content)
        return {};
    const QList<std::shared_ptr<DesignLayer>> designLayers = content->designLayers();
    const int index = content->activeDesignLayerIndex();
    if (index < 0 || index >= designLayers.size()) {
        qCWarning(lcVellum) << "The active design layer" << index << "is not one of"
                            << designLayers.size();
        return {};
    }
    return designLayers.at(index);
}

void VirizSimulationLayer::applyTexture(const QString &materialFolder)
{
    const std::shared_ptr<DesignLayer> designLayer = activeDesignLayer();
    if (!designLayer)
        return;
    QStringList keptTeeth;
    // A stroke is passed over without an error if it is open, has no children or has a first child
    // that is not a simulation component.
    const List strokes = designLayer->children();
    for (const Pointer &child : strokes) {
        if (child->elementType() != StrokeType)
            continue;
        const auto stroke = std::static_pointer_cast<Stroke>(child);
        if (!stroke->path()->isClosed())
            continue;
        // Recorded before the checks below, so a stroke without a fill, or without images in this
        // material, still carries the new folder.
        stroke->setTemplateBasePath(materialFolder);
        if (stroke->children().isEmpty())
            continue;
        const auto fill = std::dynamic_pointer_cast<SimulationComponent>(stroke->children().first());
        if (!fill)
            continue;

        const QString tooth = QString::number(materialToothNumber(stroke->toothTag()));
        std::array<QString, 4> paths;
        for (size_t unit = 0; unit < paths.size(); ++unit) {
            paths[unit] = QStringLiteral("%1/%2/%3%4.png")
                              .arg(materialFolder, QLatin1String(ShadeFolders[unit]), tooth,
                                   QStringLiteral("@2x"));
        }
        // A material without images of this tooth would leave the tooth without a fill, gone
        // from the simulation: it keeps the one it has.
        if (!std::all_of(paths.cbegin(), paths.cend(), [](const QString &path) { return QFileInfo::exists(path); })) {
            keptTeeth.append(stroke->toothTag());
            continue;
        }
        // Nothing is loaded until all four files are known to exist, so a fill never ends up with
        // shades from two materials because one file is absent. The array order is that of
        // ShadeFolders, and the four setters below depend on it.
        std::array<std::shared_ptr<Texture2D>, 4> shades;
        for (size_t unit = 0; unit < shades.size(); ++unit)
            shades[unit] = Texture2D::fromFile(paths[unit], FilterLinear, WrapClampToEdge);
        fill->setTexture(shades[0]);
        fill->setWhitenedTexture(shades[1]);
        fill->setHighlightsTexture(shades[2]);
        fill->setWhitenedHighlightsTexture(shades[3]);

        // The outline is mapped to scene coordinates because the centre of its bounding box
        // becomes the fill's position.
        Path outline;
        outline.assign(*stroke->path());
        outline.forEachPoint([&stroke](Vector2 &point) { point = stroke->mapToScene(point); });
        const int strokeId = int(stroke->elementId());
        // The first lookup for a folder and stroke yields a null entry, which leads to the default
        // placement below. That branch stores its result, so the next use of the same material
        // takes this one.
        if (const auto stored = componentTransform(materialFolder, strokeId)) {
            fill->setScale(stored->scale);
            fill->setAnchor(stored->anchor);
            fill->setPosition(stored->position);
            fill->setAngle(0.0f);
            fill->setAnchor(stored->anchor);
        } else {
            fill->setAnchor(Vector2(0.0f, 0.0f));
            fill->setPosition(outline.boundingBox().center);
            fill->setScale(Vector2(FillPlacementScale, FillPlacementScale));
            fill->setAngle(0.0f);
            setComponentTransform(materialFolder, strokeId, fill->anchor(), fill->scale(),
                                  fill->position(), fill->angle());
        }

        // The effect has to be created before the cast below, which looks for it through
        // fill->effect().
        fill->createTextureMixEffect();
        if (auto mix = std::dynamic_pointer_cast<EffectTextureMix>(fill->effect()))
            mix->setValue2AndNotify(FillEffectValue);
        EffectTextureMix::setSharedWhitening(0.5f);
        EffectTextureMix::setSharedHighlights(1.0f);
        EffectTextureMix::resetSharedValues();

        fill->emitTextureUpdated();
        markModified();
    }
    if (!keptTeeth.isEmpty()) {
        keptTeeth.sort();
        qCInfo(lcVellum).noquote() << "The material" << materialFolder << "has no images of the teeth"
                                   << keptTeeth.join(QStringLiteral(", ")) << "- they keep the fills they had";
    }
    // Emitted once per call, even if no tooth took the material, but not when there is no design
    // layer.
    Q_EMIT autoScaleRequested();
}

// Dropping the old connections first means that connecting the same layer twice does not deliver
// each signal twice. A null layer only disconnects.
void VirizSimulationLayer::connectDesignLayer(DesignLayer *designLayer)
{
    // Qt cannot disconnect by receiver slot alone, so the layer keeps its two connections.
    disconnect(m_designElementAdded);
    disconnect(m_designElementRemoved);
    if (!designLayer)
        return;
    m_designElementAdded = connect(designLayer, &SceneElement::childAdded, this,
                                   &VirizSimulationLayer::designElementWasAdded);
    m_designElementRemoved = connect(designLayer, &SceneElement::childRemoved, this,
                                     &VirizSimulationLayer::designElementWasRemoved);
}

void VirizSimulationLayer::designElementWasAdded(uint)
{
}

void VirizSimulationLayer::designElementWasRemoved(uint)
{
}

void VirizSimulationLayer::activateSimulation()
{
    setSimulationShown(true);
}

void VirizSimulationLayer::deactivateSimulation()
{
    setSimulationShown(false);
}

// Showing and hiding are not mirror images. Showing makes each fill active, selectable and, if it
// is a sprite, white. Hiding deactivates the fill and leaves its colour and selectability as they
// are.
void VirizSimulationLayer::setSimulationShown(bool shown)
{
    const std::shared_ptr<DesignLayer> designLayer = activeDesignLayer();
    if (!designLayer)
        return;
    const List strokes = designLayer->children();
    for (const Pointer &child : strokes) {
        const auto stroke = std::dynamic_pointer_cast<Stroke>(child);
        if (!stroke || stroke->children().isEmpty())
            continue;
        const Pointer fill = stroke->children().first();
        if (shown) {
            if (const auto sprite = std::dynamic_pointer_cast<Sprite>(fill))
                sprite->setColor(Color4ub::White);
            fill->setActive(true, true);
            fill->setSelectable(true, true);
            stroke->setSelectable(true, false);
        } else {
            fill->setActive(false, false);
            // Back in the plain view, a stroke without a colour cannot be selected.
            stroke->setSelectable(!stroke->hasNoColor(), false);
        }
    }
    // Reached only with a design layer; without one the call changes nothing at all, including
    // this layer's own active state.
    setActive(shown, false);

    const std::shared_ptr<ContentLayer> content = designLayer->contentLayer();
    if (!content)
        return;
    // The distortion strokes of a photo follow the simulation only while the photo's colour is
    // white; those of a tinted or absent photo keep their state.
    for (const std::shared_ptr<Sprite> &photo : {content->primaryPhoto(), content->secondaryPhoto()}) {
        if (!photo || !(photo->color() == Color4ub::White))
            continue;
        const List photoChildren = photo->children();
        for (const Pointer &child : photoChildren) {
            if (child->elementType() == DistortionStrokeType)
                child->setActive(shown, false);
        }
    }
}

// QMap's operator[] inserts what it does not find, so an unknown pair returns a null pointer that
// callers must test. Anything that walks componentTransforms() must expect null entries too.
std::shared_ptr<SimulationComponentTransform>
VirizSimulationLayer::componentTransform(const QString &materialFolder, int elementId)
{
    return m_componentTransforms[materialFolder][elementId];
}

void VirizSimulationLayer::setComponentTransform(const QString &materialFolder, int elementId,
                                                 const Vector2 &anchor, const Vector2 &scale,
                                                 const Vector2 &position, float angle)
{
    // Fills in the null entry a lookup may have left. An existing record is changed in place, so
    // holders of its pointer see the new values.
    std::shared_ptr<SimulationComponentTransform> &entry =
        m_componentTransforms[materialFolder][elementId];
    if (!entry)
        entry = std::make_shared<SimulationComponentTransform>();
    entry->anchor = anchor;
    entry->scale = scale;
    entry->position = position;
    entry->angle = angle;
}

// Can be defined here rather than in the header because only the three setters below use it. The
// value is stored as given, with no clamping.
template <typename Apply>
void VirizSimulationLayer::setGlobalValue(float &field, float value, Apply apply)
{
    field = value;
    apply(value);
    markModified();
}

// Whitening and brightness each go to two effect classes and highlights to one, so a fill drawn
// with either effect follows the same setting.
void VirizSimulationLayer::setGlobalWhitening(float whitening)
{
    setGlobalValue(m_globalWhitening, whitening, [](float value) {
        EffectWhitening::setSharedWhitening(value);
        EffectTextureMix::setSharedWhitening(value);
    });
}

void VirizSimulationLayer::setGlobalHighlights(float highlights)
{
    setGlobalValue(m_globalHighlights, highlights,
                   [](float value) { EffectTextureMix::setSharedHighlights(value); });
}

void VirizSimulationLayer::setGlobalBrightness(float brightness)
{
    setGlobalValue(m_globalBrightness, brightness, [](float value) {
        EffectTextureMix::setSharedBrightness(value);
        EffectWhitening::setSharedLightness(value);
    });
}

} // namespace LibVellum
