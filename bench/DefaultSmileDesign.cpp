/*
 * Builds a small scene in the constructor: a generated photo, the standard layers, the guides and
 * the tooth outlines read from an SVG template. Each step that fails returns early and leaves
 * m_valid false. The library's data root and cache path are set to folders inside m_folder until
 * the destructor clears them, so two such designs must not live at the same time.
 */
#include "DefaultSmileDesign.h"

#include "DesignParts.h"

#include "render/LibraryGlobals.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/AABB.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/SVGTemplateParser.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"

#include <QDir>
#include <QFile>
#include <QSize>

using namespace LibVellum;

namespace {

// The smile spans about a third of the portrait's width, a little below its middle, where a
// fitted default smile lies on a face that fills the photo's width: centrals of about 60 pixels.
constexpr float SmileScale = 1.4f;
const Vector2 MouthCentre(0.0f, 450.0f);

} // namespace

DefaultSmileDesign::DefaultSmileDesign()
{
    if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("data")))
        return;
    setDataRootPath(m_folder.filePath(QStringLiteral("data")));
    setCachePath(m_folder.filePath(QStringLiteral("cache")));

    m_scene = std::make_shared<Scene>();
    // Held to the end of the constructor, so the scene stays locked through the building and the
    // wait for the tiles.
    const SceneLock lock(m_scene);
    m_content = m_scene->newContentLayer();
    m_content->setTag(0);
    m_scene->setActiveContentLayer(m_content);
    if (!addPhoto())
        return;
    // Comes before the guides and the smile: addSmile takes the first design layer, which has to
    // exist by then.
    m_content->ensureStandardLayers();
    designparts::addGuides(*m_content);
    if (!addSmile())
        return;
    const auto photo = m_content->primaryPhoto();
    photo->tiledTexture()->coordinator()->waitForTiles();
    m_valid = photo->tiledTexture()->coordinator()->tilesReady();
}

DefaultSmileDesign::~DefaultSmileDesign()
{
    // The content and scene go while the paths still point at the folder. The folder itself is
    // deleted last, because m_folder is declared before the other members.
    m_content.reset();
    m_scene.reset();
    setDataRootPath(QString());
    setCachePath(QString());
}

bool DefaultSmileDesign::addPhoto()
{
    const QString path =
        designparts::writePhoto(m_folder.filePath(QStringLiteral("data/frontal.jpg")), 0,
                                QSize(PhotoWidth, PhotoHeight));
    if (path.isEmpty())
        return false;
    auto photo = std::make_shared<Sprite>();
    photo->setSize(PhotoWidth, PhotoHeight);
    photo->setPhotoTag(0);
    photo->setPhotoSource(path);
    m_content->setPrimaryPhoto(photo);
    // A photo without a tiled texture stops the construction here, as the wait for the tiles uses
    // that texture unchecked.
    return photo->tiledTexture() != nullptr;
}

bool DefaultSmileDesign::addSmile()
{
    QFile file(QStringLiteral(GLIMORA_DEFAULT_SMILE_TEMPLATE));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    AABB bounds;
    const SVGTemplateParser parser;
    const QList<std::shared_ptr<Stroke>> teeth =
        parser.parse(QString::fromUtf8(file.readAll()), bounds);
    // A template that parses to another number of outlines is refused before anything is added to
    // the layer.
    if (teeth.size() != 12)
        return false;

    // The brush the page gives the outlines it adds.
    const DrawContext page;
    const auto design = m_content->designLayers().constFirst();
    for (const std::shared_ptr<Stroke> &tooth : teeth) {
        Path &path = *tooth->path();
        // Moves the template's bounds.offset to MouthCentre and scales about it. A point 10 right
        // and 20 down from that offset lands at (14, 478): 10 * 1.4 + 0 and 20 * 1.4 + 450.
        for (int i = 0; i < path.pointCount(); ++i)
            path.setPoint(i, (path.pointAt(i) - bounds.offset) * SmileScale + MouthCentre);
        tooth->setBrushColor(page.activeColor());
        tooth->setBrushRadius(page.brushRadius());
        tooth->setBrushLineStyle(page.lineStyle());
        design->addChild(tooth);
        tooth->invalidate();
    }
    return true;
}

// Needs the layers the constructor makes, so check isValid() first. Children that are not strokes
// are skipped, and the first match wins.
std::shared_ptr<Stroke> DefaultSmileDesign::tooth(const QString &tag) const
{
    const auto design = m_content->designLayers().constFirst();
    for (const auto &child : design->children()) {
        const auto stroke = std::dynamic_pointer_cast<Stroke>(child);
        if (stroke && stroke->toothTag() == tag)
            return stroke;
    }
    return nullptr;
}
