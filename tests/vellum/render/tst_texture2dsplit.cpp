/*
 * Checks how Texture2DSplit shows a large photo as tiles at several levels of detail, against the
 * tile files that a TextureCacheCoordinator generates. A test saves a pattern photo in fresh cache
 * folders, waits for its tiles, has the split build its levels and then calls loadTiles() as a
 * frame would. Levels have to be built before tiles can load into them, and the tests step the
 * fades themselves. From there they follow tiles through fading in, offscreen rendering, dropped
 * caches and broken files.
 */
#include "render/OffscreenRender.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"

#include "TileFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

using LibVellum::Texture2D;
using LibVellum::Texture2DSplit;
using LibVellum::TextureCacheCoordinator;
using namespace TileTest;

namespace {

using Coordinator = std::shared_ptr<TextureCacheCoordinator>;

// The tiles of a level that hold a texture, as "column,row".
QStringList loadedTiles(const Texture2DSplit::Level &level)
{
    QStringList loaded;
    // Goes row by row, the order in which loadTiles() fills a level, so the list can be compared
    // with the start of that order.
    for (int row = 0; row < level.rows; ++row) {
        for (int column = 0; column < level.columns; ++column) {
            if (level.tile(column, row).texture)
                loaded << QStringLiteral("%1,%2").arg(column).arg(row);
        }
    }
    return loaded;
}

// Builds the levels of a split whose tiles are ready.
bool build(Texture2DSplit &split)
{
    // Building takes two calls: the first must return false and the second true. A split that
    // succeeds on the first call makes this return false as well.
    return !split.buildLevels() && split.buildLevels();
}

} // namespace

class TestTexture2DSplit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void levelsMatchGeneratedTiles_data();
    void levelsMatchGeneratedTiles();

    void loadsOneTilePerCall();
    void tilesFadeInOverTwentyFrames();
    void offscreenLoadsEverythingAndShedsTheRest();
    void outOfRangeRequests();

    void dropsLevelsWithTheCache_data();
    void dropsLevelsWithTheCache();
    void brokenTileRegeneratesOnce_data();
    void brokenTileRegeneratesOnce();

private:
    // A coordinator of a photo of the given size whose tiles are ready.
    Coordinator readyCoordinator(const QSize &size, const QString &name = QStringLiteral("photo.png"));

    // Made anew by init(), so no test finds the photos or tiles of another on disk.
    std::unique_ptr<CacheFolders> m_folders;
};

void TestTexture2DSplit::init()
{
    m_folders = std::make_unique<CacheFolders>();
    QVERIFY(m_folders->isValid());
    // The switch is global to the library. A check that fails in the offscreen test returns early
    // and would leave it on for later tests, so cleanup() clears it too.
    LibVellum::setOffscreenRender(false);
}

void TestTexture2DSplit::cleanup()
{
    LibVellum::setOffscreenRender(false);
    m_folders.reset();
}

Coordinator TestTexture2DSplit::readyCoordinator(const QSize &size, const QString &name)
{
    const QString path = m_folders->savePhoto(name, patternImage(size.width(), size.height()));
    Coordinator coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    // Blocks until the tiles are generated, so a test can build its levels straight away.
    coordinator->waitForTiles();
    return coordinator;
}

// Each level halves the one before, rounding down, until the photo fits one tile of 512 pixels:
// 1200 x 700, 600 x 350 and 300 x 175 make 3 levels.
void TestTexture2DSplit::levelsMatchGeneratedTiles_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("levels");

    QTest::newRow("1200x700") << QSize(1200, 700) << 3;
    // 3 columns at 1025 pixels, 1 at 512: halving the column count would ask for 2.
    QTest::newRow("1025x600") << QSize(1025, 600) << 2;
    QTest::newRow("1024x1024") << QSize(1024, 1024) << 2;
    QTest::newRow("1025x1025") << QSize(1025, 1025) << 2;
    // Stays at one level although it is 5 tiles wide, because half of a height of 1 would be 0.
    QTest::newRow("2049x1") << QSize(2049, 1) << 1;
    // The longer side decides, whichever it is: 3000, 1500, 750, 375.
    QTest::newRow("513x3000") << QSize(513, 3000) << 4;
    QTest::newRow("512x512") << QSize(512, 512) << 1;
    QTest::newRow("1x1") << QSize(1, 1) << 1;
    QTest::newRow("3073x2049") << QSize(3073, 2049) << 4;
    // Rounding down loses the odd pixel at the first step: 4097, 2048, 1024, 512. The fourth level
    // therefore fits one tile.
    QTest::newRow("4097x1500") << QSize(4097, 1500) << 4;
}

void TestTexture2DSplit::levelsMatchGeneratedTiles()
{
    QFETCH(QSize, size);
    QFETCH(int, levels);

    const Coordinator coordinator = readyCoordinator(size);
    Texture2DSplit split(coordinator);
    QVERIFY(build(split));
    QCOMPARE(split.width(), size.width());
    QCOMPARE(split.height(), size.height());
    QCOMPARE(split.levelCount(), levels);

    // Every tile the levels describe is a file of that size, and no file is left out.
    QStringList described;
    for (int index = 0; index < split.levelCount(); ++index) {
        const Texture2DSplit::Level &level = *split.level(index);
        QCOMPARE(level.number, index);
        // The shift halves the width once per level and rounds down: 1025 becomes 512 at level 1.
        QCOMPARE(level.width, size.width() >> index);
        for (int row = 0; row < level.rows; ++row) {
            for (int column = 0; column < level.columns; ++column) {
                const Texture2DSplit::Tile &tile = level.tile(column, row);
                const TileFile file = readTile(coordinator->tileFilePath(index, column, row));
                QCOMPARE(QSize(file.width, file.height), QSize(tile.width, tile.height));
                described << QStringLiteral("%1_%2_%3").arg(index).arg(column).arg(row);
            }
        }
    }
    // The names were gathered in numeric order and are sorted as text to line up with the list
    // from tileNames().
    described.sort();
    QCOMPARE(described, tileNames(coordinator->cacheFolder()));
}

void TestTexture2DSplit::loadsOneTilePerCall()
{
    Texture2DSplit split(readyCoordinator(QSize(1200, 700)));
    QVERIFY(build(split));
    // Building the levels selects none of them; the first loadTiles() does.
    QVERIFY(!split.currentLevel());

    const QStringList order{"0,0", "1,0", "2,0", "0,1", "1,1", "2,1"};
    for (int call = 1; call <= 6; ++call) {
        // The arguments are the level, the first column and row, and the number of columns and
        // rows. At 1200 x 700, level 0 is a grid of 3 x 2 tiles, so this asks for all of it.
        split.loadTiles(0, 0, 0, 3, 2);
        QCOMPARE(split.currentLevel(), split.level(0));
        QCOMPARE(loadedTiles(*split.level(0)), order.mid(0, call));
        // The level's own fade stays at 0 even after the sixth call, since its tiles are loaded
        // but not yet faded in.
        QCOMPARE(split.level(0)->fadeAlpha, 0.0f);
        QVERIFY(split.isLoading());
    }
    // Each tile takes its size from its texture, and starts its fade.
    const Texture2DSplit::Tile &corner = split.level(0)->tile(2, 1);
    // Tiles at the right and bottom edges are cut to the photo: 1200 - 2 * 512 = 176 and 700 - 512
    // = 188.
    QCOMPARE(QSize(corner.width, corner.height), QSize(176, 188));
    QCOMPARE(corner.texture->format(), GLenum(GL_RGB));
    QCOMPARE(corner.fadeAlpha, 0.0f);

    // The coarsest level's tile came with the first call, as the backdrop; level 1 was never asked for.
    QCOMPARE(loadedTiles(*split.level(2)), QStringList{"0,0"});
    QVERIFY(loadedTiles(*split.level(1)).isEmpty());

    // With the whole range loaded, a further call keeps the tiles as they are.
    split.loadTiles(0, 0, 0, 3, 2);
    QCOMPARE(loadedTiles(*split.level(0)).size(), 6);
}

void TestTexture2DSplit::tilesFadeInOverTwentyFrames()
{
    Texture2DSplit split(readyCoordinator(QSize(1200, 700)));
    QVERIFY(build(split));
    // Six calls, because each one loads a single tile of the six.
    for (int call = 0; call < 6; ++call)
        split.loadTiles(0, 0, 0, 3, 2);
    Texture2DSplit::Level &level = *split.level(0);
    // Indexes 0 to 4 are all the tiles but (2,1). They finish their fade here, so that the last
    // tile alone decides the checks below.
    for (int index = 0; index < 5; ++index) {
        for (int frame = 0; frame < 20; ++frame)
            Texture2DSplit::stepFade(level.tiles[size_t(index)].fadeAlpha);
    }

    // The last tile is still fading in.
    float &last = level.tile(2, 1).fadeAlpha;
    // Steps 1 to 19 stay below 1, and the twentieth, after the loop, reaches it. stepFade()
    // changes the value passed to it as well as returning it.
    for (int frame = 1; frame < 20; ++frame) {
        QVERIFY(Texture2DSplit::stepFade(last) < 1.0f);
        QVERIFY(!split.allVisibleTilesLoaded());
    }
    QCOMPARE(Texture2DSplit::stepFade(last), 1.0f);
    QCOMPARE(last, 1.0f);
    QVERIFY(split.allVisibleTilesLoaded());
    QVERIFY(!split.isLoading());
    // A finished fade stays at 1 when it is stepped again.
    QCOMPARE(Texture2DSplit::stepFade(last), 1.0f);

    // The level itself counts as faded in once a call finds all its tiles shown.
    QCOMPARE(level.fadeAlpha, 0.0f);
    split.loadTiles(0, 0, 0, 3, 2);
    QCOMPARE(level.fadeAlpha, 1.0f);
}

void TestTexture2DSplit::offscreenLoadsEverythingAndShedsTheRest()
{
    Texture2DSplit split(readyCoordinator(QSize(1200, 700)));
    QVERIFY(build(split));
    // Level 1 is 600 x 350, which makes 2 tiles in one row, so two calls fill it. Moving on to
    // level 0 leaves them loaded as long as rendering is on screen.
    split.loadTiles(1, 0, 0, 2, 1);
    split.loadTiles(1, 0, 0, 2, 1);
    split.loadTiles(0, 0, 0, 1, 1);
    QCOMPARE(loadedTiles(*split.level(1)).size(), 2);
    // A weak pointer does not keep the texture alive, so it would expire if the split dropped the
    // backdrop and loaded it again.
    const std::weak_ptr<Texture2D> backdrop = split.level(2)->tile(0, 0).texture;

    LibVellum::setOffscreenRender(true);
    // One call now loads all four tiles, already opaque, instead of one per call. Tile (0,0),
    // loaded earlier, lies outside the requested columns and goes.
    split.loadTiles(0, 1, 0, 2, 2);
    QCOMPARE(loadedTiles(*split.level(0)), (QStringList{"1,0", "2,0", "1,1", "2,1"}));
    for (const QString &tile : {QStringLiteral("1,0"), QStringLiteral("2,0"), QStringLiteral("1,1"), QStringLiteral("2,1")}) {
        const int column = tile.section(QLatin1Char(','), 0, 0).toInt();
        const int row = tile.section(QLatin1Char(','), 1, 1).toInt();
        QCOMPARE(split.level(0)->tile(column, row).fadeAlpha, 1.0f);
    }
    QCOMPARE(split.level(0)->fadeAlpha, 1.0f);
    // Other levels go, except the coarsest one.
    QVERIFY(loadedTiles(*split.level(1)).isEmpty());
    QVERIFY(!split.level(1)->hasLoadedRange());
    QCOMPARE(loadedTiles(*split.level(2)), QStringList{"0,0"});
    QVERIFY(!backdrop.expired());
    QVERIFY(split.allVisibleTilesLoaded());
    QVERIFY(!split.isLoading());

    // While offscreen rendering is on, a single step completes a fade that takes twenty on screen.
    float alpha = 0.0f;
    QCOMPARE(Texture2DSplit::stepFade(alpha), 1.0f);
    QCOMPARE(alpha, 1.0f);
}

void TestTexture2DSplit::outOfRangeRequests()
{
    Texture2DSplit split(readyCoordinator(QSize(1200, 700)));
    QVERIFY(build(split));
    // Gives the split a current level and a loaded tile, which the bad requests below must leave
    // alone.
    split.loadTiles(1, 0, 0, 1, 1);

    const MessageLog log;
    // The photo has levels 0 to 2. The two loads, the unload and the lookup of level 3 together
    // log the four warnings counted below.
    split.loadTiles(3, 0, 0, 1, 1);
    split.loadTiles(-1, 0, 0, 1, 1);
    split.unloadLevel(7);
    QCOMPARE(split.level(3), nullptr);
    QCOMPARE(log.vellum(QtWarningMsg).size(), 4);
    QCOMPARE(split.currentLevel(), split.level(1));
    QCOMPARE(loadedTiles(*split.level(1)), QStringList{"0,0"});

    // A margin reaching past the edges is cut to the grid.
    split.loadTiles(0, 1, -2, 9, 9);
    const Texture2DSplit::Level &level = *split.level(0);
    // Columns 1 to 9 are cut to 1 and 2, and rows -2 to 6 to 0 and 1, which leaves a range of 2 x
    // 2 starting at column 1, row 0.
    QCOMPARE(QList<int>({level.firstColumn, level.firstRow, level.loadedColumns, level.loadedRows}),
             QList<int>({1, 0, 2, 2}));
    // This range lies wholly outside the 3 x 2 grid, so the level ends up with no loaded range
    // instead of keeping the previous one.
    split.loadTiles(0, 5, 5, 2, 2);
    QVERIFY(!level.hasLoadedRange());
}

void TestTexture2DSplit::dropsLevelsWithTheCache_data()
{
    QTest::addColumn<bool>("photoDropped");
    QTest::addColumn<bool>("madeOnWorker");

    QTest::newRow("cache dropped") << false << false;
    QTest::newRow("photo dropped") << true << false;
    QTest::newRow("made on a worker thread") << false << true;
}

void TestTexture2DSplit::dropsLevelsWithTheCache()
{
    QFETCH(bool, photoDropped);
    QFETCH(bool, madeOnWorker);

    const Coordinator coordinator = readyCoordinator(QSize(600, 600));
    std::unique_ptr<Texture2DSplit> split;
    if (madeOnWorker)
        std::thread([&] { split = std::make_unique<Texture2DSplit>(coordinator); }).join();
    else
        split = std::make_unique<Texture2DSplit>(coordinator);
    // A QObject belongs to the thread that creates it unless it is moved. Left with the finished
    // worker, the split would have no event loop to deliver queued signals to it.
    QCOMPARE(split->thread(), QThread::currentThread());

    QVERIFY(build(*split));
    split->loadTiles(0, 0, 0, 2, 2);
    // Held weakly to show that the split owns the texture: it must be gone once the levels are.
    const std::weak_ptr<Texture2D> texture = split->level(0)->tile(0, 0).texture;
    QVERIFY(!texture.expired());

    if (photoDropped)
        Q_EMIT coordinator->photoDropped(coordinator->sourcePath());
    else
        coordinator->dropCache();
    // No event loop runs between the drop and these checks, so the levels must be gone by the time
    // the signal or dropCache() returns.
    QCOMPARE(split->levelCount(), 0);
    QVERIFY(!split->levelsBuilt());
    QCOMPARE(split->currentLevel(), nullptr);
    // A split without levels counts as still loading, not as finished.
    QVERIFY(split->isLoading());
    QVERIFY(texture.expired());

    // Built again from the coordinator on the next request.
    coordinator->regenerateTiles();
    // QTRY_VERIFY runs the event loop while it waits, so signals queued during generation are
    // delivered.
    QTRY_VERIFY(coordinator->tilesReady());
    QVERIFY(build(*split));
    QCOMPARE(split->levelCount(), 2);
}

void TestTexture2DSplit::brokenTileRegeneratesOnce_data()
{
    QTest::addColumn<bool>("truncated");

    QTest::newRow("missing file") << false;
    QTest::newRow("truncated file") << true;
}

void TestTexture2DSplit::brokenTileRegeneratesOnce()
{
    QFETCH(bool, truncated);

    const Coordinator coordinator = readyCoordinator(QSize(1200, 700));
    QSignalSpy dropped(coordinator.get(), &TextureCacheCoordinator::cacheDropped);
    QSignalSpy finished(coordinator.get(), &TextureCacheCoordinator::finishedGeneratingTiles);
    // Tile (0,0) comes first in the loading order, so the first loadTiles() call runs into the
    // damage.
    const QString broken = coordinator->tileFilePath(0, 0, 0);
    const auto breakTile = [&] {
        if (truncated) {
            QFile file(broken);
            // The file still exists, but 100 bytes cannot hold the pixels of a 512 x 512 tile.
            return file.resize(100);
        }
        return QFile::remove(broken);
    };

    const MessageLog log;
    Texture2DSplit split(coordinator);
    // The levels are built while the file is still whole, so it is the loading of the tile that
    // meets the failure.
    QVERIFY(build(split));
    QVERIFY(breakTile());
    // The regeneration drops the levels at once; the tiles are back when it finishes.
    split.loadTiles(0, 0, 0, 3, 2);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(split.levelCount(), 0);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(readTile(broken).width, 512);

    // Broken again before any tile loaded since the regeneration: another one would not help.
    QVERIFY(breakTile());
    QVERIFY(build(split));
    split.loadTiles(0, 0, 0, 3, 2);
    // The levels stay this time. The tile is marked missing, and the same call goes on to load the
    // next one, (1,0).
    QCOMPARE(split.levelCount(), 3);
    QVERIFY(split.level(0)->tile(0, 0).missing);
    QCOMPARE(loadedTiles(*split.level(0)), QStringList{"1,0"});
    // The broken tile is not asked for again, so the tiles that load now grant it no new
    // regeneration, and the others still come one per frame.
    for (int call = 0; call < 8; ++call)
        split.loadTiles(0, 0, 0, 3, 2);
    // Eight calls are more than the four remaining tiles need, and (0,0) still stays out.
    QCOMPARE(loadedTiles(*split.level(0)), (QStringList{"1,0", "2,0", "0,1", "1,1", "2,1"}));
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(finished.count(), 1);
    // The load failed once before the regeneration and once after it, which gives two messages.
    // The warning that the tile is still missing comes only once.
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Error loading tile: ") + broken), 2);
    QCOMPARE(log.vellum(QtWarningMsg).filter(QStringLiteral("still missing")).size(), 1);
    // The missing tile keeps the view from counting as fully loaded, even with all the others
    // there.
    QVERIFY(!split.allVisibleTilesLoaded());
}

QTEST_MAIN(TestTexture2DSplit)
#include "tst_texture2dsplit.moc"
