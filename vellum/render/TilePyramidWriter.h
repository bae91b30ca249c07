#pragma once

#include <QFileDevice>
#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>

class QImage;
class QThreadPool;

namespace LibVellum {

// Writes the tile files of one photo (layout and file format in TextureCacheCoordinator): decodes
// the photo, cuts each level into tiles and halves it for the next level.
//
// Runs on a thread of the given pool. Each row of tiles is written by a task of its own on that
// pool, and large levels are halved in bands of rows by tasks of their own, so that the scaling,
// the pixel conversion and the file writes of a large photo overlap and spread over the pool.
// write() returns once every tile is written; waiting for a task that no thread has taken yet
// runs it on the waiting thread, so a pool without a free thread still finishes.
class TilePyramidWriter
{
public:
    // Tiles are decoded patient photos: readable by their owner only.
    static constexpr QFileDevice::Permissions FilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    TilePyramidWriter(QString sourcePath, QString folder, QThreadPool *pool);
    TilePyramidWriter(const TilePyramidWriter &) = delete;
    TilePyramidWriter &operator=(const TilePyramidWriter &) = delete;

    // The photo's size goes to imageWidth and imageHeight as soon as it is known.
    void write(std::atomic<int> &imageWidth, std::atomic<int> &imageHeight);

    static QString tileFilePath(const QString &folder, int level, int column, int row);

private:
    void startLevel(const QImage &image, int level);
    // Starts the tiles of a level and returns the next one; null when halving fails.
    QImage startLevelAndHalve(const QImage &image, int level);
    void waitForTiles();

    const QString m_sourcePath;
    const QString m_folder;
    QThreadPool *const m_pool;
    QList<QFuture<void>> m_rows;
};

} // namespace LibVellum
