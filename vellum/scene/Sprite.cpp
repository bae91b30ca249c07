/*
 * Draws a scene rectangle from a plain image or from tiles at several resolutions, optionally
 * split by outlines, and resolves the stored file names such images come from. New colours and
 * outlines take effect in stages: prepareResources() advances the fade and rebuilds the outline
 * meshes, Update() loads the plain image or requests the tiles in view, and render() draws what is
 * there by then. The target colour decides whether tiles are requested and the sprite draws, while
 * the displayed colour trails it during a fade. Picking repeats the stencil split with a flat
 * colour. The loading indicator is one image shared by all sprites behind a mutex.
 */
#include "scene/Sprite.h"

#include "render/Effect.h"
#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/LibraryGlobals.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumLogging.h"
#include "scene/Math.h"
#include "scene/Meshing.h"
#include "scene/MeshingPathFill.h"
#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace LibVellum {

namespace {

// The loading indicator is swapped at library start-up and shutdown, which may race with a
// scene load on a worker thread reading it.
QMutex s_loadingTextureMutex;
std::shared_ptr<Texture2D> s_loadingTexture;

// Six degrees a step, so the indicator turns once in 60 calls of prepareResources().
constexpr float LoadingIndicatorStep = std::numbers::pi_v<float> / 30.0f;
// Tiles requested beyond the visible ones on every side, so that a small pan finds them loaded.
constexpr int TileMargin = 2;

// The lowest byte goes into red and the highest into alpha: 258 (0x0102) gives red 2, green 1,
// blue 0, alpha 0. Code that reads the pixel back must use the same order.
Color4ub pickColor(quint32 pickValue)
{
    return Color4ub(quint8(pickValue), quint8(pickValue >> 8), quint8(pickValue >> 16),
                    quint8(pickValue >> 24));
}

// The product is computed as int, so it cannot overflow a byte, and the division rounds down: 128
// and 128 give 64, while 10 and 20 give 200 / 255 = 0, which counts as invisible for picking.
quint8 modulatedAlpha(quint8 mask, quint8 alpha)
{
    return quint8(mask * alpha / 255);
}

} // namespace

// Defined here because the header only forward-declares MeshingPathFill, and destroying the
// unique_ptr to it needs the complete type.
Sprite::MaskPath::MaskPath() = default;
Sprite::MaskPath::~MaskPath() = default;

// The plain effect is created at once because the drawing code dereferences m_effect without a
// null check.
Sprite::Sprite()
    : m_effect(std::make_shared<Effect>())
{
    setSelectable(true, true);
}

// Out of line for the same reason as in MaskPath: Texture2DSplit is incomplete in the header.
Sprite::~Sprite() = default;

int Sprite::elementType() const
{
    return SpriteType;
}

// Two corners are enough: the other two are their negatives, and the absolute values make both
// pairs equal. At scale 1, a 100 by 50 sprite turned by 90 degrees gets the half extents 25 and
// 50.
AABB Sprite::localBounds() const
{
    const float w = float(m_width / 2);
    const float h = float(m_height / 2);
    Vector2 corners[2] = {Vector2(-w, -h), Vector2(w, -h)};
    Vector2 extent;
    for (Vector2 &corner : corners) {
        corner.rotate(angle());
        corner *= scale();
        extent.x = std::max(extent.x, std::fabs(corner.x));
        extent.y = std::max(extent.y, std::fabs(corner.y));
    }
    AABB box;
    box.valid = true;
    box.center = position();
    box.offset = extent;
    return box;
}

// The point is taken into local space, so rotation and scale need no handling here. A 16 pixel
// icon would have a half extent of 8 and is raised to 32; a 100 pixel one keeps 50. The
// comparisons are strict, so a point exactly on the edge misses.
bool Sprite::hitTest(const Vector2 &scenePoint, float)
{
    Vector2 local;
    Matrix4::transformPoint(scenePoint, inverseWorldMatrix(), local);
    const float hx = std::max(float(m_width) / 2.0f, MinimumHitHalfExtent);
    const float hy = std::max(float(m_height) / 2.0f, MinimumHitHalfExtent);
    return -hx < local.x && local.x < hx && -hy < local.y && local.y < hy;
}

// Nothing to compute: the size enters the matrices when the sprite is drawn.
void Sprite::updateGeometry()
{
}

void Sprite::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void Sprite::setColor(Color4ub color, bool animated)
{
    m_color = color;
    // An animated change leaves the displayed colour alone; prepareResources() moves it towards
    // the target one step per call.
    if (!animated)
        m_displayedColor = color;
    // The target alpha counts, not the displayed one, so children turn inactive when a fade-out
    // begins rather than when it ends.
    const List kids = children();
    for (const Pointer &child : kids)
        child->setActive(color.a == 255, false);
}

void Sprite::createTextureMixEffect()
{
    // An effect that already has the right type is kept together with its settings, so repeated
    // calls are harmless. Otherwise a new object takes its place, and whoever still holds the
    // former pointer no longer affects this sprite.
    if (m_effect->type() != Effect::TextureMixType)
        m_effect = std::make_shared<EffectTextureMix>();
}

void Sprite::createWhiteningEffect()
{
    if (m_effect->type() != Effect::WhiteningType)
        m_effect = std::make_shared<EffectWhitening>();
}

void Sprite::setTexture(const std::shared_ptr<Texture2D> &texture)
{
    if (!texture)
        return;
    m_tiledTexture.reset();
    m_exifTag = readExifOrientation(texture->sourcePath());
    m_texture = texture;
    // A texture that is not loaded yet has width 0, so the sprite has no size until
    // loadPendingTexture() reads the file during Update().
    m_width = texture->width();
    m_height = texture->height();
    markModified();
}

void Sprite::setTiledTexture(Texture2DSplit *tiles)
{
    // Resetting the unique_ptr to the pointer it already owns would delete the tiles and leave
    // m_tiledTexture dangling.
    if (tiles && tiles == m_tiledTexture.get())
        return;
    m_tiledTexture.reset(tiles);
    // Null leaves the plain texture, the size and the EXIF tag as they were. A non-null argument
    // must have a coordinator, which is dereferenced below.
    if (!tiles)
        return;
    m_exifTag = readExifOrientation(tiles->coordinator()->sourcePath());
    m_texture.reset();
    m_width = tiles->width();
    m_height = tiles->height();
    markModified();
}

void Sprite::addMaskPath(const Path &path, const std::shared_ptr<Texture2D> &texture)
{
    // Records live on the heap, so a reference from maskPathAt() survives the vector growing. A
    // new record starts out dirty; its mesh is built by the next prepareResources(), not here.
    auto record = std::make_unique<MaskPath>();
    record->texture = texture;
    record->path.assign(path);
    record->mesh = std::make_unique<MeshingPathFill>();
    m_maskPaths.push_back(std::move(record));
}

void Sprite::setMaskPath(int index, const Path &path)
{
    if (index < 0 || index >= maskPathCount()) {
        qCWarning(lcVellum) << "No mask path" << index << "of" << maskPathCount();
        return;
    }
    MaskPath &record = *m_maskPaths[size_t(index)];
    record.path.assign(path);
    record.path.touch();
    // The rebuild waits for prepareResources(), so several changes in a row cost one mesh build.
    record.meshDirty = true;
}

void Sprite::setMaskOnlyRendering(bool maskOnly)
{
    m_maskOnlyRendering = maskOnly;
    bumpTransformVersion();
}

bool Sprite::hasPendingVisualChange() const
{
    if (!(m_displayedColor == m_color))
        return true;
    // Without a colour the sprite draws nothing and asks for no tiles: no frame would load one.
    if (!m_tiledTexture || m_color == Color4ub::NoColor)
        return false;
    // Once the tile files are ready, frames are needed while tiles load. Before that only the
    // turning indicator needs them; a sprite that shows none reports no pending change.
    if (m_tiledTexture->coordinator()->tilesReady())
        return m_tiledTexture->isLoading();
    return m_showLoadingIndicator;
}

// Steps are cut to whole numbers: at a fraction of 1/15, 100 towards 200 gives 106.67 and so 106.
// A step below 1 would be cut to nothing and the fade would never end, so such a channel takes the
// target at once, as 245 towards 255 does with its step of 0.67.
Color4ub Sprite::lerpColor4ub(Color4ub current, Color4ub target, float fraction)
{
    const auto channel = [fraction](quint8 from, quint8 to) {
        const float step = (float(to) - float(from)) * fraction;
        return step < 1.0f ? to : quint8(float(from) + step);
    };
    return Color4ub(channel(current.r, target.r), channel(current.g, target.g),
                    channel(current.b, target.b), channel(current.a, target.a));
}

void Sprite::prepareResources(const std::shared_ptr<RenderPanel> &panel)
{
    SceneElement::prepareResources(panel);
    if (!(m_displayedColor == m_color))
        m_displayedColor = lerpColor4ub(m_displayedColor, m_color, ColorFadeStep);
    if (m_tiledTexture && m_showLoadingIndicator && !m_tiledTexture->coordinator()->tilesReady())
        m_loadingAngle = Math::wrapAngle(m_loadingAngle + LoadingIndicatorStep);
    for (const auto &record : m_maskPaths) {
        // A new pool generation took the mesh's space.
        if (!record->meshDirty && !record->mesh->isStale())
            continue;
        record->meshDirty = false;
        // build() gets a bare pointer and a count, so the path must not change during the call.
        record->mesh->build(record->path.points().constData(), quint32(record->path.pointCount()));
    }
}

void Sprite::Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *)
{
    // Levels cannot be used before the coordinator has its tiles ready. Until then the sprite
    // keeps the size it had, and no tiles are requested.
    if (!(m_color == Color4ub::NoColor) && m_tiledTexture
        && m_tiledTexture->coordinator()->tilesReady()) {
        m_tiledTexture->buildLevels();
        if (m_tiledTexture->levelCount() > 0) {
            m_width = m_tiledTexture->width();
            m_height = m_tiledTexture->height();
            // Without a panel there is no camera, so the levels and the size are updated but
            // nothing is loaded.
            if (panel)
                requestVisibleTiles(panel->view());
        }
    }
    loadPendingTexture();
}

// Picks the level whose resolution suits the zoom, intersects the view with the image and turns
// the overlap into a range of tiles. Without built levels the request stays at zero columns and
// rows.
Sprite::TileRequest Sprite::tileRequest(const SceneView &camera) const
{
    TileRequest request;
    if (!m_tiledTexture || m_tiledTexture->levelCount() == 0)
        return request;
    const int levelCount = m_tiledTexture->levelCount();
    // Zoom counts scene units per screen pixel, so k is the number of image pixels that fall on
    // one screen pixel along each axis.
    const Vector2 k = Vector2(camera.zoom(), camera.zoom()) / scale();
    // Each level halves the resolution, hence the logarithm: k = 4 gives level 2, and k = 3 gives
    // 1.58, which also rounds to 2. The smaller axis decides, so a sprite with uneven scale keeps
    // its detail. Values below 1 count as 1, because nothing is finer than level 0.
    const float coarseness = Math::log2(std::max(1.0f, std::min(k.x, k.y)));
    request.level = std::clamp(int(Math::round(coarseness)), 0, levelCount - 1);
    const Texture2DSplit::Level &level = *m_tiledTexture->level(request.level);

    // The level's size is brought back to full-resolution pixels, the unit the view rectangle is
    // compared in.
    const Vector2 extent(float(level.width << request.level), float(level.height << request.level));
    Vector2 centre = camera.position();
    centre.rotate(-angle());
    const Vector2 half = camera.viewportSize() * 0.5f;
    const Vector2 viewMin = centre - half * k;
    const Vector2 viewMax = centre + half * k;
    const Vector2 imageMin = position() - anchor() - extent * 0.5f;
    const Vector2 imageMax = position() - anchor() + extent * 0.5f;
    Vector2 lo;
    Vector2 hi;
    Vector2::max(viewMin, imageMin, lo);
    Vector2::min(viewMax, imageMax, hi);
    const Vector2 u0 = (lo - imageMin) / extent;
    const Vector2 u1 = (hi - imageMin) / extent;

    // Limits an index to 0 through count - 1.
    const auto bound = [](float value, int count) {
        const int index = int(value);
        return index <= 0 ? 0 : std::min(index, count - 1);
    };
    const float columns = float(level.columns);
    const float rows = float(level.rows);
    // With 10 columns and an overlap from 0.35 to 0.62, the first column is 3 - 2 = 1 and the last
    // is 7 + 2 = 9, which makes 9 columns. If the view lies beside the image, both ends are
    // clamped towards the same border, so the counts stay at one or more.
    request.firstColumn = bound(Math::floor(columns * u0.x) - TileMargin, level.columns);
    request.firstRow = bound(Math::floor(rows * u0.y) - TileMargin, level.rows);
    const int lastColumn = bound(Math::ceil(columns * u1.x) + TileMargin, level.columns);
    const int lastRow = bound(Math::ceil(rows * u1.y) + TileMargin, level.rows);
    request.columns = lastColumn - request.firstColumn + 1;
    request.rows = lastRow - request.firstRow + 1;
    return request;
}

void Sprite::requestVisibleTiles(const SceneView &camera)
{
    const TileRequest request = tileRequest(camera);
    m_tiledTexture->loadTiles(request.level, request.firstColumn, request.firstRow,
                              request.columns, request.rows);
}

void Sprite::loadPendingTexture()
{
    // Update() calls this each time; a texture that has a width or no source path needs no
    // loading.
    if (!m_texture || m_texture->sourcePath().isEmpty() || m_texture->width() > 0)
        return;
    auto loaded = Texture2D::fromFile(m_texture->sourcePath(), FilterLinear, WrapClampToEdge);
    if (loaded && loaded->width() > 0) {
        m_texture = loaded;
        m_width = loaded->width();
        m_height = loaded->height();
        return;
    }
    qCWarning(lcVellum) << "Could not read the sprite image" << m_texture->sourcePath();
    // Dropping the texture keeps the file from being tried again on each update. The substitute
    // size gives the sprite bounds and a hit area although no image is drawn.
    m_texture.reset();
    m_width = MissingImageSize;
    m_height = MissingImageSize;
}

// The effect quad spans -1 to 1 on both axes, so half the size is the right scale factor.
Matrix4 Sprite::quadMatrix() const
{
    Matrix4 matrix;
    worldMatrix().scaled(float(m_width) / 2.0f, float(m_height) / 2.0f, 1.0f, matrix);
    return matrix;
}

// Must be followed by nothing that relies on the earlier depth and stencil state, as it ends on
// the default. Both callbacks draw the full rectangle; the stencil test alone cuts it to its side
// of the outlines.
template <typename DrawInside, typename DrawOutside>
void Sprite::drawThroughMask(bool inside, bool outside, DrawInside drawInside,
                             DrawOutside drawOutside)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    const int reference = device->nextStencilRef();
    // With colour writes off, the outlines mark the stencil without showing. They must be on again
    // before either callback draws. White is passed because drawMaskPaths() skips a colour with
    // alpha 0.
    device->setColorMask(false, false, false, false);
    device->setPendingDepthStencil(stencilWriteRef(reference));
    drawMaskPaths(Color4ub::White, false);
    device->setColorMask(true, true, true, true);
    if (inside) {
        device->setPendingDepthStencil(stencilEqualRef(reference));
        drawInside();
    }
    if (outside) {
        device->setPendingDepthStencil(stencilNotEqualRef(reference));
        drawOutside();
    }
    device->setPendingDepthStencil(DepthStencilDefault);
}

void Sprite::render(RenderBuffer *buffer)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    // The target colour is tested, so NoColor hides the sprite at once, even if the displayed
    // colour is still visible. The base class renders in either case.
    if (!(m_color == Color4ub::NoColor) && device && device->shaders()) {
        device->setPendingDepthStencil(DepthStencilDefault);
        if (m_maskPaths.empty()) {
            drawTexturedQuad(m_displayedColor);
        } else {
            const Color4ub inner = m_displayedColor.modulated(m_innerMaskColor);
            const Color4ub outer = m_displayedColor.modulated(m_outerMaskColor);
            // Equal colours on both sides make the outlines irrelevant, so one quad without
            // stencil work gives the same picture.
            if (m_innerMaskColor == m_outerMaskColor) {
                drawTexturedQuad(inner);
            } else if (inner.a != 0 || outer.a != 0) {
                if (m_maskOnlyRendering) {
                    // The lip-mask image: the outlines in white on black, no photo.
                    device->setColorMask(true, true, true, true);
                    // This clears the whole current target, so whatever was drawn to it earlier is
                    // lost.
                    device->setClearColor(Color4ub::Black);
                    device->clear();
                    const int reference = device->nextStencilRef();
                    device->setPendingDepthStencil(stencilWriteRef(reference));
                    drawMaskPaths(Color4ub::White, false);
                    device->setPendingDepthStencil(stencilNotEqualRef(reference));
                    drawMaskPaths(Color4ub::White, false);
                    device->setPendingDepthStencil(DepthStencilDefault);
                } else {
                    drawThroughMask(
                        true, true, [this, inner] { drawTexturedQuad(inner); },
                        [this, outer] { drawTexturedQuad(outer); });
                }
            }
        }
        // Outlines with a texture of their own come last and so lie on top of the rectangle.
        drawMaskPaths(m_displayedColor, true);
    }
    SceneElement::render(buffer);
}

void Sprite::drawTexturedQuad(Color4ub color)
{
    if ((!m_texture && !m_tiledTexture) || color.a == 0)
        return;
    GraphicsDevice *device = GraphicsDevice::instance();
    Meshing::bindSharedBuffers();
    // The device's colour is shared by all drawing code, so the former one is put back at the end,
    // along with an identity view matrix.
    const Color4ub former = device->color();
    device->setColor(color);
    device->setPendingBlend(BlendAlpha);

    if (m_tiledTexture) {
        if (m_tiledTexture->coordinator()->tilesReady()) {
            const Texture2DSplit::Level *current = m_tiledTexture->currentLevel();
            const int coarsest = m_tiledTexture->levelCount() - 1;
            if (current) {
                // While tiles in view are missing, the coarsest level is drawn first as a backdrop
                // and shows through the gaps of the current one. It is skipped when the current
                // level is itself the coarsest.
                if (!m_tiledTexture->allVisibleTilesLoaded() && coarsest >= 0
                    && current->number != coarsest) {
                    drawTileLevel(coarsest, color);
                }
                drawTileLevel(current->number, color);
            }
        } else if (m_showLoadingIndicator) {
            drawLoadingIndicator();
        }
    } else {
        device->setViewMatrix(quadMatrix());
        device->setTexture0(m_texture);
        device->shaders()->drawEffectQuad(*m_effect);
    }

    device->setViewMatrix(Matrix4());
    device->setColor(former);
    device->setPendingBlend(BlendAlpha);
}

void Sprite::drawLoadingIndicator()
{
    // The local shared_ptr keeps the image alive if releaseLoadingTexture() runs on another thread
    // during the draw.
    const std::shared_ptr<Texture2D> indicator = loadingTexture();
    if (!indicator)
        return;
    float zoom = 1.0f;
    if (Scene *owner = scene(); owner && owner->drawContext()) {
        if (const auto panel = owner->drawContext()->activeRenderPanel())
            zoom = panel->view().zoom();
    }
    // The indicator keeps its pixel size on screen at every zoom.
    Matrix4 matrix;
    worldMatrix().rotated(m_loadingAngle, matrix);
    matrix.scale(float(indicator->width()) * zoom / 2.0f, float(indicator->height()) * zoom / 2.0f,
                 1.0f);
    GraphicsDevice *device = GraphicsDevice::instance();
    device->setViewMatrix(matrix);
    device->setTexture0(indicator);
    device->shaders()->drawEffectQuad(*m_effect);
}

// Draws the loaded range of one level, with sizes shifted back to full-resolution pixels so that
// all levels cover the same area.
void Sprite::drawTileLevel(int levelIndex, Color4ub color)
{
    Texture2DSplit::Level *level = m_tiledTexture->level(levelIndex);
    if (!level)
        return;
    GraphicsDevice *device = GraphicsDevice::instance();
    device->setColor(color);
    const int shift = level->number;
    // A lone tile holds the whole image and is stretched over the sprite's exact size through
    // quadMatrix(), without the placement arithmetic below.
    const bool single = level->columns == 1 && level->rows == 1;
    const int tileExtent = TextureCacheCoordinator::TileSize << shift;
    const int levelWidth = level->width << shift;
    const int levelHeight = level->height << shift;

    const int firstColumn = single ? 0 : level->firstColumn;
    const int firstRow = single ? 0 : level->firstRow;
    // The last index is inclusive, so a level with no loaded columns ends before it starts and the
    // loop does not run.
    const int lastColumn = single ? 0 : level->firstColumn + level->loadedColumns - 1;
    const int lastRow = single ? 0 : level->firstRow + level->loadedRows - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            Texture2DSplit::Tile &tile = level->tile(column, row);
            if (!tile.texture)
                continue;
            Matrix4 matrix;
            if (single) {
                matrix = quadMatrix();
            } else {
                // Gives the tile's centre relative to the image's centre; the last tile may be
                // narrower. With a tile extent of 512 and a level width of 1280, column 0 lies at
                // -(1280 - 512) / 2 = -384 and column 2, 256 wide, at 1024 - 512 = 512, so its
                // right edge meets 640.
                const int x = column * tileExtent
                    - (levelWidth - std::min(tileExtent, levelWidth - column * tileExtent)) / 2;
                const int y = row * tileExtent
                    - (levelHeight - std::min(tileExtent, levelHeight - row * tileExtent)) / 2;
                worldMatrix().translated(float(x), float(y), 0.0f, matrix);
                matrix.scale(float(tile.width << shift) / 2.0f, float(tile.height << shift) / 2.0f,
                             1.0f);
            }
            const float fade = Texture2DSplit::stepFade(tile.fadeAlpha);
            // Blending is switched off only for a fully opaque, fully faded-in tile. The fade is
            // capped at 1 so that the alpha cannot exceed the colour's own: alpha 200 at fade 0.5
            // gives 100.
            device->setPendingBlend(color.a == 255 && fade >= 1.0f ? BlendOpaque : BlendAlpha);
            Color4ub faded = color;
            faded.a = quint8(float(color.a) * std::min(fade, 1.0f));
            device->setColor(faded);
            device->setViewMatrix(matrix);
            device->setTexture0(tile.texture);
            device->shaders()->drawEffectQuad(*m_effect);
            device->setTexture0(Texture2D::defaultTexture());
        }
    }
}

void Sprite::drawMaskPaths(Color4ub color, bool textured)
{
    if (m_maskPaths.empty() || color.a == 0)
        return;
    GraphicsDevice *device = GraphicsDevice::instance();
    Meshing::bindSharedBuffers();
    const Color4ub former = device->color();
    device->setColor(color);
    // Outline points are already in scene coordinates, so the sprite's own matrix must not apply
    // to them.
    device->setViewMatrix(Matrix4());
    for (const auto &record : m_maskPaths) {
        if (!textured) {
            record->mesh->drawFlat();
        } else if (record->texture) {
            device->setTexture0(record->texture);
            record->mesh->draw();
        }
    }
    device->setColor(former);
}

void Sprite::drawForPicking(quint32 pickValue)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!m_pickable || !device || !device->shaders())
        return;
    const Color4ub former = device->color();
    const auto drawQuad = [this, device, pickValue] {
        device->setColor(pickColor(pickValue));
        device->setViewMatrix(quadMatrix());
        Meshing::bindSharedBuffers();
        device->shaders()->drawFlat(GL_TRIANGLE_STRIP, 0, 4);
    };
    // Blending would mix the pick value with what lies beneath and produce the number of another
    // element.
    device->setPendingBlend(BlendOpaque);
    device->setPendingDepthStencil(DepthStencilDefault);
    if (m_maskPaths.empty()) {
        if (m_displayedColor.a != 0)
            drawQuad();
    } else {
        // A side whose combined alpha is 0 is left out, so a click there reaches what lies behind.
        // The displayed colour counts, so during a fade-in the sprite can be picked as soon as it
        // shows.
        const bool inside = modulatedAlpha(m_innerMaskColor.a, m_displayedColor.a) != 0;
        const bool outside = modulatedAlpha(m_outerMaskColor.a, m_displayedColor.a) != 0;
        if (inside || outside)
            drawThroughMask(inside, outside, drawQuad, drawQuad);
    }
    device->setViewMatrix(Matrix4());
    device->setColor(former);
}

void Sprite::tilerGenerationFinished()
{
    // The tag is read when the signal arrives, so listeners get the slot the sprite has then, not
    // the one it had when loading began.
    Q_EMIT loadingFinished(m_photoTag);
}

QString Sprite::photoSourceForStoredPath(const QString &storedPath)
{
    return photoSourceForStoredPath(storedPath, caseFolders());
}

QString Sprite::photoSourceForStoredPath(const QString &storedPath, const CaseFolders &folders)
{
    // Old names are matched at the end of the path and replace all of it, so any leading folders
    // are dropped.
    static const std::pair<QLatin1StringView, QLatin1StringView> renamed[] = {
        {QLatin1StringView("requiredImages/profile.jpg"),
         QLatin1StringView("/requiredImages/RequiredFrontal.jpg")},
        {QLatin1StringView("requiredImages/mask.jpg"),
         QLatin1StringView("/requiredImages/RequiredRetracted.jpg")},
        {QLatin1StringView("requiredImages/occlusal.jpg"),
         QLatin1StringView("/requiredImages/RequiredOcclusal.jpg")},
        {QLatin1StringView("requiredImages/twelveOClock.jpg"),
         QLatin1StringView("/requiredImages/Required12OClock.jpg")},
    };
    static const QLatin1StringView current[] = {
        QLatin1StringView("requiredImages/RequiredFrontal.jpg"),
        QLatin1StringView("requiredImages/RequiredRetracted.jpg"),
        QLatin1StringView("requiredImages/RequiredOcclusal.jpg"),
        QLatin1StringView("requiredImages/Required12OClock.jpg"),
    };

    QString folder = folders.caseFolder;
    if (folder.isEmpty())
        folder = folders.fallbackCaseFolder;
    // A path that already names its case folder would otherwise get it twice: with the folder
    // case7, "case7/requiredImages/a.jpg" becomes "requiredImages/a.jpg".
    const QString prefix = folder + QLatin1Char('/');
    QString path = storedPath;
    if (path.startsWith(prefix))
        path.remove(0, prefix.size());

    const auto old = std::find_if(std::begin(renamed), std::end(renamed),
                                  [&path](const auto &entry) { return path.endsWith(entry.first); });
    if (old != std::end(renamed)) {
        path = old->second;
    } else if (path.contains(prefix)) {
        // The case folder further inside the path means it was stored with a longer root, as in
        // "/data/case7/requiredImages/RequiredFrontal.jpg". For the known photos that root is cut
        // off, so the photo is found under the present data root.
        for (const QLatin1StringView name : current) {
            if (path.endsWith(name)) {
                path = name;
                break;
            }
        }
    }
    // Both sides are cleaned before they are compared, so "../case8/a.jpg" loses its dots and no
    // longer matches. The slash after the root keeps case7 from accepting case70.
    const QString caseRoot = folders.dataRoot + QLatin1Char('/') + folder;
    const QString source = caseRoot + QLatin1Char('/') + path;
    // A stored path is outside input: it may name nothing outside its case folder.
    if (!QDir::cleanPath(source).startsWith(QDir::cleanPath(caseRoot) + QLatin1Char('/'))) {
        qCWarning(lcVellum) << "Refused the photo" << storedPath << "outside the case folder";
        return {};
    }
    return source;
}

void Sprite::setPhotoSource(const QString &source)
{
    auto coordinator = TextureCacheCoordinator::CacheCoordinator(source);
    // On failure the sprite keeps the image it had.
    if (!coordinator) {
        qCWarning(lcVellum) << "No tile cache for the photo" << source;
        return;
    }
    // The size is not known yet; Update() takes it over once the levels are built. Naming this
    // sprite as the receiver lets Qt drop the connection when the sprite is destroyed.
    m_tiledTexture = std::make_unique<Texture2DSplit>(coordinator);
    connect(coordinator.get(), &TextureCacheCoordinator::finishedGeneratingTiles, this,
            &Sprite::tilerGenerationFinished);
}

std::shared_ptr<Texture2D> Sprite::loadingTexture()
{
    const QMutexLocker locker(&s_loadingTextureMutex);
    return s_loadingTexture;
}

void Sprite::loadLoadingTexture()
{
    // The file is read before the lock is taken, so readers wait only for the pointer swap.
    auto texture = Texture2D::fromFile(QStringLiteral(":/shaders/loading.png"), FilterNearest,
                                       WrapClampToEdge);
    const QMutexLocker locker(&s_loadingTextureMutex);
    s_loadingTexture = std::move(texture);
}

void Sprite::releaseLoadingTexture()
{
    const QMutexLocker locker(&s_loadingTextureMutex);
    s_loadingTexture.reset();
}

std::shared_ptr<Texture2D> Sprite::loadLegacyManipImage(const QString &storedName)
{
    // Built once on first use. Bare names were stored without their folder, which this table
    // supplies; a bare name it does not know stays as it is.
    static const QHash<QString, QString> legacyNames = [] {
        QHash<QString, QString> names;
        for (const char *name : {"Calibration_manip_horizontal", "Calibration_manip_vertical",
                                 "curve_manip", "moveHandle", "ratio_handle", "rotateHandle"}) {
            names.insert(QLatin1String(name), QStringLiteral("Manip/%1").arg(QLatin1String(name)));
        }
        for (const char *name : {"arrow_right_handle_no_arrow", "arrow_circle",
                                 "arrow_right_handle"}) {
            names.insert(QLatin1String(name),
                         QStringLiteral("MeasureTool/add_dimension/%1").arg(QLatin1String(name)));
        }
        return names;
    }();

    QString name = storedName;
    if (!name.contains(QLatin1Char('/')))
        name = legacyNames.value(name, name);
    if (!name.endsWith(QLatin1String(".png")))
        name += QLatin1String(".png");
    // A name with ":/" anywhere gets no prefix. So "qrc:/a.png" arrives below and is shortened to
    // the ":/" form, while "C:/a.png" keeps its drive and is refused.
    if (!name.contains(QLatin1String(":/")))
        name.prepend(QLatin1String(":/"));
    const QString suffix = QFileInfo(name).completeSuffix();
    if (!name.endsWith(QStringLiteral("@2x.%1").arg(suffix))) {
        name.chop(suffix.size() + 1);
        name += QStringLiteral("@2x.%1").arg(suffix);
    }
    // A stored name is outside input: only images of our own resources may load.
    if (name.startsWith(QLatin1String("qrc:/")))
        name.remove(0, 3);
    if (!name.startsWith(QLatin1String(":/"))) {
        qCWarning(lcVellum) << "Refused the icon image" << storedName << "outside the resources";
        return {};
    }
    return std::make_shared<Texture2D>(name);
}

// Returns 0 for an empty path, an unreadable file and a file without the tag alike.
int Sprite::readExifOrientation(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    ExifLoader *loader = exif_loader_new();
    // The loader stops asking for bytes once it has the EXIF block, so a large photo is not read
    // whole.
    while (!file.atEnd()) {
        QByteArray chunk = file.read(4096);
        if (chunk.isEmpty()
            || !exif_loader_write(loader, reinterpret_cast<unsigned char *>(chunk.data()),
                                  unsigned(chunk.size()))) {
            break;
        }
    }
    const unsigned char *bytes = nullptr;
    unsigned int size = 0;
    // The buffer belongs to the loader, so it has to be parsed before the loader is released.
    exif_loader_get_buf(loader, &bytes, &size);
    ExifData *data = nullptr;
    if (bytes && size > 0) {
        // The default options drop a tag found in an IFD the standard does not place it in;
        // an orientation written only into the EXIF IFD must still count.
        data = exif_data_new();
        exif_data_unset_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
        exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
        exif_data_load_data(data, bytes, size);
    }
    exif_loader_unref(loader);
    if (!data)
        return 0;
    int orientation = 0;
    // The first directory holding a usable entry wins, so the main image's value in IFD 0 takes
    // precedence over the thumbnail's in IFD 1.
    for (ExifIfd ifd : {EXIF_IFD_0, EXIF_IFD_1, EXIF_IFD_EXIF, EXIF_IFD_GPS,
                        EXIF_IFD_INTEROPERABILITY}) {
        ExifEntry *entry = exif_content_get_entry(data->ifd[ifd], EXIF_TAG_ORIENTATION);
        // The value is a two-byte number in the file's own byte order; a shorter entry would be
        // read past its end. The entry belongs to data, which is therefore released after the
        // read.
        if (entry && entry->data && entry->size >= 2) {
            orientation = exif_get_short(entry->data, exif_data_get_byte_order(data));
            break;
        }
    }
    exif_data_unref(data);
    return orientation;
}

int Sprite::requiredImageTypeForPath(const QString &path)
{
    // The position in this list is the result: a path ending in
    // "requiredImages/RequiredOcclusal.jpg" gives 2. Reordering the names would change the photo
    // slot numbers. The match is case-sensitive.
    static const QLatin1StringView names[] = {
        QLatin1StringView("requiredImages/RequiredFrontal.jpg"),
        QLatin1StringView("requiredImages/RequiredRetracted.jpg"),
        QLatin1StringView("requiredImages/RequiredOcclusal.jpg"),
        QLatin1StringView("requiredImages/Required12OClock.jpg"),
    };
    for (int type = 0; type < int(std::size(names)); ++type) {
        if (path.endsWith(names[type]))
            return type;
    }
    return -1;
}

} // namespace LibVellum
