/*
 * Runs a VellumItem inside one real OpenGL Qt Quick window and checks its set-up, painting, input,
 * zooming, signals and snapshots. Each test gets its own canvas with its timers replaced: the test
 * sends a tick, the canvas decides whether to ask for a frame, and frame() makes the window draw
 * it. Pointer input, gestures and render tasks are queued by the canvas and take effect in the
 * next frame, so a test must call frame() before it looks at their results. The window and the
 * items of its QML file are shared by the tests, so a test that changes such an item has to put it
 * back, while cleanup() deletes the canvas.
 */
#include "../tools/ProbeTool.h"
#include "CanvasWindow.h"
#include "../tools/RecordingCommand.h"

#include "render/GraphicsDevice.h"
#include "render/LibraryGlobals.h"
#include "render/RenderBuffer.h"
#include "render/RenderTask.h"
#include "render/Texture2D.h"
#include "render/VellumEngine.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/LockedScene.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"
#include "tools/SelectTransformTool.h"
#include "tools/SelectionBox.h"
#include "tools/ToolManager.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <numbers>
#include <memory>

using namespace LibVellum;

namespace {

// In item pixels. With the content scale of 2 found here the canvas buffer is 800 x 600, and the
// scene's origin lies at item point 200,150 while the camera is at its start.
constexpr QSize WindowSize(400, 300);

// A canvas whose clocks the test drives, whose frames it counts and whose tool manager holds one
// probe tool, "Select", in row 0, or the program's tools when asked before the first frame.
class ProbeCanvas : public VellumItem
{
public:
    // The timer already runs when this body is entered, started by the base class. Only its events
    // stop: the id stays in use, so tick() can still send it.
    ProbeCanvas()
    {
        // The real 33 ms timer would tick whenever the event loop runs.
        killTimer(frameTimerId());
    }

    // Filled by the probe tool through the pointer given to its factory, so a test empties it in
    // place.
    QStringList log;
    // Read when the tool manager is created during set-up; a change after that has no effect on
    // the tools.
    bool programTools = false;
    // Grows only when the scene graph asks the item for its node, which takes an update request by
    // the item. Tests compare it before and after a frame to learn whether the canvas asked for
    // one.
    int paints = 0;
    // Intervals of the timers the canvas asked for, in order. None of them runs for real.
    QList<int> startedIntervals;
    QList<int> stoppedTimers;

    void tick() { sendTimer(frameTimerId()); }
    // sendEvent() delivers before it returns, so the canvas's reaction is complete when the call
    // ends. The id may also be an old one, which lets a test play a late event of a stopped timer.
    void sendTimer(int timerId)
    {
        QTimerEvent event(timerId);
        QCoreApplication::sendEvent(this, &event);
    }
    int longPressTimer() const { return longPressTimerId(); }
    // Valid only without programTools: the cast is unchecked and row 0 then holds another class.
    // The tool manager must exist, so a first frame has to come before.
    ProbeTool &tool() const { return static_cast<ProbeTool &>(*toolManager()->toolAt(0)); }
    // Returns a copy of the view as it is now. Call it again after each tick or frame instead of
    // keeping the result.
    SceneView view() const { return drawContext()->activeRenderPanel()->view(); }

protected:
    // With the basic render loop this runs on the GUI thread, so a plain counter is enough.
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override
    {
        ++paints;
        return VellumItem::updatePaintNode(oldNode, data);
    }
    // Hands out an id without starting anything; the long press then fires only when the test
    // sends that id.
    int startCanvasTimer(int interval) override
    {
        startedIntervals.append(interval);
        return ++m_nextTimerId;
    }
    void stopCanvasTimer(int timerId) override { stoppedTimers.append(timerId); }
    std::unique_ptr<ToolManager> createToolManager(const std::shared_ptr<DrawContext> &context) override
    {
        // The flag must be looked at here and not in the constructor, because readyCanvas() sets
        // it after the canvas is made and before its first frame.
        if (programTools)
            return VellumItem::createToolManager(context);
        return std::make_unique<ToolManager>(context, ProbeTool::factory(&log, {100}, context));
    }

private:
    // Starts far above the ids Qt gives to real timers, so that a made-up id is not taken for the
    // frame timer's.
    int m_nextTimerId = 1000000;
};

// Adds a sprite of one flat colour, with its centre at the given scene point. The caller passes
// its LockedScene, which shows that the scene is locked while the layer changes. A temporary lock,
// as in addPhoto(canvas->lockedScene(), ...), lasts to the end of that statement.
std::shared_ptr<Sprite> addPhoto(const LockedScene &scene, Color4ub color, const QSize &size,
                                 const Vector2 &at = Vector2())
{
    // A single RGBA pixel, stretched over the whole sprite. Nearest filtering keeps the colour
    // exact, so tests can compare pixels for equality.
    const quint8 pixels[] = {color.r, color.g, color.b, color.a};
    auto photo = std::make_shared<Sprite>();
    photo->setTexture(Texture2D::fromPixels(GL_RGBA, pixels, 1, 1, FilterNearest, WrapClampToEdge));
    photo->setSize(size.width(), size.height());
    photo->setPosition(at);
    scene->activeContentLayer()->addElement(photo);
    return photo;
}

} // namespace

// The slots named with _data fill the table for the slot of the same name, which then runs once
// per row with a fresh canvas each time, since cleanup() also runs after every row.
class TestVellumItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void canvasWithoutSizeOrEngineNeverInitializes_data();
    void canvasWithoutSizeOrEngineNeverInitializes();
    void uninitializedCanvasAnswersNeutralValues();
    void initializedSignalComesAfterTheFirstPaint();
    void frameShowsTheSceneRightWayUp();
    void framesLeaveNoGlError();
    void releasedCanvasForgetsItsScene();
    void toolsDrawInTheSceneOfANewNode_data();
    void toolsDrawInTheSceneOfANewNode();
    void toolManagerListensToTheNewDrawContext();
    void idleCanvasStopsAskingForFrames();
    void movingViewKeepsFramesComing();
    void openMagnifierKeepsFramesComing();
    void newUndoIndexBringsOneFrame();
    void viewAnnouncementIsAnsweredLater();
    void guiRectanglesReachTheDrawContext();
    void queuedInputArrivesInOrderInBufferPixels();
    void selectToolDrawsRubberBandsOnEmptyCanvas();
    void longPress_data();
    void longPress();
    void secondPressForgetsTheFirstTimer();
    void lockedEditingOnlyPans();
    void unconsumedPinchZooms_data();
    void unconsumedPinchZooms();
    void pinchOutlastsAnEasing();
    void pressStopsAnEasingView();
    void normalizedAndRelativeZoom();
    void fitToViewChoosesThePhoto_data();
    void fitToViewChoosesThePhoto();
    void photoRotationAndSecondaryAlpha();
    void bufferScalingFactor();
    void magnifierItemFollowsTheLoupe();
    void renderTasksAreReportedInOrder();
    void snapshotFromAnotherThread();
    void contentLayerSnapshotWithoutPhotoIsNull();

private:
    ProbeCanvas *newCanvas(const QSizeF &size = QSizeF(WindowSize), bool withEngine = true);
    // A canvas after its first frame, with the probe tool active and no frame pending.
    ProbeCanvas *readyCanvas(bool programTools = false);
    void frame() { m_window.frame(); }
    // Ticks and frames until a tick asks for no frame; false when that never happens.
    bool settle(ProbeCanvas *canvas, int maximumTicks = 400);
    QQuickItem *windowItem(const char *name) const;

    // Declared first and so destroyed last: the folder is removed only after the window member is
    // gone.
    QTemporaryDir m_dataFolder;
    CanvasWindow m_window;
    // Becomes null when the canvas is deleted, so cleanup() can run after a test that made no
    // canvas.
    QPointer<ProbeCanvas> m_canvas;
    // Commands outlive their test in the canvas's scene until the scene graph drops it.
    QStringList m_commandLog;
};

// Runs once before the tests. A failure here skips them all, as none can work without the window
// and the library's graphics device.
void TestVellumItem::initTestCase()
{
    QVERIFY(m_dataFolder.isValid());
    // Set before the window is made, because the library starts with the window's context and
    // should find the temporary folder by then.
    setApplicationDataFolder(m_dataFolder.path());
    QVERIFY2(m_window.create(WindowSize), m_window.error());
    frame();
    // The tests read OpenGL state and textures directly, so another scene graph backend would make
    // their results meaningless.
    QCOMPARE(m_window.view()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    QVERIFY2(GraphicsDevice::instance(), "the library did not start with the window's context");
}

void TestVellumItem::cleanupTestCase()
{
    QVERIFY(m_window.destroy());
}

void TestVellumItem::cleanup()
{
    // Deleting takes the canvas out of its window too. It is needed even after a test that failed
    // halfway, or the old canvas would go on drawing beneath the next one.
    delete m_canvas;
    // The scene graph drops the deleted canvas's node with the next frame.
    frame();
}

// setParentItem() sets only the visual parent, not an owner. The canvas belongs to m_canvas until
// cleanup() deletes it, so a test should call this once: a second call would lose track of the
// first canvas.
ProbeCanvas *TestVellumItem::newCanvas(const QSizeF &size, bool withEngine)
{
    m_canvas = new ProbeCanvas;
    m_canvas->setParentItem(m_window.rootItem());
    m_canvas->setSize(size);
    if (withEngine)
        m_canvas->setVellumEngine(m_window.engine());
    return m_canvas;
}

// Brings a canvas to the quiet state the tests start from. It returns null instead of failing by
// itself, since the QVERIFY macros return without a value and cannot stand here; the caller must
// check the result.
ProbeCanvas *TestVellumItem::readyCanvas(bool programTools)
{
    ProbeCanvas *canvas = newCanvas();
    canvas->programTools = programTools;
    // Listens before the frame, as the signal comes some time after it, once the event loop runs
    // again.
    QSignalSpy initialized(canvas, &VellumItem::rendererInitialized);
    frame();
    if (!initialized.wait(5000))
        return nullptr;
    canvas->toolManager()->activateToolAt(0);
    // Activating a tool and the first frames may ask for further frames. Without this wait the
    // paint counts in the tests would include them.
    if (!settle(canvas))
        return nullptr;
    // Drops what the probe tool noted while it was activated, so a test sees only its own events.
    canvas->log.clear();
    return canvas;
}

// Each round sends one tick and draws one frame; if the paint count did not grow, the tick asked
// for nothing and the canvas is at rest. A small limit makes this a check of its own:
// settle(canvas, 3) demands rest by the third tick.
bool TestVellumItem::settle(ProbeCanvas *canvas, int maximumTicks)
{
    for (int i = 0; i < maximumTicks; ++i) {
        const int before = canvas->paints;
        canvas->tick();
        frame();
        if (canvas->paints == before)
            return true;
    }
    return false;
}

// Finds an item by its object name, at any depth below the window's root. The result is null when
// no item has that name.
QQuickItem *TestVellumItem::windowItem(const char *name) const
{
    return m_window.rootItem()->findChild<QQuickItem *>(QLatin1String(name));
}

void TestVellumItem::canvasWithoutSizeOrEngineNeverInitializes_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("withEngine");
    QTest::newRow("no width") << QSizeF(0, 300) << true;
    QTest::newRow("no height") << QSizeF(400, 0) << true;
    QTest::newRow("no engine") << QSizeF(WindowSize) << false;
}

// Goes from a canvas that lacks something, through ticks that must stay quiet, to the same canvas
// made complete.
void TestVellumItem::canvasWithoutSizeOrEngineNeverInitializes()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, withEngine);
    ProbeCanvas *canvas = newCanvas(size, withEngine);
    QSignalSpy initialized(canvas, &VellumItem::rendererInitialized);
    for (int i = 0; i < 3; ++i) {
        canvas->tick();
        frame();
        // rendererInitialized is delivered by the event loop, so it has to run before a count of 0
        // proves anything.
        QCoreApplication::processEvents();
    }
    // The scene graph did ask for the node, so the canvas had its chance to start and declined it.
    QVERIFY(canvas->paints > 0);
    QCOMPARE(initialized.count(), 0);
    QVERIFY(!canvas->isInitialized());
    QVERIFY(!canvas->toolManager());
    // Its ticks ask for no frames: the window would keep drawing for a canvas that cannot.
    const int paints = canvas->paints;
    for (int i = 0; i < 3; ++i) {
        canvas->tick();
        frame();
    }
    QCOMPARE(canvas->paints, paints);
    // Given what it lacked, the next tick starts its renderer.
    canvas->setVellumEngine(m_window.engine());
    // Both are set in every row, although each row lacks only one of them; setting a value the
    // canvas already has does no harm.
    canvas->setSize(QSizeF(WindowSize));
    canvas->tick();
    frame();
    QVERIFY(canvas->isInitialized());

    // The canvas the QML file makes is a VellumItem of the registered type, of no size yet.
    auto *plain = qobject_cast<VellumItem *>(windowItem("plainCanvas"));
    QVERIFY(plain);
    QVERIFY(!plain->isInitialized());
}

// Without an engine there is no draw context to ask. Getters must then give fixed values, setters
// must change nothing and send no signal, and calls that return a future must return a finished
// one.
void TestVellumItem::uninitializedCanvasAnswersNeutralValues()
{
    ProbeCanvas *canvas = newCanvas(QSizeF(WindowSize), false);
    QSignalSpy warp(canvas, &VellumItem::warpFactorChanged);
    canvas->setWarpFactor(3.0f);
    QCOMPARE(warp.count(), 0);
    QCOMPARE(canvas->warpFactor(), 1.0f);
    QCOMPARE(canvas->sceneBounds(), QRectF(-500, -500, 1000, 1000));
    QCOMPARE(canvas->curZoomActual(), 1.0f);
    QCOMPARE(canvas->zoomValue(), 1.0f);
    QCOMPARE(canvas->viewPos(), QPointF());
    QCOMPARE(canvas->contentScaleFactor(), 1.0f);
    QCOMPARE(canvas->bufferScalingFactor(), 1.0f);
    QCOMPARE(canvas->mapItemToScene(QPointF(5, 5)), QPointF());
    QVERIFY(canvas->lockedScene().isEmpty());
    canvas->onPressed(1, 1, Qt::LeftButton);
    canvas->zoomAbsolute(2.0f);
    QCOMPARE(canvas->zoomValue(), 1.0f);
    // Besides keeping the warning out of the output, this makes the test fail if the warning does
    // not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dropped")));
    canvas->enqueueRenderTask(RenderTask());
    const QFuture<QImage> snapshot = canvas->takeSnapshot(QSize(10, 10), 1.0f, QPointF(), 1.0f);
    // Checked before result(), which would block for good on a future that nobody finishes.
    QVERIFY(snapshot.isFinished());
    QVERIFY(snapshot.result().isNull());
}

// Set-up has two steps: the first frame creates the renderer and announces the content scale, then
// rendererInitialized follows from the event loop. A listener can therefore rely on a complete
// canvas.
void TestVellumItem::initializedSignalComesAfterTheFirstPaint()
{
    ProbeCanvas *canvas = newCanvas();
    QSignalSpy initialized(canvas, &VellumItem::rendererInitialized);
    QSignalSpy contentScale(canvas, &VellumItem::contentScaleFactorChanged);
    frame();
    QCOMPARE(canvas->paints, 1);
    QVERIFY(canvas->isInitialized());
    QCOMPARE(contentScale.count(), 1);
    QCOMPARE(canvas->contentScaleFactor(), 2.0f);
    // Not sent yet, although isInitialized() is already true: the signal must not run its
    // listeners in the middle of the paint.
    QCOMPARE(initialized.count(), 0);
    QVERIFY(initialized.wait(5000));
    QCOMPARE(initialized.count(), 1);
    // The buffer is measured in device pixels: 400 item pixels at a content scale of 2 give 800.
    QCOMPARE(canvas->drawContext()->canvasBuffer()->width(), WindowSize.width() * 2);

    // The settings now reach the draw context.
    QSignalSpy warp(canvas, &VellumItem::warpFactorChanged);
    canvas->setWarpFactor(1.5f);
    QCOMPARE(warp.count(), 1);
    QCOMPARE(canvas->warpFactor(), 1.5f);
    canvas->setBackgroundColor(QColor(10, 20, 30, 40));
    QCOMPARE(canvas->drawContext()->backgroundColor(), Color4ub(10, 20, 30, 40));
    // The active colour loses its transparency: alpha 10 arrives as 255, whereas the background
    // above keeps its alpha of 40.
    canvas->setActiveColor(QColor(255, 0, 0, 10));
    QCOMPARE(canvas->drawContext()->activeColor(), Color4ub(255, 0, 0, 255));
    canvas->setDesktopOverlayMode(true);
    QVERIFY(canvas->drawContext()->isDesktopOverlayMode());
}

void TestVellumItem::frameShowsTheSceneRightWayUp()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    {
        // Scene y grows downwards: this photo lies in the upper half, 50 x 20 item pixels.
        const LockedScene scene = canvas->lockedScene();
        QVERIFY(!scene.isEmpty());
        // At zoom 1, two scene units make one item pixel. The centre 0,-50 falls on item point
        // 200,125, and the photo covers x 175 to 225 and y 115 to 135.
        addPhoto(scene, Color4ub(255, 0, 0, 255), QSize(100, 40), Vector2(0.0f, -50.0f));
    }
    canvas->requestVellumFrame();
    frame();
    // Takes the picture of a second frame, after the one that was asked for has been drawn.
    const QImage image = m_window.frame();
    QCOMPARE(image.size(), WindowSize);
    // The photo's centre and a point near its upper left corner must be red. Item point 200,175 is
    // the mirror image of the centre and would be red if the buffer were drawn upside down;
    // 200,100 lies above the photo.
    QCOMPARE(image.pixelColor(200, 125), QColor(255, 0, 0));
    QCOMPARE(image.pixelColor(180, 118), QColor(255, 0, 0));
    QCOMPARE(image.pixelColor(200, 175), QColor(26, 26, 26));
    QCOMPARE(image.pixelColor(200, 100), QColor(26, 26, 26));
}

void TestVellumItem::framesLeaveNoGlError()
{
    // glGetError() answers for the current context only, so the window's context must be current
    // before the old errors are read.
    QVERIFY(m_window.makeCurrent());
    QOpenGLContext *context = m_window.glContext();
    // Whatever came before is not this canvas's doing.
    while (context->functions()->glGetError() != GL_NO_ERROR) {
    }
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    // The scene is locked by a temporary that goes away at the end of this statement, before the
    // next frame needs the scene.
    addPhoto(canvas->lockedScene(), Color4ub(0, 255, 0, 255), QSize(50, 50));
    canvas->onPressed(200, 150, Qt::LeftButton);
    const QFuture<QImage> snapshot = canvas->takeSnapshot(QSize(16, 16), 1.0f, QPointF(), 1.0f);
    // The comma expression draws a frame each time the macro checks its condition, because the
    // snapshot is made as part of a frame and waiting alone would not finish it. The extra
    // parentheses keep the comma from splitting the macro's argument.
    QTRY_VERIFY((frame(), snapshot.isFinished()));
    // Makes the canvas work with another buffer size, so that errors from resizing are caught as
    // well.
    canvas->setSize(QSizeF(200, 100));
    frame();
    // Drawing may have left another context current, so it is made current again before the
    // question.
    QVERIFY(m_window.makeCurrent());
    QCOMPARE(context->functions()->glGetError(), GLenum(GL_NO_ERROR));
}

// Leaving the window gives up the draw context and the scene at once, before any frame. The same
// canvas must then behave as one never initialized, and start again when it comes back.
void TestVellumItem::releasedCanvasForgetsItsScene()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    canvas->setParentItem(nullptr);
    QVERIFY(!canvas->isInitialized());
    QVERIFY(canvas->lockedScene().isEmpty());
    // These setters are called with nothing behind them and must do nothing; the factor reads 1
    // again rather than 0.5.
    canvas->setRenderingEnabled(true);
    canvas->setBufferScalingFactor(0.5f);
    QCOMPARE(canvas->bufferScalingFactor(), 1.0f);
    frame();

    QSignalSpy initialized(canvas, &VellumItem::rendererInitialized);
    canvas->setParentItem(m_window.rootItem());
    frame();
    QVERIFY(canvas->isInitialized());
    QVERIFY(!canvas->lockedScene().isEmpty());
    // The signal is sent for each set-up, not just for the canvas's first.
    QVERIFY(initialized.wait(5000));
}

void TestVellumItem::toolsDrawInTheSceneOfANewNode_data()
{
    QTest::addColumn<bool>("leavesWindow");
    // The scene graph keeps its nodes over a hide here (basic render loop).
    QTest::newRow("window hidden and shown") << false;
    // The scene graph drops the node, the canvas its draw context and scene.
    QTest::newRow("canvas out of its hidden window and back") << true;
}

// Draws a tooth outline after the window was hidden, with and without the canvas losing its scene.
// The tool manager is the same object throughout, so a tool that held on to the former scene would
// add its stroke where nobody sees it.
void TestVellumItem::toolsDrawInTheSceneOfANewNode()
{
    QFETCH(bool, leavesWindow);
    ProbeCanvas *canvas = readyCanvas(true);
    QVERIFY(canvas);
    ToolManager *const tools = canvas->toolManager();
    // Activated before the window is hidden, since the point is a tool that stays active over the
    // change.
    QVERIFY(tools->activateToolAt(ToolManager::ToothRow));

    m_window.view()->hide();
    if (leavesWindow) {
        canvas->setParentItem(nullptr);
        QVERIFY(!canvas->isInitialized());
        canvas->setParentItem(m_window.rootItem());
    }
    m_window.view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.view()));
    frame();
    QVERIFY(canvas->isInitialized());
    // The manager outlives the draw context and is given the new one, instead of being made anew.
    QCOMPARE(canvas->toolManager(), tools);

    // Three corners of a tooth outline; the accept button below the newest corner is never
    // in the way of the next.
    const QList<QPointF> corners{QPointF(200, 200), QPointF(260, 110), QPointF(140, 110)};
    // A frame after each click lets the tool handle it before the next one comes.
    for (const QPointF &corner : corners) {
        canvas->onPressed(float(corner.x()), float(corner.y()), Qt::LeftButton);
        canvas->onReleased(float(corner.x()), float(corner.y()), Qt::LeftButton);
        frame();
    }
    const LockedScene scene = canvas->lockedScene();
    QVERIFY(!scene.isEmpty());
    // The lock is held up to the end of the test, so the strokes cannot change while they are
    // compared.
    const SceneElement::List outlines =
        scene->activeContentLayer()->designLayers().constFirst()->children();
    // Three clicks must extend one stroke, not begin three.
    QCOMPARE(outlines.size(), 1);
    const auto outline = std::dynamic_pointer_cast<Stroke>(outlines.constFirst());
    QVERIFY(outline);
    QCOMPARE(outline->path()->pointCount(), int(corners.size()));
    for (int i = 0; i < corners.size(); ++i) {
        const QPointF expected = canvas->mapItemToScene(corners.at(i));
        const Vector2 actual = outline->path()->pointAt(i);
        // Half a scene unit allows for rounding on the way. At zoom 1 that is a quarter of an item
        // pixel.
        QVERIFY(std::abs(actual.x - float(expected.x())) < 0.5f);
        QVERIFY(std::abs(actual.y - float(expected.y())) < 0.5f);
    }
}

// The tool manager stays while its draw context is replaced, so manager and tools must both be
// connected to the new one, and input meant for the old one must be lost.
void TestVellumItem::toolManagerListensToTheNewDrawContext()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    // Queued for the former draw context, never delivered.
    canvas->onPressed(10, 20, Qt::LeftButton);
    canvas->setParentItem(nullptr);
    canvas->setParentItem(m_window.rootItem());
    frame();
    QVERIFY(canvas->isInitialized());
    QCOMPARE(canvas->toolManager()->drawContext().lock(), canvas->drawContext());
    QCOMPARE(canvas->tool().drawContext().lock(), canvas->drawContext());
    QVERIFY(canvas->log.isEmpty());

    canvas->setActiveColor(QColor(255, 0, 0));
    // The colour arrives without a frame and exactly once; a second entry would mean that the
    // connection was made twice.
    QCOMPARE(canvas->log, QStringList{QStringLiteral("setBrushColor 255,0,0,255 Select")});
}

// Ticks on a canvas where nothing changes must not cause drawing, while input asks for a frame by
// itself, without a tick.
void TestVellumItem::idleCanvasStopsAskingForFrames()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    for (int i = 0; i < 3; ++i) {
        canvas->tick();
        frame();
    }
    const int paints = canvas->paints;
    canvas->tick();
    frame();
    QCOMPARE(canvas->paints, paints);

    // Queued input brings one.
    canvas->onPressed(10, 10, Qt::LeftButton);
    frame();
    QCOMPARE(canvas->paints, paints + 1);
}

// While the view eases, each tick must ask for exactly one frame, and after it the canvas must
// come to rest again.
void TestVellumItem::movingViewKeepsFramesComing()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    canvas->zoomAbsolute(2.0f, true);
    int frames = 0;
    while (canvas->view().isZooming()) {
        QVERIFY2(++frames < 400, "the zoom never settled");
        const int paints = canvas->paints;
        canvas->tick();
        frame();
        QCOMPARE(canvas->paints, paints + 1);
    }
    // A zoom that jumps to its target would need hardly any frames, so this proves that it was
    // eased.
    QVERIFY(frames > 10);
    QCOMPARE(canvas->curZoomActual(), 2.0f);
    QVERIFY(settle(canvas, 3));
}

void TestVellumItem::openMagnifierKeepsFramesComing()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    // An open loupe needs fresh frames even when the view and the scene stand still.
    canvas->toolManager()->activateMagnifier(Vector2(5.0f, 5.0f));
    for (int i = 0; i < 3; ++i) {
        const int paints = canvas->paints;
        canvas->tick();
        frame();
        QCOMPARE(canvas->paints, paints + 1);
    }
    canvas->toolManager()->deactivateMagnifier();
    QVERIFY(settle(canvas, 3));

    // So does a visible magnifier item.
    QQuickItem *magnifier = windowItem("magnifierItem");
    canvas->setMagnifier(magnifier);
    magnifier->setVisible(true);
    const int paints = canvas->paints;
    canvas->tick();
    frame();
    QCOMPARE(canvas->paints, paints + 1);
    // The item belongs to the shared window, so it is hidden again for the tests that follow.
    magnifier->setVisible(false);
    QVERIFY(settle(canvas, 3));
}

// A tick notices that the undo stack's index is not the one it last saw. Pushing a command and
// undoing it both move the index, so either brings a frame.
void TestVellumItem::newUndoIndexBringsOneFrame()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    canvas->lockedScene()->undoStack()->push(RecordingCommand::create(&m_commandLog, QStringLiteral("A")));
    const int paints = canvas->paints;
    canvas->tick();
    frame();
    QCOMPARE(canvas->paints, paints + 1);
    QVERIFY(settle(canvas, 3));
    canvas->lockedScene()->undoStack()->undo();
    canvas->tick();
    frame();
    // Counted from before the push, so any frame drawn inside settle() is part of the three.
    QCOMPARE(canvas->paints, paints + 3);
}

// The canvas may not answer the announcement on the spot, as asking the draw context back while it
// holds its mutex could block. The first frame therefore finds no request, and only the event loop
// brings it.
void TestVellumItem::viewAnnouncementIsAnsweredLater()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    const int paints = canvas->paints;
    // The draw context announces the view while it holds its panel mutex.
    canvas->drawContext()->setPanelView(0, Vector2(10.0f, 0.0f), 1.0f);
    frame();
    QCOMPARE(canvas->paints, paints);
    QCoreApplication::processEvents();
    frame();
    QCOMPARE(canvas->paints, paints + 1);
}

// Registered items become rectangles that the draw context knows about. Registering twice,
// registering null and items that are hidden or nearly transparent must add nothing.
void TestVellumItem::guiRectanglesReachTheDrawContext()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    QSignalSpy geometry(canvas, &VellumItem::geometryWasChanged);
    canvas->setPosition(QPointF(100, 10));
    canvas->setSize(QSizeF(300, 290));
    canvas->setSize(QSizeF(300, 290));
    // One signal for the move and one for the resize; the second setSize() changes nothing and
    // stays silent.
    QCOMPARE(geometry.count(), 2);
    QQuickItem *panel = windowItem("panel");
    canvas->registerGUIRectangle(panel);
    canvas->registerGUIRectangle(panel);
    canvas->registerGUIRectangle(windowItem("hiddenPanel"));
    canvas->registerGUIRectangle(windowItem("fadedPanel"));
    canvas->registerGUIRectangle(nullptr);
    // The canvas itself sits at 100,10 in the window, and the rectangles are given relative to
    // that corner.
    frame();
    // In the canvas's own coordinates.
    QCOMPARE(canvas->drawContext()->guiRectangles(), QList<QRectF>{QRectF(200, 10, 60, 40)});

    // A registered panel that moves asks for a frame.
    const int paints = canvas->paints;
    // Only x changes, by 10, and the rectangle's x follows from 200 to 210 with no tick or new
    // registration.
    panel->setX(310);
    frame();
    QCOMPARE(canvas->paints, paints + 1);
    QCOMPARE(canvas->drawContext()->guiRectangles(), QList<QRectF>{QRectF(210, 10, 60, 40)});
    // An opacity of 0.02 is enough to count as visible, while the item's usual 0.01 is not, so a
    // second rectangle appears.
    windowItem("fadedPanel")->setOpacity(0.02);
    frame();
    QCOMPARE(canvas->drawContext()->guiRectangles().size(), 2);
    // Panel and opacity return to their first values, because other tests share these items.
    panel->setX(300);
    windowItem("fadedPanel")->setOpacity(0.01);
}

// Input is only stored when it comes in and reaches the tool in the next frame, in its original
// order and multiplied by the content scale: 11.5,20 becomes 23,40.
void TestVellumItem::queuedInputArrivesInOrderInBufferPixels()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    canvas->onPressed(10, 20, Qt::LeftButton);
    canvas->onPositionChanged(11.5f, 20, Qt::MiddleButton | Qt::RightButton);
    canvas->onPositionChanged(11.5f, 20, Qt::MiddleButton);
    canvas->onPositionChanged(11.5f, 20, Qt::LeftButton | Qt::RightButton);
    canvas->onReleased(12, 21, Qt::RightButton);
    QVERIFY(canvas->log.isEmpty());
    frame();
    QCOMPARE(canvas->log, (QStringList{QStringLiteral("mousePressed Select 20,40"),
                                       QStringLiteral("mouseMoved Select 23,40"),
                                       QStringLiteral("mouseMoved Select 23,40"),
                                       QStringLiteral("mouseMoved Select 23,40"),
                                       QStringLiteral("mouseReleased Select 24,42")}));
    // A move names one held button: left before right before middle.
    QCOMPARE(canvas->tool().mouseButtons, (QList<int>{1, 2, 4, 1, 2}));
}

// Uses the program's own tools. The box must exist after the press, be active after the move and
// be gone after the release, each seen only after a frame.
void TestVellumItem::selectToolDrawsRubberBandsOnEmptyCanvas()
{
    ProbeCanvas *canvas = readyCanvas(true);
    QVERIFY(canvas);
    const auto select =
        std::dynamic_pointer_cast<SelectTransformTool>(canvas->toolManager()->toolAt(0));
    QVERIFY(select);
    QCOMPARE(canvas->toolManager()->activeTool(), std::shared_ptr<AbstractTool>(select));

    canvas->onPressed(30, 40, Qt::LeftButton);
    frame();
    QVERIFY(select->selectionBox());
    canvas->onPositionChanged(80, 90, Qt::LeftButton);
    frame();
    QVERIFY(select->selectionBox()->isActive());
    canvas->onReleased(80, 90, Qt::LeftButton);
    frame();
    QVERIFY(!select->selectionBox());
}

// The row names count whole item pixels. The press at 10.7,20.2 counts as 10,20, so a move to
// 14.9,23.9 is 4 and 3 and ends the long press, while 13.9,23.9 is 3 and 3 and does not.
void TestVellumItem::longPress_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<QPointF>("moveTo");
    QTest::addColumn<bool>("holds");
    QTest::newRow("held still") << QString() << QPointF() << true;
    QTest::newRow("released") << QStringLiteral("release") << QPointF() << false;
    QTest::newRow("moved 4 and 3") << QStringLiteral("move") << QPointF(14.9, 23.9) << false;
    QTest::newRow("moved 3 and 3") << QStringLiteral("move") << QPointF(13.9, 23.9) << true;
    QTest::newRow("moved back") << QStringLiteral("move") << QPointF(7, 17) << true;
}

void TestVellumItem::longPress()
{
    QFETCH(QString, then);
    QFETCH(QPointF, moveTo);
    QFETCH(bool, holds);
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);

    canvas->onPressed(10.7f, 20.2f, Qt::LeftButton);
    // The timer is asked for during the press itself, without waiting for a frame.
    const int timer = canvas->longPressTimer();
    QVERIFY(timer != 0);
    QCOMPARE(canvas->startedIntervals.constLast(), VellumItem::LongPressInterval);
    if (then == QLatin1String("release"))
        canvas->onReleased(10, 20, Qt::LeftButton);
    if (then == QLatin1String("move"))
        canvas->onPositionChanged(float(moveTo.x()), float(moveTo.y()), Qt::LeftButton);
    // A press that no longer counts must stop its timer at once; one that still counts must leave
    // it alone.
    QCOMPARE(canvas->stoppedTimers.contains(timer), !holds);

    // The timer fires twice: only the first tick, and only of a held press, counts.
    canvas->sendTimer(timer);
    canvas->sendTimer(timer);
    // Back to 0 in either case: the timer was stopped earlier or has done its work with the first
    // tick.
    QCOMPARE(canvas->longPressTimer(), 0);
    frame();
    const QStringList gestures = canvas->log.filter(QStringLiteral("gesture"));
    // The gesture starts at the whole pixel of the press: 10,20 times 2 is 20,40, where 10.7 would
    // have given 21.
    QCOMPARE(gestures, holds ? QStringList{QStringLiteral("gestureStarted Select type 2 at 20,40")}
                             : QStringList());
}

// Two presses without a release between them leave one timer in charge, the newer one.
void TestVellumItem::secondPressForgetsTheFirstTimer()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    canvas->onPressed(10, 20, Qt::LeftButton);
    const int first = canvas->longPressTimer();
    canvas->onPressed(30, 40, Qt::LeftButton);
    const int second = canvas->longPressTimer();
    QVERIFY(second != first);
    QVERIFY(canvas->stoppedTimers.contains(first));

    // An event of a stopped timer may still arrive late. It must neither start a gesture nor clear
    // the id of the second timer.
    canvas->sendTimer(first);
    QCOMPARE(canvas->longPressTimer(), second);
    canvas->sendTimer(second);
    canvas->sendTimer(first);
    frame();
    QCOMPARE(canvas->log.filter(QStringLiteral("gesture")),
             QStringList{QStringLiteral("gestureStarted Select type 2 at 60,80")});
}

// With editing locked, presses, moves, long presses and pinches reach neither the tools nor the
// zoom, and no timer is started. Panning still moves the camera.
void TestVellumItem::lockedEditingOnlyPans()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    QSignalSpy locked(canvas, &VellumItem::editingLockedChanged);
    canvas->setEditingLocked(true);
    canvas->setEditingLocked(true);
    // The signal is sent for each call, even when the value stays the same.
    QCOMPARE(locked.count(), 2);
    const int timers = canvas->startedIntervals.size();

    canvas->onPressed(10, 20, Qt::LeftButton);
    canvas->onPositionChanged(10, 20, Qt::LeftButton);
    canvas->onReleased(10, 20, Qt::LeftButton);
    canvas->onPressAndHold(10, 20);
    canvas->onPinchStarted(QPointF(10, 20));
    canvas->onPinchUpdated(2.0f, QPointF(10, 20));
    // No content scale enters here: a pan of 10 at zoom 1 moves the camera by 10 scene units.
    canvas->onPanUpdated(10, -5);
    frame();
    QVERIFY(canvas->log.isEmpty());
    QCOMPARE(canvas->startedIntervals.size(), timers);
    QCOMPARE(canvas->zoomValue(), 1.0f);
    // The camera moves by the pointer times the zoom, against the pointer.
    QCOMPARE(canvas->view().targetPosition().x, -10.0f);
    QCOMPARE(canvas->view().targetPosition().y, 5.0f);
}

// The zoom counts scene units per buffer pixel, so spreading the fingers lowers it: start divided
// by scale, kept between 0.05 and 6. For example 2 / 0.5 is 4, 1 / 100 is raised to 0.05 and 3 /
// 0.25 = 12 is cut to 6.
void TestVellumItem::unconsumedPinchZooms_data()
{
    QTest::addColumn<float>("startZoom");
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("targetZoom");
    QTest::newRow("twice as large") << 1.0f << 2.0f << 0.5f;
    QTest::newRow("smaller") << 2.0f << 0.5f << 4.0f;
    QTest::newRow("stops at the smallest zoom") << 1.0f << 100.0f << 0.05f;
    QTest::newRow("stops at the largest zoom") << 3.0f << 0.25f << 6.0f;
}

void TestVellumItem::unconsumedPinchZooms()
{
    QFETCH(float, startZoom);
    QFETCH(float, scale);
    QFETCH(float, targetZoom);
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    canvas->zoomAbsolute(startZoom, false);

    canvas->onPinchStarted(QPointF(100, 100));
    canvas->onPinchUpdated(scale, QPointF(100, 100));
    frame();

    // The tool is offered the pinch first; the view zooms because the probe tool leaves it unused.
    QCOMPARE(canvas->log, (QStringList{QStringLiteral("gestureStarted Select type 4 at 200,200"),
                                       QStringLiteral("gestureUpdated Select type 4 at 200,200")}));
    QCOMPARE(canvas->zoomValue(), targetZoom);
    QVERIFY(canvas->view().isZoomInteractionActive());
}

// The end of the easing is not the end of the pinch. The interaction lasts until the fingers
// leave, even when nothing moves any more.
void TestVellumItem::pinchOutlastsAnEasing()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    canvas->onPinchStarted(QPointF(100, 100));
    canvas->onPinchUpdated(2.0f, QPointF(100, 100));
    frame();
    int frames = 0;
    while (canvas->view().isZooming()) {
        QVERIFY2(++frames < 400, "the zoom never settled");
        canvas->tick();
        frame();
    }
    // The fingers still rest: the interaction goes on and frames keep coming.
    QVERIFY(canvas->view().isZoomInteractionActive());
    const int paints = canvas->paints;
    canvas->tick();
    frame();
    QCOMPARE(canvas->paints, paints + 1);

    // A pan of the pinch centre moves the camera.
    canvas->onPinchUpdated(2.0f, QPointF(110, 100));
    frame();
    QCOMPARE(canvas->view().targetPosition().x, -10.0f);

    canvas->onPinchFinished(QPointF(110, 100));
    frame();
    QVERIFY(!canvas->view().isZoomInteractionActive());
    QCOMPARE(canvas->log.constLast(), QStringLiteral("gestureFinished Select type 4 at 220,200"));
    // After the fingers have left, the canvas must be able to come to rest.
    QVERIFY(settle(canvas));
}

// A press while the view still eases after a zoom and a pan stops it where the last frame showed
// it: the scene point under the pointer then is the one pressed, and the view stays there.
void TestVellumItem::pressStopsAnEasingView()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    canvas->zoomAbsolute(2.0f, false);
    frame();
    // Starts an easing from zoom 2 towards 1 and a pan together; the single tick below leaves both
    // unfinished.
    canvas->zoomRelative(0.5f, true);
    canvas->onPanUpdated(40, 0);
    canvas->tick();
    frame();
    QVERIFY(canvas->view().isZooming());
    QVERIFY(canvas->view().isMoving());
    // Zoom, position and scene point are read before the press, as they are what the user sees
    // when pressing.
    const float shownZoom = canvas->view().zoom();
    const Vector2 shownPosition = canvas->view().position();
    const QPointF pointer(120, 90);
    const QPointF underPointer = canvas->mapItemToScene(pointer);

    canvas->onPressed(float(pointer.x()), float(pointer.y()), Qt::LeftButton);
    // Several ticks give a view that still had another target the time to drift away.
    for (int step = 0; step < 5; ++step) {
        canvas->tick();
        frame();
    }

    QVERIFY(canvas->log.contains(QStringLiteral("mousePressed Select 240,180")));
    QCOMPARE(canvas->view().zoom(), shownZoom);
    // The targets must equal the shown values too, or the easing would go on later.
    QCOMPARE(canvas->view().targetZoom(), shownZoom);
    QCOMPARE(canvas->view().position(), shownPosition);
    QCOMPARE(canvas->view().targetPosition(), shownPosition);
    QCOMPARE(canvas->mapItemToScene(pointer), underPointer);
    canvas->onReleased(float(pointer.x()), float(pointer.y()), Qt::LeftButton);
    frame();
}

void TestVellumItem::normalizedAndRelativeZoom()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    QSignalSpy zoomChanged(canvas, &VellumItem::zoomChanged);
    canvas->zoomAbsoluteNormalized(0.0f);
    // The normalized range 0 to 1 spans the same limits as pinching, 0.05 to 6.
    QCOMPARE(canvas->zoomValue(), 0.05f);
    canvas->zoomAbsoluteNormalized(1.0f);
    QCOMPARE(canvas->zoomValue(), 6.0f);
    // zoomValue() gives the target while curZoomActual() gives the zoom on screen. These calls
    // ease by default and no tick has passed, so the latter is still 1.
    QCOMPARE(canvas->curZoomActual(), 1.0f);
    canvas->zoomAbsolute(2.0f, false);
    canvas->zoomRelative(0.5f, false);
    // A relative zoom multiplies: 2 times 0.5, without easing, is 1 at once.
    QCOMPARE(canvas->curZoomActual(), 1.0f);
    canvas->zoomRelative(1.5f);
    QCOMPARE(canvas->zoomValue(), 1.5f);
    QCOMPARE(canvas->curZoomActual(), 1.0f);
    canvas->setProperty("zoomValue", 3.0f);
    QCOMPARE(canvas->zoomValue(), 3.0f);
    // One signal for each of the six changes above, including the one made through the property.
    QCOMPARE(zoomChanged.count(), 6);

    // Item and scene points map through the camera at the content scale.
    canvas->zoomAbsolute(2.0f, false);
    frame();
    const QPointF scenePoint = canvas->mapItemToScene(QPointF(200, 150));
    QCOMPARE(scenePoint, QPointF(0, 0));
    // 10 item pixels are 20 buffer pixels, and at zoom 2 these span 40 scene units. The way back
    // divides by the same 4.
    QCOMPARE(canvas->mapItemToScene(QPointF(210, 150)), QPointF(40, 0));
    QCOMPARE(canvas->mapSceneToItem(QPointF(40, -20)), QPointF(210, 145));
}

// A primary photo is preferred, but a fully transparent one gives way to the secondary if there is
// one. Expected zooms are 1600 / 800 = 2 and 400 / 800 = 0.5; without a photo the zoom stays at 1.
void TestVellumItem::fitToViewChoosesThePhoto_data()
{
    QTest::addColumn<bool>("primary");
    QTest::addColumn<bool>("transparentPrimary");
    QTest::addColumn<bool>("secondary");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("centreX");
    QTest::addColumn<QRectF>("bounds");
    QTest::newRow("primary photo") << true << false << true << 2.0f << 30.0f << QRectF(-800, -300, 1600, 600);
    QTest::newRow("transparent primary") << true << true << true << 0.5f << 0.0f << QRectF(-200, -100, 400, 200);
    QTest::newRow("transparent primary alone") << true << true << false << 2.0f << 30.0f << QRectF(-800, -300, 1600, 600);
    QTest::newRow("no photo") << false << false << false << 1.0f << 0.0f << QRectF(-500, -500, 1000, 1000);
}

void TestVellumItem::fitToViewChoosesThePhoto()
{
    QFETCH(bool, primary);
    QFETCH(bool, transparentPrimary);
    QFETCH(bool, secondary);
    QFETCH(float, zoom);
    QFETCH(float, centreX);
    QFETCH(QRectF, bounds);
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    {
        const LockedScene scene = canvas->lockedScene();
        const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
        if (primary) {
            // Placed off the origin, so that the camera's target tells the two photos apart: 30
            // for the primary, 0 for the secondary.
            const auto photo = addPhoto(scene, Color4ub(255, 0, 0, 255), QSize(1600, 600), Vector2(30, 40));
            if (transparentPrimary)
                photo->setColor(Color4ub(255, 255, 255, 0));
            layer->setPrimaryPhoto(photo);
        }
        if (secondary)
            layer->setSecondaryPhoto(addPhoto(scene, Color4ub(0, 0, 255, 255), QSize(400, 200)));
    }
    canvas->zoomFitToView();
    // Only the width decides: the photo's width over the canvas's 800 buffer pixels. The camera
    // goes to the photo's centre; the bounds are its size around the scene's origin.
    QCOMPARE(canvas->zoomValue(), zoom);
    QCOMPARE(canvas->view().targetPosition().x, centreX);
    QCOMPARE(canvas->sceneBounds(), bounds);
}

// Both settings act on the photos of the active content layer and must do nothing as long as these
// are not set.
void TestVellumItem::photoRotationAndSecondaryAlpha()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    // Without photos nothing happens.
    canvas->setPhotoRotation(90.0f);
    canvas->setSecondaryPhotoAlpha(0.5f);
    std::shared_ptr<Sprite> primary;
    std::shared_ptr<Sprite> secondary;
    {
        const LockedScene scene = canvas->lockedScene();
        primary = addPhoto(scene, Color4ub(255, 0, 0, 255), QSize(10, 10));
        secondary = addPhoto(scene, Color4ub(255, 0, 0, 255), QSize(10, 10));
        scene->activeContentLayer()->setPrimaryPhoto(primary);
        scene->activeContentLayer()->setSecondaryPhoto(secondary);
    }
    canvas->setPhotoRotation(180.0f);
    // An argument of 180 gives a sprite angle of pi/2 radians, so the sprite's angle is not simply
    // the argument turned into radians.
    QCOMPARE(primary->angle(), std::numbers::pi_v<float> / 2.0f);
    canvas->setSecondaryPhotoAlpha(0.5f);
    // All four channels carry the alpha: 0.5 * 255 = 127.5, cut to 127. Values above 1, as below,
    // count as 1.
    QCOMPARE(secondary->color(), Color4ub(127, 127, 127, 127));
    QCOMPARE(secondary->displayedColor(), Color4ub(127, 127, 127, 127));
    canvas->setSecondaryPhotoAlpha(2.0f);
    QCOMPARE(secondary->color(), Color4ub(255, 255, 255, 255));
}

void TestVellumItem::bufferScalingFactor()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    QSignalSpy zoomChanged(canvas, &VellumItem::zoomChanged);
    QSignalSpy factorChanged(canvas, &VellumItem::bufferScalingFactorChanged);
    canvas->setBufferScalingFactor(1.0f);
    // A difference this small counts as no change, so it brings no signal.
    canvas->setBufferScalingFactor(1.000001f);
    QCOMPARE(zoomChanged.count(), 0);

    canvas->setBufferScalingFactor(0.5f);
    QCOMPARE(canvas->bufferScalingFactor(), 0.5f);
    // (old / new) / content scale + 1 = 2.
    QCOMPARE(canvas->curZoomActual(), 2.0f);
    QCOMPARE(zoomChanged.count(), 1);
    QCOMPARE(factorChanged.count(), 0);
    frame();
    // 400 item pixels times the content scale 2 times the factor 0.5 gives 400. The buffer takes
    // its new size only with a frame.
    QCOMPARE(canvas->drawContext()->canvasBuffer()->width(), WindowSize.width());
}

// Drives the magnifier by name, as QML would, through the meta-object; this also proves that the
// property and the methods are reachable from there.
void TestVellumItem::magnifierItemFollowsTheLoupe()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    QQuickItem *magnifier = windowItem("magnifierItem");
    QSignalSpy changed(canvas, &VellumItem::magnifierChanged);
    canvas->setProperty("magnifier", QVariant::fromValue(magnifier));
    QCOMPARE(changed.count(), 1);

    QVERIFY(QMetaObject::invokeMethod(canvas, "activateMagnifier", Q_ARG(QPointF, QPointF(40, -20))));
    QVERIFY(magnifier->isVisible());
    // Scene point 40,-20 lies 20 and 10 item pixels from the centre at zoom 1, hence 200 + 20 and
    // 150 - 10.
    QCOMPARE(magnifier->position(), QPointF(220, 140));
    QVERIFY(QMetaObject::invokeMethod(canvas, "updateMagnifierPosition", Q_ARG(QPointF, QPointF(0, 0))));
    QCOMPARE(magnifier->position(), QPointF(200, 150));
    canvas->setEditingLocked(true);
    QVERIFY(QMetaObject::invokeMethod(canvas, "deactivateMagnifier"));
    // Locked editing ignores the request to close, so the magnifier stays until the lock is
    // lifted.
    QVERIFY(magnifier->isVisible());
    canvas->setEditingLocked(false);
    QVERIFY(QMetaObject::invokeMethod(canvas, "deactivateMagnifier"));
    QVERIFY(!magnifier->isVisible());

    // The tool manager's loupe signals reach QML through the canvas.
    QSignalSpy opened(canvas, &VellumItem::magnifierOpened);
    QSignalSpy dismissed(canvas, &VellumItem::magnifierDismissed);
    canvas->toolManager()->activateMagnifier(Vector2());
    canvas->toolManager()->deactivateMagnifier();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(dismissed.count(), 1);
}

// Tasks wait in the canvas and are all reported by the next frame, first in, first out, with type,
// path and options as they were given.
void TestVellumItem::renderTasksAreReportedInOrder()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    QSignalSpy done(canvas, &VellumItem::renderTaskDone);
    RenderTask first;
    first.setType(RenderTask::Export);
    first.setOutputPath(QStringLiteral("first"));
    RenderTask second;
    second.setType(17);
    second.addOption(QStringLiteral("B&W"));
    canvas->enqueueRenderTask(first);
    canvas->enqueueRenderTask(second);
    QCOMPARE(done.count(), 0);
    frame();
    QCOMPARE(done.count(), 2);
    QCOMPARE(done.at(0).at(0).value<RenderTask>().outputPath(), QStringLiteral("first"));
    QCOMPARE(done.at(1).at(0).value<RenderTask>().type(), 17);
    QCOMPARE(done.at(1).at(0).value<RenderTask>().options(), QStringList{QStringLiteral("B&W")});
}

// A snapshot may be asked for on any thread, yet the canvas handles the request on the GUI thread.
// The test has two futures to wait for: the call made by the worker, and the image that call
// returns.
void TestVellumItem::snapshotFromAnotherThread()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    int photoTag = 0;
    {
        // The lock ends with this block. Held any longer, it could keep the snapshot from reading
        // the scene.
        const LockedScene scene = canvas->lockedScene();
        const auto photo = addPhoto(scene, Color4ub(0, 0, 255, 255), QSize(100, 100));
        photo->setPhotoTag(3);
        scene->activeContentLayer()->setSecondaryPhoto(photo);
        photoTag = photo->photoTag();
    }
    // An image provider asks from its own thread; the canvas's part runs on the GUI thread.
    QFuture<QFuture<QImage>> asked = QtConcurrent::run([canvas, photoTag] {
        return canvas->takeContentLayerSnapshot(QSize(20, 20), 1.0f, QPointF(), 1.0f, photoTag);
    });
    // The event loop must run while the worker waits for the GUI thread. Calling result() here at
    // once would make the two threads wait for each other.
    QTRY_VERIFY(asked.isFinished());
    const QFuture<QImage> snapshot = asked.result();
    QTRY_VERIFY((frame(), snapshot.isFinished()));
    const QImage image = snapshot.result();
    QCOMPARE(image.size(), QSize(20, 20));
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::blue));
}

// A tag that fits no photo gives a finished future with a null image, so the caller neither waits
// nor needs a frame.
void TestVellumItem::contentLayerSnapshotWithoutPhotoIsNull()
{
    ProbeCanvas *canvas = readyCanvas();
    QVERIFY(canvas);
    const QFuture<QImage> snapshot = canvas->takeContentLayerSnapshot(QSize(20, 20), 1.0f, QPointF(), 1.0f, 4);
    QVERIFY(snapshot.isFinished());
    QVERIFY(snapshot.result().isNull());
    // No scene lock is left behind: another thread can take it.
    const std::shared_ptr<Scene> scene = canvas->lockedScene().scene();
    QFuture<bool> locked = QtConcurrent::run([scene] {
        // tryLock() does not wait: a lock left behind gives false and a failed check, not a test
        // that hangs.
        const bool free = scene->mutex().tryLock();
        if (free)
            scene->mutex().unlock();
        return free;
    });
    // result() blocks until the worker has answered, which is harmless here as the worker needs
    // nothing from the GUI thread.
    QVERIFY(locked.result());
}

// The class with Q_OBJECT is declared in a source file, so the code moc makes for it has to be
// included after it.
QTEST_MAIN(TestVellumItem)
#include "tst_vellumitem.moc"
