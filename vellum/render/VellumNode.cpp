/*
 * Draws the scene into a GL buffer during the scene graph's preprocess step and shows that buffer
 * as a textured rectangle. A frame pass handles input, draws the canvas, answers at most one
 * snapshot, empties the task queue and finally resolves multisampling. Snapshots come from pool
 * threads through a channel with its own locks, while exports and refits arrive as queued tasks
 * whose outcome goes to the event processor. m_frameMutex keeps buffer resizing and the rendering
 * switch out of a running pass. A change of size or sample count drops the texture wrapper first,
 * and the next updateGeometry() wraps the new buffer.
 */
#include "render/VellumNode.h"

#include "render/DeferredTextureDeletes.h"
#include "render/DeviceWriteBuffer.h"
#include "render/EventProcessor.h"
#include "render/ExternalCommandsScope.h"
#include "render/GraphicsDevice.h"
#include "render/OffscreenRender.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Meshing.h"
#include "scene/MouthShadow.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/SimulationTextureAutoScaleUtil.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSGTexture>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>
#include <QtQuick/qsgtexture_platform.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace LibVellum {

namespace {

int roundedSide(int side, float factor)
{
    // Halves round away from zero: a side of 333 at factor 1.5 gives 499.5 and so 500.
    return int(std::lround(double(side) * double(factor)));
}

} // namespace

// The one snapshot request the node serves at a time, between a pool task that waits and the
// frame pass that renders it. A task holds the request mutex from posting its request until it
// has its image, so that every caller gets the image of its own request.
class VellumNode::SnapshotChannel
{
public:
    // serveSnapshot() replaces a zoom or render scale of zero or less with 1, and takes element id
    // 0 as no particular element.
    struct Request
    {
        QSize size;
        float zoom = -1.0f;
        float renderScale = -1.0f;
        QPointF position;
        quint32 elementId = 0;
    };

    // Pool thread: posts the request and waits until a frame pass served it or the node closed
    // the channel, which gives a null image.
    QImage take(const Request &request)
    {
        // Held until return, so a second caller stops here and cannot overwrite the request or the
        // image of the first.
        const QMutexLocker requestLocker(&m_requestMutex);
        const QMutexLocker locker(&m_mutex);
        // A task that was queued behind another one when the channel closed ends here, without
        // ever counting as a waiter.
        if (m_closed)
            return {};
        m_request = request;
        m_pending = true;
        m_served = false;
        ++m_waiters;
        // The wait releases m_mutex, which lets the frame pass read the request and serve it. The
        // loop checks the flags again because a condition can wake without cause.
        while (!m_served && !m_closed)
            m_done.wait(&m_mutex);
        // An image that was served before the close still reaches its caller.
        const QImage image = m_served ? m_image : QImage();
        m_image = QImage();
        m_pending = false;
        m_served = false;
        // Tells a close() that waits for the channel to empty that it may go on.
        if (--m_waiters == 0)
            m_left.wakeAll();
        return image;
    }

    // The request a frame pass should serve, if any.
    bool pendingRequest(Request &request)
    {
        const QMutexLocker locker(&m_mutex);
        if (!isWaiting())
            return false;
        // Copied out, so that the frame pass renders without holding m_mutex.
        request = m_request;
        return true;
    }

    bool hasPendingRequest()
    {
        const QMutexLocker locker(&m_mutex);
        return isWaiting();
    }

    // A null image is an answer too: the flag ends the wait, not the image, so a failed render
    // does not leave the task blocked.
    void serve(const QImage &image)
    {
        const QMutexLocker locker(&m_mutex);
        m_image = image;
        m_served = true;
        m_done.wakeAll();
    }

    // Refuses later requests, wakes the waiting one and, when asked, waits until it has left.
    void close(bool waitForWaiters)
    {
        // May be called repeatedly: releaseResources() closes without waiting, and the destructor
        // closes again and waits.
        QMutexLocker locker(&m_mutex);
        m_closed = true;
        m_done.wakeAll();
        while (waitForWaiters && m_waiters > 0)
            m_left.wait(&m_mutex);
    }

private:
    // Under m_mutex.
    bool isWaiting() const { return m_pending && !m_served && !m_closed; }

    // Taken before m_mutex and kept for a whole request, whereas m_mutex is given up during waits.
    // Taking them in the other order could deadlock.
    QMutex m_requestMutex;
    // Guards the request, the image, the counter and the flags below.
    QMutex m_mutex;
    QWaitCondition m_done;
    QWaitCondition m_left;
    Request m_request;
    QImage m_image;
    // Either 0 or 1, since a task counts itself only while it holds m_requestMutex.
    int m_waiters = 0;
    bool m_pending = false;
    bool m_served = false;
    bool m_closed = false;
};

VellumNode::VellumNode()
    : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
    , m_snapshots(std::make_shared<SnapshotChannel>())
{
    m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
    // Geometry and material are members, and no ownership flag is set, so the scene graph node
    // does not delete them.
    setGeometry(&m_geometry);
    setMaterial(&m_material);
    // Without this flag the scene graph would not call preprocess(), and nothing would be drawn
    // into the buffer.
    setFlag(UsePreprocess);
}

VellumNode::~VellumNode()
{
    // Waits until a task blocked in take() has left. A task that starts later still shares the
    // channel and gets a null image at once.
    m_snapshots->close(true);
}

void VellumNode::initialize(const std::shared_ptr<DrawContext> &drawContext, const QSize &itemSize)
{
    m_drawContext = drawContext;
    // An item of 200 x 100 at a scaling factor of 1.5 gives a buffer size of 300 x 150.
    m_bufferSize = QSize(roundedSide(itemSize.width(), m_bufferScalingFactor),
                         roundedSide(itemSize.height(), m_bufferScalingFactor));
    m_drawContext->setBufferScalingFactor(m_bufferScalingFactor);

    // An empty draw context gets one panel whose scene has a content layer, because the steps
    // below use the active panel unchecked. Panels that already exist are kept.
    if (m_drawContext->renderPanelCount() == 0) {
        const auto panel = std::make_shared<RenderPanel>();
        const auto scene = std::make_shared<Scene>();
        panel->setScene(scene);
        scene->newContentLayer();
        m_drawContext->addRenderPanel(panel);
        m_drawContext->setActiveRenderPanelIndex(0);
    }
    m_drawContext->resize(itemSize.width(), itemSize.height());

    const std::shared_ptr<RenderPanel> panel = m_drawContext->activeRenderPanel();
    panel->setRect(QRect(QPoint(0, 0), itemSize));
    m_drawContext->setRenderPanel(panel, m_drawContext->activeRenderPanelIndex());

    if (GraphicsDevice *device = GraphicsDevice::instance()) {
        // Set before makeResolveBuffer(), which asks the device whether a resolve buffer is
        // needed.
        device->setMultisampling(m_drawContext->sampleCount() > 1);
        makeResolveBuffer(itemSize);
    }
    // Until this is set, updateGeometry() does nothing.
    m_initialized = true;
}

void VellumNode::preprocess()
{
    // Held for the whole pass: setRenderingEnabled(false) on another thread returns only after a
    // running frame has ended, and buffers are not replaced while they are drawn into.
    const QMutexLocker locker(&m_frameMutex);
    const ExternalCommandsScope external(m_window);
    if (!m_renderingEnabled || !m_drawContext) {
        // Deletions are flushed even while rendering is off, otherwise the waiting texture names
        // would pile up.
        flushDeferredTextureDeletes();
        return;
    }
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device)
        return;
    if (!QOpenGLContext::currentContext())
        qCWarning(lcVellum, "No current OpenGL context!");

    flushDeferredTextureDeletes();
    // The context is shared with the Qt Quick scene graph, so the device state is reset before the
    // pass draws and again when it ends.
    device->resetState();
    // Input comes before drawing, so that this frame already shows what the events changed.
    if (m_eventProcessor)
        m_eventProcessor->processInputEvents();
    m_drawContext->render();
    serveSnapshot();
    // Runs until the queue is empty, so a task appended by a finishing one is still served in this
    // pass.
    while (!m_taskQueue.isEmpty())
        runNextRenderTask();
    // The resolve comes after the tasks, because an export may have drawn the canvas again.
    if (device->isMultisampling() && m_resolveBuffer)
        m_resolveBuffer->blitFromCurrent();
    device->resetState();
}

// Tasks run in order of arrival. While rendering is disabled or there is no device, preprocess()
// returns early and they stay queued.
void VellumNode::enqueueRenderTask(const RenderTask &task)
{
    m_taskQueue.append(task);
}

void VellumNode::runNextRenderTask()
{
    if (m_taskQueue.isEmpty())
        return;
    // The handlers here write only a failure into the task, so success is the result it arrived
    // with.
    RenderTask task = m_taskQueue.takeFirst();
    if (m_drawContext && m_drawContext->renderPanelCount() > 0) {
        switch (task.type()) {
        case RenderTask::Export:
            // The comparison is case-sensitive, and any other format name goes to the image
            // writer.
            if (task.format() == QLatin1String("stl"))
                exportStl(task);
            else
                exportImage(task);
            break;
        case RenderTask::RefitSimulationTexture:
            refitSimulationTexture(task);
            break;
        case RenderTask::MachineLearningPackage:
            // grabFrame() takes the wanted image height from this copy.
            m_grabTask = task;
            exportMlPackage(task);
            break;
        default:
            break;
        }
    }
    // Reported even when the type was not handled or there was no panel, so whoever waits for the
    // task hears of its end.
    if (m_eventProcessor)
        m_eventProcessor->renderTaskFinished(task);
}

namespace {

// Offscreen work draws the scene at another size, so strokes rebuild their meshes: it gets a
// pool generation of its own, and the canvas rebuilds in a fresh one afterwards.
class OffscreenWorkScope
{
public:
    OffscreenWorkScope()
    {
        setOffscreenRender(true);
        Meshing::ResetGlobal();
    }
    ~OffscreenWorkScope()
    {
        Meshing::ResetGlobal();
        setOffscreenRender(false);
    }
    // The destructor of a copy would reset the pool and clear the offscreen flag while the work is
    // still going on.
    OffscreenWorkScope(const OffscreenWorkScope &) = delete;
    OffscreenWorkScope &operator=(const OffscreenWorkScope &) = delete;
};

// What an export at another size changes on a panel and puts back afterwards. Its signals stay
// blocked meanwhile: nobody is told about a camera that only the export sees.
struct SavedPanel
{
    std::shared_ptr<RenderPanel> panel;
    QRect rect;
    SceneView view;
    // The former state, as blockSignals(true) returned it: a panel that somebody else had blocked
    // stays blocked after the export.
    bool signalsWereBlocked = false;
};

int roundedScaled(int value, double factor)
{
    return int(std::lround(double(value) * factor));
}

// Reads the bound target straight into image, with GL's bottom-up rows. An image of the
// target's size that nobody shares takes the pixels in place: first touches of fresh pages
// cost more than the read itself.
void readBoundTarget(GraphicsDevice &device, QImage &image)
{
    const RenderBuffer *target = device.currentRenderTarget();
    const QSize size(target->width(), target->height());
    // A null or shared image fails this test and is replaced. Writing into a shared one would make
    // bits() copy the old pixels first, just to overwrite them.
    if (image.size() != size || image.format() != QImage::Format_RGBA8888 || !image.isDetached())
        image = QImage(size, QImage::Format_RGBA8888);
    // An empty target or a failed allocation leaves the image null, which the callers notice when
    // they save it.
    if (!image.isNull())
        device.readPixels(GL_RGBA, image.bits());
}

// A multisampled frame is resolved into the canvas buffer before it can be read.
void bindResolvedCanvas(DrawContext &context, GraphicsDevice &device)
{
    RenderBuffer *canvas = context.canvasBuffer();
    if (RenderBuffer *multisampled = context.multisampledBuffer()) {
        // The canvas buffer may be a freshly made export buffer whose GL objects do not exist yet,
        // and the blit needs them.
        if (!canvas->isCreated())
            canvas->create();
        // blitFromCurrent() copies from the bound target, so the multisampled buffer has to be
        // bound before the call.
        device.bindRenderTarget(multisampled);
        canvas->blitFromCurrent();
    }
    device.bindRenderTarget(canvas);
}

} // namespace

// Draws the scene once more in export mode, reads the pixels back and saves them. For a size other
// than the canvas's, the panels are rescaled and the context draws into a separate buffer; both
// are put back afterwards.
void VellumNode::exportImage(RenderTask &task)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    DrawContext &context = *m_drawContext;
    if (!device || !context.canvasBuffer()) {
        task.setResult(false);
        return;
    }
    context.setExportZoom(context.activeRenderPanel()->view().zoom());
    context.setExportScale(task.scale());
    // An unset content scale counts as 2.
    const float contentScale =
        context.contentScaleFactor() > 0.0f ? context.contentScaleFactor() : 2.0f;
    const QSize size = task.size().toSize();
    const QSize canvasSize(context.canvasBuffer()->width(), context.canvasBuffer()->height());
    // A size below one pixel, or one equal to the canvas, exports the canvas buffer at its own
    // size.
    const bool separate = size.width() >= 1 && size.height() >= 1 && size != canvasSize;

    const OffscreenWorkScope offscreen;
    QList<SavedPanel> savedPanels;
    std::unique_ptr<RenderBuffer> canvas;
    std::unique_ptr<RenderBuffer> multisampled;
    if (separate) {
        // Panel rectangles are in unscaled units while the task gives pixels: 3000 pixels at a
        // content scale of 2 make a width of 1500.
        const int width = std::max(1, int(std::lround(double(size.width()) / contentScale)));
        const int height = std::max(1, int(std::lround(double(size.height()) / contentScale)));
        // With a width of 1500 and a buffer size of 1000, sx is 1.5: a panel at x 100 and 400 wide
        // moves to 150 and becomes 600 wide. The zoom is multiplied by 1 / 1.5, so 1.2 becomes
        // 0.8. Height does not affect the zoom.
        const double sx = double(width) / double(std::max(1, m_bufferSize.width()));
        const double sy = double(height) / double(std::max(1, m_bufferSize.height()));
        const float zoomFactor = sx > 1e-6 ? float(1.0 / sx) : 1.0f;
        for (int i = 0; i < context.renderPanelCount(); ++i) {
            const std::shared_ptr<RenderPanel> panel = context.renderPanel(i);
            // Signals are blocked as part of the capture, so the setters below are already silent.
            const SavedPanel saved{panel, panel->rect(), panel->view(), panel->blockSignals(true)};
            savedPanels.append(saved);
            panel->setRect(QRect(roundedScaled(saved.rect.x(), sx), roundedScaled(saved.rect.y(), sy),
                                 roundedScaled(saved.rect.width(), sx),
                                 roundedScaled(saved.rect.height(), sy)));
            SceneView view = saved.view;
            view.setZoom(saved.view.zoom() * zoomFactor, false);
            panel->setView(view);
        }
        // Making a target of this size costs about as much as drawing into it.
        if (!m_exportBuffer || m_exportBuffer->width() != size.width()
            || m_exportBuffer->height() != size.height()) {
            m_exportBuffer =
                RenderBuffer::createTextureDepth(size.width(), size.height(), FilterLinear);
        }
        // The context's own buffers are parked in these two pointers until they are exchanged back
        // below.
        multisampled = context.exchangeMultisampledBuffer(nullptr);
        // m_exportBuffer is null from here until the second exchange returns it, ready for the
        // next export of the same size.
        canvas = context.exchangeCanvasBuffer(std::move(m_exportBuffer));
    }

    context.setExporting(true);
    context.render();
    bindResolvedCanvas(context, *device);
    readBoundTarget(*device, m_readBack);
    // GL's rows run bottom-up. Turned in place, before any copy.
    m_readBack.mirror();
    // The colour case shares its pixels with m_readBack. The share ends with this function, so the
    // next read can again reuse the memory in place.
    const QImage image = task.options().contains(QStringLiteral("B&W"))
        ? m_readBack.convertToFormat(QImage::Format_Grayscale8)
        : m_readBack;
    if (image.isNull() || !image.save(task.outputPath(), task.format().toLatin1().constData())) {
        qCWarning(lcVellum) << "Could not save the image export" << task.outputPath();
        task.setResult(false);
    }
    context.setExporting(false);

    if (separate) {
        context.exchangeMultisampledBuffer(std::move(multisampled));
        m_exportBuffer = context.exchangeCanvasBuffer(std::move(canvas));
        // The export buffer may still be bound. Later drawing must find the canvas instead.
        device->bindRenderTarget(context.canvasBuffer());
        for (const SavedPanel &saved : std::as_const(savedPanels)) {
            // Rectangle and view go back before the signals are released, so the detour stays
            // unseen by listeners.
            saved.panel->setRect(saved.rect);
            saved.panel->setView(saved.view);
            saved.panel->blockSignals(saved.signalsWereBlocked);
        }
    } else {
        // Here the export frame went into the visible canvas itself, so it is drawn again with
        // export mode off.
        context.render();
    }
}

void VellumNode::exportStl(RenderTask &task)
{
    // Written beside the target and renamed over it: a failed export leaves the former file
    // whole.
    QSaveFile file(task.outputPath());
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcVellum) << "Could not open the STL export" << task.outputPath()
                            << file.errorString();
        task.setResult(false);
        return;
    }
    // The facets stream into the file as they are made: the file can be far larger than
    // anything worth holding in memory.
    DeviceWriteBuffer output(file);
    if (const std::shared_ptr<Scene> scene = m_drawContext->activeRenderPanel()->scene())
        scene->forActiveContentLayer(output, "Created with Glimora");
    output.flush();
    // The explicit flush: commit() overlooks an error of the flush it does itself and renames
    // a short file over the target.
    if (output.hasFailed() || !file.flush() || !file.commit()) {
        // The checks stop at the first failure, so commit() is not reached after a failed write or
        // flush, and QSaveFile discards its temporary file.
        qCWarning(lcVellum) << "Could not write the STL export" << task.outputPath()
                            << file.errorString();
        task.setResult(false);
    }
}

namespace {

// The switches the image set turns on the active content layer between its four frames.
class ImageSetView
{
public:
    explicit ImageSetView(const std::shared_ptr<ContentLayer> &layer) : m_layer(layer) {}

    // Guides, measures and the lip mask hidden, tooth outlines transparent, no simulation.
    void prepare()
    {
        if (const auto guides = m_layer->guidesLayer())
            guides->setActive(false, false);
        m_layer->measuresLayer()->setActive(false, false);
        m_layer->maskLayer()->setActive(false, false);
        const QList<std::shared_ptr<DesignLayer>> designs = m_layer->designLayers();
        // Only the first design layer is changed.
        if (!designs.isEmpty())
            designs.first()->setStrokesTransparent(true);
        if (const auto simulation = m_layer->virizSimulationLayer())
            simulation->deactivateSimulation();
    }

    void setSimulation(bool on)
    {
        if (const auto simulation = m_layer->virizSimulationLayer()) {
            // The layer is active in both cases; the argument decides only whether its simulation
            // runs.
            simulation->setActive(true, false);
            if (on)
                simulation->activateSimulation();
            else
                simulation->deactivateSimulation();
        }
        const std::shared_ptr<Sprite> photo = m_layer->primaryPhoto();
        if (!photo)
            return;
        for (const SceneElement::Pointer &child : photo->children()) {
            if (const auto stroke = std::dynamic_pointer_cast<Stroke>(child)) {
                Color4ub color = stroke->brushColor();
                // Strokes on the photo are hidden by alpha alone, which keeps their colour.
                // Switching on gives full opacity, whatever alpha they had before.
                color.a = on ? 255 : 0;
                stroke->setBrushColor(color);
            }
        }
    }

    void setMask(bool on)
    {
        const std::shared_ptr<MaskLayer> mask = m_layer->maskLayer();
        mask->setActive(on, false);
        if (const auto sprite = mask->maskSprite())
            sprite->setActive(on, false);
        // The shadow is switched on even when the mask goes off. setLipMaskColors(true) is what
        // hides it, so it has to be called after setMask().
        if (const auto shadow = mask->mouthShadow())
            shadow->setActive(true, false);
    }

    void setPhoto(bool on)
    {
        if (const std::shared_ptr<Sprite> photo = m_layer->primaryPhoto()) {
            photo->setColor(on ? Color4ub::White : Color4ub(0, 0, 0, 0));
            photo->setActive(on, false);
        }
        // The secondary photo is hidden in both cases, so the set shows the primary one at most.
        if (const std::shared_ptr<Sprite> secondary = m_layer->secondaryPhoto())
            secondary->setActive(false, false);
    }

    // The mouth white on black, without the shadow; off gives the mask its usual white.
    void setLipMaskColors(bool on)
    {
        const std::shared_ptr<MaskLayer> mask = m_layer->maskLayer();
        mask->setActive(true, false);
        const std::shared_ptr<Sprite> sprite = mask->maskSprite();
        if (sprite) {
            sprite->setInnerMaskColor(Color4ub::White);
            sprite->setOuterMaskColor(on ? Color4ub(0, 0, 0, 255) : Color4ub::White);
            sprite->setMaskOnlyRendering(on);
        }
        // Switching off does not bring the shadow back; setMask() does that.
        if (on) {
            if (const auto shadow = mask->mouthShadow())
                shadow->setActive(false, false);
        }
    }

private:
    std::shared_ptr<ContentLayer> m_layer;
};

} // namespace

// Saves four frames of the active content layer into the task's folder. The switches accumulate:
// each frame states what it changes and inherits the rest from the one before, so the frames
// cannot be reordered freely.
void VellumNode::exportMlPackage(RenderTask &task)
{
    const std::shared_ptr<Scene> scene = m_drawContext->activeRenderPanel()->scene();
    const std::shared_ptr<ContentLayer> layer = scene ? scene->activeContentLayer() : nullptr;
    const QDir folder(task.outputPath());
    // mkpath(".") creates the folder along with missing parents, and also succeeds when it already
    // exists.
    if (!layer || task.outputPath().isEmpty() || !folder.mkpath(QStringLiteral("."))) {
        qCWarning(lcVellum) << "No image set in" << task.outputPath();
        task.setResult(false);
        return;
    }

    const OffscreenWorkScope offscreen;
    ImageSetView view(layer);
    // One frame of the set, with the switches applied under the scene's lock.
    const auto frame = [&](const QString &name, const char *format,
                           const std::function<void()> &switches) {
        {
            // The lock covers the switches only and is released before the frame is rendered.
            const SceneLock lock(scene);
            switches();
        }
        // Only the set's own files go: the folder may hold anything else, a case among them.
        QFile::remove(folder.filePath(name));
        m_drawContext->render();
        grabFrame();
        if (!m_grabbedFrame.save(folder.filePath(name), format)) {
            qCWarning(lcVellum) << "Could not save" << folder.filePath(name);
            // One failed image marks the whole task as failed, but the remaining frames are still
            // written.
            task.setResult(false);
        }
    };
    // Sets the simulation, mask and photo explicitly, which gives the later frames a known start.
    frame(QStringLiteral("before.jpg"), "JPG", [&view] {
        view.prepare();
        view.setSimulation(false);
        view.setMask(false);
        view.setPhoto(true);
    });
    // The photo stays visible from the previous frame.
    frame(QStringLiteral("simulation.jpg"), "JPG", [&view] {
        view.setSimulation(true);
        view.setMask(true);
    });
    // The simulation stays on from the previous frame, now without photo and mask.
    frame(QStringLiteral("sim_teeth.png"), "PNG", [&view] {
        view.setPhoto(false);
        view.setMask(false);
    });
    frame(QStringLiteral("lip_mask.png"), "PNG", [&view] {
        view.setPhoto(false);
        view.setMask(true);
        view.setSimulation(false);
        // Comes after setMask(true), which switches on the shadow that this call hides.
        view.setLipMaskColors(true);
    });
    const SceneLock lock(scene);
    view.setLipMaskColors(false);
}

// Finds the stroke by its id in the active design layer and rescales its simulation texture. The
// task is read only, so an early return leaves its result as it came.
void VellumNode::refitSimulationTexture(const RenderTask &task)
{
    const std::shared_ptr<Scene> scene = m_drawContext->activeRenderPanel()->scene();
    if (!scene)
        return;
    std::shared_ptr<Stroke> stroke;
    {
        // Held for the search alone; the shared pointer keeps the stroke alive after the lock is
        // gone.
        const SceneLock lock(scene);
        const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
        if (!layer)
            return;
        const QList<std::shared_ptr<DesignLayer>> designs = layer->designLayers();
        // value() gives a null pointer for an index outside the list, such as -1, where operator[]
        // would not be allowed.
        const std::shared_ptr<DesignLayer> design = designs.value(layer->activeDesignLayerIndex());
        if (!design)
            return;
        for (const SceneElement::Pointer &child : design->children()) {
            if (child->elementId() == ElementId(task.elementId())) {
                stroke = std::dynamic_pointer_cast<Stroke>(child);
                break;
            }
        }
    }
    // Also reached with null when the element with this id is not a stroke.
    if (!stroke)
        return;
    stroke->worldTransform();
    stroke->updateGeometry();
    SimulationTextureAutoScaleUtil::autoScaleSimulationTexture(stroke);
}

void VellumNode::grabFrame()
{
    // The former frame goes first: it may share the read-back pixels, which then could not
    // take the new ones in place.
    m_grabbedFrame = QImage();
    GraphicsDevice *device = GraphicsDevice::instance();
    RenderBuffer *buffer = displayedBuffer();
    // The grabbed frame is null at this point, so saving it fails and the caller marks its task as
    // failed.
    if (!device || !buffer)
        return;
    // The image set already runs inside an offscreen scope, so the former flag is restored rather
    // than cleared.
    const bool wasOffscreen = isOffscreenRender();
    setOffscreenRender(true);
    if (device->isMultisampling() && m_resolveBuffer) {
        device->bindRenderTarget(m_drawContext->multisampledBuffer());
        m_resolveBuffer->blitFromCurrent();
    }
    device->bindRenderTarget(buffer);
    readBoundTarget(*device, m_readBack);
    setOffscreenRender(wasOffscreen);
    // A height of 0 keeps the buffer's size. Otherwise the width follows: a 2000 x 1000 buffer at
    // height 500 gives 1000 x 500.
    const int height = m_grabTask.size().toSize().height();
    m_grabbedFrame =
        height > 0 ? m_readBack.scaledToHeight(height, Qt::SmoothTransformation) : m_readBack;
    // GL's rows run bottom-up. Turned in place: a turned copy would touch as many fresh pages
    // as the scaling did.
    m_grabbedFrame.mirror();
}

void VellumNode::setRenderingEnabled(bool enabled)
{
    const QMutexLocker locker(&m_frameMutex);
    m_renderingEnabled = enabled;
}

bool VellumNode::isRenderingEnabled() const
{
    const QMutexLocker locker(&m_frameMutex);
    return m_renderingEnabled;
}

void VellumNode::setSize(const QSize &itemSize)
{
    const QSize size(roundedSide(itemSize.width(), m_bufferScalingFactor),
                     roundedSide(itemSize.height(), m_bufferScalingFactor));
    if (size == m_bufferSize)
        return;
    m_bufferSize = size;
    // The material lets go of the texture before it is destroyed, and both go before the buffer
    // they show is replaced.
    m_material.setTexture(nullptr);
    m_texture.reset();
    resizeBuffers(size);
}

void VellumNode::setBufferScalingFactor(float factor)
{
    // m_bufferSize keeps its value until the next setSize() computes it with the new factor.
    m_bufferScalingFactor = factor;
    if (m_drawContext)
        m_drawContext->setBufferScalingFactor(factor);
}

void VellumNode::setMultisampling(bool on)
{
    // The device changes first, because makeResolveBuffer() decides by the device's setting.
    if (GraphicsDevice *device = GraphicsDevice::instance())
        device->setMultisampling(on);
    if (!m_drawContext || (m_drawContext->sampleCount() > 1) == on)
        return;
    m_drawContext->setSampleCount(on ? 4 : 1);
    m_material.setTexture(nullptr);
    m_texture.reset();
    // The size is unchanged, but the buffers have to be made again for the other sample count.
    resizeBuffers(m_bufferSize);
}

void VellumNode::rebuildForContentScale()
{
    m_material.setTexture(nullptr);
    m_texture.reset();
    // m_bufferSize does not include the content scale, so the same size passed again yields
    // buffers for the new scale.
    resizeBuffers(m_bufferSize);
}

void VellumNode::resizeBuffers(const QSize &size)
{
    const QMutexLocker locker(&m_frameMutex);
    if (!m_drawContext)
        return;
    m_drawContext->resize(size.width(), size.height());
    makeResolveBuffer(size);
    m_geometryDirty = true;
    markDirty(DirtyGeometry | DirtyMaterial);
}

void VellumNode::makeResolveBuffer(const QSize &size)
{
    // Dropped before the check, so that without multisampling no old resolve buffer remains.
    m_resolveBuffer.reset();
    const GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || !device->isMultisampling())
        return;
    const float scale = m_drawContext->contentScaleFactor();
    // The product is truncated: 333 at a scale of 1.5 gives 499.
    m_resolveBuffer = RenderBuffer::createTexture(int(float(size.width()) * scale),
                                                  int(float(size.height()) * scale), FilterLinear);
    m_resolveBuffer->create();
}

// The returned pointer is borrowed from the node or the draw context, and is valid only until the
// buffers are next rebuilt.
RenderBuffer *VellumNode::displayedBuffer() const
{
    const GraphicsDevice *device = GraphicsDevice::instance();
    if (device && device->isMultisampling() && m_resolveBuffer)
        return m_resolveBuffer.get();
    return m_drawContext ? m_drawContext->canvasBuffer() : nullptr;
}

void VellumNode::updateGeometry()
{
    if (!m_initialized || !m_geometryDirty)
        return;
    // The buffer's rows run bottom-up: the top edge samples v = 1.
    const QRectF rect(0.0, 0.0, double(m_bufferSize.width()) / double(m_bufferScalingFactor),
                      double(m_bufferSize.height()) / double(m_bufferScalingFactor));
    // The rectangle is in item units again: a buffer 300 wide at a scaling factor of 1.5 covers
    // 200.
    QSGGeometry::updateTexturedRectGeometry(&m_geometry, rect, QRectF(0.0, 1.0, 1.0, -1.0));
    if (!m_texture) {
        const RenderBuffer *buffer = displayedBuffer();
        if (buffer && buffer->texture() && m_window) {
            // The wrapper does not own the GL texture, so the buffer has to outlive it.
            m_texture.reset(QNativeInterface::QSGOpenGLTexture::fromNative(
                buffer->texture()->textureId(), m_window, QSize(buffer->width(), buffer->height())));
            m_texture->setFiltering(QSGTexture::Linear);
        }
    }
    m_material.setTexture(m_texture.get());
    m_geometryDirty = false;
    markDirty(DirtyGeometry | DirtyMaterial);
}

// Returns at once; a pool thread does the waiting. The thread that runs preprocess() must not
// block on the future, because only a frame pass can serve the request.
QFuture<QImage> VellumNode::takeSnapshot(const QSize &size, float zoom,
                                         const QPointF &cameraPosition, float renderScale,
                                         quint32 elementId)
{
    const SnapshotChannel::Request request{size, zoom, renderScale, cameraPosition, elementId};
    // The task holds the channel rather than the node, so it may start after the node is gone.
    const std::shared_ptr<SnapshotChannel> channel = m_snapshots;
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [channel, request] { return channel->take(request); });
}

bool VellumNode::hasPendingSnapshot() const
{
    return m_snapshots->hasPendingRequest();
}

void VellumNode::serveSnapshot()
{
    SnapshotChannel::Request request;
    // Without a panel the request stays pending and a later frame tries again.
    if (!m_snapshots->pendingRequest(request) || m_drawContext->renderPanelCount() == 0)
        return;
    // A snapshot waits for a scene to show.
    const std::shared_ptr<Scene> scene = m_drawContext->activeRenderPanel()->scene();
    if (!scene)
        return;

    std::shared_ptr<SceneElement> element;
    if (request.elementId != 0) {
        // Locked for the lookup only. With no active content layer the element stays null.
        const SceneLock lock(scene);
        if (const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer())
            element = layer->elementById(request.elementId);
    }
    const GraphicsDevice *device = GraphicsDevice::instance();
    m_drawContext->setRenderScale(request.renderScale > 0.0f ? request.renderScale : 1.0f);
    setOffscreenRender(true);
    const QByteArray pixels = m_drawContext->renderTaskToImage(
        Vector2(float(request.position.x()), float(request.position.y())),
        request.zoom > 0.0f ? request.zoom : 1.0f, request.size.width(), request.size.height(),
        element, Color4ub(0, 0, 0, 0), DrawContext::SceneSpaceBit,
        device && device->isMultisampling() ? 4 : 1);
    m_drawContext->setRenderScale(1.0f);
    setOffscreenRender(false);

    QImage image;
    // The first factor is widened before multiplying: 30000 x 20000 x 4 is 2,400,000,000, more
    // than a 32-bit int holds.
    const qsizetype expected = qsizetype(request.size.width()) * request.size.height() * 4;
    // The inner image only wraps the byte array, which dies with this function; mirrored() returns
    // one with pixels of its own.
    if (request.size.width() > 0 && request.size.height() > 0 && pixels.size() >= expected) {
        // The rows came bottom-up from GL.
        image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), request.size.width(),
                       request.size.height(), QImage::Format_RGBA8888)
                    .mirrored();
    }
    // Served even when the image is null, since the waiting task would otherwise block until the
    // channel closes.
    m_snapshots->serve(image);
}

void VellumNode::releaseResources()
{
    // Comes first, so that a waiting task is released even though no further frame will serve it.
    m_snapshots->close(false);
    {
        // Once this block is left, no pass is running and later ones stop at the flag, so the
        // teardown below needs no frame lock.
        const QMutexLocker locker(&m_frameMutex);
        m_renderingEnabled = false;
    }
    // A second call finds no draw context and skips this part.
    if (m_drawContext) {
        while (m_drawContext->renderPanelCount() > 0) {
            if (const std::shared_ptr<Scene> scene = m_drawContext->renderPanel(0)->scene()) {
                const SceneLock lock(scene);
                // Others may still hold the scene, so its contents are cleared here under its lock
                // instead of being left to its last owner.
                scene->clear();
            }
            // Removing index 0 moves the next panel into its place, until none is left.
            m_drawContext->removeRenderPanel(0);
        }
        m_drawContext.reset();
    }
    m_resolveBuffer.reset();
    m_exportBuffer.reset();
    m_readBack = QImage();
    // The scene graph may release the node with no context current, as when the window closes;
    // the names then wait for the next frame that has one, or go with the context.
    if (QOpenGLContext::currentContext())
        flushDeferredTextureDeletes();
}

} // namespace LibVellum
