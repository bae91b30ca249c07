#pragma once

// A whole design made in code, shared by the scene-file tests and the scene-file benchmark: two
// content layers with photo sprites, tooth outlines with fills, the smile simulation layer, a
// smudge stroke with a sampled brush on the first photo, a sprite with mask outlines, the lip
// mask layers with an outline and a mouth shadow on the first, two guide lines with their handles and labels, a proportion guide with its smile
// curve, two ruler dimensions and a proportion caliper.

#include "render/Texture2D.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Meshing.h"
#include "scene/MouthShadow.h"
#include "scene/ProportionGuide.h"
#include "scene/ProportionMeasurmentCaliper.h"
#include "scene/RulerDimension.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/ToothDefaults.h"
#include "scene/VirizSimulationLayer.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <memory>

namespace SceneDesign {

inline const QString FirstMaterial = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");
inline const QString SecondMaterial = QStringLiteral(":/SimulationMaterials/GMR-Lumina");

struct Options
{
    // Up to 32 teeth, tagged 11 to 18, 21 to 28, 31 to 38 and 41 to 48 in turn.
    int teeth = 8;
    int pointsPerTooth = 24;
    // The photo files of the primary and secondary sprite of the first content layer, then of
    // the second; a missing or empty entry leaves that sprite without a tiled photo.
    QStringList photos;
    // The fills' material images lie under this folder, the data root of the save.
    QString dataRoot;
};

inline QString toothTag(int index)
{
    return QString::number(index / 8 + 1) + QString::number(index % 8 + 1);
}

// A closed oval of the given number of points around (cx, 0).
inline void appendOval(LibVellum::Path &path, float cx, int points, float rx, float ry)
{
    for (int i = 0; i < points; ++i) {
        const float a = 6.2831853f * float(i) / float(points);
        path.append(Vector2(cx + rx * std::cos(a), ry * std::sin(a)));
    }
    path.setClosed(true);
}

inline std::shared_ptr<LibVellum::Sprite> photoSprite(int tag, const QString &photo)
{
    auto sprite = std::make_shared<LibVellum::Sprite>();
    sprite->setSize(1200, 800);
    sprite->setPhotoTag(tag);
    if (!photo.isEmpty())
        sprite->setPhotoSource(photo);
    return sprite;
}

inline void addTeeth(const Options &options, LibVellum::DesignLayer &design,
                     LibVellum::VirizSimulationLayer &simulation)
{
    using namespace LibVellum;
    // One brush shared by every tooth: the file holds it once and refers to it after.
    auto brush = std::make_shared<BrushDefinitionV2>();
    brush->meshingType = Meshing::CMRSplineMeshing;
    brush->color = Color4ub(240, 235, 220, 255);
    brush->radiusBounds = Vector2(0.5f, 3.0f);

    for (int i = 0; i < options.teeth; ++i) {
        const QString tag = toothTag(i);
        auto tooth = std::make_shared<Stroke>(Meshing::CMRSplineMeshing);
        appendOval(*tooth->path(), 100.0f * float(i), options.pointsPerTooth, 40.0f, 60.0f);
        tooth->setUserTag(tag);
        tooth->setBrush(brush);
        tooth->setBrushRadius(1.5f + 0.125f * float(i));
        tooth->setBrushColor(Color4ub(quint8(200 + i), 100, 50, 255));
        tooth->setTemplateBasePath(FirstMaterial);
        tooth->setToothParameters(ToothDefaults::forToothTag(tag));
        design.addChild(tooth);

        SimulationtexTextureInfo info;
        info.texturePath = options.dataRoot + QStringLiteral("/SimulationMaterials/GMR-Frenalto/tooth%1.png").arg(tag);
        info.scale = Vector2(1.0f + 0.0625f * float(i), 0.75f);
        info.angle = 0.03125f * float(i);
        info.adjustPosition = i % 2 == 0;
        info.position = Vector2(float(i), -2.5f);
        auto fill = std::make_shared<SimulationComponent>(tooth->elementId(), info);
        fill->setScale(Vector2(0.5f + 0.125f * float(i), 1.0f));
        fill->setAnchor(Vector2(2.0f, float(i)));
        fill->storeTransforms();
        // All three variants, the whitened one only, or none.
        if (i % 3 != 2)
            fill->setWhitenedTexture(std::make_shared<Texture2D>(FirstMaterial + QStringLiteral("/whitened%1.png").arg(tag)));
        if (i % 3 == 0) {
            fill->setHighlightsTexture(std::make_shared<Texture2D>(FirstMaterial + QStringLiteral("/highlights.png")));
            fill->setWhitenedHighlightsTexture(std::make_shared<Texture2D>(FirstMaterial + QStringLiteral("/both.png")));
        }
        tooth->addChild(fill);

        const int id = int(tooth->elementId());
        simulation.setComponentTransform(FirstMaterial, id, Vector2(1.0f, 2.0f), Vector2(0.5f, 0.5f),
                                         Vector2(10.0f * float(i), -4.0f), 0.25f);
        // Asking for a tooth without a transform leaves a null entry, as the editor's look-ups do.
        if (i == 1)
            simulation.componentTransform(SecondMaterial, id);
        else
            simulation.setComponentTransform(SecondMaterial, id, Vector2(), Vector2(2.0f, 2.0f),
                                             Vector2(float(i), 1.0f), -0.5f);
    }
    design.ensureStackingOrder();
}

// The design as the editor holds it before a save: the boxes of the stroke paths cached, every
// content layer with its standard sub-layers.
inline std::shared_ptr<LibVellum::Scene> build(const Options &options)
{
    using namespace LibVellum;
    auto scene = std::make_shared<Scene>();
    for (int index = 0; index < 2; ++index) {
        const auto layer = scene->newContentLayer();
        layer->setTag(index);
        layer->setPrimaryPhoto(photoSprite(2 * index, options.photos.value(2 * index)));
        layer->setSecondaryPhoto(photoSprite(2 * index + 1, options.photos.value(2 * index + 1)));
    }

    const auto first = scene->contentLayerAt(0);
    const auto design = first->designLayers().constFirst();
    auto simulation = std::make_shared<VirizSimulationLayer>();
    simulation->setKey(SimulationLayerKey);
    first->addElement(simulation);
    appendOval(simulation->maskStrokePath(), 350.0f, 16, 420.0f, 90.0f);
    simulation->setGlobalWhitening(0.25f);
    simulation->setGlobalHighlights(0.75f);
    simulation->setGlobalBrightness(0.625f);
    addTeeth(options, *design, *simulation);

    auto smudge = std::make_shared<DistortionStroke>();
    for (int i = 0; i < 12; ++i)
        smudge->path()->append(Vector2(20.0f * float(i), 5.0f * float(i % 3)));
    auto sampled = std::make_shared<BrushDefinitionV2>();
    sampled->isSampledTextureBrush = true;
    sampled->textureCenter = Vector2(7.0f, 8.0f);
    sampled->textureRotation = 0.75f;
    sampled->textureZoom = 1.5f;
    sampled->textureWidth = 96;
    sampled->textureHeight = 64;
    smudge->setBrush(sampled);
    first->primaryPhoto()->addChild(smudge);

    auto masked = std::make_shared<Sprite>();
    masked->setSize(64, 32);
    masked->setColor(Color4ub(10, 20, 30, 40));
    masked->setInnerMaskColor(Color4ub(255, 0, 0, 255));
    masked->setOuterMaskColor(Color4ub(0, 0, 255, 128));
    Path lip;
    appendOval(lip, 0.0f, 10, 30.0f, 12.0f);
    masked->addMaskPath(lip, {});
    Path open;
    open.append(Vector2(0.0f, 0.0f));
    open.append(Vector2(5.0f, 8.0f));
    masked->addMaskPath(open, {});
    scene->contentLayerAt(1)->addElement(masked);

    for (int i = 0; i < scene->contentLayerCount(); ++i) {
        const auto layer = scene->contentLayerAt(i);
        layer->ensureStandardLayers();
    }
    const auto mask = first->maskLayer();
    Path outline;
    appendOval(outline, 300.0f, 12, 200.0f, 60.0f);
    mask->setMaskPath(outline);
    auto shadow = std::make_shared<MouthShadow>();
    shadow->setKey(MouthShadowKey);
    shadow->setParent(std::weak_ptr<SceneElement>(mask), true);
    first->registerKey(shadow, MouthShadowKey);

    // The two guide lines of the default guide set, each with its handle and label, and the
    // proportion guide on the midline with its smile curve.
    ElementId midlineId = 0;
    for (const int orientation : {GuideLine::Vertical, GuideLine::Horizontal}) {
        auto guide = std::make_shared<GuideLine>(orientation);
        guide->setupHandles({});
        guide->setLabel(orientation == GuideLine::Vertical ? QStringLiteral("Midline") : QStringLiteral("Occlusal"));
        guide->setLinePosition(orientation == GuideLine::Vertical ? 320.0f : 240.0f);
        first->guidesLayer()->addChild(guide);
        if (orientation == GuideLine::Vertical)
            midlineId = guide->elementId();
    }
    auto proportions = std::make_shared<ProportionGuide>(midlineId);
    proportions->createParts({}, {});
    first->guidesLayer()->addChild(proportions);
    proportions->setCentralWidth(80.0f);
    proportions->createVirizCurve();

    auto caliper = ProportionMeasurmentCaliper::create();
    caliper->setHandleDists({120.0f, 80.0f});
    caliper->invalidate();
    first->guidesLayer()->addChild(caliper);

    for (const auto &[start, end] : {std::pair(Vector2(100.0f, 50.0f), Vector2(300.0f, 80.0f)),
                                     std::pair(Vector2(-20.0f, 0.0f), Vector2(-20.0f, 160.0f))}) {
        auto dimension = std::make_shared<RulerDimension>(start, end);
        dimension->invalidate();
        first->measuresLayer()->addChild(dimension);
    }
    const auto cacheBoxes = [](const SceneElement::Pointer &element, const auto &self) -> void {
        if (const auto stroke = std::dynamic_pointer_cast<Stroke>(element))
            stroke->path()->boundingBox();
        for (const SceneElement::Pointer &child : element->children())
            self(child, self);
    };
    for (int i = 0; i < scene->contentLayerCount(); ++i)
        cacheBoxes(scene->contentLayerAt(i), cacheBoxes);
    // The frontal photo's layer is shown, its other photo hidden.
    scene->setActiveContentLayer(first);
    first->secondaryPhoto()->setActive(false, false);
    return scene;
}

} // namespace SceneDesign
