/*
 * Drives a VellumNode by hand through frame passes, resizing, snapshots and release, and checks
 * what reaches the draw context, the GL objects and the event processor. Qt Test runs init()
 * before and cleanup() after each test function and data row, so each one starts with a new
 * DrawContext, a new node and the scene that initialize() made. The tests take the scene graph's
 * place: they call preprocess() themselves, and a future from takeSnapshot() gets its image only
 * through such passes. The GL fixture, the recording processor and the queue of deferred texture
 * deletes outlive a single test.
 */
#include "../scene/SceneGlFixture.h"

#include "render/DeferredTextureDeletes.h"
#include "render/EventProcessor.h"
#include "render/RenderTask.h"
#include "render/Texture2D.h"
#include "render/VellumNode.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QFuture>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QSGGeometry>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

const QSize ItemSize(64, 48);
// Differs from ItemSize in both directions, so a snapshot rendered at the item's size fails the
// size checks.
const QSize SnapshotSize(40, 30);

// What the node calls back during its frame pass.
class RecordingProcessor : public EventProcessor
{
public:
    // Input and finished tasks go into one list, so comparing that list checks their relative
    // order as well as their number.
    void processInputEvents() override { log.append(QStringLiteral("input")); }
    void renderTaskFinished(const RenderTask &task) override
    {
        log.append(QStringLiteral("task %1 %2").arg(task.type()).arg(task.outputPath()));
    }

    QStringList log;
};

RenderTask task(int type, const QString &path)
{
    RenderTask result;
    result.setType(type);
    result.setOutputPath(path);
    return result;
}

// A photo, red on the left and blue on the right, 96 x 64 scene units around the origin.
std::shared_ptr<Sprite> addPhoto(const std::shared_ptr<Scene> &scene)
{
    // Held until the function returns, so the photo joins the layer under the lock.
    const SceneLock lock(scene);
    // Both rows are red then blue, so the picture looks the same whichever row is drawn on top.
    const quint8 pixels[] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    auto photo = std::make_shared<Sprite>();
    photo->setTexture(Texture2D::fromPixels(GL_RGBA, pixels, 2, 2, FilterNearest, WrapClampToEdge));
    // Centred on the origin, the photo covers x = -48 to 48 and y = -32 to 32, with the colours
    // meeting at x = 0.
    photo->setSize(96, 64);
    scene->activeContentLayer()->addElement(photo);
    return photo;
}

QColor pixelAt(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

// Frame passes until the future has its image.
#define FINISH_WITH_FRAMES(future) \
    QTRY_VERIFY_WITH_TIMEOUT((m_node->preprocess(), (future).isFinished()), 20000)

class TestVellumNode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void initializeGivesAPanelWithAScene();
    void inputComesFirstThenEveryQueuedTaskInOrder();
    void renderingOffOnlyFreesDeferredTextures();
    void bufferScalingShrinksTheBuffersUnderAFullSizeQuad();
    void multisamplingSwitchesTheSampleCount();
    void snapshotIsAnOffscreenRenderAtItsCamera_data();
    void snapshotIsAnOffscreenRenderAtItsCamera();
    void concurrentSnapshotsGetTheirOwnImages();
    void snapshotWaitsForAScene();
    void releaseWakesSnapshotsWithNullImages();
    void destructionLetsWaitingSnapshotsGo();
    void releaseClearsPanelsAndScenes();
    void releaseWithoutContextLeavesTexturesWaiting_data();
    void releaseWithoutContextLeavesTexturesWaiting();

private:
    QImage expectedImage(const QPointF &position, float zoom, quint32 elementId = 0);

    SceneGlFixture m_gl;
    // The node gets a plain pointer to this, so it has to live longer than m_node; being declared
    // earlier, it is destroyed later.
    RecordingProcessor m_processor;
    std::shared_ptr<DrawContext> m_context;
    std::unique_ptr<VellumNode> m_node;
    // A reference of the test's own, which keeps the scene alive while a panel has none and after
    // the node has released its panels.
    std::shared_ptr<Scene> m_scene;
};

void TestVellumNode::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestVellumNode::cleanupTestCase()
{
    m_gl.destroy();
}

void TestVellumNode::init()
{
    m_gl.begin();
    // The processor is shared by the tests, so lines of the previous one have to go.
    m_processor.log.clear();
    m_context = std::make_shared<DrawContext>();
    m_node = std::make_unique<VellumNode>();
    m_node->setEventProcessor(&m_processor);
    m_node->initialize(m_context, ItemSize);
    // Only initialize() gives the context its panel and scene, so this must come after it.
    m_scene = m_context->activeRenderPanel()->scene();
}

void TestVellumNode::cleanup()
{
    // The node goes before the context it draws with. The error check comes last so that it also
    // covers GL errors raised while these objects are torn down.
    m_node.reset();
    m_context.reset();
    m_scene.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

// Renders the reference image straight through the draw context, without the node's snapshot
// requests. An elementId of 0 leaves the element null, which renders the whole scene; another id
// is looked up in the active layer and rendered alone.
QImage TestVellumNode::expectedImage(const QPointF &position, float zoom, quint32 elementId)
{
    std::shared_ptr<SceneElement> element;
    if (elementId != 0)
        element = m_scene->activeContentLayer()->elementById(elementId);
    const QByteArray bytes = m_context->renderTaskToImage(
        Vector2(float(position.x()), float(position.y())), zoom, SnapshotSize.width(),
        SnapshotSize.height(), element, Color4ub(0, 0, 0, 0), DrawContext::SceneSpaceBit, 1);
    // The image only wraps the bytes, which end with this function; mirroring yields pixels of its
    // own and turns the bottom-up rows top-down. Rows of 40 x 4 = 160 bytes meet QImage's 32-bit
    // row alignment without padding.
    return QImage(reinterpret_cast<const uchar *>(bytes.constData()), SnapshotSize.width(),
                  SnapshotSize.height(), QImage::Format_RGBA8888)
        .mirrored();
}

void TestVellumNode::initializeGivesAPanelWithAScene()
{
    QCOMPARE(m_context->renderPanelCount(), 1);
    QVERIFY(m_scene);
    QCOMPARE(m_scene->contentLayerCount(), 1);
    QVERIFY(m_scene->activeContentLayer());
    QCOMPARE(m_context->activeRenderPanel()->rect(), QRect(QPoint(0, 0), ItemSize));
    QCOMPARE(m_node->bufferSize(), ItemSize);
    // The canvas is twice the buffer size: 64 x 2 = 128 pixels wide.
    QCOMPARE(m_context->canvasBuffer()->width(), ItemSize.width() * 2);

    // A draw context that has panels keeps them.
    const auto panel = std::make_shared<RenderPanel>();
    const auto context = std::make_shared<DrawContext>();
    context->addRenderPanel(panel);
    VellumNode node;
    node.initialize(context, ItemSize);
    QCOMPARE(context->renderPanelCount(), 1);
    QCOMPARE(context->renderPanel(0), panel);
    // The panel came without a scene, and initialize() must not add one to a panel it did not
    // make.
    QVERIFY(!panel->scene());
}

void TestVellumNode::inputComesFirstThenEveryQueuedTaskInOrder()
{
    const QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("a.png"));
    m_node->enqueueRenderTask(task(5, image));
    m_node->enqueueRenderTask(task(42, QStringLiteral("b")));
    m_node->preprocess();
    QCOMPARE(m_processor.log, (QStringList{QStringLiteral("input"), QStringLiteral("task 5 ") + image,
                                           QStringLiteral("task 42 b")}));

    // The first pass must have emptied the queue: a task left in it would be logged again here.
    m_processor.log.clear();
    m_node->preprocess();
    QCOMPARE(m_processor.log, QStringList{QStringLiteral("input")});
}

void TestVellumNode::renderingOffOnlyFreesDeferredTextures()
{
    m_node->setRenderingEnabled(false);
    QVERIFY(!m_node->isRenderingEnabled());
    m_node->enqueueRenderTask(task(5, QString()));
    {
        // The block drops the last reference to an uploaded texture, so its GL name joins the
        // deferred deletes.
        const auto texture = Texture2D::fromPixels(GL_RGBA, nullptr, 4, 4, FilterNearest, WrapClampToEdge);
        texture->upload();
    }
    QVERIFY(deferredTextureDeleteCount() > 0);

    m_node->preprocess();
    QCOMPARE(deferredTextureDeleteCount(), 0);
    QVERIFY(m_processor.log.isEmpty());

    // The task queued while rendering was off has not been dropped; the next enabled pass runs it.
    // Its empty path leaves the line ending in a blank.
    m_node->setRenderingEnabled(true);
    m_node->preprocess();
    QCOMPARE(m_processor.log, (QStringList{QStringLiteral("input"), QStringLiteral("task 5 ")}));
}

void TestVellumNode::bufferScalingShrinksTheBuffersUnderAFullSizeQuad()
{
    const QSize item(800, 600);
    m_node->setSize(item);
    m_node->setBufferScalingFactor(0.5f);
    QCOMPARE(m_context->bufferScalingFactor(), 0.5f);
    // The size is given again now that the factor is set: 800 x 600 at 0.5 makes a 400 x 300
    // buffer, and the canvas at twice that is back at 800 x 600.
    m_node->setSize(item);
    QCOMPARE(m_node->bufferSize(), QSize(400, 300));
    // The draw context draws at its content scale over that size.
    QCOMPARE(m_context->canvasBuffer()->width(), 800);
    QCOMPARE(m_context->canvasBuffer()->height(), 600);

    m_node->updateGeometry();
    const QSGGeometry::TexturedPoint2D *corners = m_node->geometry()->vertexDataAsTexturedPoint2D();
    QCOMPARE(m_node->geometry()->vertexCount(), 4);
    // The largest corner coordinates give the quad's extent, which must stay at the item's 800 x
    // 600 although the buffer is half that.
    float right = 0.0f;
    float bottom = 0.0f;
    for (int i = 0; i < 4; ++i) {
        right = std::max(right, corners[i].x);
        bottom = std::max(bottom, corners[i].y);
        // The buffer's rows run bottom-up: the quad's top edge samples the top row, v = 1.
        QCOMPARE(corners[i].ty, corners[i].y == 0.0f ? 1.0f : 0.0f);
    }
    QCOMPARE(right, 800.0f);
    QCOMPARE(bottom, 600.0f);
}

void TestVellumNode::multisamplingSwitchesTheSampleCount()
{
    addPhoto(m_scene);
    // One call on the node has to reach both the graphics device and the draw context, hence the
    // checks on each.
    m_node->setMultisampling(true);
    QVERIFY(m_gl.device()->isMultisampling());
    QCOMPARE(m_context->sampleCount(), 4);
    QVERIFY(m_context->multisampledBuffer());
    m_node->preprocess();
    // The snapshot of a multisampled canvas is multisampled too, and still an image.
    const QFuture<QImage> future = m_node->takeSnapshot(SnapshotSize, 1.0f, QPointF(), 1.0f, 0xFFFFFFFFu);
    FINISH_WITH_FRAMES(future);
    QCOMPARE(future.result().size(), SnapshotSize);

    m_node->setMultisampling(false);
    QVERIFY(!m_gl.device()->isMultisampling());
    QCOMPARE(m_context->sampleCount(), 1);
    QVERIFY(!m_context->multisampledBuffer());
}

void TestVellumNode::snapshotIsAnOffscreenRenderAtItsCamera_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("photoOnly");
    // The second row's camera sees x = 0 to 40 and y = -10 to 20, a view that lies entirely within
    // the photo.
    QTest::newRow("whole view") << QPointF(-20.0, 0.0) << 2.0f << false;
    QTest::newRow("photo only") << QPointF(20.0, 5.0) << 1.0f << true;
}

void TestVellumNode::snapshotIsAnOffscreenRenderAtItsCamera()
{
    QFETCH(QPointF, position);
    QFETCH(float, zoom);
    QFETCH(bool, photoOnly);
    const std::shared_ptr<Sprite> photo = addPhoto(m_scene);
    // takeSnapshot() takes 0xFFFFFFFF for the whole view, where expectedImage() takes 0; hence the
    // two different fallbacks in this test.
    const quint32 elementId = photoOnly ? photo->elementId() : 0xFFFFFFFFu;

    const QFuture<QImage> future = m_node->takeSnapshot(SnapshotSize, zoom, position, 1.0f, elementId);
    FINISH_WITH_FRAMES((future));

    const QImage image = future.result();
    QCOMPARE(image.size(), SnapshotSize);
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    QCOMPARE(image, expectedImage(position, zoom, photoOnly ? photo->elementId() : 0));
    if (!photoOnly) {
        // At zoom 2 the image spans x = -60 to 20: beyond the photo's left edge at -48, then
        // its red half, then its blue half.
        QCOMPARE(pixelAt(image, 2, 15), QColor(Qt::transparent));
        QCOMPARE(pixelAt(image, 10, 15), QColor(Qt::red));
        QCOMPARE(pixelAt(image, 35, 15), QColor(Qt::blue));
    }
}

void TestVellumNode::concurrentSnapshotsGetTheirOwnImages()
{
    addPhoto(m_scene);
    // At zoom 0.5 the 40 pixels span 20 units: the left camera sees x = -50 to -30 and the right
    // one 30 to 50. The middle pixel is therefore red in one and blue in the other, and swapped or
    // shared results would show.
    const QPointF leftCamera(-40.0, 0.0);
    const QPointF rightCamera(40.0, 0.0);
    // Both requests are made before any frame pass runs, so they are outstanding together.
    const QFuture<QImage> left = m_node->takeSnapshot(SnapshotSize, 0.5f, leftCamera, 1.0f, 0xFFFFFFFFu);
    const QFuture<QImage> right = m_node->takeSnapshot(SnapshotSize, 0.5f, rightCamera, 1.0f, 0xFFFFFFFFu);
    FINISH_WITH_FRAMES((left));
    FINISH_WITH_FRAMES((right));

    QCOMPARE(left.result(), expectedImage(leftCamera, 0.5f));
    QCOMPARE(right.result(), expectedImage(rightCamera, 0.5f));
    QCOMPARE(pixelAt(left.result(), 20, 15), QColor(Qt::red));
    QCOMPARE(pixelAt(right.result(), 20, 15), QColor(Qt::blue));
}

void TestVellumNode::snapshotWaitsForAScene()
{
    const std::shared_ptr<RenderPanel> panel = m_context->activeRenderPanel();
    panel->setScene(nullptr);
    const QFuture<QImage> future = m_node->takeSnapshot(SnapshotSize, 1.0f, QPointF(), 1.0f, 0xFFFFFFFFu);
    // From here on only a frame pass can finish the snapshot.
    QTRY_VERIFY_WITH_TIMEOUT(m_node->hasPendingSnapshot(), 20000);
    // Passes without a scene must leave the request pending rather than finish it with an empty
    // image.
    for (int frame = 0; frame < 5; ++frame)
        m_node->preprocess();
    QVERIFY(m_node->hasPendingSnapshot());
    QVERIFY(!future.isFinished());

    panel->setScene(m_scene);
    FINISH_WITH_FRAMES((future));
    QVERIFY(!future.result().isNull());
}

void TestVellumNode::releaseWakesSnapshotsWithNullImages()
{
    addPhoto(m_scene);
    // No wait for hasPendingSnapshot() here, so the release has to end the request whatever stage
    // it has reached.
    QFuture<QImage> waiting = m_node->takeSnapshot(SnapshotSize, 1.0f, QPointF(), 1.0f, 0xFFFFFFFFu);
    m_node->releaseResources();
    // No frame pass follows, so this returns only if the release itself finished the future.
    waiting.waitForFinished();
    QVERIFY(waiting.result().isNull());

    // Nothing serves requests any more: they end at once.
    QFuture<QImage> later = m_node->takeSnapshot(SnapshotSize, 1.0f, QPointF(), 1.0f, 0xFFFFFFFFu);
    later.waitForFinished();
    QVERIFY(later.result().isNull());
}

void TestVellumNode::destructionLetsWaitingSnapshotsGo()
{
    QFuture<QImage> first = m_node->takeSnapshot(SnapshotSize, 1.0f, QPointF(), 1.0f, 0xFFFFFFFFu);
    QFuture<QImage> second = m_node->takeSnapshot(SnapshotSize, 1.0f, QPointF(), 1.0f, 0xFFFFFFFFu);
    // The futures outlive the node. Its destructor has to finish both of them, or the waits below
    // would never return.
    m_node.reset();
    first.waitForFinished();
    second.waitForFinished();
    QVERIFY(first.result().isNull());
    QVERIFY(second.result().isNull());
}

void TestVellumNode::releaseClearsPanelsAndScenes()
{
    // A new panel has no scene, so the release meets one panel with a scene and one without.
    m_context->addRenderPanel(std::make_shared<RenderPanel>());
    addPhoto(m_scene);
    m_node->releaseResources();

    QCOMPARE(m_context->renderPanelCount(), 0);
    QCOMPARE(m_scene->contentLayerCount(), 0);
    QVERIFY(!m_node->isRenderingEnabled());
    // After the release a pass must not even ask for input events.
    m_node->preprocess();
    QVERIFY(m_processor.log.isEmpty());
}

void TestVellumNode::releaseWithoutContextLeavesTexturesWaiting_data()
{
    QTest::addColumn<bool>("photo");

    QTest::newRow("nothing waiting") << false;
    QTest::newRow("a photo's texture") << true;
}

// The scene graph may release the node with no context current, as when the window closes: the
// textures of the cleared scenes keep waiting, quietly, for a frame that has one.
void TestVellumNode::releaseWithoutContextLeavesTexturesWaiting()
{
    QFETCH(bool, photo);

    // Empties what earlier tests may have left waiting, so that the counts below belong to this
    // test alone.
    flushDeferredTextureDeletes();
    GLuint name = 0;
    if (photo) {
        const std::shared_ptr<Sprite> sprite = addPhoto(m_scene);
        // The pass uploads the photo's texture; until then there is no GL name to follow.
        m_node->preprocess();
        // The local sprite reference ends with this block, which leaves the scene as the photo's
        // owner, so clearing the scene lets the texture go.
        name = sprite->texture()->textureId();
        QVERIFY(name != 0);
    }
    QCOMPARE(deferredTextureDeleteCount(), 0);

    m_gl.doneCurrent();
    // The pattern matches any warning with text, so a release that complains about the absent
    // context fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    m_node->releaseResources();
    // Current again before the flush, because deleting the GL name needs a context.
    QVERIFY(m_gl.makeCurrent());

    QCOMPARE(deferredTextureDeleteCount(), photo ? 1 : 0);
    flushDeferredTextureDeletes();
    QCOMPARE(deferredTextureDeleteCount(), 0);
    if (photo)
        QVERIFY(!QOpenGLContext::currentContext()->functions()->glIsTexture(name));
}

QTEST_MAIN(TestVellumNode)
#include "tst_vellumnode.moc"
