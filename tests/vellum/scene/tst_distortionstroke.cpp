#include "SceneGlFixture.h"
#include "../render/TileFixture.h"

#include "render/OffscreenRender.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/ContentLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

using namespace LibVellum;

namespace {

enum Condition {
    AllMet,
    NoBrush,
    HasPicture,
    PhotoNotWhite,
    TilesGenerating,
    ParentNotAPhoto,
    RenderingOffscreen,
};

std::shared_ptr<Texture2D> flatTexture(Color4ub colour)
{
    std::vector<quint8> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = colour.r;
        pixels[i + 1] = colour.g;
        pixels[i + 2] = colour.b;
        pixels[i + 3] = colour.a;
    }
    return Texture2D::fromPixels(GL_RGBA, pixels.data(), 16, 16, FilterNearest, WrapClampToEdge);
}

// A smudge across the target, under a photo of the given source.
std::shared_ptr<DistortionStroke> smudgeOn(const std::shared_ptr<Sprite> &photo)
{
    auto stroke = std::make_shared<DistortionStroke>();
    for (int i = 0; i < 6; ++i)
        stroke->path()->append(Vector2(8.0f + 10.0f * float(i), 32.0f));
    stroke->setBrush(std::make_shared<BrushDefinitionV2>());
    stroke->setBrushRadius(8.0f);
    stroke->setSizeMode(0);
    if (photo)
        photo->addChild(stroke);
    stroke->setInheritParentTransform(false);
    stroke->worldTransform();
    return stroke;
}

int litPixels(const SceneGlFixture &gl)
{
    int lit = 0;
    for (int y = 0; y < SceneGlFixture::Size; ++y) {
        for (int x = 0; x < SceneGlFixture::Size; ++x)
            lit += gl.pixel(x, y) == Color4ub::NoColor ? 0 : 1;
    }
    return lit;
}

} // namespace

class TestDistortionStroke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void constructorMakesAPrivateSceneAndTakesADepth();
    void drawsNothingBeforeAPicture();
    void captureIsDueOnlyUnderAReadyWhitePhoto_data();
    void captureIsDueOnlyUnderAReadyWhitePhoto();
    void capturesAreSpreadInReducedMemoryMode_data();
    void capturesAreSpreadInReducedMemoryMode();

private:
    std::shared_ptr<Sprite> readyPhoto();

    SceneGlFixture m_gl;
    std::unique_ptr<TileTest::CacheFolders> m_folders;
    QSemaphore m_holdPool;
};

void TestDistortionStroke::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestDistortionStroke::cleanupTestCase()
{
    m_gl.destroy();
}

void TestDistortionStroke::init()
{
    m_folders = std::make_unique<TileTest::CacheFolders>();
    setOffscreenRender(false);
    DistortionStroke::recordCapture(DistortionStroke::clockMilliseconds() - 1000);
    m_gl.begin();
}

void TestDistortionStroke::cleanup()
{
    setOffscreenRender(false);
    m_folders.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

std::shared_ptr<Sprite> TestDistortionStroke::readyPhoto()
{
    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"),
                                              TileTest::filledImage(64, 64, qRgb(10, 20, 30)));
    auto coordinator = TextureCacheCoordinator::cacheCoordinator(path);
    coordinator->waitForTiles();
    auto photo = std::make_shared<Sprite>();
    photo->setTiledTexture(new Texture2DSplit(coordinator));
    return photo;
}

void TestDistortionStroke::constructorMakesAPrivateSceneAndTakesADepth()
{
    DistortionStroke first;
    DistortionStroke second(0);
    QCOMPARE(first.elementType(), 24);
    QVERIFY(first.captureScene());
    QCOMPARE(first.captureScene()->contentLayerCount(), 1);
    QVERIFY(first.captureScene() != second.captureScene());
    QVERIFY(first.depth() != second.depth());
    QVERIFY(!first.hasPicture());
}

void TestDistortionStroke::drawsNothingBeforeAPicture()
{
    const auto photo = readyPhoto();
    const auto stroke = smudgeOn(photo);
    stroke->prepareResources(nullptr);
    QVERIFY(!stroke->hasPicture());
    stroke->render(nullptr);
    QCOMPARE(litPixels(m_gl), 0);

    stroke->brush()->texture = flatTexture(Color4ub(200, 40, 40, 255));
    stroke->brush()->brushTexture = flatTexture(Color4ub::White);
    QVERIFY(stroke->hasPicture());
    QVERIFY(!stroke->isCaptureDue());
    stroke->render(nullptr);
    QVERIFY(litPixels(m_gl) > 0);
}

void TestDistortionStroke::captureIsDueOnlyUnderAReadyWhitePhoto_data()
{
    QTest::addColumn<int>("condition");
    QTest::addColumn<bool>("due");
    QTest::newRow("all met") << int(AllMet) << true;
    QTest::newRow("no brush") << int(NoBrush) << false;
    QTest::newRow("picture taken") << int(HasPicture) << false;
    QTest::newRow("photo not white") << int(PhotoNotWhite) << false;
    QTest::newRow("tiles still generating") << int(TilesGenerating) << false;
    QTest::newRow("parent not a photo") << int(ParentNotAPhoto) << false;
    QTest::newRow("offscreen render running") << int(RenderingOffscreen) << false;
}

void TestDistortionStroke::captureIsDueOnlyUnderAReadyWhitePhoto()
{
    QFETCH(int, condition);
    QFETCH(bool, due);

    std::shared_ptr<Sprite> photo = readyPhoto();
    std::shared_ptr<SceneElement> holder;
    switch (Condition(condition)) {
    case TilesGenerating: {
        // The generation waits behind a task that holds the only thread of the pool.
        QThreadPool *pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(1);
        pool->start([this] { m_holdPool.acquire(); });
        const QString path = m_folders->savePhoto(QStringLiteral("slow.png"),
                                                  TileTest::filledImage(64, 64, qRgb(1, 2, 3)));
        photo = std::make_shared<Sprite>();
        photo->setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::cacheCoordinator(path)));
        break;
    }
    case ParentNotAPhoto:
        holder = std::make_shared<ContentLayer>();
        break;
    default:
        break;
    }
    auto stroke = smudgeOn(holder ? nullptr : photo);
    if (holder)
        holder->addChild(stroke);

    switch (Condition(condition)) {
    case NoBrush:
        stroke->setBrush({});
        break;
    case HasPicture:
        stroke->brush()->texture = flatTexture(Color4ub::White);
        break;
    case PhotoNotWhite:
        photo->setColor(Color4ub(255, 255, 255, 254));
        break;
    case RenderingOffscreen:
        setOffscreenRender(true);
        break;
    default:
        break;
    }
    const bool actual = stroke->isCaptureDue();
    if (Condition(condition) == TilesGenerating) {
        QVERIFY(!photo->tiledTexture()->coordinator()->tilesReady());
        m_holdPool.release();
        photo->tiledTexture()->coordinator()->waitForTiles();
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
        QVERIFY(stroke->isCaptureDue());
    }
    QCOMPARE(actual, due);
}

void TestDistortionStroke::capturesAreSpreadInReducedMemoryMode_data()
{
    QTest::addColumn<bool>("reducedMemory");
    QTest::addColumn<int>("sinceLastCapture");
    QTest::addColumn<bool>("due");
    QTest::newRow("normal, 50 ms") << false << 50 << true;
    QTest::newRow("normal, clock not past the capture") << false << -1000 << false;
    QTest::newRow("reduced, 50 ms") << true << 50 << false;
    QTest::newRow("reduced, 100 ms") << true << 100 << false;
    QTest::newRow("reduced, 150 ms") << true << 150 << true;
}

void TestDistortionStroke::capturesAreSpreadInReducedMemoryMode()
{
    QFETCH(bool, reducedMemory);
    QFETCH(int, sinceLastCapture);
    QFETCH(bool, due);

    // The device decides the mode.
    QVERIFY(m_gl.recreateDevice(reducedMemory));
    const auto photo = readyPhoto();
    const auto stroke = smudgeOn(photo);
    // A slow machine may add a few milliseconds before the test reads the clock again.
    DistortionStroke::recordCapture(DistortionStroke::clockMilliseconds() - sinceLastCapture);
    const bool actual = stroke->isCaptureDue();

    QVERIFY(m_gl.recreateDevice(false));
    QCOMPARE(actual, due);
}

QTEST_MAIN(TestDistortionStroke)
#include "tst_distortionstroke.moc"
