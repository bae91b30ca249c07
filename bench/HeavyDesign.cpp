/*
 * Builds a crowded scene in the constructor, from photos through outlines, guides and rulers to
 * the lip mask, then waits for the photo tiles and keeps the outcome in m_valid. The outlines
 * stand in two rows about the scene origin; rulers and mask oval are placed from the same spacing
 * constants, so they follow when those change. The library's data root and cache path point into
 * m_folder until the destructor clears them, so two such designs must not live at the same time.
 */
#include "HeavyDesign.h"

#include "DesignParts.h"

#include "render/LibraryGlobals.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/TextureRegistry.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/RulerDimension.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"

#include <QDir>
#include <QImage>
#include <QList>
#include <QPair>

#include <cmath>

using namespace LibVellum;

namespace {

// Two rows of 16. Ovals 60 wide stand 70 apart, which leaves 10 between neighbours; the rows, 90
// high with centres 120 apart, leave a band of 30 between them.
constexpr int PerRow = HeavyDesign::OutlineCount / 2;
constexpr float OutlineSpacing = 70.0f;
constexpr float OutlineHalfWidth = 30.0f;
constexpr float OutlineHalfHeight = 45.0f;
constexpr float RowOffset = 60.0f;

// The ruler's images as the application registers them at start-up.
void registerRulerImages()
{
    const QList<QPair<int, QString>> images{
        {RulerDimension::NormalTextureKey, QStringLiteral(":/Manip/curve_manip.png")},
        {RulerDimension::CompactTextureKey, QStringLiteral(":/Manip/rotateHandle.png")},
        {RulerDimension::LabelTextureKey, QStringLiteral(":/Manip/manipButtonGeneric.png")},
    };
    for (const auto &[key, path] : images)
        TextureRegistry::instance()->registerTexture(designparts::resourceTexture(path), key, 0);
}

// A closed oval of OutlinePoints points.
void appendOval(Path &path, const Vector2 &centre, float rx, float ry)
{
    for (int i = 0; i < HeavyDesign::OutlinePoints; ++i) {
        // With 200 points the step is 1.8 degrees. The last point stops at 358.2 degrees, one step
        // short of the first, so closing the path adds the final edge without a duplicate point.
        const float a = 6.2831853f * float(i) / float(HeavyDesign::OutlinePoints);
        path.append(centre + Vector2(rx * std::cos(a), ry * std::sin(a)));
    }
    path.setClosed(true);
}

bool waitForTiles(const std::shared_ptr<Sprite> &photo)
{
    // No tiled texture means there is nothing to wait for, and the design counts as invalid.
    if (!photo->tiledTexture())
        return false;
    photo->tiledTexture()->coordinator()->waitForTiles();
    return photo->tiledTexture()->coordinator()->tilesReady();
}

} // namespace

HeavyDesign::HeavyDesign(Photos photos)
{
    if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("data")))
        return;
    setDataRootPath(dataRoot());
    setCachePath(m_folder.filePath(QStringLiteral("cache")));
    // Registered ahead of addMeasures, which creates the dimensions these images are for.
    registerRulerImages();

    m_scene = std::make_shared<Scene>();
    const SceneLock lock(m_scene);
    m_content = m_scene->newContentLayer();
    m_content->setTag(0);
    m_scene->setActiveContentLayer(m_content);
    addPhotos(photos);
    // The steps below fetch their layers from the content, and addOutlines takes the first design
    // layer, so the layers come first. The photos are already in place because addLipMask reuses
    // the primary photo's tiles.
    m_content->ensureStandardLayers();
    addOutlines();
    designparts::addGuides(*m_content);
    addMeasures();
    addLipMask();
    // LargeFrontal sets no secondary photo, so the second wait is skipped for it.
    m_valid = waitForTiles(m_content->primaryPhoto())
        && (photos == Photos::LargeFrontal || waitForTiles(m_content->secondaryPhoto()));
}

HeavyDesign::~HeavyDesign()
{
    // The scene is released while the paths still point at the folder; m_folder, declared first,
    // is deleted after the other members.
    m_content.reset();
    m_scene.reset();
    setDataRootPath(QString());
    setCachePath(QString());
}

QString HeavyDesign::dataRoot() const
{
    return m_folder.filePath(QStringLiteral("data"));
}

std::shared_ptr<Stroke> HeavyDesign::outline(int index) const
{
    // The design layer's children are added in index order, and fills hang below their outlines,
    // so a child's position is the outline's index. An index out of range gives null.
    const auto design = m_content->designLayers().constFirst();
    return std::dynamic_pointer_cast<Stroke>(design->children().value(index));
}

Vector2 HeavyDesign::outlineCentre(int index)
{
    const int column = index % PerRow;
    // Centres each row on x = 0. Index 0 gives (0 - 7.5) * 70 = -525 and index 15 gives 525, both
    // at y = -60; index 16 starts the second row at (-525, 60).
    const float x = (float(column) - 0.5f * float(PerRow - 1)) * OutlineSpacing;
    return Vector2(x, index < PerRow ? -RowOffset : RowOffset);
}

void HeavyDesign::addPhotos(Photos photos)
{
    QList<QPair<int, QString>> names{{0, QStringLiteral("frontal.jpg")}};
    // 2400 x 1600 pixels, 3.84 million, so two photo pixels fall on one scene unit. The sprite
    // keeps its scene size for the large photo too, which only packs the pixels more densely.
    QSize size(2 * PhotoWidth, 2 * PhotoHeight);
    if (photos == Photos::LargeFrontal)
        size = QSize(4240, 2832);
    else
        names.append({1, QStringLiteral("retracted.jpg")});
    for (const auto &[tag, name] : std::as_const(names)) {
        auto photo = std::make_shared<Sprite>();
        photo->setSize(PhotoWidth, PhotoHeight);
        photo->setPhotoTag(tag);
        // The shift of 64 per tag gives the second photo other red values than the first.
        const QString path =
            designparts::writePhoto(QDir(dataRoot()).filePath(name), 64 * tag, size);
        if (!path.isEmpty())
            photo->setPhotoSource(path);
        if (tag == 0)
            m_content->setPrimaryPhoto(photo);
        else
            m_content->setSecondaryPhoto(photo);
    }
}

void HeavyDesign::addOutlines()
{
    const auto design = m_content->designLayers().constFirst();
    // One placeholder material for every fill: a small opaque tile of enamel colour.
    QImage material(64, 64, QImage::Format_RGBA8888);
    material.fill(qRgba(240, 235, 220, 255));
    // Created once and shared by the fills of all the outlines.
    const auto texture = Texture2D::fromPixels(GL_RGBA, material.constBits(), material.width(),
                                               material.height(), FilterLinear, WrapClampToEdge);
    for (int index = 0; index < OutlineCount; ++index) {
        auto outline = std::make_shared<Stroke>();
        appendOval(*outline->path(), outlineCentre(index), OutlineHalfWidth, OutlineHalfHeight);
        // Four groups of eight: index 0 gives 11, 7 gives 18, 8 gives 21, 16 gives 31 and 31 gives
        // 48.
        outline->setUserTag(QString::number(11 + index / 8 * 10 + index % 8));
        outline->setBrushRadius(1.5f);
        outline->setBrushColor(Color4ub(255, 255, 255, 255));
        design->addChild(outline);

        // The fill is tied to its outline twice, by element id and as its child. Its size and
        // position match the oval's bounding box, 60 x 90 about the same centre.
        auto fill = std::make_shared<SimulationComponent>(outline->elementId(), SimulationtexTextureInfo());
        fill->setTexture(texture);
        fill->setSize(int(2.0f * OutlineHalfWidth), int(2.0f * OutlineHalfHeight));
        fill->setPosition(outlineCentre(index));
        outline->addChild(fill);
        fill->invalidate();
    }
}

void HeavyDesign::addMeasures()
{
    // Inside the mouth, between the rows: the lip mask hides everything around it.
    const auto measures = m_content->measuresLayer();
    for (int index = 0; index < 4; ++index) {
        // Starts at the centres of outlines 0, 4, 8 and 12, at x = -525, -245, 35 and 315. Each
        // ruler is 210 long and ends under the fourth outline of its group, so neighbours leave a
        // gap of 70.
        const Vector2 start(outlineCentre(4 * index).x, 0.0f);
        auto dimension = std::make_shared<RulerDimension>(start, start + Vector2(3.0f * OutlineSpacing, 0.0f));
        measures->addChild(dimension);
        dimension->invalidate();
    }
}

void HeavyDesign::addLipMask()
{
    const auto mask = m_content->maskLayer();
    Path outline;
    // Radii of 0.5 * 16 * 70 + 20 = 580 and 60 + 45 + 20 = 125, so the oval stays within the
    // photo's half size of 600 x 400.
    appendOval(outline, Vector2(), 0.5f * float(PerRow) * OutlineSpacing + 20.0f,
               RowOffset + OutlineHalfHeight + 20.0f);

    auto sprite = std::make_shared<Sprite>();
    sprite->setSelectable(false, true);
    sprite->setKey(LipMaskSpriteKey);
    sprite->setSize(PhotoWidth, PhotoHeight);
    // Built on the photo's own coordinator, so the mask sprite draws from the tiles already made
    // for the photo. Without a tiled photo the sprite stays untextured.
    if (const auto photo = m_content->primaryPhoto(); photo && photo->tiledTexture())
        sprite->setTiledTexture(new Texture2DSplit(photo->tiledTexture()->coordinator()));
    sprite->setInnerMaskColor(Color4ub(0, 0, 0, 0));
    sprite->addMaskPath(outline, {});
    mask->addChild(sprite);
    m_content->registerKey(sprite, LipMaskSpriteKey);
    // The layer gets the same oval as the sprite; a change to one has to reach the other.
    mask->setMaskPath(outline);

    auto shadow = std::make_shared<MouthShadow>();
    shadow->setKey(MouthShadowKey);
    mask->addChild(shadow);
    m_content->registerKey(shadow, MouthShadowKey);
    // Switched on last, when the sprite, the mask path and the shadow are all in place.
    mask->setActive(true, false);
}
