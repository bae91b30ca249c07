/*
 * Exercises the photo tile cache end to end: photos go into folders made afresh for each test,
 * CacheCoordinator() hands out a shared coordinator, and the outcome is judged by the tile files
 * on disk, the signals and the logged messages. Generation runs on the global thread pool and
 * reports through the event loop of the coordinator's thread, so tests wait with QTRY macros,
 * which keep that loop turning, before they read tiles. The last reference decides a coordinator's
 * lifetime, which is why several tests open a scope or reset a pointer at a chosen moment. Cache
 * path, umask, pool size and working directory are process-wide state; guards restore the last
 * three.
 */
#include "render/TextureCacheCoordinator.h"

#include "TileFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using LibVellum::TextureCacheCoordinator;
using namespace TileTest;

namespace {

using Coordinator = std::shared_ptr<TextureCacheCoordinator>;

// The three colour channels differ within each constant, so a tile written with its channels
// swapped would not compare equal. Alpha is opaque because the tiles store three bytes per pixel
// and have no alpha to give back.
constexpr QRgb Red = 0xffc80a14;
constexpr QRgb Blue = 0xff1428d2;

// Sets a folder's modification time to the given number of hours ago.
bool setAgeInHours(const QString &path, int hours)
{
    // One value serves as both access and modification time. Creating or removing an entry in a
    // folder renews its modification time, so a caller has to age a folder after its last change
    // to the contents.
    const time_t when = time_t(QDateTime::currentSecsSinceEpoch()) - time_t(hours) * 3600;
    const utimbuf times{when, when};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

// Replaces the process's umask for the length of a scope. The mask belongs to the whole process,
// so files written by pool threads are affected too, and the guard must outlive any generation it
// is meant to cover.
class UmaskGuard
{
public:
    explicit UmaskGuard(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~UmaskGuard() { ::umask(m_previous); }
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

private:
    // umask() returns the mask it replaces, which is the only way to learn the old value for the
    // destructor.
    const mode_t m_previous;
};

// A cache folder of another photo, holding the given files.
void makeOtherFolder(const QString &cacheRoot, const QString &name, const QStringList &files, int ageInHours)
{
    // QVERIFY leaves with a plain return, so a helper using it must return void.
    const QDir root(cacheRoot);
    QVERIFY(root.mkpath(name));
    for (const QString &file : files) {
        QFile f(root.filePath(name + QLatin1Char('/') + file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Ageing comes last because creating the files above has just set the folder's time to now.
    QVERIFY(setAgeInHours(root.filePath(name), ageInHours));
}

// The tile file Qt's own conversion gives for the rectangle of a level.
QByteArray expectedTileFile(const QImage &level, const QRect &rect)
{
    // Format_RGB888 fixes the byte order at three bytes per pixel, whatever format the level has.
    const QImage tile = level.copy(rect).convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // An 8-byte header, width then height, in QDataStream's default big-endian order.
    out << qint32(tile.width()) << qint32(tile.height());
    for (int y = 0; y < tile.height(); ++y) {
        // The row starts as zeros and only the pixel bytes are copied over it, so the padding is
        // known: 101 pixels fill 303 bytes and leave byte 303 zero. QImage's own scan line may
        // hold anything in its padding.
        QByteArray row(rowBytes(tile.width()), '\0');
        std::memcpy(row.data(), tile.constScanLine(y), size_t(tile.width()) * 3);
        // Raw writing matters here: streaming the QByteArray with << would put a length in front
        // of each row.
        out.writeRawData(row.constData(), int(row.size()));
    }
    return bytes;
}

QByteArray fileContents(const QString &path)
{
    // A file that cannot be opened gives an empty array. That never equals an expected tile, which
    // has at least its 8-byte header, so a missing tile shows up as a difference.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The expected tile, "level_column_row:widthxheight".
QString tileEntry(const QString &name, const TileFile &tile)
{
    return QStringLiteral("%1:%2x%3").arg(name).arg(tile.width).arg(tile.height);
}

} // namespace

// Qt Test pairs each "_data" slot with the slot of the same name and runs init() and cleanup()
// around every data row, so rows share no folders.
class TestTextureCacheCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pyramidLayout_data();
    void pyramidLayout();
    void tilesHoldSourcePixels();
    void coarserLevelsAreScaledNotCropped();
    void tilesAndFolderAreOwnerOnly();
    void releasingWaitsForGeneration();
    void levelsAreTheWholePhotoHalved_data();
    void levelsAreTheWholePhotoHalved();
    void busyPoolStillFinishes();

    void samePathSharesCoordinator_data();
    void samePathSharesCoordinator();
    void madeOffTheGuiThread();

    void formatFromContent_data();
    void formatFromContent();
    void unreadableSourceStartsNothing();

    void withoutCacheFolderNothingIsTouched();
    void cachedTilesAreReused();
    void staleFoldersAreRemoved();

    void dropAndRegenerate();
    void regenerationWaitsForATileLoad();

private:
    // Replaced for every test. Coordinators are locals of the test functions, so they are
    // released, and their generation waited for, before cleanup() gives up the folders they write
    // to.
    std::unique_ptr<CacheFolders> m_folders;
};

void TestTextureCacheCoordinator::init()
{
    m_folders = std::make_unique<CacheFolders>();
    QVERIFY(m_folders->isValid());
}

void TestTextureCacheCoordinator::cleanup()
{
    m_folders.reset();
}

// Tiles are named level_column_row and listed in string order, as tileNames() returns them. Level
// 0 of 1200 x 700 has 3 columns, the last 1200 - 1024 = 176 wide, and 2 rows, the last 188 high.
// Level 1 is 600 x 350 with 2 tiles, and level 2, 300 x 175, fits one tile and ends the pyramid.
void TestTextureCacheCoordinator::pyramidLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("tiles");

    QTest::newRow("1200x700, three levels") << QSize(1200, 700)
        << QStringList{"0_0_0:512x512", "0_0_1:512x188", "0_1_0:512x512", "0_1_1:512x188",
                       "0_2_0:176x512", "0_2_1:176x188", "1_0_0:512x350", "1_1_0:88x350",
                       "2_0_0:300x175"};
    QTest::newRow("512x512, one tile") << QSize(512, 512) << QStringList{"0_0_0:512x512"};
    // One pixel over the tile size costs a whole column of width 1; halving rounds 256.5 down to
    // 256.
    QTest::newRow("513x512 needs a second level") << QSize(513, 512)
        << QStringList{"0_0_0:512x512", "0_1_0:1x512", "1_0_0:256x256"};
    QTest::newRow("1x1") << QSize(1, 1) << QStringList{"0_0_0:1x1"};
    // Halving 2049 x 1 gives an empty image: the pyramid ends without a single-tile level.
    QTest::newRow("2049x1 ends at an empty level") << QSize(2049, 1)
        << QStringList{"0_0_0:512x1", "0_1_0:512x1", "0_2_0:512x1", "0_3_0:512x1", "0_4_0:1x1"};
    // 1025 halves to 512, which fits a single column. Rounding up would give 513 and a second tile
    // on level 1.
    QTest::newRow("1025x600") << QSize(1025, 600)
        << QStringList{"0_0_0:512x512", "0_0_1:512x88", "0_1_0:512x512", "0_1_1:512x88",
                       "0_2_0:1x512", "0_2_1:1x88", "1_0_0:512x300"};
}

void TestTextureCacheCoordinator::pyramidLayout()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, tiles);

    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"),
                                              filledImage(size.width(), size.height(), Red));
    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    // Attaching the spy after construction loses nothing: the report arrives through this thread's
    // event loop, which has not run since.
    QSignalSpy finished(coordinator.get(), &TextureCacheCoordinator::finishedGeneratingTiles);
    // The size is known as soon as the coordinator is returned, before any tile is waited for.
    QCOMPARE(coordinator->imageWidth(), size.width());
    QCOMPARE(coordinator->imageHeight(), size.height());
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(coordinator->tilesReady());

    QStringList found;
    for (const QString &name : tileNames(coordinator->cacheFolder())) {
        const TileFile tile = readTile(QDir(coordinator->cacheFolder()).filePath(name + QStringLiteral(".raw")));
        // The size check catches missing padding and trailing bytes, which the width and height in
        // the header cannot reveal.
        QCOMPARE(tile.fileSize, 8 + qint64(rowBytes(tile.width)) * tile.height);
        found << tileEntry(name, tile);
    }
    QCOMPARE(found, tiles);
}

void TestTextureCacheCoordinator::tilesHoldSourcePixels()
{
    // The last column is 101 pixels wide: rows of 303 bytes plus one byte of padding.
    const QImage source = patternImage(1125, 600);
    const Coordinator coordinator =
        TextureCacheCoordinator::CacheCoordinator(m_folders->savePhoto(QStringLiteral("pattern.png"), source));
    QTRY_VERIFY(coordinator->tilesReady());

    // Arguments are level, column, row. The corner tile is 1125 - 1024 = 101 wide and 600 - 512 =
    // 88 high, so it is cut short in both directions.
    const TileFile narrow = readTile(coordinator->tileFilePath(0, 2, 1));
    QCOMPARE(narrow.width, 101);
    QCOMPARE(narrow.height, 88);
    QCOMPARE(narrow.pixels.size(), 304 * 88);
    for (int y = 0; y < narrow.height; ++y)
        QCOMPARE(narrow.pixels.at(y * 304 + 303), '\0');

    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const TileFile tile = readTile(coordinator->tileFilePath(0, column, row));
            for (int y = 0; y < tile.height; ++y) {
                for (int x = 0; x < tile.width; ++x) {
                    // Level 0 is not scaled and PNG is lossless, so pixels must match exactly.
                    // Pixel (0, 0) of column 2, row 1 is source pixel (1024, 512).
                    if (tile.pixel(x, y) != source.pixel(512 * column + x, 512 * row + y))
                        QFAIL(qPrintable(QStringLiteral("tile %1,%2 differs at %3,%4").arg(column).arg(row).arg(x).arg(y)));
                }
            }
        }
    }
}

void TestTextureCacheCoordinator::coarserLevelsAreScaledNotCropped()
{
    // Left half red, right half blue: level 1 (600 x 350) shows the whole photo, so its first
    // tile reaches well into the blue half and its second tile is all blue.
    QImage source = filledImage(1200, 700, Red);
    for (int y = 0; y < 700; ++y) {
        for (int x = 600; x < 1200; ++x)
            source.setPixel(x, y, Blue);
    }
    const Coordinator coordinator =
        TextureCacheCoordinator::CacheCoordinator(m_folders->savePhoto(QStringLiteral("halves.png"), source));
    QTRY_VERIFY(coordinator->tilesReady());

    // On level 1 the colours meet at x = 300, so 100 is red and 450 blue. A tile cropped from the
    // full-size photo would still be red at 450, since the photo turns blue only at 600. The
    // samples keep clear of the boundary, where smooth scaling mixes the colours.
    const TileFile first = readTile(coordinator->tileFilePath(1, 0, 0));
    QCOMPARE(first.pixel(100, 100), Red);
    QCOMPARE(first.pixel(450, 100), Blue);
    const TileFile second = readTile(coordinator->tileFilePath(1, 1, 0));
    QCOMPARE(second.width, 88);
    QCOMPARE(second.pixel(0, 0), Blue);
    QCOMPARE(second.pixel(87, 349), Blue);
    // Level 2 is 300 x 175 with the colours meeting at x = 150.
    const TileFile last = readTile(coordinator->tileFilePath(2, 0, 0));
    QCOMPARE(last.pixel(10, 80), Red);
    QCOMPARE(last.pixel(290, 80), Blue);
}

void TestTextureCacheCoordinator::tilesAndFolderAreOwnerOnly()
{
    // With no umask to narrow them, files and folders get exactly what the cache asks for.
    const UmaskGuard noMask(0);
    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"), filledImage(700, 600, Red));
    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    QTRY_VERIFY(coordinator->tilesReady());

    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo folder(coordinator->cacheFolder());
    // permissions() can also carry Qt's flags for the current user, so only masked bits are
    // compared.
    QCOMPARE(folder.permissions() & others, QFileDevice::Permissions());
    QCOMPARE(folder.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QStringList names = tileNames(coordinator->cacheFolder());
    // 700 x 600 gives 2 x 2 tiles, and its half, 350 x 300, gives one more.
    QCOMPARE(names.size(), 5);
    for (const QString &name : names) {
        const QFileInfo tile(QDir(coordinator->cacheFolder()).filePath(name + QStringLiteral(".raw")));
        // Execute permission is wanted on the folder, where it allows entry, but not on a tile
        // file.
        QCOMPARE(tile.permissions() & (others | QFileDevice::ExeOwner), QFileDevice::Permissions());
        QVERIFY(tile.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
}

void TestTextureCacheCoordinator::releasingWaitsForGeneration()
{
    const QString path = m_folders->savePhoto(QStringLiteral("large.png"), filledImage(3000, 2000, Red));
    Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    // Taken now because the coordinator is gone by the time the tiles are counted.
    const QString folder = coordinator->cacheFolder();
    // No event loop has run since the construction, so the release itself has to wait for the
    // pool's work. Returning early would leave tiles missing from the count below.
    coordinator.reset();
    // 6 x 4, 3 x 2, 2 x 1 and 1 x 1 tiles, all written before the release returned.
    QCOMPARE(tileNames(folder).size(), 24 + 6 + 2 + 1);
}

void TestTextureCacheCoordinator::levelsAreTheWholePhotoHalved_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");

    // Levels of even height are halved in bands of rows: every level must still be Qt's smooth
    // halving of the whole level above, converted tile by tile.
    QTest::newRow("colour, odd width") << QSize(701, 1100) << QImage::Format_RGB32;
    // 1101 rows are halved to 550 from an odd height, then 550 to 275 from an even one, so this
    // row takes a pyramid through both cases.
    QTest::newRow("colour, odd height") << QSize(701, 1101) << QImage::Format_RGB32;
    // 257 rows halved: the last band is a single row made from the level's last two.
    QTest::newRow("colour, last band of one row") << QSize(701, 514) << QImage::Format_RGB32;
    QTest::newRow("grey") << QSize(701, 1100) << QImage::Format_Grayscale8;
    QTest::newRow("with alpha") << QSize(701, 1100) << QImage::Format_ARGB32;
}

// Rebuilds the pyramid with plain QImage calls and compares every tile file byte for byte, header
// and padding included. The names collected on the way then show that no extra tile or level was
// written.
void TestTextureCacheCoordinator::levelsAreTheWholePhotoHalved()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);

    QImage source = patternImage(size.width(), size.height()).convertToFormat(format);
    if (format == QImage::Format_ARGB32) {
        // Alpha varies from pixel to pixel, so the halving has to weigh it: at (10, 100) it is 310
        // & 0xff = 54. The mask keeps the colour bits and replaces only the top byte.
        for (int y = 0; y < source.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x)
                line[x] = (line[x] & 0x00ffffff) | QRgb((x + 3 * y) & 0xff) << 24;
        }
    }
    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"), source);
    // The reference starts from the saved file, the same input the coordinator gets. The format
    // check makes sure the round trip through PNG kept the format this data row is about.
    QImage level(path);
    QCOMPARE(level.format(), format);
    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    QTRY_VERIFY(coordinator->tilesReady());

    QStringList expectedNames;
    // The loop has no bound of its own and ends at the first level that fits one tile. 701 x 1100
    // gives 2 x 3 tiles, 350 x 550 gives 1 x 2, and 175 x 275 gives the last.
    for (int index = 0;; ++index) {
        const int columns = TextureCacheCoordinator::tileCount(level.width());
        const int rows = TextureCacheCoordinator::tileCount(level.height());
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // Tiles at the right and bottom edges are cut to what is left: column 1 of a
                // 701-pixel level is 701 - 512 = 189 wide.
                const QRect rect(512 * column, 512 * row, std::min(512, level.width() - 512 * column),
                                 std::min(512, level.height() - 512 * row));
                if (fileContents(coordinator->tileFilePath(index, column, row)) != expectedTileFile(level, rect))
                    QFAIL(qPrintable(QStringLiteral("tile %1_%2_%3 differs").arg(index).arg(column).arg(row)));
                expectedNames << QStringLiteral("%1_%2_%3").arg(index).arg(column).arg(row);
            }
        }
        if (columns == 1 && rows == 1)
            break;
        // Each level is made from the one above and not from the photo, because repeated smooth
        // halving rounds differently from a single larger reduction.
        level = level.scaled(level.width() / 2, level.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The loops go row by row and so meet 0_1_0 before 0_0_1, while tileNames() is in string
    // order.
    expectedNames.sort();
    QCOMPARE(tileNames(coordinator->cacheFolder()), expectedNames);
}

void TestTextureCacheCoordinator::busyPoolStillFinishes()
{
    // The generation holds the pool's only thread: the rows of tiles and the bands of the halved
    // levels it hands to the pool can only run on that thread while it waits for them.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threadCount = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // Runs on a failed check's early return too, or later tests would keep the single thread. The
    // coordinator is declared below and released first, so its generation ends while the limit
    // still holds.
    const auto restore = qScopeGuard([pool, threadCount] { pool->setMaxThreadCount(threadCount); });

    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"), patternImage(1100, 1300));
    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    QSignalSpy finished(coordinator.get(), &TextureCacheCoordinator::finishedGeneratingTiles);
    // Waiting here could take the generation over from the pool: only watch it finish.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    // 1100 x 1300 gives 3 x 3 tiles, 550 x 650 gives 2 x 2 and 275 x 325 gives one.
    QCOMPARE(tileNames(coordinator->cacheFolder()).size(), 3 * 3 + 2 * 2 + 1);
}

void TestTextureCacheCoordinator::samePathSharesCoordinator_data()
{
    QTest::addColumn<QString>("otherForm");

    // Each form is appended to the data root and a slash, so a leading slash here produces the
    // doubled separator.
    QTest::newRow("identical") << QStringLiteral("photo.png");
    QTest::newRow("current-directory segment") << QStringLiteral("./photo.png");
    QTest::newRow("doubled separator") << QStringLiteral("/photo.png");
    QTest::newRow("parent segment") << QStringLiteral("sub/../photo.png");
}

void TestTextureCacheCoordinator::samePathSharesCoordinator()
{
    QFETCH(QString, otherForm);

    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"), filledImage(40, 30, Red));
    const QString other = m_folders->savePhoto(QStringLiteral("other.png"), filledImage(40, 30, Blue));
    Coordinator first = TextureCacheCoordinator::CacheCoordinator(path);
    Coordinator second = TextureCacheCoordinator::CacheCoordinator(m_folders->dataRoot() + QLatin1Char('/') + otherForm);
    QCOMPARE(second, first);
    // The coordinator reports the tidy path, whichever spelling was asked for.
    QCOMPARE(second->sourcePath(), path);
    // The key hashes "photo.png" alone and not the full path. The explicit seed 0 keeps the random
    // per-process seed of Qt's hash containers out of a name that has to be found again on disk.
    QCOMPARE(second->cacheKey(), QString::number(quint32(qHash(QStringLiteral("photo.png"), 0))));
    QVERIFY(TextureCacheCoordinator::CacheCoordinator(other) != first);

    // The registry holds no reference of its own.
    const QPointer<TextureCacheCoordinator> watched(first.get());
    // Letting the generation finish first leaves ownership as the only thing the resets below can
    // show.
    QTRY_VERIFY(first->tilesReady());
    first.reset();
    // One reference remains, so the object must live. The next reset drops the last one on the
    // coordinator's own thread, where deletion is immediate and no event loop is needed.
    QVERIFY(!watched.isNull());
    second.reset();
    QVERIFY(watched.isNull());
}

void TestTextureCacheCoordinator::madeOffTheGuiThread()
{
    // A scene load asks for one photo from several worker threads at once.
    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"), filledImage(600, 600, Red));
    constexpr int threadCount = 6;
    // Sized in advance so that each worker writes an element of its own and no lock is needed.
    std::vector<Coordinator> results(threadCount);
    // The latch holds every worker until all six have arrived, so that their calls overlap as much
    // as possible.
    std::latch start(threadCount);
    {
        // Leaving this scope destroys the jthreads, which joins them, so results is complete
        // before it is read below.
        std::vector<std::jthread> threads;
        for (int i = 0; i < threadCount; ++i) {
            // The index is captured by value because the loop goes on changing i while the threads
            // run.
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                results[size_t(i)] = TextureCacheCoordinator::CacheCoordinator(path);
            });
        }
    }
    for (const Coordinator &result : results)
        QCOMPARE(result, results.front());

    // A plain pointer, so that it adds no reference and clearing results on the worker drops the
    // last one.
    TextureCacheCoordinator *coordinator = results.front().get();
    QCOMPARE(coordinator->thread(), QThread::currentThread());
    // The worker threads run no event loop: finished() arrives only because the watcher moved
    // with the coordinator.
    QSignalSpy finished(coordinator, &TextureCacheCoordinator::finishedGeneratingTiles);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(tileNames(coordinator->cacheFolder()).size(), 5);

    // Released on a worker, it is deleted on its own thread.
    const QPointer<TextureCacheCoordinator> watched(coordinator);
    std::thread([&results] { results.clear(); }).join();
    // The worker can only ask for the deletion, so this thread's event loop has to turn before the
    // object goes. The request after it shows that the path can be used again once its coordinator
    // has died.
    QTRY_VERIFY(watched.isNull());
    QVERIFY(TextureCacheCoordinator::CacheCoordinator(path).get());
}

// savedAs decides the encoding whatever the file name says. A missing suffix counts as
// mislabelled, while a suffix that differs only in case does not.
void TestTextureCacheCoordinator::formatFromContent_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("savedAs");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("mislabelled");

    QTest::newRow("JPEG named png") << QStringLiteral("photo.png") << QByteArray("JPG") << QStringLiteral("jpg") << true;
    QTest::newRow("PNG named jpg") << QStringLiteral("photo.jpg") << QByteArray("PNG") << QStringLiteral("png") << true;
    QTest::newRow("PNG without suffix") << QStringLiteral("photo") << QByteArray("PNG") << QStringLiteral("png") << true;
    QTest::newRow("upper-case suffix") << QStringLiteral("photo.JPG") << QByteArray("JPG") << QStringLiteral("jpg") << false;
    QTest::newRow("correct png") << QStringLiteral("photo.png") << QByteArray("PNG") << QStringLiteral("png") << false;
}

void TestTextureCacheCoordinator::formatFromContent()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, savedAs);
    QFETCH(QString, format);
    QFETCH(bool, mislabelled);

    const QString path = m_folders->savePhoto(fileName, filledImage(530, 40, Red), savedAs.constData());
    // The log has to exist before the coordinator, because the message comes during construction.
    const MessageLog log;
    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    QCOMPARE(coordinator->format(), format);
    QCOMPARE(coordinator->imageWidth(), 530);
    QTRY_VERIFY(coordinator->tilesReady());
    // 530 x 40 needs two columns and its half, 265 x 20, one tile. Only names are compared, since
    // JPEG does not keep pixels exactly.
    QCOMPARE(tileNames(coordinator->cacheFolder()), (QStringList{"0_0_0", "0_1_0", "1_0_0"}));

    const QString line = QStringLiteral("---- ERROR: FILE %1 HAS INCORRECT EXTENSION, FORMAT IS ACTUALLY %2 ----").arg(path, format);
    // Both directions count: one message for a wrong suffix, and silence for a right one.
    QCOMPARE(log.count(QtDebugMsg, line), mislabelled ? 1 : 0);
}

void TestTextureCacheCoordinator::unreadableSourceStartsNothing()
{
    const QString notes = QDir(m_folders->dataRoot()).filePath(QStringLiteral("notes.png"));
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    const QString missing = QDir(m_folders->dataRoot()).filePath(QStringLiteral("missing.jpg"));
    // One file exists but cannot be decoded, the other does not exist. A new log for each path
    // keeps the warning counts apart.
    for (const QString &path : {notes, missing}) {
        const MessageLog log;
        const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
        // Ready means that no generation is pending, not that tiles exist: here there are none,
        // nor even a folder.
        QVERIFY(coordinator->tilesReady());
        QCOMPARE(coordinator->imageWidth(), 0);
        QCOMPARE(coordinator->imageHeight(), 0);
        QVERIFY(!QFileInfo::exists(coordinator->cacheFolder()));
        QCOMPARE(log.vellum(QtWarningMsg).size(), 1);
    }
}

void TestTextureCacheCoordinator::withoutCacheFolderNothingIsTouched()
{
    // Empty folders in the working directory look like stale tile folders to the clean-up.
    const QTemporaryDir workingDirectory;
    QVERIFY(workingDirectory.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workingDirectory.path()));
    // Declared after the temporary directory and so run before its removal, which means the
    // process has left the directory when it is deleted.
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    // Twelve is more than the ten older tile folders the clean-up spares, so a clean-up that took
    // the empty cache path for the working directory would remove some of them.
    for (int i = 0; i < 12; ++i)
        makeOtherFolder(workingDirectory.path(), QStringLiteral("empty%1").arg(i), {}, 10 + i);
    LibVellum::setCachePath(QString());

    const MessageLog log;
    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(
        m_folders->savePhoto(QStringLiteral("photo.png"), filledImage(600, 300, Red)));
    QCOMPARE(coordinator->imageWidth(), 600);
    QVERIFY(coordinator->tilesReady());
    // Asking explicitly must be as harmless as constructing: no folder is made, and the single
    // warning counted below covers both.
    coordinator->regenerateTiles();
    coordinator->waitForTiles();
    // An unchanged count means nothing was removed and no tile folder was added. The photo itself
    // was saved under the data root.
    QCOMPARE(QDir(workingDirectory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 12);
    QCOMPARE(log.vellum(QtWarningMsg).size(), 1);
}

void TestTextureCacheCoordinator::cachedTilesAreReused()
{
    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"), filledImage(600, 300, Red));
    QString folder;
    {
        const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
        QTRY_VERIFY(coordinator->tilesReady());
        folder = coordinator->cacheFolder();
    }
    // Marks the tiles so that a regeneration would show.
    const QString marked = QDir(folder).filePath(QStringLiteral("1_0_0.raw"));
    QVERIFY(QFile::remove(marked));
    // Set after the removal, which renews the folder's time. Forty-eight hours is far beyond the
    // one hour allowed at the end, so only the new construction can have renewed it.
    QVERIFY(setAgeInHours(folder, 48));

    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    QSignalSpy finished(coordinator.get(), &TextureCacheCoordinator::finishedGeneratingTiles);
    // Checked without waiting: an existing folder is accepted as it stands, even with a tile
    // missing.
    QVERIFY(coordinator->tilesReady());
    QCOMPARE(coordinator->imageWidth(), 600);
    // A generation the construction started has ended once its future has, and its report is
    // then among the posted events.
    coordinator->waitForTiles();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(finished.count(), 0);
    // The missing 1_0_0 would be back if anything had been generated.
    QCOMPARE(tileNames(folder), (QStringList{"0_0_0", "0_1_0"}));
    // Renewed, so that other photos' constructions count it as recently used.
    QVERIFY(QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) < 3600);
}

void TestTextureCacheCoordinator::staleFoldersAreRemoved()
{
    const QString cacheRoot = m_folders->cacheRoot();
    // Twelve other photos' folders, "old1" the oldest; one of them empty.
    for (int i = 1; i <= 12; ++i) {
        // Ages run from 99 hours for "old1" down to 88 for "old12". An empty folder counts as a
        // tile folder, so "old5" takes its turn by age like the rest.
        const QStringList files = i == 5 ? QStringList() : QStringList{"0_0_0.raw", "1_0_0.raw"};
        makeOtherFolder(cacheRoot, QStringLiteral("old%1").arg(i), files, 100 - i);
    }
    // Older than all of them, but not only tiles.
    makeOtherFolder(cacheRoot, QStringLiteral("notes"), {"0_0_0.raw", "notes.txt"}, 500);
    makeOtherFolder(cacheRoot, QStringLiteral("nested"), {"0_0_0.raw"}, 500);
    QVERIFY(QDir(cacheRoot).mkpath(QStringLiteral("nested/inner")));
    // Making the inner folder has renewed the time of "nested", so it is aged again. Otherwise its
    // youth, and not its contents, could be what spares it.
    QVERIFY(setAgeInHours(QDir(cacheRoot).filePath(QStringLiteral("nested")), 500));

    const MessageLog log;
    const Coordinator first = TextureCacheCoordinator::CacheCoordinator(
        m_folders->savePhoto(QStringLiteral("first.png"), filledImage(30, 30, Red)));
    QTRY_VERIFY(first->tilesReady());

    // Of twelve tile folders the ten most recent stay, so "old1" and "old2" go. The new photo's
    // own folder comes on top of the ten, as do the two folders with other contents.
    QStringList expected;
    for (int i = 3; i <= 12; ++i)
        expected << QStringLiteral("old%1").arg(i);
    expected << QStringLiteral("nested") << QStringLiteral("notes") << first->cacheKey();
    expected.sort();
    QStringList remaining = QDir(cacheRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    remaining.sort();
    QCOMPARE(remaining, expected);
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Removed cached files for ") + QDir(cacheRoot).filePath(QStringLiteral("old1"))), 1);

    // Further photos push out the oldest tile folders, the new ones included, but never the
    // folders holding anything else.
    for (int i = 0; i < 12; ++i) {
        const Coordinator next = TextureCacheCoordinator::CacheCoordinator(
            m_folders->savePhoto(QStringLiteral("next%1.png").arg(i), filledImage(30, 30, Blue)));
        QTRY_VERIFY(next->tilesReady());
        // At 50 to 39 hours these are younger than every "old" folder, which therefore goes first.
        // Rounds 0 to 9 remove "old3" to "old12", then rounds 10 and 11 remove the folders of
        // next0 and next1.
        QVERIFY(setAgeInHours(next->cacheFolder(), 50 - i));
    }
    // Ten spared folders, the latest photo's own, and the two that hold something else.
    QCOMPARE(QDir(cacheRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 10 + 1 + 2);
    QVERIFY(QFileInfo::exists(QDir(cacheRoot).filePath(QStringLiteral("notes/notes.txt"))));
    QVERIFY(QFileInfo::exists(QDir(cacheRoot).filePath(QStringLiteral("nested/0_0_0.raw"))));
    QVERIFY(!QFileInfo::exists(QDir(cacheRoot).filePath(QStringLiteral("old12"))));
}

void TestTextureCacheCoordinator::dropAndRegenerate()
{
    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"), filledImage(600, 300, Red));
    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    QSignalSpy finished(coordinator.get(), &TextureCacheCoordinator::finishedGeneratingTiles);
    QSignalSpy dropped(coordinator.get(), &TextureCacheCoordinator::cacheDropped);
    QTRY_COMPARE(finished.count(), 1);

    coordinator->dropCache();
    // The signal comes during the call, so no waiting is needed. The folder stays, emptied, and
    // the coordinator still counts as ready because nothing is being generated.
    QCOMPARE(dropped.count(), 1);
    QVERIFY(QFileInfo(coordinator->cacheFolder()).isDir());
    QVERIFY(tileNames(coordinator->cacheFolder()).isEmpty());
    QVERIFY(coordinator->tilesReady());

    coordinator->regenerateTiles();
    // Regenerating drops the old tiles first and reports that at once; the new tiles are reported
    // later through the event loop.
    QCOMPARE(dropped.count(), 2);
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(tileNames(coordinator->cacheFolder()), (QStringList{"0_0_0", "0_1_0", "1_0_0"}));
}

// A missing tile may trigger one regeneration, and the next is allowed only after
// recordTileLoaded(). Without this rule, a tile that can never be produced would make the cache
// regenerate again and again.
void TestTextureCacheCoordinator::regenerationWaitsForATileLoad()
{
    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"), filledImage(600, 300, Red));
    const Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    QSignalSpy finished(coordinator.get(), &TextureCacheCoordinator::finishedGeneratingTiles);
    QSignalSpy dropped(coordinator.get(), &TextureCacheCoordinator::cacheDropped);
    QTRY_COMPARE(finished.count(), 1);

    const MessageLog log;
    QVERIFY(coordinator->regenerateForMissingTile());
    QCOMPARE(dropped.count(), 1);
    QTRY_COMPARE(finished.count(), 2);

    // Nothing loaded since: a tile that is still missing will not come back by regenerating.
    QVERIFY(!coordinator->regenerateForMissingTile());
    // A repeated refusal neither drops the tiles nor logs again, so the counts below stay at one.
    QVERIFY(!coordinator->regenerateForMissingTile());
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(log.vellum(QtWarningMsg).size(), 1);
    QVERIFY(log.vellum(QtWarningMsg).constFirst().contains(path));

    // A loaded tile permits a new attempt and also a new warning, which the refusal after it then
    // brings to two.
    coordinator->recordTileLoaded();
    QVERIFY(coordinator->regenerateForMissingTile());
    QCOMPARE(dropped.count(), 2);
    QTRY_COMPARE(finished.count(), 3);
    QVERIFY(!coordinator->regenerateForMissingTile());
    QCOMPARE(log.vellum(QtWarningMsg).size(), 2);
}

QTEST_MAIN(TestTextureCacheCoordinator)
#include "tst_texturecachecoordinator.moc"
