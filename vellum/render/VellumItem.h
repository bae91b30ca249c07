#pragma once

#include "render/EventProcessor.h"
#include "render/RenderTask.h"
#include "render/VellumEngine.h"
#include "scene/LockedScene.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

#include <deque>
#include <functional>
#include <memory>

namespace LibVellum {

class DrawContext;
class InputEvent;
class PinchGestureEvent;
class Scene;
class SceneView;
class Sprite;
class ToolManager;
class VellumNode;

// The editor canvas in QML. It owns the editing state of one canvas (the draw context with its
// render panels, and the tool manager), shows the scene through its render node, queues pointer
// input for the next frame pass, pans and zooms the active panel's camera, and serves the
// controllers the locked scene, render tasks and snapshots.
//
// Frames are produced only when something asks for one: a 33 ms timer requests a frame while
// input is queued, a camera moves, the magnifier shows or the undo index moves.
//
// GUI thread, except takeSnapshot() and takeContentLayerSnapshot(), which run their item work
// on the GUI thread for a caller on another thread.
class VellumItem : public QQuickItem, public EventProcessor
{
    Q_OBJECT
    Q_PROPERTY(LibVellum::VellumEngine *vellumEngine READ vellumEngine WRITE setVellumEngine)
    Q_PROPERTY(float zoomValue READ zoomValue WRITE setZoomValue NOTIFY zoomChanged)
    Q_PROPERTY(QPointF viewPos READ viewPos NOTIFY zoomChanged)
    Q_PROPERTY(float contentScaleFactor READ contentScaleFactor NOTIFY contentScaleFactorChanged)
    Q_PROPERTY(float bufferScalingFactor READ bufferScalingFactor WRITE setBufferScalingFactor
                   NOTIFY bufferScalingFactorChanged)
    Q_PROPERTY(float warpFactor READ warpFactor WRITE setWarpFactor NOTIFY warpFactorChanged)
    Q_PROPERTY(QQuickItem *magnifier READ magnifier WRITE setMagnifier NOTIFY magnifierChanged)
    Q_PROPERTY(bool editingLocked READ editingLocked WRITE setEditingLocked NOTIFY editingLockedChanged)

public:
    static constexpr int FrameInterval = 33;
    static constexpr int LongPressInterval = 600;
    // How far a held press may wander, both axes summed, before it is no long press.
    static constexpr int LongPressSlop = 6;

    explicit VellumItem(QQuickItem *parent = nullptr);
    ~VellumItem() override;

    VellumEngine *vellumEngine() const { return m_engine; }
    void setVellumEngine(VellumEngine *engine) { m_engine = engine; }
    float zoomValue() const;
    void setZoomValue(float zoom);
    QPointF viewPos() const;
    float contentScaleFactor() const;
    float bufferScalingFactor() const;
    void setBufferScalingFactor(float factor);
    float warpFactor() const;
    void setWarpFactor(float factor);
    QQuickItem *magnifier() const { return m_magnifier; }
    void setMagnifier(QQuickItem *magnifier);
    bool editingLocked() const { return m_editingLocked; }
    void setEditingLocked(bool locked);

    Q_INVOKABLE void registerGUIRectangle(QQuickItem *item);
    Q_INVOKABLE bool isInitialized() const { return bool(m_drawContext); }
    Q_INVOKABLE void requestVellumFrame();
    Q_INVOKABLE void setActiveColor(const QColor &color);
    Q_INVOKABLE void setBackgroundColor(const QColor &color);
    Q_INVOKABLE void setDesktopOverlayMode(bool enabled);
    Q_INVOKABLE void setRenderingEnabled(bool enabled);
    Q_INVOKABLE QRectF nodeGeometry() const;

    // View navigation of the active panel's camera. Zoom is scene units per buffer pixel,
    // within [0.05, 6]; a smaller zoom shows the scene larger.
    Q_INVOKABLE void zoomFitToView();
    Q_INVOKABLE void zoomAbsolute(float zoom, bool animated);
    Q_INVOKABLE void zoomAbsolute(float zoom);
    // 0 gives the smallest zoom, 1 the largest.
    Q_INVOKABLE void zoomAbsoluteNormalized(float normalized);
    Q_INVOKABLE void zoomRelative(float factor, bool animated);
    Q_INVOKABLE void zoomRelative(float factor);
    Q_INVOKABLE float curZoomActual() const;
    Q_INVOKABLE QRectF sceneBounds() const;
    Q_INVOKABLE void setPhotoRotation(float degrees);
    Q_INVOKABLE void setSecondaryPhotoAlpha(float alpha);
    Q_INVOKABLE QPointF mapItemToScene(const QPointF &point) const;
    Q_INVOKABLE QPointF mapSceneToItem(const QPointF &point) const;

    // For the controllers. Both exist from the first frame; the draw context is gone again
    // after releaseResources().
    std::shared_ptr<DrawContext> drawContext() const { return m_drawContext; }
    ToolManager *toolManager() const { return m_toolManager.get(); }
    // The active panel's scene, locked while the handle lives; empty without a draw context.
    LockedScene lockedScene() const;
    // Runs in the next frame; renderTaskDone reports it. Needs a rendered canvas.
    void enqueueRenderTask(const RenderTask &task);
    // The whole view at a camera, rendered offscreen in the next frame. A null image without a
    // rendered canvas.
    QFuture<QImage> takeSnapshot(const QSize &size, float zoom, const QPointF &cameraPosition,
                                 float renderScale);
    // Only the photo of the active content layer with the photo tag; a null image when there is
    // no such photo.
    QFuture<QImage> takeContentLayerSnapshot(const QSize &size, float zoom,
                                             const QPointF &cameraPosition, float renderScale,
                                             int photoTag);

    void processInputEvents() override;
    void renderTaskFinished(const RenderTask &task) override;

public Q_SLOTS:
    void notifyViewBoundsChanged();
    // Input from the QML areas over the canvas, in item coordinates. Everything but panning is
    // ignored while editing is locked.
    void onPressed(float x, float y, int button);
    void onPositionChanged(float x, float y, int buttons);
    void onReleased(float x, float y, int button);
    void onPressAndHold(float x, float y);
    void onPinchStarted(const QPointF &centre);
    void onPinchUpdated(float scale, const QPointF &centre);
    // Ends the zoom interaction a pinch started; also while editing is locked, so that a lock
    // that came during the pinch cannot leave it open.
    void onPinchFinished(const QPointF &centre);
    void onPanUpdated(float dx, float dy);

Q_SIGNALS:
    void rendererInitialized();
    void zoomChanged();
    void geometryWasChanged();
    void contentScaleFactorChanged();
    void bufferScalingFactorChanged();
    void editingLockedChanged();
    void warpFactorChanged();
    void magnifierChanged();
    void renderTaskDone(RenderTask task);
    void magnifierOpened();
    void magnifierDismissed();

protected:
    void timerEvent(QTimerEvent *event) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void releaseResources() override;

    // The clock of the frame and long-press timers: a repeating coarse timer whose ticks arrive
    // as timer events with the answered id. Tests drive the timers through these.
    virtual int startCanvasTimer(int interval);
    virtual void stopCanvasTimer(int timerId);
    int frameTimerId() const { return m_frameTimerId; }
    int longPressTimerId() const { return m_longPressTimerId; }
    // The tool manager the first frame makes, with the program's tools; tests give theirs tools
    // of their own.
    virtual std::unique_ptr<ToolManager> createToolManager(const std::shared_ptr<DrawContext> &drawContext);

private Q_SLOTS:
    void activateMagnifier(const QPointF &scenePosition);
    void deactivateMagnifier();
    void updateMagnifierPosition(const QPointF &scenePosition);
    // The scene graph went away with its nodes.
    void invalidateSceneGraph();

private:
    void requestFrame();
    bool needsRepaint();
    void frameTick();
    bool takesInput() const;
    void queueInput(const std::shared_ptr<InputEvent> &event);
    void queueMouse(float x, float y, int action, int button);
    void queuePinch(int state, float scale, const QPointF &centre);
    void cancelLongPress();
    void zoomPinched(const PinchGestureEvent &event);
    // Changes the active camera under the draw context's state mutex, announces the zoom and
    // asks for a frame.
    void changeView(const std::function<void(SceneView &view)> &change);
    void stopViewEasing();
    void showMagnifierAt(const QPointF &scenePosition);
    VellumNode *createNode();
    void updateGuiRectangles();
    QFuture<QImage> snapshotOf(const QSize &size, float zoom, const QPointF &cameraPosition,
                               float renderScale, quint32 elementId);
    // The photo that fitting and the scene bounds measure, of a locked scene; null without one.
    static std::shared_ptr<Sprite> fittingPhoto(const Scene &scene);

    int m_longPressTimerId = 0;
    int m_frameTimerId = 0;
    QPoint m_pressPosition;
    QPointF m_lastPinchCentre;
    VellumEngine *m_engine = nullptr;
    std::shared_ptr<DrawContext> m_drawContext;
    std::unique_ptr<ToolManager> m_toolManager;
    float m_pinchStartZoom = 1.0f;
    VellumNode *m_node = nullptr;
    std::deque<std::shared_ptr<InputEvent>> m_inputQueue;
    bool m_editingLocked = false;
    QList<QPointer<QQuickItem>> m_guiItems;
    QPointer<QQuickItem> m_magnifier;
    bool m_viewChanged = false;
    bool m_frameRequested = false;
    int m_lastUndoIndex = -1;
};

} // namespace LibVellum
