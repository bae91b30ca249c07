#pragma once

#include <QObject>

#include <atomic>
#include <memory>
#include <vector>

namespace LibVellum {

class Texture2D;
class TextureCacheCoordinator;

// A photo drawn from the tile pyramid of its cache coordinator. The owning sprite builds the
// levels once the tiles exist, then asks once per frame for the tiles of the level that fits its
// zoom; one tile is loaded per frame and fades in over 20 frames, while the sprite draws the
// coarsest level underneath. Offscreen renders (exports, snapshots) load every tile they need at
// once and release the others.
//
// Levels are dropped when the coordinator drops its cache or the photo, and are rebuilt by the
// next buildLevels(). Used on the application thread; one made elsewhere moves itself there.
class Texture2DSplit : public QObject
{
    Q_OBJECT

public:
    struct Tile
    {
        float fadeAlpha = 1.0f;
        int width = 0;
        int height = 0;
        std::shared_ptr<Texture2D> texture;
        // Set when the file would not load and the coordinator would not regenerate: asking
        // again at every frame would only fail again.
        bool missing = false;
    };

    struct Level
    {
        float fadeAlpha = 1.0f;
        int number = 0;
        // The range last asked for; empty at first.
        int firstColumn = 0;
        int firstRow = 0;
        int loadedColumns = 0;
        int loadedRows = 0;
        int width = 0;
        int height = 0;
        int columns = 0;
        int rows = 0;
        // Row-major: tile (column, row) at column + columns * row.
        std::vector<Tile> tiles;

        Tile &tile(int column, int row) { return tiles[size_t(column + columns * row)]; }
        const Tile &tile(int column, int row) const { return tiles[size_t(column + columns * row)]; }
        bool hasLoadedRange() const { return loadedColumns > 0 && loadedRows > 0; }
    };

    // coordinator must not be null.
    explicit Texture2DSplit(std::shared_ptr<TextureCacheCoordinator> coordinator, QObject *parent = nullptr);
    ~Texture2DSplit() override;

    const std::shared_ptr<TextureCacheCoordinator> &coordinator() const { return m_coordinator; }
    // The full photo size.
    int width() const { return m_width; }
    int height() const { return m_height; }

    // True when the levels were built before. Otherwise builds them once the tiles are ready and
    // returns false, so the first successful build reports false too.
    bool buildLevels();
    bool levelsBuilt() const { return m_levelsBuilt.load(); }
    int levelCount() const { return int(m_levels.size()); }
    // Null, with a warning, for an index outside the levels.
    Level *level(int index);
    const Level *level(int index) const;
    // The level of the last loadTiles(); null before it and after dropLevels().
    const Level *currentLevel() const;

    // False only once the tiles are generated, the levels built and the visible tiles loaded.
    bool isLoading() const;
    bool allVisibleTilesLoaded() const;
    // Advances a fade-in by one frame and returns the new alpha; offscreen renders skip it.
    static float stepFade(float &alpha);

    // Makes the level current with the given range, clamped to its grid, and loads at most one
    // of the range's missing tiles (all of them in offscreen renders). The coarsest level's tile
    // is loaded as well, as the backdrop.
    void loadTiles(int level, int firstColumn, int firstRow, int columns, int rows);
    void unloadLevel(int level);

public Q_SLOTS:
    void dropLevels();

private:
    bool isLevelIndex(int index) const;
    // Loads the tile's texture; false when the file would not load.
    bool loadTile(Tile &tile, int level, int column, int row);

    std::shared_ptr<TextureCacheCoordinator> m_coordinator;
    int m_width = 0;
    int m_height = 0;
    std::vector<Level> m_levels;
    int m_currentLevel = -1;
    std::atomic<bool> m_levelsBuilt{false};
};

} // namespace LibVellum
