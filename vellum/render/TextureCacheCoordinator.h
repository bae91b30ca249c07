#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace LibVellum {

// The disk cache of one photo's tiles: a pyramid of 512 × 512 RGB tiles, level 0 at full
// resolution and each further level at half the size of the one before, down to the first level
// that fits in a single tile. Tiled textures read the tiles instead of uploading the photo whole.
//
// Every user of one photo shares its coordinator (CacheCoordinator()). The tiles live in a folder
// of cachePath() named after the photo's path relative to dataRootPath(); they are generated once
// on the global thread pool and reused by later runs. Each construction also removes the oldest
// tile folders of other photos, so that the cache stays bounded.
//
// Tile file: QDataStream (big-endian) width and height as qint32, then the RGB888 rows, top row
// first, each padded with zeros to a multiple of 4 bytes. Tiles and their folder are readable by
// their owner only: they are decoded patient photos.
//
// Coordinators may be made on any thread; each moves itself to the application thread so that
// its signals arrive there. Its other functions belong to the application thread.
class TextureCacheCoordinator : public QObject
{
    Q_OBJECT

public:
    static constexpr int TileSize = 512;
    // How many tile folders of other photos survive a construction.
    static constexpr int KeptFolderCount = 10;

    // The number of tiles along a side of pixels; the generator and the tiled textures must
    // agree on it at every level.
    static constexpr int tileCount(int pixels) { return (pixels + TileSize - 1) / TileSize; }

    // The live coordinator of the photo at imagePath, or a new one. Paths are compared cleaned,
    // so "a/./b.jpg" and "a/b.jpg" share one coordinator. Safe to call from any thread.
    static std::shared_ptr<TextureCacheCoordinator> CacheCoordinator(const QString &imagePath);

    // The path relative to dataRootPath(), as stored in case files.
    static QString relativePath(const QString &path);
    // The folder that holds, or would hold, the tiles of the photo at imagePath.
    static QString cacheFolderOf(const QString &imagePath);

    // Waits for a running generation: its worker writes into this coordinator's folder.
    ~TextureCacheCoordinator() override;

    QString cacheRoot() const { return m_cacheRoot; }
    QString sourcePath() const { return m_sourcePath; }
    QString cacheKey() const { return m_cacheKey; }
    quint32 keyHash() const { return m_keyHash; }
    // 0 until the photo's size is known; 0 for ever when no reader can read it.
    int imageWidth() const { return m_imageWidth.load(); }
    int imageHeight() const { return m_imageHeight.load(); }
    // The lower-case suffix, or the detected format when the suffix is wrong.
    QString format() const { return m_format; }

    // The folder holding this photo's tiles.
    QString cacheFolder() const;
    QString tileFilePath(int level, int column, int row) const;

    // True once no generation is running; tiles may be read only then.
    bool tilesReady() const;
    // Blocks until a running generation has written its tiles.
    void waitForTiles();

    // Removes every tile and emits cacheDropped(); nothing regenerates them by itself.
    void dropCache();
    // Drops the cache and generates all tiles again.
    void regenerateTiles();

    // Tiled textures report each tile they load, and ask for a regeneration when a tile is
    // missing. The regeneration is granted only when a tile has loaded since the previous one:
    // when a source cannot be read or the folder cannot be written, regenerating would not bring
    // the tile back and would start over at every frame. Returns whether it regenerated.
    void recordTileLoaded();
    bool regenerateForMissingTile();

Q_SIGNALS:
    void finishedGeneratingTiles();
    void cacheDropped();
    // For the owner of the photo file to announce its removal; tiled textures then let go of
    // their tiles.
    void photoDropped(const QString &path);

private:
    explicit TextureCacheCoordinator(const QString &sourcePath);

    // Takes the size and format from the file; false when no reader can read it.
    bool readFormatAndSize();
    // Without a cache folder every tile path would be relative to the working directory, whose
    // folders the clean-up would take for stale tiles: nothing touches the disk then.
    bool hasCacheRoot() const { return !m_cacheRoot.isEmpty(); }
    void removeStaleCaches() const;
    bool hasTiles() const;
    void ensureCacheFolders() const;
    void generateUnlessCached();
    void startGeneration();

    const QString m_cacheRoot;
    const QString m_sourcePath;
    const quint32 m_keyHash;
    const QString m_cacheKey;
    std::atomic<int> m_imageWidth{0};
    std::atomic<int> m_imageHeight{0};
    QString m_format;
    QFuture<void> m_generation;
    QFutureWatcher<void> m_watcher;
    bool m_tileLoadedSinceRegeneration = true;
    bool m_missingTileReported = false;
};

} // namespace LibVellum
