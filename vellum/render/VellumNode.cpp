#include "render/VellumNode.h"

#include "render/DeferredTextureDeletes.h"
#include "render/EventProcessor.h"
#include "render/ExternalCommandsScope.h"
#include "render/GraphicsDevice.h"
#include "render/OffscreenRender.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QMutexLocker>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGTexture>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>
#include <QtQuick/qsgtexture_platform.h>

#include <cmath>

namespace LibVellum {

namespace {

int roundedSide(int side, float factor)
{
    return int(std::lround(double(side) * double(factor)));
}

} // namespace

// The one snapshot request the node serves at a time, between a pool task that waits and the
// frame pass that renders it. A task holds the request mutex from posting its request until it
// has its image, so that every caller gets the image of its own request.
class VellumNode::SnapshotChannel
{
public:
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
        const QMutexLocker requestLocker(&m_requestMutex);
        const QMutexLocker locker(&m_mutex);
        if (m_closed)
            return {};
        m_request = request;
        m_pending = true;
        m_served = false;
        ++m_waiters;
        while (!m_served && !m_closed)
            m_done.wait(&m_mutex);
        const QImage image = m_served ? m_image : QImage();
        m_image = QImage();
        m_pending = false;
        m_served = false;
        if (--m_waiters == 0)
            m_left.wakeAll();
        return image;
    }

    // The request a frame pass should serve, if any.
    bool pendingRequest(Request &request)
    {
        const QMutexLocker locker(&m_mutex);
        if (!m_pending || m_served || m_closed)
            return false;
        request = m_request;
        return true;
    }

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
        QMutexLocker locker(&m_mutex);
        m_closed = true;
        m_done.wakeAll();
        while (waitForWaiters && m_waiters > 0)
            m_left.wait(&m_mutex);
    }

private:
    QMutex m_requestMutex;
    QMutex m_mutex;
    QWaitCondition m_done;
    QWaitCondition m_left;
    Request m_request;
    QImage m_image;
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
    setGeometry(&m_geometry);
    setMaterial(&m_material);
    setFlag(UsePreprocess);
}

VellumNode::~VellumNode()
{
    m_snapshots->close(true);
}

void VellumNode::initialize(const std::shared_ptr<DrawContext> &drawContext, const QSize &itemSize)
{
    m_drawContext = drawContext;
    m_bufferSize = QSize(roundedSide(itemSize.width(), m_bufferScalingFactor),
                         roundedSide(itemSize.height(), m_bufferScalingFactor));
    m_drawContext->setBufferScalingFactor(m_bufferScalingFactor);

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
        device->setMultisampling(m_drawContext->sampleCount() > 1);
        makeResolveBuffer(itemSize);
    }
    m_initialized = true;
}

void VellumNode::preprocess()
{
    const QMutexLocker locker(&m_frameMutex);
    const ExternalCommandsScope external(m_window);
    if (!m_renderingEnabled || !m_drawContext) {
        flushDeferredTextureDeletes();
        return;
    }
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device)
        return;
    if (!QOpenGLContext::currentContext())
        qCWarning(lcVellum, "No current OpenGL context!");

    flushDeferredTextureDeletes();
    device->resetState();
    if (m_eventProcessor)
        m_eventProcessor->processInputEvents();
    m_drawContext->render();
    serveSnapshot();
    while (!m_taskQueue.isEmpty())
        runNextRenderTask();
    if (device->isMultisampling() && m_resolveBuffer)
        m_resolveBuffer->blitFromCurrent();
    device->resetState();
}

void VellumNode::enqueueRenderTask(const RenderTask &task)
{
    m_taskQueue.append(task);
}

void VellumNode::runNextRenderTask()
{
    if (m_taskQueue.isEmpty())
        return;
    // The task kinds come with the exports; every task is reported, whatever its type.
    const RenderTask task = m_taskQueue.takeFirst();
    if (m_eventProcessor)
        m_eventProcessor->renderTaskFinished(task);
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
    m_material.setTexture(nullptr);
    m_texture.reset();
    resizeBuffers(size);
}

void VellumNode::setBufferScalingFactor(float factor)
{
    m_bufferScalingFactor = factor;
    if (m_drawContext)
        m_drawContext->setBufferScalingFactor(factor);
}

void VellumNode::setMultisampling(bool on)
{
    if (GraphicsDevice *device = GraphicsDevice::instance())
        device->setMultisampling(on);
    if (!m_drawContext || (m_drawContext->sampleCount() > 1) == on)
        return;
    m_drawContext->setSampleCount(on ? 4 : 1);
    m_material.setTexture(nullptr);
    m_texture.reset();
    resizeBuffers(m_bufferSize);
}

void VellumNode::rebuildForContentScale()
{
    m_material.setTexture(nullptr);
    m_texture.reset();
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
    m_resolveBuffer.reset();
    const GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || !device->isMultisampling())
        return;
    const float scale = m_drawContext->contentScaleFactor();
    m_resolveBuffer = RenderBuffer::createTexture(int(float(size.width()) * scale),
                                                  int(float(size.height()) * scale), FilterLinear);
    m_resolveBuffer->create();
}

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
    QSGGeometry::updateTexturedRectGeometry(&m_geometry, rect, QRectF(0.0, 1.0, 1.0, -1.0));
    if (!m_texture) {
        const RenderBuffer *buffer = displayedBuffer();
        if (buffer && buffer->texture() && m_window) {
            m_texture.reset(QNativeInterface::QSGOpenGLTexture::fromNative(
                buffer->texture()->textureId(), m_window, QSize(buffer->width(), buffer->height())));
            m_texture->setFiltering(QSGTexture::Linear);
        }
    }
    m_material.setTexture(m_texture.get());
    m_geometryDirty = false;
    markDirty(DirtyGeometry | DirtyMaterial);
}

QFuture<QImage> VellumNode::takeSnapshot(const QSize &size, float zoom,
                                         const QPointF &cameraPosition, float renderScale,
                                         quint32 elementId)
{
    const SnapshotChannel::Request request{size, zoom, renderScale, cameraPosition, elementId};
    const std::shared_ptr<SnapshotChannel> channel = m_snapshots;
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [channel, request] { return channel->take(request); });
}

void VellumNode::serveSnapshot()
{
    SnapshotChannel::Request request;
    if (!m_snapshots->pendingRequest(request) || m_drawContext->renderPanelCount() == 0)
        return;
    // A snapshot waits for a scene to show.
    const std::shared_ptr<Scene> scene = m_drawContext->activeRenderPanel()->scene();
    if (!scene)
        return;

    std::shared_ptr<SceneElement> element;
    if (request.elementId != 0) {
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
    const qsizetype expected = qsizetype(request.size.width()) * request.size.height() * 4;
    if (request.size.width() > 0 && request.size.height() > 0 && pixels.size() >= expected) {
        // The rows came bottom-up from GL.
        image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), request.size.width(),
                       request.size.height(), QImage::Format_RGBA8888)
                    .mirrored();
    }
    m_snapshots->serve(image);
}

void VellumNode::releaseResources()
{
    m_snapshots->close(false);
    {
        const QMutexLocker locker(&m_frameMutex);
        m_renderingEnabled = false;
    }
    if (m_drawContext) {
        while (m_drawContext->renderPanelCount() > 0) {
            if (const std::shared_ptr<Scene> scene = m_drawContext->renderPanel(0)->scene()) {
                const SceneLock lock(scene);
                scene->clear();
            }
            m_drawContext->removeRenderPanel(0);
        }
        m_drawContext.reset();
    }
    m_resolveBuffer.reset();
    flushDeferredTextureDeletes();
}

} // namespace LibVellum
