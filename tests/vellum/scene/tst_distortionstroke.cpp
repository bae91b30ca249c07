/*
 * Checks how a DistortionStroke takes a picture of the photo it lies on and then draws with it. A
 * test gets a photo with finished tiles from readyPhoto, hangs a stroke under it with smudgeOn,
 * and either asks isCaptureDue or draws the scene and reads the picture from the stroke's brush.
 * The clock, the time of the last capture, the capture context and the offscreen flag are shared
 * by all strokes, so init and cleanup put the clock, that time and the flag back around each test.
 * Textures need the GL device, which lives from initTestCase to cleanupTestCase.
 */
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
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <cstring>

using namespace LibVellum;

namespace {

// What the clock the tests set reads.
constexpr qint64 ClockReading = 1000000;

// Each value after AllMet spoils one requirement for a capture and leaves the others met, so a
// wrong answer points at a single check.
enum Condition {
    AllMet,
    NoBrush,
    HasPicture,
    PhotoNotWhite,
    TilesGenerating,
    ParentNotAPhoto,
    RenderingOffscreen,
    NoPictureSize,
    PictureBeyondTheDevice,
};

// Makes a 16 by 16 texture of one colour, written as four bytes per pixel in the order red, green,
// blue, alpha.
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
    // The six points run from x = 8 to x = 58 in steps of 10, all at y = 32.
    auto stroke = std::make_shared<DistortionStroke>();
    for (int i = 0; i < 6; ++i)
        stroke->path()->append(Vector2(8.0f + 10.0f * float(i), 32.0f));
    // A new brush holds no textures, so the stroke has no picture until a test sets one or a
    // capture makes it.
    stroke->setBrush(std::make_shared<BrushDefinitionV2>());
    stroke->setBrushRadius(8.0f);
    stroke->setSizeMode(0);
    if (photo)
        photo->addChild(stroke);
    // Keeps the path in its own coordinates even when the photo above it is moved, turned or
    // scaled.
    stroke->setInheritParentTransform(false);
    // Called for its effect: it brings the world matrix up to date, because some tests render the
    // stroke directly without drawing a scene first.
    stroke->worldTransform();
    return stroke;
}

// The pixels a texture will upload, as RGBA, bottom row first.
std::vector<Color4ub> texturePixels(const Texture2D &texture)
{
    std::vector<Color4ub> pixels(size_t(texture.width() * texture.height()));
    // Only pixels still held in memory can be read here. An uploaded texture or an unexpected byte
    // count gives an empty list, which the caller's size check then catches.
    if (texture.isUploaded() || texture.pixels().size() != qsizetype(pixels.size() * 4))
        return {};
    // Relies on Color4ub being exactly four bytes laid out as red, green, blue, alpha.
    std::memcpy(pixels.data(), texture.pixels().constData(), pixels.size() * 4);
    return pixels;
}

// Bit for bit, where Vector2's own comparison allows for rounding.
bool identical(const Vector2 &a, const Vector2 &b)
{
    return a.x == b.x && a.y == b.y;
}

// The flag is kept per element, so the whole tree below has to be cleared for a design to count as
// saved.
void clearModifiedFlags(const SceneElement::Pointer &element)
{
    element->clearModified();
    for (const SceneElement::Pointer &child : element->children())
        clearModifiedFlags(child);
}

// Counts the pixels that differ from NoColor, so the result means something only on a target that
// begin() has just prepared.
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
    void capturesThePhotoAndLeavesItAsItWas_data();
    void capturesThePhotoAndLeavesItAsItWas();
    void captureWaitsForAnOnScreenFrame();

private:
    // Needs m_folders, so it can be called only between init and cleanup.
    std::shared_ptr<Sprite> readyPhoto();

    SceneGlFixture m_gl;
    std::unique_ptr<TileTest::CacheFolders> m_folders;
    // Starts with nothing to acquire, so a task that asks for it blocks until the test releases
    // it.
    QSemaphore m_holdPool;
};

void TestDistortionStroke::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestDistortionStroke::cleanupTestCase()
{
    // Has to come before the device is destroyed, while what the capture context holds in GL can
    // still be freed.
    DistortionStroke::releaseCaptureContext();
    m_gl.destroy();
}

void TestDistortionStroke::init()
{
    // New folders for every row, so tiles cached by one test are not found by the next.
    m_folders = std::make_unique<TileTest::CacheFolders>();
    setOffscreenRender(false);
    // One second ago is well past the 100 ms that reduced-memory mode asks for, so the spacing of
    // captures blocks no test that doesn't set the time itself.
    DistortionStroke::recordCapture(DistortionStroke::clockMilliseconds() - 1000);
    m_gl.begin();
}

void TestDistortionStroke::cleanup()
{
    // An empty function removes the fixed clock a test may have set, before the next init reads
    // the time.
    DistortionStroke::setClock({});
    setOffscreenRender(false);
    m_folders.reset();
    // Checked after every test, so a GL error is reported close to the calls that raised it.
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

std::shared_ptr<Sprite> TestDistortionStroke::readyPhoto()
{
    const QString path = m_folders->savePhoto(QStringLiteral("photo.png"),
                                              TileTest::filledImage(64, 64, qRgb(10, 20, 30)));
    auto coordinator = TextureCacheCoordinator::CacheCoordinator(path);
    // Tiles are generated on a thread pool. Without the wait, a capture might not be due yet and
    // the result would depend on timing.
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
    // Strokes must not share a scene, or one stroke's capture could disturb another's.
    QVERIFY(first.captureScene() != second.captureScene());
    // Both constructors hand out a depth of their own, also the one that is given an argument.
    QVERIFY(first.depth() != second.depth());
    QVERIFY(!first.hasPicture());
}

// Without a picture, render must be a harmless no-op. Setting the brush's textures by hand then
// stands in for a capture, and the same stroke draws.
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
    // A picture already there rules out a new capture, although the photo above is ready.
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
    QTest::newRow("no picture size") << int(NoPictureSize) << false;
    QTest::newRow("picture larger than the device makes") << int(PictureBeyondTheDevice) << false;
}

// Works in two steps: the first switch settles what the stroke will hang under, which has to be
// known before smudgeOn, and the second spoils one property of the finished stroke, brush or
// photo.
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
        // With a single thread, and that one blocked on the semaphore, the tiles of the new file
        // cannot be generated until the test releases it.
        pool->setMaxThreadCount(1);
        pool->start([this] { m_holdPool.acquire(); });
        const QString path = m_folders->savePhoto(QStringLiteral("slow.png"),
                                                  TileTest::filledImage(64, 64, qRgb(1, 2, 3)));
        photo = std::make_shared<Sprite>();
        photo->setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::CacheCoordinator(path)));
        break;
    }
    case ParentNotAPhoto:
        holder = std::make_shared<ContentLayer>();
        break;
    default:
        break;
    }
    // With a holder, the stroke is made without a parent and goes under the content layer instead
    // of the photo.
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
        // One step below full alpha is enough: the photo's colour has to be exactly white.
        photo->setColor(Color4ub(255, 255, 255, 254));
        break;
    case RenderingOffscreen:
        setOffscreenRender(true);
        break;
    case NoPictureSize:
        stroke->brush()->textureHeight = 0;
        break;
    case PictureBeyondTheDevice:
        // One more than the device's limit, the smallest width that must be refused.
        stroke->brush()->textureWidth = m_gl.device()->maxTextureSize() + 1;
        break;
    default:
        break;
    }
    // Read while the pool is still blocked, but compared only at the end, once the pool has its
    // threads back; a failing comparison returns at once and would skip that.
    const bool actual = stroke->isCaptureDue();
    if (Condition(condition) == TilesGenerating) {
        QVERIFY(!photo->tiledTexture()->coordinator()->tilesReady());
        m_holdPool.release();
        photo->tiledTexture()->coordinator()->waitForTiles();
        QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
        // Nothing but the tiles has changed, so this shows that they alone were holding the
        // capture back.
        QVERIFY(stroke->isCaptureDue());
    }
    QCOMPARE(actual, due);
}

void TestDistortionStroke::capturesAreSpreadInReducedMemoryMode_data()
{
    QTest::addColumn<bool>("reducedMemory");
    QTest::addColumn<int>("sinceLastCapture");
    QTest::addColumn<bool>("due");
    // Around the interval, never on it: 0 ms in normal mode, 100 ms in reduced-memory mode.
    QTest::newRow("normal, 1 ms") << false << 1 << true;
    QTest::newRow("normal, 50 ms") << false << 50 << true;
    // The capture is recorded 1 ms after the clock's reading, as happens when a clock is set back.
    // The elapsed time is -1, so even an interval of 0 has not passed.
    QTest::newRow("normal, clock not past the capture") << false << -1 << false;
    QTest::newRow("reduced, 50 ms") << true << 50 << false;
    QTest::newRow("reduced, 99 ms") << true << 99 << false;
    QTest::newRow("reduced, 101 ms") << true << 101 << true;
}

// A fixed clock makes the elapsed time exact. For the 99 ms row the last capture is recorded at
// 1000000 - 99 = 999901, so the wait is still 1 ms short of the interval.
void TestDistortionStroke::capturesAreSpreadInReducedMemoryMode()
{
    QFETCH(bool, reducedMemory);
    QFETCH(int, sinceLastCapture);
    QFETCH(bool, due);

    // The device decides the mode.
    QVERIFY(m_gl.recreateDevice(reducedMemory));
    const auto photo = readyPhoto();
    const auto stroke = smudgeOn(photo);
    DistortionStroke::setClock([] { return ClockReading; });
    DistortionStroke::recordCapture(ClockReading - sinceLastCapture);
    const bool actual = stroke->isCaptureDue();

    // The normal device comes back before the comparison, so a failing row does not leave later
    // tests in reduced-memory mode.
    QVERIFY(m_gl.recreateDevice(false));
    QCOMPARE(actual, due);
}

void TestDistortionStroke::capturesThePhotoAndLeavesItAsItWas_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<float>("zoom");

    QTest::newRow("saved design") << true << 1.0f;
    QTest::newRow("unsaved design") << false << 1.0f;
    // The brush asks for the photo at half size: it covers a quarter of the picture.
    QTest::newRow("saved design, photo at half size") << true << 0.5f;
}

// Builds a small design, draws one frame so that the stroke takes its picture, and then checks the
// picture's pixels and that the photo, its layer and the saved state are as before.
void TestDistortionStroke::capturesThePhotoAndLeavesItAsItWas()
{
    QFETCH(bool, saved);
    QFETCH(float, zoom);

    // A design: a content layer with its standard layers, the photo first, placed and turned.
    const auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    scene->setActiveContentLayer(layer);
    const auto photo = readyPhoto();
    layer->insertChild(photo, 0);
    layer->setPrimaryPhoto(photo);
    layer->ensureStandardLayers();
    photo->setAnchor(Vector2(3.0f, -2.0f));
    photo->setPosition(Vector2(40.0f, 25.0f));
    photo->setAngle(0.4f);
    photo->setScale(Vector2(1.5f, 1.5f));
    const auto stroke = smudgeOn(photo);
    stroke->brush()->brushTexture = flatTexture(Color4ub::White);
    stroke->brush()->textureWidth = 128;
    stroke->brush()->textureHeight = 96;
    // Relative to the photo's own turn and scale: upright, at the row's zoom.
    stroke->brush()->textureRotation = 0.4f;
    // Dividing by the photo's scale cancels it: for the half-size row 0.5 / 1.5 is about 0.333,
    // and times 1.5 that is 0.5 again.
    stroke->brush()->textureZoom = zoom / 1.5f;
    // A smudge of a simulation that is switched off.
    const auto hidden = smudgeOn(photo);
    hidden->setActive(false, false);
    // Building the design marks its elements as modified, so the flags are cleared to make it
    // count as saved. The unsaved row then marks the photo and the layer again.
    clearModifiedFlags(layer);
    if (!saved) {
        photo->markModified();
        layer->markModified();
    }
    QCOMPARE(scene->isUnmodified(), saved);

    const SceneElement::List order = layer->children();
    photo->worldTransform();
    // A copy, because the photo's own matrix is worked out again after the capture and the two are
    // compared.
    const Matrix4 world = photo->worldMatrix();

    DrawContext context;
    const std::shared_ptr<RenderPanel> panel = context.activeRenderPanel();
    panel->setScene(scene);
    // Smaller than the 128 by 96 picture on purpose: the picture's size comes from the brush, not
    // from the panel being drawn.
    panel->setRect(QRect(0, 0, 32, 32));
    scene->draw(&context, panel);

    QVERIFY(stroke->hasPicture());
    const std::shared_ptr<Texture2D> picture = stroke->brush()->texture;
    QCOMPARE(picture->width(), 128);
    QCOMPARE(picture->height(), 96);
    // The 64-pixel photo centred on the grey background, at the brush's zoom.
    const std::vector<Color4ub> pixels = texturePixels(*picture);
    QCOMPARE(pixels.size(), size_t(128 * 96));
    const Color4ub grey(112, 128, 144, 255);
    const Color4ub photoColour(10, 20, 30, 255);
    const auto at = [&pixels](int x, int y) { return pixels[size_t(y * 128 + x)]; };
    // Half the photo's side in the picture: 32 at full zoom, 16 at half. The probes lie 2 pixels
    // inside or outside that edge, so at full zoom x = 34 shows the photo and x = 30 the grey.
    const int half = int(32.0f * zoom);
    QCOMPARE(at(64, 48), photoColour);
    QCOMPARE(at(64 - half + 2, 48 - half + 2), photoColour);
    QCOMPARE(at(64 + half - 2, 48 + half - 2), photoColour);
    QCOMPARE(at(64 - half - 2, 48), grey);
    QCOMPARE(at(64 + half + 2, 48), grey);
    QCOMPARE(at(64, 48 + half + 2), grey);
    QCOMPARE(at(0, 0), grey);

    // The photo is exactly as it was, in its place, and the capture is no change of the design.
    QCOMPARE(layer->children(), order);
    // A capture that takes the photo out of its layer has to put it back under the same parent,
    // and the order check above asks for the same place as well.
    QCOMPARE(photo->parent(), SceneElement::Pointer(layer));
    QCOMPARE(photo->scene(), scene.get());
    QCOMPARE(layer->primaryPhoto(), photo);
    QVERIFY(identical(photo->anchor(), Vector2(3.0f, -2.0f)));
    QVERIFY(identical(photo->position(), Vector2(40.0f, 25.0f)));
    QVERIFY(photo->angle() == 0.4f);
    QVERIFY(identical(photo->scale(), Vector2(1.5f, 1.5f)));
    QCOMPARE(photo->color(), Color4ub::White);
    photo->worldTransform();
    // Compared element by element with no tolerance: a photo put back only approximately would
    // drift a little with every capture.
    QVERIFY(std::equal(std::begin(world.m), std::end(world.m), std::begin(photo->worldMatrix().m)));
    // The flag must survive in both directions: a capture neither marks a saved photo as changed
    // nor clears the mark of an unsaved one.
    QCOMPARE(photo->isModified(), !saved);
    QCOMPARE(layer->isModified(), !saved);
    // The switched-off smudge must stay off and this one on, so a capture cannot simply turn every
    // stroke of the photo on afterwards.
    QVERIFY(!hidden->isActive());
    QVERIFY(stroke->isActive());
    QCOMPARE(scene->isUnmodified(), saved);

    // One picture: later frames keep it, and the stroke draws from now on.
    scene->draw(&context, panel);
    QCOMPARE(stroke->brush()->texture, picture);
    // Starts a fresh target, so the lit pixels counted below come from the stroke and not from the
    // frames drawn before.
    m_gl.begin();
    stroke->render(nullptr);
    QVERIFY(litPixels(m_gl) > 0);

    // The next capture after a release makes a new capture context.
    DistortionStroke::releaseCaptureContext();
}

// Rendering the scene to an image must not trigger a capture; the stroke stays without a picture
// and due, and the next ordinary frame takes it.
void TestDistortionStroke::captureWaitsForAnOnScreenFrame()
{
    const auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    scene->setActiveContentLayer(layer);
    const auto photo = readyPhoto();
    layer->insertChild(photo, 0);
    const auto stroke = smudgeOn(photo);
    stroke->brush()->textureWidth = 32;
    stroke->brush()->textureHeight = 32;

    DrawContext context;
    const std::shared_ptr<RenderPanel> panel = context.activeRenderPanel();
    panel->setScene(scene);
    panel->setRect(QRect(3, 5, 20, 10));

    // An image of the scene, as a snapshot takes it, takes no picture for the stroke.
    context.renderImage(Vector2(), 1.0f, 16, 16, {}, Color4ub::NoColor,
                        DrawContext::SceneSpaceBit);
    QVERIFY(!stroke->hasPicture());
    // Still due once the image is finished, so the offscreen flag is off again and the request has
    // only been put off.
    QVERIFY(stroke->isCaptureDue());

    // The next frame does, and leaves the viewport on the panel it draws.
    scene->draw(&context, panel);
    QVERIFY(stroke->hasPicture());
    GraphicsDevice *device = m_gl.device();
    // The panel's rectangle (3, 5, 20, 10) reaches the device with every number doubled. Anything
    // else would mean that the capture, which draws a 32 by 32 picture during the frame, left the
    // viewport changed.
    QCOMPARE(QRect(device->viewportX(), device->viewportY(), device->viewportWidth(),
                   device->viewportHeight()),
             QRect(6, 10, 40, 20));
    // The capture context outlives the stroke that used it, so it is released here and the next
    // capture starts with a new one.
    DistortionStroke::releaseCaptureContext();
}

QTEST_MAIN(TestDistortionStroke)
#include "tst_distortionstroke.moc"
