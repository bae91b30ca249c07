/*
 * Draws sprites into a small GL target and reads single pixels back, then checks how tiled photos
 * choose, load and report their tiles. The shared GL fixture is created once; init() clears its
 * target to black before each test, and a test that needs another background calls begin() again
 * before it draws. The drawing tests mostly build a 32 x 32 sprite, set colours or mask paths,
 * render and compare pixels. The tile tests save a generated photo in a cache folder and get its
 * coordinator, and those that need finished tiles wait for it before they go on.
 */
#include "SceneGlFixture.h"
#include "VectorCompare.h"
#include "../render/TileFixture.h"

#include "render/OffscreenRender.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/Sprite.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <numbers>

using namespace LibVellum;

namespace {

constexpr Color4ub Red(255, 0, 0, 255);
constexpr Color4ub Green(0, 255, 0, 255);
constexpr Color4ub Blue(0, 0, 255, 255);

// The four texels are alike and the filter is nearest, so a pixel read back from the sprite can be
// compared exactly, with no interpolation to allow for.
std::shared_ptr<Texture2D> flatTexture(Color4ub colour)
{
    const quint8 pixels[] = {colour.r, colour.g, colour.b, colour.a, colour.r, colour.g, colour.b,
                             colour.a, colour.r, colour.g, colour.b, colour.a, colour.r, colour.g,
                             colour.b, colour.a};
    return Texture2D::fromPixels(GL_RGBA, pixels, 2, 2, FilterNearest, WrapClampToEdge);
}

// A white 32 x 32 sprite centred in the target.
std::shared_ptr<Sprite> whiteSprite()
{
    // Half a side of 16 around 32 makes the sprite cover the pixels 16 to 47 on both axes; the
    // pixel positions in the tests rest on this.
    auto sprite = std::make_shared<Sprite>();
    sprite->setTexture(flatTexture(Color4ub::White));
    sprite->setSize(32, 32);
    sprite->setPosition(Vector2(32.0f, 32.0f));
    // Called for its effect, with the result dropped: it brings the world matrix up to date with
    // the values just set. Code that changes the size or the inheritance later calls it again.
    sprite->worldTransform();
    return sprite;
}

// The square 24..40 in scene units, around the target's centre, as a mask path.
void addCentreSquare(Sprite &sprite, const std::shared_ptr<Texture2D> &texture = {})
{
    // The square lies 8 units inside the sprite's edges, so a test can read inside it at (32, 32),
    // between it and the edge at (20, 20), and outside the sprite at (4, 4).
    Path path;
    path.append(Vector2(24.0f, 24.0f));
    path.append(Vector2(40.0f, 24.0f));
    path.append(Vector2(40.0f, 40.0f));
    path.append(Vector2(24.0f, 40.0f));
    path.setClosed(true);
    sprite.addMaskPath(path, texture);
}

// The lowest byte goes to red and the highest to alpha: 0x11223344 becomes red 0x44, green 0x33,
// blue 0x22 and alpha 0x11.
Color4ub pickColour(quint32 value)
{
    return Color4ub(quint8(value), quint8(value >> 8), quint8(value >> 16), quint8(value >> 24));
}

} // namespace

class TestSpriteRendering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void plainTextureFillsTheRectangle();
    void noColorDrawsNothingOfTheSprite();
    void maskPathsSplitInnerAndOuterColours();
    void clearInsideCoversWhatLiesBeneathOutsideToTheEdges();
    void equalMaskColoursDrawOnce();
    void texturedMaskPathsDrawOverTheRectangle();
    void maskOnlyRenderingGivesWhitePathsOnBlack();
    void drawForPicking_data();
    void drawForPicking();
    void unreadableImageDrawsNothing();

    void tileRequestFollowsTheCamera_data();
    void tileRequestFollowsTheCamera();
    void coarsestLevelBacksAnIncompleteLevel();
    void loadingFlagsFollowTheTiles();
    void indicatorSpinsAndDrawsWhileTilesGenerate_data();
    void indicatorSpinsAndDrawsWhileTilesGenerate();
    void photoSourceReportsItsTiles();

private:
    SceneGlFixture m_gl;
    // Starts at zero, so a pool task that acquires it blocks until the test releases it. As a
    // member it outlives the test function that started the task.
    QSemaphore m_holdPool;
};

void TestSpriteRendering::initTestCase()
{
    // If this fails, Qt Test runs none of the test functions, so they can take a working context
    // for granted.
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestSpriteRendering::cleanupTestCase()
{
    m_gl.destroy();
}

void TestSpriteRendering::init()
{
    // Reset before each test, so that none inherits the mode from whatever ran before it.
    setOffscreenRender(false);
    m_gl.begin(Color4ub::Black);
}

void TestSpriteRendering::cleanup()
{
    // Runs after each test function and data row, so a GL error is charged to the test that raised
    // it and not to a later one.
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

void TestSpriteRendering::plainTextureFillsTheRectangle()
{
    const auto sprite = whiteSprite();
    sprite->setColor(Green);
    sprite->render(nullptr);
    QCOMPARE(m_gl.pixel(32, 32), Green);
    // Close to a corner of the covered span 16 to 47. The two black pixels below lie just outside
    // it, at 15 and 49, so a wrong size or centre shows up.
    QCOMPARE(m_gl.pixel(17, 47), Green);
    QCOMPARE(m_gl.pixel(15, 32), Color4ub::Black);
    QCOMPARE(m_gl.pixel(32, 49), Color4ub::Black);
}

void TestSpriteRendering::noColorDrawsNothingOfTheSprite()
{
    const auto sprite = whiteSprite();
    auto child = whiteSprite();
    child->setSize(4, 4);
    child->setInheritParentTransform(false);
    // The size and the inheritance changed after whiteSprite() had computed the matrix. The child
    // now covers 30 to 33, which leaves (20, 20) to the parent alone.
    child->worldTransform();
    child->setColor(Red);
    sprite->addChild(child);
    sprite->setColor(Color4ub::NoColor);
    // Done after the parent's colour is cleared, so the child is active when the parent renders.
    // The parent's render() must still reach its children although it draws nothing of its own.
    child->setActive(true, false);
    sprite->render(nullptr);
    QCOMPARE(m_gl.pixel(20, 20), Color4ub::Black);
    QCOMPARE(m_gl.pixel(32, 32), Red);
}

void TestSpriteRendering::maskPathsSplitInnerAndOuterColours()
{
    const auto sprite = whiteSprite();
    addCentreSquare(*sprite);
    sprite->setInnerMaskColor(Red);
    sprite->setOuterMaskColor(Blue);
    // With a mask path the sprite is prepared between adding the path and rendering; the plain
    // sprites above go straight to render().
    sprite->prepareResources(nullptr);
    sprite->render(nullptr);
    QCOMPARE(m_gl.pixel(32, 32), Red);
    QCOMPARE(m_gl.pixel(26, 38), Red);
    QCOMPARE(m_gl.pixel(20, 20), Blue);
    QCOMPARE(m_gl.pixel(44, 32), Blue);
    QCOMPARE(m_gl.pixel(4, 4), Color4ub::Black);
}

void TestSpriteRendering::clearInsideCoversWhatLiesBeneathOutsideToTheEdges()
{
    // The lip mask: what was drawn before shows through the opening only. Outside it the sprite
    // covers its whole rectangle, however far from the outline: a tooth pushed up to the nose
    // stays hidden.
    m_gl.begin(Red);
    const auto sprite = whiteSprite();
    addCentreSquare(*sprite);
    sprite->setInnerMaskColor(Color4ub::NoColor);
    sprite->prepareResources(nullptr);
    sprite->render(nullptr);
    QCOMPARE(m_gl.pixel(32, 32), Red);
    QCOMPARE(m_gl.pixel(25, 39), Red);
    // The first point is two units outside the square; the other four are the corner pixels of the
    // rectangle.
    for (const auto &[x, y] : {std::pair(22, 32), std::pair(16, 16), std::pair(47, 47),
                               std::pair(16, 47), std::pair(47, 16)}) {
        QCOMPARE(m_gl.pixel(x, y), Color4ub::White);
    }
    // The first pixels beyond the rectangle keep the red background, so the cover ends exactly at
    // the sprite's edges.
    QCOMPARE(m_gl.pixel(15, 32), Red);
    QCOMPARE(m_gl.pixel(48, 32), Red);
}

void TestSpriteRendering::equalMaskColoursDrawOnce()
{
    // Half-transparent white over black: one draw gives about 128, two would give about 192.
    const auto sprite = whiteSprite();
    addCentreSquare(*sprite);
    const Color4ub half(255, 255, 255, 128);
    sprite->setInnerMaskColor(half);
    sprite->setOuterMaskColor(half);
    sprite->prepareResources(nullptr);
    sprite->render(nullptr);
    // One point lies inside the square and one outside, so a second draw over either part is
    // caught. The range of one step around 128 allows for rounding in the blend.
    for (const auto &[x, y] : {std::pair(32, 32), std::pair(20, 20)}) {
        const Color4ub pixel = m_gl.pixel(x, y);
        QVERIFY2(pixel.r >= 127 && pixel.r <= 129, qPrintable(QString::number(pixel.r)));
    }
}

void TestSpriteRendering::texturedMaskPathsDrawOverTheRectangle()
{
    const auto sprite = whiteSprite();
    // The path brings its own texture here and no mask colour is set: the white rectangle stays
    // whole and the green path lies on top.
    addCentreSquare(*sprite, flatTexture(Green));
    sprite->prepareResources(nullptr);
    sprite->render(nullptr);
    QCOMPARE(m_gl.pixel(32, 32), Green);
    QCOMPARE(m_gl.pixel(20, 20), Color4ub::White);
}

void TestSpriteRendering::maskOnlyRenderingGivesWhitePathsOnBlack()
{
    // The background is green so that black at (4, 4), outside the sprite, shows that the whole
    // target was cleared and not just the rectangle.
    m_gl.begin(Green);
    const auto sprite = whiteSprite();
    addCentreSquare(*sprite);
    // In a normal render this colour leaves the opening empty; in mask-only rendering the path
    // must come out white all the same.
    sprite->setInnerMaskColor(Color4ub::NoColor);
    sprite->setMaskOnlyRendering(true);
    sprite->prepareResources(nullptr);
    sprite->render(nullptr);
    QCOMPARE(m_gl.pixel(32, 32), Color4ub::White);
    QCOMPARE(m_gl.pixel(20, 20), Color4ub::Black);
    QCOMPARE(m_gl.pixel(4, 4), Color4ub::Black);
}

void TestSpriteRendering::drawForPicking_data()
{
    QTest::addColumn<bool>("pickable");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<int>("innerAlpha");
    QTest::addColumn<bool>("centrePicked");
    QTest::addColumn<bool>("borderPicked");

    QTest::newRow("plain") << true << false << 255 << true << true;
    QTest::newRow("not pickable") << false << false << 255 << false << false;
    // Picking follows what is visible: an inner side with alpha 0 lets the pick through, while the
    // border around it still answers.
    QTest::newRow("masked, clear inside") << true << true << 0 << false << true;
    QTest::newRow("masked, both sides") << true << true << 255 << true << true;
}

void TestSpriteRendering::drawForPicking()
{
    QFETCH(bool, pickable);
    QFETCH(bool, masked);
    QFETCH(int, innerAlpha);
    QFETCH(bool, centrePicked);
    QFETCH(bool, borderPicked);

    // Pixels that the pick pass does not touch keep NoColor, which stands for "nothing hit" in the
    // comparisons.
    m_gl.begin(Color4ub::NoColor);
    const auto sprite = whiteSprite();
    sprite->setPickable(pickable);
    if (masked) {
        addCentreSquare(*sprite);
        sprite->setInnerMaskColor(Color4ub(255, 255, 255, quint8(innerAlpha)));
        sprite->prepareResources(nullptr);
    }
    // Four different bytes, so swapped channels would show. The alpha of 0x11 would also expose
    // blending, which would weaken the written value.
    const quint32 value = 0x11223344;
    sprite->drawForPicking(value);
    QCOMPARE(m_gl.pixel(32, 32), centrePicked ? pickColour(value) : Color4ub::NoColor);
    QCOMPARE(m_gl.pixel(20, 20), borderPicked ? pickColour(value) : Color4ub::NoColor);
    QCOMPARE(m_gl.pixel(4, 4), Color4ub::NoColor);
    // The device colour must be back at white, or the pick value would leak into later draws.
    QCOMPARE(m_gl.device()->color(), Color4ub::White);
}

void TestSpriteRendering::unreadableImageDrawsNothing()
{
    auto sprite = std::make_shared<Sprite>();
    sprite->setTexture(std::make_shared<Texture2D>(QStringLiteral("/nonexistent/photo.png")));
    sprite->setPosition(Vector2(32.0f, 32.0f));
    sprite->worldTransform();
    // Both warnings have to be announced before the calls that raise them, and the test fails if
    // one of them does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read the image")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not read the sprite")));
    sprite->Update(nullptr, nullptr);
    // The width is 500 although the test sets no size and the image cannot be read.
    QCOMPARE(sprite->width(), 500);
    sprite->render(nullptr);
    QCOMPARE(m_gl.pixel(32, 32), Color4ub::Black);
}

void TestSpriteRendering::tileRequestFollowsTheCamera_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<Vector2>("centre");
    QTest::addColumn<float>("spriteScale");
    QTest::addColumn<float>("angle");
    QTest::addColumn<Vector2>("spritePosition");
    // The five numbers are level, first column, first row, columns and rows, in the order the test
    // reads them from the request.
    QTest::addColumn<QList<int>>("expected");

    // A 4096 x 512 photo: levels of 8, 4, 2 and 1 columns, one row each. A 100 x 100 pixel
    // viewport; two tiles of margin on either side.
    const Vector2 origin(0.0f, 0.0f);
    // The view spans 1450 to 1550, which is 3498 to 3598 from the photo's left edge: columns 6 and
    // 7 of 512 pixels. Two columns of margin move the start to 4, and the photo ends at column 7,
    // so four are left.
    QTest::newRow("right part") << 1.0f << Vector2(1500.0f, 0.0f) << 1.0f << 0.0f << origin
                                << QList<int>{0, 4, 0, 4, 1};
    // The view starts 498 pixels from the left edge, in column 0, so the margin on that side is
    // cut off at 0.
    QTest::newRow("left part") << 1.0f << Vector2(-1500.0f, 0.0f) << 1.0f << 0.0f << origin
                               << QList<int>{0, 0, 0, 5, 1};
    // Half a turn takes (1500, 0) to (-1500, 0), hence the same request as for the left part.
    QTest::newRow("centre turned by the angle")
        << 1.0f << Vector2(1500.0f, 0.0f) << 1.0f << std::numbers::pi_v<float> << origin
        << QList<int>{0, 0, 0, 5, 1};
    // The view is now 200 units wide, 3448 to 3648 from the left edge. Level 1 has columns of 1024
    // pixels, so this is column 3; the margin gives 1 to 3.
    QTest::newRow("zoom 2 picks level 1") << 2.0f << Vector2(1500.0f, 0.0f) << 1.0f << 0.0f
                                          << origin << QList<int>{1, 1, 0, 3, 1};
    // The level depends on zoom divided by sprite scale: 2 / 2 is 1, so full resolution is kept.
    QTest::newRow("scaled sprite stays at level 0")
        << 2.0f << Vector2(1500.0f, 0.0f) << 2.0f << 0.0f << origin << QList<int>{0, 4, 0, 4, 1};
    QTest::newRow("zoom 5 picks level 2") << 5.0f << Vector2(0.0f, 0.0f) << 1.0f << 0.0f
                                          << origin << QList<int>{2, 0, 0, 2, 1};
    // Zoom 5 still takes the level reduced four times, while 6 already goes to the one reduced
    // eight times.
    QTest::newRow("zoom 6 picks the last level") << 6.0f << Vector2(0.0f, 0.0f) << 1.0f << 0.0f
                                                 << origin << QList<int>{3, 0, 0, 1, 1};
    // Relative to the sprite the view is centred at 1500 - 1000 = 500, over columns 4 and 5; with
    // the margin that is 2 to 7, six columns.
    QTest::newRow("moved sprite") << 1.0f << Vector2(1500.0f, 0.0f) << 1.0f << 0.0f
                                  << Vector2(1000.0f, 0.0f) << QList<int>{0, 2, 0, 6, 1};
}

void TestSpriteRendering::tileRequestFollowsTheCamera()
{
    QFETCH(float, zoom);
    QFETCH(Vector2, centre);
    QFETCH(float, spriteScale);
    QFETCH(float, angle);
    QFETCH(Vector2, spritePosition);
    QFETCH(QList<int>, expected);

    TileTest::CacheFolders folders;
    const QString path =
        folders.savePhoto(QStringLiteral("wide.png"), TileTest::filledImage(4096, 512, qRgb(1, 2, 3)));
    const auto coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    // The levels are built from finished tiles here, so the wait comes before buildLevels().
    coordinator->waitForTiles();

    Sprite sprite;
    sprite.setTiledTexture(new Texture2DSplit(coordinator));
    sprite.tiledTexture()->buildLevels();
    QCOMPARE(sprite.tiledTexture()->levelCount(), 4);
    sprite.setUniformScale(spriteScale);
    sprite.setAngle(angle);
    sprite.setPosition(spritePosition);

    SceneView camera;
    camera.setZoom(zoom, false);
    camera.setPosition(centre, false);
    camera.update(100.0f, 100.0f, 1.0f);
    const Sprite::TileRequest request = sprite.tileRequest(camera);
    const QList<int> actual{request.level, request.firstColumn, request.firstRow, request.columns,
                            request.rows};
    QCOMPARE(actual, expected);
}

void TestSpriteRendering::coarsestLevelBacksAnIncompleteLevel()
{
    TileTest::CacheFolders folders;
    const QString path =
        folders.savePhoto(QStringLiteral("red.png"), TileTest::filledImage(4096, 512, qRgb(255, 0, 0)));
    const auto coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    coordinator->waitForTiles();

    // 64 x 8 pixels across the middle of the target, one level-0 tile every 8 pixels.
    Sprite sprite;
    sprite.setTiledTexture(new Texture2DSplit(coordinator));
    Texture2DSplit *tiles = sprite.tiledTexture();
    tiles->buildLevels();
    sprite.setUniformScale(1.0f / 64.0f);
    sprite.setPosition(Vector2(32.0f, 32.0f));
    sprite.worldTransform();

    // One tile of level 0 loads per request; the coarsest level loads as the backdrop.
    tiles->loadTiles(0, 0, 0, 8, 1);
    // A precondition: with level 0 already complete, the pixels below would prove nothing about
    // the backdrop.
    QVERIFY(!tiles->allVisibleTilesLoaded());
    for (int frame = 0; frame < 25; ++frame) {
        m_gl.begin(Color4ub::Black);
        sprite.render(nullptr);
    }
    QCOMPARE(m_gl.pixel(4, 32), Red);
    // Pixel 44 belongs to column 5, which covers 40 to 47. A tile without a backdrop would leave
    // it black. The next check lies outside the strip, which spans 28 to 36 vertically.
    QCOMPARE(m_gl.pixel(44, 32), Red);
    QCOMPARE(m_gl.pixel(44, 40), Color4ub::Black);
}

void TestSpriteRendering::loadingFlagsFollowTheTiles()
{
    TileTest::CacheFolders folders;
    const QString path =
        folders.savePhoto(QStringLiteral("small.png"), TileTest::filledImage(300, 200, qRgb(9, 9, 9)));
    const auto coordinator = TextureCacheCoordinator::CacheCoordinator(path);

    Sprite sprite;
    sprite.setShowLoadingIndicator(true);
    sprite.setTiledTexture(new Texture2DSplit(coordinator));
    coordinator->waitForTiles();
    // Finished generation is not enough: the change stays pending until the frames below have
    // loaded and drawn the tiles.
    QVERIFY(sprite.hasPendingVisualChange());

    auto panel = std::make_shared<RenderPanel>();
    SceneView camera;
    camera.update(100.0f, 100.0f, 1.0f);
    panel->setView(camera);
    // The limit of 40 frames turns a flag that never clears into a failed check instead of an
    // endless loop.
    for (int frame = 0; frame < 40 && sprite.hasPendingVisualChange(); ++frame) {
        sprite.Update(panel, nullptr);
        m_gl.begin(Color4ub::Black);
        sprite.render(nullptr);
    }
    QVERIFY(!sprite.hasPendingVisualChange());
    QCOMPARE(sprite.width(), 300);
    QCOMPARE(sprite.height(), 200);
}

void TestSpriteRendering::indicatorSpinsAndDrawsWhileTilesGenerate_data()
{
    QTest::addColumn<bool>("showIndicator");
    QTest::newRow("indicator shown") << true;
    QTest::newRow("indicator hidden") << false;
}

void TestSpriteRendering::indicatorSpinsAndDrawsWhileTilesGenerate()
{
    QFETCH(bool, showIndicator);
    Sprite::loadLoadingTexture();
    QVERIFY(Sprite::loadingTexture());
    QCOMPARE(Sprite::loadingTexture()->width(), 32);

    TileTest::CacheFolders folders;
    const QString path = folders.savePhoto(QStringLiteral("slow.png"),
                                           TileTest::filledImage(64, 64, qRgb(9, 9, 9)));
    // The generation waits behind a task that holds the only thread of the pool.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->start([this] { m_holdPool.acquire(); });
    const auto coordinator = TextureCacheCoordinator::CacheCoordinator(path);

    Sprite sprite;
    sprite.setShowLoadingIndicator(showIndicator);
    sprite.setTiledTexture(new Texture2DSplit(coordinator));
    sprite.setPosition(Vector2(32.0f, 32.0f));
    sprite.worldTransform();
    // The states are kept in locals and checked at the end. A failed check returns at once, which
    // here would leave the pool's only thread blocked and the pool limited to one thread for later
    // tests.
    const bool generating = !coordinator->tilesReady();
    const bool pending = sprite.hasPendingVisualChange();
    sprite.prepareResources(nullptr);
    sprite.prepareResources(nullptr);
    // Two prepare passes turn the indicator by 2 pi / 30 in total, which is 12 degrees; a hidden
    // indicator stays at 0.
    const float angle = sprite.loadingAngle();
    sprite.render(nullptr);
    const Color4ub onRing = m_gl.pixel(32 + 12, 32);

    // The release must come before the wait: the generation is queued behind the blocked task, so
    // the other order would never end.
    m_holdPool.release();
    coordinator->waitForTiles();
    pool->setMaxThreadCount(QThread::idealThreadCount());
    Sprite::releaseLoadingTexture();
    QVERIFY(!Sprite::loadingTexture());

    QVERIFY(generating);
    QCOMPARE(pending, showIndicator);
    QCOMPARE(angle, showIndicator ? 2.0f * std::numbers::pi_v<float> / 30.0f : 0.0f);
    QCOMPARE(onRing, showIndicator ? Color4ub::White : Color4ub::Black);
}

void TestSpriteRendering::photoSourceReportsItsTiles()
{
    TileTest::CacheFolders folders;
    const QString path = folders.savePhoto(QStringLiteral("p.png"),
                                           TileTest::filledImage(40, 30, qRgb(9, 9, 9)));
    Sprite sprite;
    sprite.setPhotoTag(2);
    QSignalSpy finished(&sprite, &Sprite::loadingFinished);
    sprite.setPhotoSource(path);
    QVERIFY(sprite.tiledTexture());
    QCOMPARE(sprite.tiledTexture()->coordinator()->sourcePath(), path);
    // wait() runs an event loop and counts only signals that arrive during the wait, so the signal
    // has to come after setPhotoSource() has returned. Its argument is the tag set above.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
}

// The generated moc file is included after the class because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestSpriteRendering)
#include "tst_spriterendering.moc"
