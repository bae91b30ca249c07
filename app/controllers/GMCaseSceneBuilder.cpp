/*
 * Builds the scenes that show a case's photos and upgrades scenes of an older layout. A scene
 * starts with one content layer; photo sprites go in first, because applying the calibration reads
 * them back from that layer to set angle, scale, anchor and position. Guides, design strokes and
 * calibration lines are then added on top, depending on the scene wanted. The builder shares one
 * calibration record with its creator and only reads it, so a later build sees changes made to the
 * record meanwhile. The two migration methods work in place on the first content layer of an
 * existing scene.
 */
#include "controllers/GMCaseSceneBuilder.h"

#include "GMLogging.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/RequiredImageType.h"

#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/TextureRegistry.h"
#include "scene/CalibrationLine.h"
#include "scene/Color4ub.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/ElementId.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Path.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"

#include <QDir>

#include <numbers>

using namespace LibVellum;

namespace {

// Guides sit just above the photos and design strokes.
constexpr float GuideDepth = 2e-6f;
// Shorter scale measures say nothing about the scale.
constexpr double ShortestScaleMeasure = 1e-5;
// Starting distance of the two eye guides from the midline: with the midline at x = 500 they stand
// at 300 and 700. The two heights below are fixed as well and do not depend on the photo.
constexpr float FaceGuideSideOffset = 200.0f;
constexpr float LipCommissureGuideY = 800.0f;
constexpr float PupilsGuideY = 200.0f;
// Keys of elements that scenes kept before the guides layer existed: all but 8 move into it.
constexpr int LegacyGuideKeys[] = {4, 5, 6, 7, 8, 13};
// The element with this key is taken out of the content layer like the others, but it is not added
// to the guides layer, so it leaves the scene.
constexpr int DroppedLegacyGuideKey = 8;

std::shared_ptr<Texture2D> handleTexture(int key)
{
    return TextureRegistry::instance()->texture(key, 0);
}

// The path given here stays readable through the sprite's tiled texture and its coordinator.
// orientationKey depends on that to find the photo's base orientation later.
std::shared_ptr<Sprite> newPhotoSprite(const QString &path)
{
    auto sprite = std::make_shared<Sprite>();
    sprite->setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::CacheCoordinator(path)));
    sprite->setColor(Color4ub::White);
    sprite->setSelectable(false, true);
    sprite->setShowLoadingIndicator(true);
    return sprite;
}

// The calibration record keeps base orientations by the photo's path inside the case folder.
QString orientationKey(const Sprite &photo)
{
    // A sprite without a tiled texture gives an empty path and therefore an empty key. Separators
    // are normalised first, because the search below looks for forward slashes.
    const Texture2DSplit *tiles = photo.tiledTexture();
    const QString path = tiles ? QDir::fromNativeSeparators(tiles->coordinator()->sourcePath()) : QString();
    const QString folder = QStringLiteral("/requiredImages/");
    // The last match counts, so a parent folder of the same name does no harm:
    // "/requiredImages/a/requiredImages/front.jpg" gives "requiredImages/front.jpg". A path
    // without the folder becomes the key unchanged.
    const qsizetype cut = path.lastIndexOf(folder);
    if (cut < 0)
        return path;
    return QStringLiteral("requiredImages/") + path.mid(cut + folder.size());
}

float quarterTurnsAngle(int quarterTurns)
{
    // One quarter turn gives about 1.571 and three give about 4.712. The result is not wrapped, so
    // a negative count simply turns the other way.
    return float(quarterTurns * std::numbers::pi / 2.0);
}

float degreesToRadians(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

Vector2 toVector(const QPointF &point)
{
    return Vector2(float(point.x()), float(point.y()));
}

// The builders take the new layer with activeContentLayer(), while applyPhotoCalibration asks for
// layer 0. Both must be the same layer, which holds as long as the scene starts with just this
// one.
std::shared_ptr<Scene> newSceneWithContentLayer()
{
    auto scene = std::make_shared<Scene>();
    scene->newContentLayer();
    return scene;
}

} // namespace

// A null record is replaced by a default one, so m_calibration is never null and the methods below
// use it without a check.
GMCaseSceneBuilder::GMCaseSceneBuilder(std::shared_ptr<GMCaseCalibrationInfo> calibration)
    : m_calibration(calibration ? std::move(calibration) : std::make_shared<GMCaseCalibrationInfo>())
{
}

// The guides layer is added even without guides, and stays empty then. The design layer goes in
// before it.
std::shared_ptr<Scene> GMCaseSceneBuilder::buildDesignScene(const QString &primaryPath,
                                                            const QString &secondaryPath,
                                                            bool withGuides) const
{
    const std::shared_ptr<Scene> scene = buildCalibratedPhotosScene(primaryPath, secondaryPath);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    layer->addChild(std::make_shared<DesignLayer>());
    auto guides = std::make_shared<GuidesLayer>();
    guides->setKey(GuidesLayerKey);
    layer->addChild(guides);
    if (withGuides) {
        // The order matters: the proportion guide looks up the midline that the first call adds,
        // and without a midline it is silently left out.
        addDefaultGuideLines(guides);
        addProportionGuide(guides);
        // The guides came after the guides layer joined the content layer: the layer's key
        // lookup, which the mirror's midline uses, learns of them only here.
        layer->registerKey(guides, GuidesLayerKey);
    }
    return scene;
}

// Shows a single photo with its stored rotation already applied, so that the user continues from
// the last setting. The guides here are the five labelled face guides, not the default pair used
// by the design scene.
std::shared_ptr<Scene> GMCaseSceneBuilder::buildRotationCalibrationScene(const QString &photoPath,
                                                                         bool withGuides) const
{
    const std::shared_ptr<Scene> scene = newSceneWithContentLayer();
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    addPhotoSprite(layer, photoPath, QString());
    applyPhotoCalibration(scene, m_calibration);
    // An empty path adds no sprite, so the layer may have no primary photo to tag.
    if (const auto photo = layer->primaryPhoto())
        photo->setPhotoTag(RequiredFrontal);
    if (!withGuides)
        return scene;

    auto guides = std::make_shared<GuidesLayer>();
    guides->setKey(GuidesLayerKey);
    layer->addChild(guides);
    // Only the x position of the midline is stored in the calibration; the eye guides are derived
    // from it. The coordinate a guide does not need is passed as 0.
    const float midlineX = m_calibration->midlineX();
    addGuideLine(guides, FacialMidlineKey, GuideLine::Vertical, midlineX, 0, tr("Midline"));
    addGuideLine(guides, RightEyeGuideKey, GuideLine::Vertical, midlineX - FaceGuideSideOffset, 0,
                 tr("Right Eye"));
    addGuideLine(guides, LeftEyeGuideKey, GuideLine::Vertical, midlineX + FaceGuideSideOffset, 0,
                 tr("Left Eye"));
    addGuideLine(guides, LipCommissureGuideKey, GuideLine::Horizontal, 0, LipCommissureGuideY,
                 tr("Lip Commissure"));
    addGuideLine(guides, PupilsGuideKey, GuideLine::Horizontal, 0, PupilsGuideY, tr("Pupils"));
    return scene;
}

// The retracted photo takes the secondary slot although it is alone here, because the calibration
// keeps separate values for that slot. Unlike in buildCalibratedPhotosScene, it is not hidden.
std::shared_ptr<Scene> GMCaseSceneBuilder::buildRetractedScene(const QString &retractedPath) const
{
    const std::shared_ptr<Scene> scene = newSceneWithContentLayer();
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    addPhotoSprite(layer, QString(), retractedPath);
    if (const auto photo = layer->secondaryPhoto())
        photo->setPhotoTag(RequiredRetracted);

    // The photo is matched on this page: show it without the stored match.
    const auto unmatched = std::make_shared<GMCaseCalibrationInfo>(*m_calibration);
    // These resets go to a copy, since the original is shared and must keep the stored match. The
    // photo's quarter turns and the scale measure remain in the copy and still apply. The null
    // position makes applyPhotoCalibration leave the sprite where it is.
    unmatched->setSecondaryRotation(0);
    unmatched->setSecondaryPos(QPointF());
    unmatched->setSecondaryAnchorPos(QPointF());
    unmatched->setSecondaryScale(1.0f);
    applyPhotoCalibration(scene, unmatched);

    addCalibrationLine(scene, m_calibration->secondaryMatchLine());
    return scene;
}

// Counterpart of buildRetractedScene: this scene carries the line drawn on the frontal photo, that
// one the line drawn on the retracted photo. The retracted photo is present here with its stored
// match, but starts hidden.
std::shared_ptr<Scene> GMCaseSceneBuilder::buildRetractedMatchScene(const QString &frontalPath,
                                                                    const QString &retractedPath) const
{
    const std::shared_ptr<Scene> scene = buildCalibratedPhotosScene(frontalPath, retractedPath);
    addCalibrationLine(scene, m_calibration->primaryMatchLine());
    return scene;
}

// Common base of the design and the match scene. Either path may be empty; the slot then has no
// sprite and the steps for it are skipped.
std::shared_ptr<Scene> GMCaseSceneBuilder::buildCalibratedPhotosScene(const QString &frontalPath,
                                                                      const QString &retractedPath) const
{
    const std::shared_ptr<Scene> scene = newSceneWithContentLayer();
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    addPhotoSprite(layer, frontalPath, retractedPath);
    if (const auto frontal = layer->primaryPhoto())
        frontal->setPhotoTag(RequiredFrontal);
    const auto retracted = layer->secondaryPhoto();
    if (retracted)
        retracted->setPhotoTag(RequiredRetracted);

    // This has to follow addPhotoSprite, because it works on the sprites it finds in the layer.
    // Hiding by colour afterwards leaves the retracted sprite active, with its match already in
    // place.
    applyPhotoCalibration(scene, m_calibration);
    // The retracted photo stays hidden until the user shows it.
    if (retracted)
        retracted->setColor(Color4ub::NoColor);
    return scene;
}

// Makes the layer for one further photo. With a null scene the layer is still built and returned,
// and the caller decides where it goes. No calibration is applied, as the stored photo values
// concern the first layer only.
std::shared_ptr<ContentLayer> GMCaseSceneBuilder::createContentLayer(const std::shared_ptr<Scene> &scene,
                                                                     const QString &photoPath,
                                                                     int tag) const
{
    auto layer = std::make_shared<ContentLayer>();
    layer->setTag(tag);
    qCDebug(lcGmr).noquote() << "Creating content layer with photo path:" << photoPath;
    addPhotoSprite(layer, photoPath, QString());
    if (const auto photo = layer->primaryPhoto())
        photo->setPhotoTag(tag);

    // The frontal and the retracted photo share the first layer, which has its own guides.
    if (tag >= RequiredOcclusal) {
        // The tag is compared by size, so the order of the tag values matters: below
        // RequiredOcclusal a layer gets just its photo, from there on strokes and guides too, and
        // from UserPhotoBase on the proportion guide starts switched off.
        layer->addChild(std::make_shared<DesignLayer>());
        auto guides = std::make_shared<GuidesLayer>();
        layer->addChild(guides);
        addDefaultGuideLines(guides);
        addProportionGuide(guides);
        // addProportionGuide has just switched the guide on, so it can be switched off only after
        // that call.
        if (tag >= UserPhotoBase) {
            if (const auto proportion = guides->findChildByKey(ProportionGuideKey))
                proportion->setActive(false, true);
        }
        // Registered after the guides are in, for the reason given in buildDesignScene: the
        // layer's key lookup would otherwise miss them.
        layer->registerKey(guides, GuidesLayerKey);
    }
    if (scene)
        scene->addContentLayer(layer);
    return layer;
}

// An empty path leaves its slot as it is, which lets callers fill either slot alone.
void GMCaseSceneBuilder::addPhotoSprite(const std::shared_ptr<ContentLayer> &layer,
                                        const QString &primaryPath,
                                        const QString &secondaryPath) const
{
    if (!layer)
        return;
    if (!primaryPath.isEmpty())
        layer->setPrimaryPhoto(newPhotoSprite(primaryPath));
    if (!secondaryPath.isEmpty()) {
        const std::shared_ptr<Sprite> secondary = newPhotoSprite(secondaryPath);
        secondary->setActive(true, true);
        layer->setSecondaryPhoto(secondary);
    }
}

// The key is what later lookups use to find the guide, so it must be unique within the guides
// layer. An empty label leaves the guide unlabelled.
void GMCaseSceneBuilder::addGuideLine(const std::shared_ptr<GuidesLayer> &guides, int key,
                                      int orientation, float x, float y, const QString &label) const
{
    if (!guides)
        return;
    auto guide = std::make_shared<GuideLine>(orientation);
    guide->setupHandles(handleTexture(orientation == GuideLine::Vertical ? VerticalHandleTexture
                                                                         : HorizontalHandleTexture));
    guide->setDepth(GuideDepth);
    guide->setPosition(Vector2(x, y));
    if (!label.isEmpty())
        guide->setLabel(label);
    guides->addGuide(guide, key);
}

// Adds the pair that each layer with default guides starts with: the horizontal one switched off,
// the midline left on. The midline's key is the one addProportionGuide searches for.
void GMCaseSceneBuilder::addDefaultGuideLines(const std::shared_ptr<GuidesLayer> &guides) const
{
    if (!guides)
        return;
    auto horizontal = std::make_shared<GuideLine>(GuideLine::Horizontal);
    horizontal->setupHandles(handleTexture(HorizontalHandleTexture));
    horizontal->setDepth(GuideDepth);
    horizontal->setActive(false, true);

    auto midline = std::make_shared<GuideLine>(GuideLine::Vertical);
    midline->setupHandles(handleTexture(VerticalHandleTexture));
    midline->setDepth(GuideDepth);
    midline->updateGeometry();

    guides->addGuide(horizontal, HorizontalGuideKey);
    guides->addGuide(midline, FacialMidlineKey);
}

void GMCaseSceneBuilder::addProportionGuide(const std::shared_ptr<GuidesLayer> &guides) const
{
    if (!guides)
        return;
    const SceneElement::Pointer midline = guides->findChildByKey(FacialMidlineKey);
    if (!midline)
        return;
    // The proportion guide refers to the midline by element id and not by pointer, so the midline
    // must already exist in this layer.
    auto proportion = std::make_shared<ProportionGuide>(midline->elementId());
    proportion->createParts(handleTexture(CurveHandleTexture), handleTexture(MoveHandleTexture));
    proportion->setActive(true, true);
    guides->addGuide(proportion, ProportionGuideKey);
}

void GMCaseSceneBuilder::addCalibrationLine(const std::shared_ptr<Scene> &scene, const QLineF &line) const
{
    if (!scene)
        return;
    auto calibrationLine = std::make_shared<CalibrationLine>(handleTexture(CurveHandleTexture));
    calibrationLine->invalidate();
    // Without a stored line the user gets a horizontal one to drag, 200 units long and centred on
    // the origin.
    if (GMCaseCalibrationInfo::isLineSet(line)) {
        calibrationLine->setStartPoint(toVector(line.p1()));
        calibrationLine->setEndPoint(toVector(line.p2()));
    } else {
        calibrationLine->setStartPoint(Vector2(-100, 0));
        calibrationLine->setEndPoint(Vector2(100, 0));
    }
    scene->addElement(calibrationLine);
}

// Carries the stored values over to the photos of the first layer and the scale of the scene. A
// missing photo is skipped and the rest still applies.
void GMCaseSceneBuilder::applyPhotoCalibration(const std::shared_ptr<Scene> &scene,
                                               const std::shared_ptr<GMCaseCalibrationInfo> &calibration) const
{
    if (!scene || !calibration)
        return;
    if (const std::shared_ptr<ContentLayer> layer = scene->contentLayerAt(0)) {
        if (const std::shared_ptr<Sprite> primary = layer->primaryPhoto()) {
            // The full angle is the quarter turns plus the fine rotation in degrees: one turn and
            // 2 degrees give 1.571 + 0.035, about 1.606 radians.
            const int quarterTurns = m_calibration->baseOrientation(orientationKey(*primary));
            const float angle = quarterTurnsAngle(quarterTurns)
                + degreesToRadians(calibration->mainPhotoRotation());
            primary->setAngle(angle);
            if (const std::shared_ptr<ContentLayer> active = scene->activeContentLayer()) {
                // The mask must turn with the photo it covers, or the two would no longer line up.
                if (const std::shared_ptr<Sprite> mask = active->maskLayer()->maskSprite())
                    mask->setAngle(angle);
            }
        }

        if (const std::shared_ptr<Sprite> secondary = layer->secondaryPhoto()) {
            const float base = quarterTurnsAngle(calibration->baseOrientation(orientationKey(*secondary)));
            secondary->setAngle(degreesToRadians(calibration->secondaryRotation()) + base);
            const float scale = calibration->secondaryScale();
            secondary->setScale(Vector2(scale, scale));
            // The anchor is stored without the photo's quarter turns.
            Vector2 anchor = toVector(calibration->secondaryAnchorPos());
            // The sprite's own angle includes the quarter turns, so the anchor is turned back by
            // the same amount to stay on the same spot of the photo. With no quarter turns it is
            // unchanged.
            anchor.rotate(-base);
            secondary->setAnchor(anchor);
            // A null point means that no position is stored, and the sprite then keeps its own. A
            // stored position of exactly (0, 0) counts as null too.
            if (!calibration->secondaryPos().isNull())
                secondary->setPosition(toVector(calibration->secondaryPos()));
        }
    }

    // The scale is millimetres per scene unit: 50 mm over a line of 400 units gives 0.125. A line
    // that is too short, such as an unset one, leaves the scene's scale alone and avoids a
    // division by zero.
    const GMCaseCalibrationInfo::ScaleMeasure measure = calibration->scaleCalibrationMeasure(0);
    const double length = measure.line.length();
    if (length > ShortestScaleMeasure)
        scene->setMeasurementScale(float(measure.distMM / length));
}

// Brings loose guides of an older scene into the guides layer. It can run again on the same scene:
// guides already moved have another parent and are passed over.
void GMCaseSceneBuilder::ensureGuidesLayer(const std::shared_ptr<Scene> &scene) const
{
    const std::shared_ptr<ContentLayer> layer = scene ? scene->contentLayerAt(0) : nullptr;
    if (!layer)
        return;
    // Reading a scene file already gives every content layer a guides layer, so an older
    // scene comes here with an empty one beside its loose guides.
    const SceneElement::Pointer existing = layer->elementByKey(GuidesLayerKey);
    // If the key belongs to an element of another type, the scene is left untouched, since
    // registering a new layer would take that key over.
    auto guides = std::dynamic_pointer_cast<GuidesLayer>(existing);
    if (existing && !guides)
        return;
    if (!guides) {
        guides = std::make_shared<GuidesLayer>();
        layer->registerKey(guides, GuidesLayerKey);
        layer->addChild(guides);
    }
    for (const int key : LegacyGuideKeys) {
        const SceneElement::Pointer element = layer->elementByKey(key);
        // The layer's key registry also finds keyed elements further down, such as the guides
        // already inside the guides layer: only direct children are left over from the older
        // layout.
        if (!element || element->parent() != layer)
            continue;
        // The local pointer keeps the element alive between its removal and its new place. Removal
        // frees its key in the content layer, so the key is registered again once the guide is in
        // the guides layer.
        scene->unregisterElement(element);
        // The scene removes only children of its active content layer; this also frees the keys.
        layer->removeChild(element);
        if (key != DroppedLegacyGuideKey) {
            guides->addGuide(element, key);
            layer->registerKey(element, key);
        }
    }
}

// Moves the lip mask's sprite, mouth shadow and stroke path from the simulation layer's
// arrangement to the mask layer. A scene without a simulation layer is left entirely as it is,
// including the place of its guides.
void GMCaseSceneBuilder::migrateLipMask(const std::shared_ptr<Scene> &scene) const
{
    const std::shared_ptr<ContentLayer> layer = scene ? scene->contentLayerAt(0) : nullptr;
    if (!layer)
        return;
    const std::shared_ptr<VirizSimulationLayer> simulation = layer->virizSimulationLayer();
    if (!simulation)
        return;
    const std::shared_ptr<MaskLayer> mask = layer->maskLayer();

    Path maskPath;
    maskPath.assign(simulation->maskStrokePath());
    if (const SceneElement::Pointer maskSprite = simulation->findChildByKey(LipMaskSpriteKey))
        maskSprite->setParent(mask.get(), true);
    if (const SceneElement::Pointer shadow = layer->elementByKey(MouthShadowKey))
        shadow->setParent(mask.get(), true);
    // An empty stroke path must not replace a path the mask layer may already have.
    if (!maskPath.isEmpty())
        mask->setMaskPath(maskPath);

    // Inserting a present child changes nothing, so the guides layer leaves its place first.
    const std::shared_ptr<GuidesLayer> guides = layer->guidesLayer();
    if (!guides)
        return;
    // The local pointer keeps the guides layer alive while it is out of the content layer. It is
    // then put back at a place given relative to the mask layer.
    layer->removeChild(guides);
    layer->addElement(guides, mask);
}
