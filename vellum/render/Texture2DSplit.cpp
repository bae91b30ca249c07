/*
 * Keeps a photo as levels of tiles, each level half the size of the one before, and fills them
 * with textures read from the coordinator's tile files. buildLevels() lays out the grids once the
 * tiles are ready; loadTiles() then picks the current level, stores the visible range and loads
 * into it. That range and the fade alphas are what allVisibleTilesLoaded() and isLoading() judge
 * by. When the coordinator drops its cache or photo, dropLevels() returns everything to the
 * unbuilt state, and buildLevels() has to run again before tiles can be loaded.
 */
#include "render/Texture2DSplit.h"

#include "render/OffscreenRender.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumLogging.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <exception>
#include <utility>

namespace LibVellum {

namespace {

constexpr float FadeStep = 0.05f;

// Releases the textures and empties the range but keeps the grid and the missing flags, so the
// level can be loaded again without buildLevels() and known failures are not retried.
void unloadTiles(Texture2DSplit::Level &level)
{
    for (Texture2DSplit::Tile &tile : level.tiles)
        tile.texture.reset();
    level.firstColumn = level.firstRow = level.loadedColumns = level.loadedRows = 0;
}

} // namespace

Texture2DSplit::Texture2DSplit(std::shared_ptr<TextureCacheCoordinator> coordinator, QObject *parent)
    : QObject(parent)
    , m_coordinator(std::move(coordinator))
{
    Q_ASSERT(m_coordinator);
    m_width = m_coordinator->imageWidth();
    m_height = m_coordinator->imageHeight();
    // The connection type is settled when a signal is emitted, so connecting before the move below
    // still delivers to the thread the split ends up on.
    connect(m_coordinator.get(), &TextureCacheCoordinator::cacheDropped, this, &Texture2DSplit::dropLevels);
    connect(m_coordinator.get(), &TextureCacheCoordinator::photoDropped, this, &Texture2DSplit::dropLevels);

    // Made by a scene load on a worker thread, the split would receive the coordinator's signals
    // on a thread that runs no event loop.
    if (QCoreApplication *application = QCoreApplication::instance(); application && thread() != application->thread())
        moveToThread(application->thread());
}

Texture2DSplit::~Texture2DSplit() = default;

bool Texture2DSplit::buildLevels()
{
    if (m_levelsBuilt)
        return true;
    if (!m_coordinator->tilesReady())
        return false;

    // The size may have become known only while the tiles were generated.
    m_width = m_coordinator->imageWidth();
    m_height = m_coordinator->imageHeight();
    // Each level's grid comes from its own size, exactly as the generator cuts it: halving the
    // column count instead would ask for tiles that were never written (a 1025-pixel side has 3
    // columns, its 512-pixel half only 1).
    for (int index = 0;; ++index) {
        // With 512-pixel tiles, a 2000 x 1000 photo gives 4 x 2 tiles, then 2 x 1 for 1000 x 500,
        // then 1 x 1 for 500 x 250, where the loop ends.
        Level level;
        level.number = index;
        level.width = m_width >> index;
        level.height = m_height >> index;
        level.columns = TextureCacheCoordinator::tileCount(level.width);
        level.rows = TextureCacheCoordinator::tileCount(level.height);
        // Halving can bring the short side of a narrow photo to 0 before the long side fits one
        // tile; the pyramid then ends at the previous level.
        if (level.columns == 0 || level.rows == 0)
            break;
        level.tiles.resize(size_t(level.columns) * size_t(level.rows));
        for (int row = 0; row < level.rows; ++row) {
            for (int column = 0; column < level.columns; ++column) {
                Tile &tile = level.tile(column, row);
                // The last column and row get what is left over: the third column of a 1025-pixel
                // side is 1025 - 2 * 512 = 1 pixel wide.
                tile.width = std::min(TextureCacheCoordinator::TileSize, level.width - column * TextureCacheCoordinator::TileSize);
                tile.height = std::min(TextureCacheCoordinator::TileSize, level.height - row * TextureCacheCoordinator::TileSize);
            }
        }
        const bool single = level.columns == 1 && level.rows == 1;
        m_levels.push_back(std::move(level));
        if (single)
            break;
    }
    m_levelsBuilt = true;
    return false;
}

// Before buildLevels() has succeeded there are no levels, so every index is refused, 0 included.
bool Texture2DSplit::isLevelIndex(int index) const
{
    if (index >= 0 && index < levelCount())
        return true;
    qCWarning(lcVellum) << "Texture2DSplit: no level" << index << "in" << levelCount() << "levels";
    return false;
}

Texture2DSplit::Level *Texture2DSplit::level(int index)
{
    return isLevelIndex(index) ? &m_levels[size_t(index)] : nullptr;
}

const Texture2DSplit::Level *Texture2DSplit::level(int index) const
{
    return isLevelIndex(index) ? &m_levels[size_t(index)] : nullptr;
}

const Texture2DSplit::Level *Texture2DSplit::currentLevel() const
{
    // No range check is needed: loadTiles() stores only an index that level() accepted, and
    // dropLevels() resets it together with the list.
    return m_currentLevel < 0 ? nullptr : &m_levels[size_t(m_currentLevel)];
}

bool Texture2DSplit::isLoading() const
{
    return !(m_coordinator->tilesReady() && m_levelsBuilt && allVisibleTilesLoaded());
}

bool Texture2DSplit::allVisibleTilesLoaded() const
{
    const Level *current = currentLevel();
    if (!current)
        return false;
    // An offscreen loadTiles() has already tried the whole range in one call, so there is nothing
    // left to wait for.
    if (isOffscreenRender())
        return true;
    // With no tiles in range, the level's own fade decides.
    if (!current->hasLoadedRange())
        return current->fadeAlpha >= 1.0f;
    for (int row = current->firstRow; row < current->firstRow + current->loadedRows; ++row) {
        for (int column = current->firstColumn; column < current->firstColumn + current->loadedColumns; ++column) {
            const Tile &tile = current->tile(column, row);
            // A tile marked missing has no texture and so counts as not loaded.
            if (!tile.texture || tile.fadeAlpha < 1.0f)
                return false;
        }
    }
    return true;
}

float Texture2DSplit::stepFade(float &alpha)
{
    // The clamp makes the fade end at exactly 1, which the tests against 1.0f need. The caller's
    // alpha is changed in place.
    alpha = isOffscreenRender() ? 1.0f : std::clamp(alpha + FadeStep, 0.0f, 1.0f);
    return alpha;
}

void Texture2DSplit::loadTiles(int levelIndex, int firstColumn, int firstRow, int columns, int rows)
{
    Level *requested = level(levelIndex);
    if (!requested)
        return;
    Level &current = *requested;
    m_currentLevel = levelIndex;
    // The sprite's margin around the visible area may reach past the photo's edges.
    const int lastColumn = std::clamp(firstColumn + columns, 0, current.columns);
    const int lastRow = std::clamp(firstRow + rows, 0, current.rows);
    // The end is computed from the unclamped start, so a margin cut off at the left does not
    // reappear at the right: start -1 with 3 columns gives columns 0 and 1, not 0 to 2. A range
    // wholly outside the grid comes out empty.
    current.firstColumn = std::clamp(firstColumn, 0, current.columns);
    current.firstRow = std::clamp(firstRow, 0, current.rows);
    current.loadedColumns = std::max(0, lastColumn - current.firstColumn);
    current.loadedRows = std::max(0, lastRow - current.firstRow);

    const bool offscreen = isOffscreenRender();
    const auto inRange = [&current](int column, int row) {
        return column >= current.firstColumn && column < current.firstColumn + current.loadedColumns
            && row >= current.firstRow && row < current.firstRow + current.loadedRows;
    };
    if (offscreen) {
        for (int row = 0; row < current.rows; ++row) {
            for (int column = 0; column < current.columns; ++column) {
                if (!inRange(column, row))
                    current.tile(column, row).texture.reset();
            }
        }
        for (Level &other : m_levels) {
            // The coarsest level is spared because its tile is the backdrop.
            if (&other != &current && &other != &m_levels.back())
                unloadTiles(other);
        }
        if (current.hasLoadedRange())
            current.tile(current.firstColumn, current.firstRow).fadeAlpha = 1.0f;
    }

    bool loadedOne = false;
    if (m_coordinator->tilesReady()) {
        // On screen the scan stops at the first tile that loads, so a range of 2 x 2 takes four
        // calls. Failed tiles do not use up the turn; the scan goes on to the next one.
        for (int row = current.firstRow; row < lastRow && (offscreen || !loadedOne); ++row) {
            for (int column = current.firstColumn; column < lastColumn; ++column) {
                Tile &tile = current.tile(column, row);
                if (tile.texture || tile.missing)
                    continue;
                if (!loadTile(tile, levelIndex, column, row)) {
                    qCDebug(lcVellum).noquote() << QStringLiteral("Error loading tile: %1")
                                                       .arg(m_coordinator->tileFilePath(levelIndex, column, row));
                    // The regeneration drops the cache, and with it these levels (cacheDropped());
                    // they are built again once the new tiles are ready.
                    if (m_coordinator->regenerateForMissingTile())
                        return;
                    // Reached only when no regeneration began. After one, tile and current could
                    // refer to levels already cleared, hence the return above.
                    tile.missing = true;
                    continue;
                }
                tile.fadeAlpha = offscreen ? 1.0f : 0.0f;
                loadedOne = true;
                if (!offscreen)
                    break;
            }
        }

        // The backdrop that the sprite draws while the current level is incomplete.
        Level &coarsest = m_levels.back();
        // An accepted level index means m_levels is not empty, and no level is stored without
        // tiles, so back() and front() are valid. This load comes on top of the one above, and the
        // tile keeps its initial alpha of 1, so the backdrop does not fade in.
        Tile &backdrop = coarsest.tiles.front();
        if (!backdrop.texture && !backdrop.missing && !loadTile(backdrop, coarsest.number, 0, 0))
            backdrop.missing = true;
    }

    // On screen, each newly loaded tile sets the level back to 0, and it gets 1 here once the
    // visible tiles have all faded in. In between, the value is left as it is.
    if (offscreen)
        current.fadeAlpha = 1.0f;
    else if (loadedOne)
        current.fadeAlpha = 0.0f;
    else if (allVisibleTilesLoaded())
        current.fadeAlpha = 1.0f;
}

void Texture2DSplit::unloadLevel(int index)
{
    if (Level *target = level(index))
        unloadTiles(*target);
}

// Pointers obtained from level() or currentLevel() dangle after this. The photo size stays until
// buildLevels() reads it again.
void Texture2DSplit::dropLevels()
{
    for (Level &level : m_levels)
        unloadTiles(level);
    m_levels.clear();
    m_currentLevel = -1;
    m_levelsBuilt = false;
}

bool Texture2DSplit::loadTile(Tile &tile, int level, int column, int row)
{
    try {
        // The format is part of the file check: as GL_RGB, a 512 x 512 tile has rows of 1536 bytes
        // and must be 8 + 786432 bytes long.
        tile.texture = Texture2D::fromTileFile(GL_RGB, m_coordinator->tileFilePath(level, column, row),
                                               FilterLinear, WrapClampToEdge);
    } catch (const std::exception &) {
        // An exception ends like an unreadable file, with no texture and false, so callers handle
        // one kind of failure.
        tile.texture.reset();
        qCCritical(lcVellum).noquote()
            << QStringLiteral("Error loading a cached tile. Level: %1, x: %2 y: %3").arg(level).arg(column).arg(row);
    }
    if (!tile.texture)
        return false;
    // The size in the file's header replaces the one worked out from the grid.
    tile.width = tile.texture->width();
    tile.height = tile.texture->height();
    m_coordinator->recordTileLoaded();
    return true;
}

} // namespace LibVellum
