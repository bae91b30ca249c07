#pragma once

#include "render/RenderTask.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSize>

#include <memory>

class QQuickWindow;
class QSGTexture;

namespace LibVellum {

class DrawContext;
class EventProcessor;
class RenderBuffer;

// The scene-graph node of the canvas item. Once per rendered frame (preprocess) it lets the item
// feed its queued input to the tools, has the draw context render every panel into its offscreen
// buffer, serves a pending snapshot and the queued render tasks, and then shows the buffer as the
// texture of one quad over the item.
//
// GUI thread (basic render loop), except takeSnapshot(), which any thread may call.
class VellumNode : public QSGGeometryNode
{
public:
    VellumNode();
    ~VellumNode() override;

    // itemSize in logical pixels. Gives a draw context without panels one panel with a new scene.
    void initialize(const std::shared_ptr<DrawContext> &drawContext, const QSize &itemSize);
    void preprocess() override;

    void enqueueRenderTask(const RenderTask &task);
    // Runs the first queued task and reports it to the event processor, whatever its type and
    // whether or not it succeeded.
    void runNextRenderTask();

    // The tasks' work, inside a frame pass after the scene was drawn. Each clears the task's
    // result when a file could not be written.
    void exportImage(RenderTask &task);
    void exportStl(RenderTask &task);
    void exportMlPackage(RenderTask &task);
    void refitSimulationTexture(const RenderTask &task);
    // Reads the displayed buffer back, upright, scaled to the height of the image set's task.
    void grabFrame();
    QImage grabbedFrame() const { return m_grabbedFrame; }

    void setRenderingEnabled(bool enabled);
    bool isRenderingEnabled() const;

    // The buffers follow the item size times the buffer scaling factor.
    void setSize(const QSize &itemSize);
    QSize bufferSize() const { return m_bufferSize; }
    float bufferScalingFactor() const { return m_bufferScalingFactor; }
    // Takes effect at the next setSize().
    void setBufferScalingFactor(float factor);
    void setMultisampling(bool on);
    // Rebuilds the buffers at the current size, after the content scale had to be reset.
    void rebuildForContentScale();
    // Lays the quad over the item and shows the displayed buffer; only after a size change.
    void updateGeometry();

    void setEventProcessor(EventProcessor *processor) { m_eventProcessor = processor; }
    void setWindow(QQuickWindow *window) { m_window = window; }

    // An image of the whole view (element id all ones) or of one element, rendered offscreen at
    // the given camera in the next frame pass. A request the node can no longer serve (after
    // releaseResources() or destruction) gives a null image.
    QFuture<QImage> takeSnapshot(const QSize &size, float zoom, const QPointF &cameraPosition,
                                 float renderScale, quint32 elementId);
    // Whether a snapshot task has posted its request and waits for a frame pass to serve it.
    bool hasPendingSnapshot() const;

    // The scene graph is about to drop the node: wakes snapshot requests, stops rendering,
    // clears and removes the panels with their scenes and lets go of the draw context.
    void releaseResources();

private:
    class SnapshotChannel;

    RenderBuffer *displayedBuffer() const;
    void resizeBuffers(const QSize &size);
    // The buffer a multisampled frame resolves into, at size times the content scale; none
    // without multisampling.
    void makeResolveBuffer(const QSize &size);
    void serveSnapshot();

    QSGTextureMaterial m_material;
    QSGGeometry m_geometry;
    std::unique_ptr<QSGTexture> m_texture;
    QQuickWindow *m_window = nullptr;
    QSize m_bufferSize;
    float m_bufferScalingFactor = 1.0f;
    std::shared_ptr<DrawContext> m_drawContext;
    bool m_initialized = false;
    bool m_geometryDirty = true;
    EventProcessor *m_eventProcessor = nullptr;
    std::unique_ptr<RenderBuffer> m_resolveBuffer;
    // The target of the last image export at another size than the canvas, kept for the next
    // export of that size until the GL context goes.
    std::unique_ptr<RenderBuffer> m_exportBuffer;
    // The pixels of the last image export or frame grab, reused by the next read of that size.
    QImage m_readBack;
    // Shared with the snapshot tasks, which may outlive the node.
    std::shared_ptr<SnapshotChannel> m_snapshots;
    mutable QMutex m_frameMutex;
    QList<RenderTask> m_taskQueue;
    RenderTask m_grabTask;
    QImage m_grabbedFrame;
    bool m_renderingEnabled = true;
};

} // namespace LibVellum
