/*
 * Runs one QML canvas: a timer tick decides whether a frame is due, updatePaintNode() creates or
 * refreshes the render node, and the node calls back into processInputEvents() to drain the queued
 * input. Pointer handlers append records and request a frame; the tool manager sees them when the
 * queue is drained, and a pinch it leaves unconsumed zooms the active camera. The draw context
 * appears with the first node and goes in releaseResources(), so entry points check for it and do
 * nothing or answer a default without it. The tool manager outlives it and is handed the next one.
 */
#include "render/VellumItem.h"

#include "render/ExternalCommandsScope.h"
#include "render/GraphicsDevice.h"
#include "render/MouseInputEvent.h"
#include "render/PinchGestureEvent.h"
#include "render/VellumLogging.h"
#include "render/VellumMetaTypes.h"
#include "render/VellumNode.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "tools/DrawContext.h"
#include "tools/MagnifierLoupe.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"
#include "tools/SelectTransformTool.h"
#include "tools/ToolManager.h"

#include <QQuickWindow>
#include <QThread>
#include <QTimerEvent>
#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace LibVellum {

namespace {

// The canvas draws its buffers at twice the item's logical pixels.
constexpr float CanvasContentScale = 2.0f;
// Stands in the element id argument of snapshotOf() when no single photo is singled out;
// takeContentLayerSnapshot() passes a photo's own id there.
constexpr quint32 WholeView = 0xFFFFFFFFu;

Vector2 toVector(const QPointF &point)
{
    return Vector2(float(point.x()), float(point.y()));
}

QPointF toPoint(const Vector2 &vector)
{
    return QPointF(double(vector.x), double(vector.y));
}

// Runs function on object's thread and answers its result; a caller on another thread waits.
template <typename Function>
auto onThreadOf(QObject *object, Function function) -> decltype(function())
{
    // A blocking queued call to the current thread would wait for itself forever, so on the
    // object's own thread the function runs directly.
    if (QThread::currentThread() == object->thread())
        return function();
    decltype(function()) result;
    // Capturing locals by reference holds because the caller stays blocked until the lambda has
    // run. The object's thread must be processing events meanwhile: if it is itself waiting for
    // the caller, both hang.
    QMetaObject::invokeMethod(object, [&result, &function] { result = function(); },
                              Qt::BlockingQueuedConnection);
    return result;
}

QFuture<QImage> nullImage()
{
    // An already finished future, so a caller that waits for a refused snapshot gets its null
    // image at once.
    return QtFuture::makeReadyFuture(QImage());
}

} // namespace

VellumItem::VellumItem(QQuickItem *parent) : QQuickItem(parent)
{
    registerMetaTypes();
    // Without this flag the scene graph does not call updatePaintNode(), and the canvas stays
    // blank.
    setFlag(ItemHasContents);
    setSmooth(false);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Virtual dispatch in a constructor stops at this class, so a derived startCanvasTimer() is
    // not reached for the frame timer; it is for the long-press timers started later.
    m_frameTimerId = startCanvasTimer(FrameInterval);
}

VellumItem::~VellumItem()
{
    // The scene graph may still run the node's frame pass before it deletes the node.
    if (m_node)
        m_node->setEventProcessor(nullptr);
}

int VellumItem::startCanvasTimer(int interval)
{
    return startTimer(interval, Qt::CoarseTimer);
}

void VellumItem::stopCanvasTimer(int timerId)
{
    killTimer(timerId);
}

std::unique_ptr<ToolManager> VellumItem::createToolManager(const std::shared_ptr<DrawContext> &drawContext)
{
    return std::make_unique<ToolManager>(drawContext);
}

// Frames

void VellumItem::requestFrame()
{
    // update() asks for a frame now, and the flag makes the next tick ask for one more. A request
    // made before the draw context exists stays flagged until a tick finds one.
    m_frameRequested = true;
    update();
}

void VellumItem::requestVellumFrame()
{
    requestFrame();
}

void VellumItem::notifyViewBoundsChanged()
{
    requestFrame();
}

void VellumItem::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_frameTimerId) {
        frameTick();
    } else if (m_longPressTimerId != 0 && event->timerId() == m_longPressTimerId) {
        // The timer repeats, so it is stopped before the gesture is queued; otherwise one held
        // press would give a new gesture every 600 ms.
        stopCanvasTimer(m_longPressTimerId);
        m_longPressTimerId = 0;
        onPressAndHold(float(m_pressPosition.x()), float(m_pressPosition.y()));
    } else {
        QQuickItem::timerEvent(event);
    }
}

void VellumItem::frameTick()
{
    if (!m_drawContext) {
        // The next synchronisation starts the renderer, once there is something to draw with
        // and on; a canvas that cannot start it must not keep its window drawing.
        if (width() > 0.0 && height() > 0.0 && m_engine)
            update();
        return;
    }
    // Evaluated even when a frame is already requested, because needsRepaint() also records the
    // undo index and its answer becomes the new flag.
    const bool needed = needsRepaint();
    if (!needed && !m_frameRequested)
        return;
    // Keeps one trailing frame after the need ends. Tick 1 finds a need: flag set, update. Tick 2
    // finds none but sees the flag: flag cleared, update. Tick 3 returns without drawing.
    m_frameRequested = needed;
    update();
}

// Answers from the cheapest signs first and locks the scene last. An early true leaves the undo
// index unrecorded, so an edit made meanwhile is still noticed once the other reasons are gone.
bool VellumItem::needsRepaint()
{
    if (!m_inputQueue.empty() || m_viewChanged)
        return true;
    if ((m_magnifier && m_magnifier->isVisible()) || ToolManager::isMagnifierOpen()
        || MagnifierLoupe::anyExists())
        return true;
    if (m_drawContext->needsRedraw())
        return true;
    if (m_drawContext->renderPanelCount() == 0)
        return false;
    const std::shared_ptr<Scene> scene = m_drawContext->activeRenderPanel()->scene();
    if (!scene)
        return false;
    const SceneLock lock(scene);
    const int index = scene->undoStack()->index();
    // The recorded index starts at -1, so the first look at a scene whose index is 0 or more asks
    // for a frame. After that just a change of index does.
    if (index == m_lastUndoIndex)
        return false;
    m_lastUndoIndex = index;
    return true;
}

// Called during the scene graph's synchronisation, while the GUI thread is held, which is what
// lets it read and write the item's members. The returned node belongs to the scene graph.
QSGNode *VellumItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<VellumNode *>(oldNode);
    // Without the library's graphics device there is nothing to draw with.
    if (width() <= 0.0 || height() <= 0.0 || !m_engine || !GraphicsDevice::instance()) {
        // Returning null means the old node must be deleted here. The draw context and tool
        // manager stay, so a canvas that shrinks to nothing and grows again gets a new node over
        // the same editing state.
        delete node;
        m_node = nullptr;
        return nullptr;
    }

    QQuickWindow *const itemWindow = window();
    const ExternalCommandsScope external(itemWindow);
    // The scene graph's pointer decides, not the remembered one: if it comes without a node, a new
    // one is made even if m_node still held something.
    m_node = node;
    if (m_node)
        m_node->setWindow(itemWindow);
    else
        m_node = createNode();

    GraphicsDevice *device = GraphicsDevice::instance();
    if (m_drawContext && itemWindow) {
        const float ratio = float(itemWindow->effectiveDevicePixelRatio());
        if (m_drawContext->windowPixelRatio() != ratio)
            m_drawContext->setWindowPixelRatio(ratio);
        // Both holders are compared, because the device is reached through a shared instance and
        // can differ from this canvas's draw context. Either mismatch sets both again and rebuilds
        // the node for the scale.
        if (m_drawContext->contentScaleFactor() != CanvasContentScale
            || device->contentScale() != CanvasContentScale) {
            m_drawContext->setContentScaleFactor(CanvasContentScale);
            device->setContentScale(CanvasContentScale);
            Q_EMIT contentScaleFactorChanged();
            m_node->rebuildForContentScale();
            requestFrame();
        }
    }
    if (m_drawContext)
        updateGuiRectangles();

    m_node->setSize(QSize(int(width()), int(height())));
    m_node->updateGeometry();
    // The contents may have changed while size and geometry did not; without a dirty mark the
    // scene graph could take the node as unchanged and skip drawing it.
    m_node->markDirty(QSGNode::DirtyMaterial);

    if (m_drawContext) {
        const SceneView &view = m_drawContext->activeRenderPanel()->view();
        // zoomChanged also notifies viewPos, so emitting it at each synchronisation during easing
        // lets QML bindings follow the camera. m_viewChanged covers pans, which do not emit it
        // themselves.
        if (view.isMoving() || view.isZooming() || m_viewChanged) {
            Q_EMIT zoomChanged();
            m_viewChanged = false;
        }
    }
    return m_node;
}

// Draw context, tool manager and node have separate lifetimes, and each is made here only if
// absent. After releaseResources() the kept tool manager is pointed at the new context; after a
// lost node the context is reused too.
VellumNode *VellumItem::createNode()
{
    if (!m_drawContext) {
        m_drawContext = std::make_shared<DrawContext>(1);
        // The draw context announces views while it holds its panel or state mutex: the
        // reaction must come later.
        connect(m_drawContext.get(), &DrawContext::viewBoundsChanged, this,
                &VellumItem::notifyViewBoundsChanged, Qt::QueuedConnection);
        // A replaced node: the controllers keep the tool manager, which now edits this one.
        if (m_toolManager)
            m_toolManager->setDrawContext(m_drawContext);
    }
    if (!m_toolManager) {
        m_toolManager = createToolManager(m_drawContext);
        connect(m_toolManager.get(), &ToolManager::magnifierOpened, this,
                &VellumItem::magnifierOpened);
        connect(m_toolManager.get(), &ToolManager::magnifierDismissed, this,
                &VellumItem::magnifierDismissed);
        // The canvas's select tool starts a rubber band on empty canvas.
        const ToolManager::ToolList selectTools = m_toolManager->toolsOfType(SelectTransformTool::ToolType);
        // createToolManager() can be overridden with other tools, so a manager without a select
        // tool is accepted.
        if (!selectTools.empty()) {
            if (const auto select = std::dynamic_pointer_cast<SelectTransformTool>(selectTools.front()))
                select->setDefaultToolFlag(true);
        }
    }
    QQuickWindow *const itemWindow = window();
    m_drawContext->setWindowPixelRatio(itemWindow ? float(itemWindow->effectiveDevicePixelRatio())
                                                  : 1.0f);
    m_drawContext->setContentScaleFactor(CanvasContentScale);
    m_drawContext->setBufferScalingFactor(1.0f);
    Q_EMIT contentScaleFactorChanged();
    // The instance is used unchecked: updatePaintNode() has already returned if there is no
    // graphics device, and a new caller must make the same check.
    GraphicsDevice::instance()->setContentScale(CanvasContentScale);

    auto *node = new VellumNode;
    // The node keeps a plain pointer back to this item, which is why the destructor clears it on a
    // node that may live longer.
    node->setEventProcessor(this);
    node->setWindow(itemWindow);
    node->initialize(m_drawContext, QSize(int(width()), int(height())));
    node->setMultisampling(false);
    // Queued so that listeners run on the item's thread after this synchronisation, when m_node is
    // already assigned. Each new node announces itself, so rendererInitialized can arrive more
    // than once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT rendererInitialized();
            requestFrame();
        },
        Qt::QueuedConnection);
    return node;
}

void VellumItem::updateGuiRectangles()
{
    QList<QRectF> rectangles;
    // The pointers turn null when their items are destroyed, so a registered item may go away
    // without telling the canvas. The full list is rebuilt at each synchronisation, which drops
    // items that were hidden since.
    for (const QPointer<QQuickItem> &item : std::as_const(m_guiItems)) {
        if (!item || !item->isVisible() || item->opacity() <= 0.01)
            continue;
        const QRectF rectangle =
            item->mapRectToItem(this, QRectF(0.0, 0.0, item->width(), item->height()));
        if (!rectangle.isEmpty())
            rectangles.append(rectangle);
    }
    m_drawContext->setGuiRectangles(rectangles);
}

void VellumItem::releaseResources()
{
    // Rendering is switched off before the draw context goes, so the node is not asked to draw
    // while its context is being taken away.
    if (m_node)
        m_node->setRenderingEnabled(false);
    // The queued records point into the draw context that goes now.
    m_inputQueue.clear();
    // A press made with the old draw context must not become a gesture in the next one, which
    // could exist before the 600 ms are over.
    cancelLongPress();
    m_drawContext.reset();
    if (m_node) {
        m_node->releaseResources();
        // The scene graph deletes the node; nothing may reach it any more.
        m_node = nullptr;
    }
}

// Qt finds this slot by its name when the scene graph is invalidated, so renaming it would
// silently disconnect it. It forgets the node without deleting it, since the scene graph owns it.
void VellumItem::invalidateSceneGraph()
{
    m_node = nullptr;
}

void VellumItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The comparison is relative: 100 and 100.00000000001 count as equal, while a coordinate of 0
    // equals nothing but 0.
    const bool samePlace = qFuzzyCompare(newGeometry.x(), oldGeometry.x())
        && qFuzzyCompare(newGeometry.y(), oldGeometry.y());
    const bool sameSize = qFuzzyCompare(newGeometry.width(), oldGeometry.width())
        && qFuzzyCompare(newGeometry.height(), oldGeometry.height());
    if (!samePlace || !sameSize)
        Q_EMIT geometryWasChanged();
}

// Properties and settings

float VellumItem::contentScaleFactor() const
{
    return m_drawContext ? m_drawContext->contentScaleFactor() : 1.0f;
}

float VellumItem::bufferScalingFactor() const
{
    return m_node ? m_node->bufferScalingFactor() : 1.0f;
}

void VellumItem::setBufferScalingFactor(float factor)
{
    if (!m_node || !m_drawContext)
        return;
    const float previous = m_node->bufferScalingFactor();
    // Ignores relative changes up to about one in 100000: from 1 to 1.000005 the left side is 0.5
    // and the right side 1, so nothing happens.
    if (std::abs(previous - factor) * 100000.0f <= std::min(std::abs(previous), std::abs(factor)))
        return;
    m_node->setBufferScalingFactor(factor);
    const float contentScale = m_drawContext->contentScaleFactor();
    changeView([previous, factor, contentScale](SceneView &view) {
        // Going from factor 1 to 2 at content scale 2 hands scaleZoom() 0.5 / 2 + 1 = 1.25,
        // without animation.
        view.scaleZoom((previous / factor) / contentScale + 1.0f, false);
    });
}

float VellumItem::warpFactor() const
{
    return m_drawContext ? m_drawContext->warpFactor() : 1.0f;
}

void VellumItem::setWarpFactor(float factor)
{
    if (!m_drawContext)
        return;
    m_drawContext->setWarpFactor(factor);
    Q_EMIT warpFactorChanged();
}

void VellumItem::setMagnifier(QQuickItem *magnifier)
{
    m_magnifier = magnifier;
    Q_EMIT magnifierChanged();
}

void VellumItem::setEditingLocked(bool locked)
{
    // A lock stops new input but does not empty the queue: records already in it still reach the
    // tool manager. A long-press timer still running fires into onPressAndHold(), which refuses
    // it.
    m_editingLocked = locked;
    Q_EMIT editingLockedChanged();
}

void VellumItem::registerGUIRectangle(QQuickItem *item)
{
    // Registering an item twice would add its rectangle twice and double its connections.
    if (!item || m_guiItems.contains(item))
        return;
    m_guiItems.append(item);
    // A change merely asks for a frame; the rectangles are measured again in updateGuiRectangles()
    // during that frame's synchronisation, so several changes in a row cost one measurement.
    const auto frame = [this] { requestFrame(); };
    connect(item, &QQuickItem::xChanged, this, frame);
    connect(item, &QQuickItem::yChanged, this, frame);
    connect(item, &QQuickItem::widthChanged, this, frame);
    connect(item, &QQuickItem::heightChanged, this, frame);
    connect(item, &QQuickItem::visibleChanged, this, frame);
    connect(item, &QQuickItem::opacityChanged, this, frame);
    requestFrame();
}

void VellumItem::setActiveColor(const QColor &color)
{
    if (!m_drawContext)
        return;
    // The colour's own alpha is dropped: half-transparent red arrives as 1, 0, 0, 1.
    // setBackgroundColor() does pass the alpha on.
    m_drawContext->setActiveColor(float(color.redF()), float(color.greenF()),
                                  float(color.blueF()), 1.0f);
    requestFrame();
}

void VellumItem::setBackgroundColor(const QColor &color)
{
    if (!m_drawContext)
        return;
    m_drawContext->setBackgroundColor(Color4ub(quint8(color.red()), quint8(color.green()),
                                               quint8(color.blue()), quint8(color.alpha())));
    requestFrame();
}

void VellumItem::setDesktopOverlayMode(bool enabled)
{
    if (!m_drawContext)
        return;
    m_drawContext->setDesktopOverlayMode(enabled);
    requestFrame();
}

void VellumItem::setRenderingEnabled(bool enabled)
{
    if (!m_node)
        return;
    m_node->setRenderingEnabled(enabled);
    if (enabled)
        requestFrame();
}

QRectF VellumItem::nodeGeometry() const
{
    return QRectF(x(), y(), width(), height());
}

// Controllers

LockedScene VellumItem::lockedScene() const
{
    if (!m_drawContext)
        return LockedScene();
    return LockedScene(m_drawContext->activeRenderPanel()->scene());
}

void VellumItem::enqueueRenderTask(const RenderTask &task)
{
    if (!m_node) {
        // A task dropped here is not reported through renderTaskDone, so a controller must not
        // wait for that signal before the canvas has rendered.
        qCWarning(lcVellum) << "Render task" << task.type() << "dropped: the canvas has not rendered";
        return;
    }
    m_node->enqueueRenderTask(task);
    requestFrame();
}

void VellumItem::renderTaskFinished(const RenderTask &task)
{
    Q_EMIT renderTaskDone(task);
}

QFuture<QImage> VellumItem::snapshotOf(const QSize &size, float zoom,
                                       const QPointF &cameraPosition, float renderScale,
                                       quint32 elementId)
{
    if (!m_node || !m_drawContext)
        return nullImage();
    // The image comes from a later frame, and that frame needs the GUI thread to synchronise.
    // Blocking on the future in the GUI thread would hold up the very frame that fulfils it.
    requestFrame();
    return m_node->takeSnapshot(size, zoom, cameraPosition, renderScale, elementId);
}

QFuture<QImage> VellumItem::takeSnapshot(const QSize &size, float zoom,
                                         const QPointF &cameraPosition, float renderScale)
{
    // A caller on another thread is held only until the snapshot is ordered, not until it is
    // rendered; the returned future covers the rest.
    return onThreadOf(this, [&] {
        return snapshotOf(size, zoom, cameraPosition, renderScale, WholeView);
    });
}

QFuture<QImage> VellumItem::takeContentLayerSnapshot(const QSize &size, float zoom,
                                                     const QPointF &cameraPosition,
                                                     float renderScale, int photoTag)
{
    return onThreadOf(this, [&] {
        quint32 photoId = 0;
        {
            // The scene stays locked just long enough to find the photo and copy its id. The
            // handle's block ends before snapshotOf(), so the lock is not held while the node
            // takes the order.
            const LockedScene scene = lockedScene();
            const std::shared_ptr<ContentLayer> layer =
                scene.isEmpty() ? nullptr : scene->activeContentLayer();
            const std::shared_ptr<Sprite> photo = layer ? layer->photoByTag(photoTag) : nullptr;
            if (!photo)
                return nullImage();
            photoId = photo->elementId();
        }
        return snapshotOf(size, zoom, cameraPosition, renderScale, photoId);
    });
}

// Input

bool VellumItem::takesInput() const
{
    return m_drawContext && !m_editingLocked;
}

void VellumItem::queueInput(const std::shared_ptr<InputEvent> &event)
{
    m_inputQueue.push_back(event);
    requestFrame();
}

void VellumItem::queueMouse(float x, float y, int action, int button)
{
    // Callers have checked that the draw context exists. Records carry buffer pixels, not item
    // coordinates: at content scale 2 a press at (100, 50) is queued as (200, 100).
    const float scale = m_drawContext->contentScaleFactor();
    MouseInputEvent::Record record;
    record.position = Vector2(x * scale, y * scale);
    record.action = action;
    record.button = button;
    record.drawContext = m_drawContext;
    queueInput(std::make_shared<MouseInputEvent>(record));
}

void VellumItem::queuePinch(int state, float scale, const QPointF &centre)
{
    auto pinch = std::make_shared<PinchGestureEvent>(m_drawContext);
    pinch->setState(state);
    pinch->scale = scale;
    pinch->setPosition(toVector(centre) * m_drawContext->contentScaleFactor());
    queueInput(pinch);
}

void VellumItem::cancelLongPress()
{
    if (m_longPressTimerId == 0)
        return;
    stopCanvasTimer(m_longPressTimerId);
    m_longPressTimerId = 0;
}

void VellumItem::onPressed(float x, float y, int button)
{
    if (!takesInput())
        return;
    // What the user presses is what the last frame showed under the pointer: a view still
    // easing after a zoom, a fit or a page change stops where it is.
    stopViewEasing();
    queueMouse(x, y, MouseInputEvent::Press, button);
    // A press before the last release: its timer must not fire on its own.
    cancelLongPress();
    m_longPressTimerId = startCanvasTimer(LongPressInterval);
    // Stored in whole item pixels, unscaled, for the wander test in onPositionChanged() and as the
    // place of the long-press gesture.
    m_pressPosition = QPoint(int(x), int(y));
}

void VellumItem::onPositionChanged(float x, float y, int buttons)
{
    if (!takesInput())
        return;
    // A move carries one button, although several may be held: left wins over right, and
    // everything else, including a move with no button held, is sent as the middle button.
    int button = Qt::MiddleButton;
    if (buttons & Qt::LeftButton)
        button = Qt::LeftButton;
    else if (buttons & Qt::RightButton)
        button = Qt::RightButton;
    queueMouse(x, y, MouseInputEvent::Move, button);
    // Measured from the press, not from the previous move, so slow drifting adds up. After a press
    // at (100, 100), (104, 102) gives 6 and keeps the long press; (104, 103) gives 7 and cancels
    // it.
    const int wandered = std::abs(m_pressPosition.x() - int(x)) + std::abs(m_pressPosition.y() - int(y));
    if (wandered > LongPressSlop)
        cancelLongPress();
}

void VellumItem::onReleased(float x, float y, int button)
{
    if (!takesInput())
        return;
    queueMouse(x, y, MouseInputEvent::Release, button);
    cancelLongPress();
}

void VellumItem::onPressAndHold(float x, float y)
{
    if (!takesInput())
        return;
    auto gesture = std::make_shared<GestureEvent>(Qt::TapAndHoldGesture, m_drawContext);
    gesture->setState(Qt::GestureStarted);
    gesture->setPosition(Vector2(x, y) * m_drawContext->contentScaleFactor());
    queueInput(gesture);
}

void VellumItem::onPinchStarted(const QPointF &centre)
{
    if (takesInput())
        queuePinch(Qt::GestureStarted, 1.0f, centre);
}

void VellumItem::onPinchUpdated(float scale, const QPointF &centre)
{
    if (takesInput())
        queuePinch(Qt::GestureUpdated, scale, centre);
}

void VellumItem::onPinchFinished(const QPointF &centre)
{
    // The scale of 1 is a filler: zoomPinched() reads the scale for updates and not at the end.
    if (m_drawContext)
        queuePinch(Qt::GestureFinished, 1.0f, centre);
}

void VellumItem::onPanUpdated(float dx, float dy)
{
    if (!m_drawContext)
        return;
    const std::shared_ptr<RenderPanel> panel = m_drawContext->activeRenderPanel();
    SceneView view = panel->view();
    // Turns a pointer distance into scene units, negated so that the content follows the pointer:
    // dx = 10 at zoom 0.5 translates the camera by -5. The target zoom is used, so a pan during
    // easing is measured at the zoom it is heading for.
    const float zoom = view.targetZoom();
    view.translate(Vector2(-dx * zoom, -dy * zoom), true);
    panel->setView(view);
    // Leaves the zoomChanged signal to the next synchronisation, because a pinch calls this from
    // within the input pass.
    m_viewChanged = true;
    requestFrame();
}

void VellumItem::processInputEvents()
{
    while (!m_inputQueue.empty()) {
        const std::shared_ptr<InputEvent> event = m_inputQueue.front();
        // A handler's exception must not reach the scene graph's frame.
        try {
            // Tools get the first chance at a pinch. The cast to PinchGestureEvent relies on the
            // gesture type alone, so a record with Qt::PinchGesture must be of that class, as
            // queuePinch() makes it.
            const bool consumed = m_toolManager && m_toolManager->processEvent(event);
            if (!consumed && event->kind() == InputEvent::Gesture
                && static_cast<const GestureEvent &>(*event).gestureType() == Qt::PinchGesture)
                zoomPinched(static_cast<const PinchGestureEvent &>(*event));
        } catch (const std::exception &error) {
            qCWarning(lcVellum) << "Input record of kind" << event->kind()
                                << "dropped:" << error.what();
        }
        // Outside the try block, so a record whose handler threw is removed as well; otherwise the
        // loop would meet it again without end. Records that a handler appends are handled in this
        // same pass.
        m_inputQueue.pop_front();
    }
}

void VellumItem::zoomPinched(const PinchGestureEvent &event)
{
    if (!m_drawContext)
        return;
    const std::shared_ptr<RenderPanel> panel = m_drawContext->activeRenderPanel();
    const QPointF centre = toPoint(event.position());
    switch (event.state()) {
    case Qt::GestureStarted:
        panel->beginZoomInteraction();
        m_pinchStartZoom = panel->view().zoom();
        m_lastPinchCentre = centre;
        break;
    case Qt::GestureUpdated: {
        if (!qFuzzyCompare(centre.x(), m_lastPinchCentre.x())
            || !qFuzzyCompare(centre.y(), m_lastPinchCentre.y())) {
            // Both centres are in buffer pixels, since queuePinch() scaled them, so the pan gets
            // buffer pixels too.
            const QPointF delta = centre - m_lastPinchCentre;
            onPanUpdated(float(delta.x()), float(delta.y()));
            m_lastPinchCentre = centre;
        }
        // Read again after the pan: a copy taken before it would write the old position back and
        // undo the pan.
        SceneView view = panel->view();
        // The scale counts from the start of the pinch, not from the previous update, so it
        // divides the zoom stored at the start. Starting at 1, a scale of 2 gives 0.5, which shows
        // the scene larger.
        view.setZoom(m_pinchStartZoom / event.scale, true);
        panel->setView(view);
        break;
    }
    case Qt::GestureFinished:
    case Qt::GestureCanceled:
        panel->endZoomInteraction();
        break;
    default:
        break;
    }
}

// View navigation

void VellumItem::changeView(const std::function<void(SceneView &view)> &change)
{
    // Callers check the draw context first. The signal follows once the camera has changed, so a
    // handler that reads the view gets the new state.
    m_drawContext->changeActiveView(change);
    Q_EMIT zoomChanged();
    requestFrame();
}

void VellumItem::stopViewEasing()
{
    if (!m_drawContext)
        return;
    bool easing = false;
    // The lock covers just the check. changeView() takes the state mutex itself, so it is called
    // after this one is released, and a resting view costs neither a signal nor a frame.
    m_drawContext->withStateLocked([this, &easing] {
        const SceneView view = m_drawContext->activeRenderPanel()->view();
        easing = view.isMoving() || view.isZooming();
    });
    if (easing)
        changeView([](SceneView &view) { view.stopEasing(); });
}

void VellumItem::zoomAbsolute(float zoom, bool animated)
{
    if (m_drawContext)
        changeView([zoom, animated](SceneView &view) { view.setZoom(zoom, animated); });
}

void VellumItem::zoomAbsolute(float zoom)
{
    zoomAbsolute(zoom, true);
}

void VellumItem::zoomAbsoluteNormalized(float normalized)
{
    // With the limits 0.05 and 6, an input of 0.5 gives 0.5 * 5.95 + 0.05 = 3.025.
    zoomAbsolute(normalized * (SceneView::MaximumZoom - SceneView::MinimumZoom)
                     + SceneView::MinimumZoom,
                 true);
}

void VellumItem::zoomRelative(float factor, bool animated)
{
    if (m_drawContext)
        changeView([factor, animated](SceneView &view) { view.scaleZoom(factor, animated); });
}

void VellumItem::zoomRelative(float factor)
{
    zoomRelative(factor, true);
}

float VellumItem::curZoomActual() const
{
    // The zoom as it is at this moment. While a zoom eases it differs from zoomValue(), which
    // answers the zoom being approached.
    return m_drawContext ? m_drawContext->activeRenderPanel()->view().zoom() : 1.0f;
}

float VellumItem::zoomValue() const
{
    return m_drawContext ? m_drawContext->activeRenderPanel()->view().targetZoom() : 1.0f;
}

void VellumItem::setZoomValue(float zoom)
{
    zoomAbsolute(zoom, true);
}

QPointF VellumItem::viewPos() const
{
    return m_drawContext ? toPoint(m_drawContext->activeRenderPanel()->view().position())
                         : QPointF();
}

QPointF VellumItem::mapItemToScene(const QPointF &point) const
{
    if (!m_drawContext)
        return {};
    const SceneView &view = m_drawContext->activeRenderPanel()->view();
    // Item coordinates are scaled to buffer pixels before the camera maps them; mapSceneToItem()
    // undoes the steps in reverse order and divides last. Both must use the same scale to stay
    // inverse.
    return toPoint(view.viewToScene(toVector(point) * m_drawContext->contentScaleFactor()));
}

QPointF VellumItem::mapSceneToItem(const QPointF &point) const
{
    if (!m_drawContext)
        return {};
    const SceneView &view = m_drawContext->activeRenderPanel()->view();
    return toPoint(view.sceneToView(toVector(point)) / m_drawContext->contentScaleFactor());
}

std::shared_ptr<Sprite> VellumItem::fittingPhoto(const Scene &scene)
{
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    if (!layer)
        return {};
    const std::shared_ptr<Sprite> primary = layer->primaryPhoto();
    if (primary && primary->color().a != 0)
        return primary;
    // A transparent primary photo hands over to the secondary one, if that shows anything.
    const std::shared_ptr<Sprite> secondary = layer->secondaryPhoto();
    // If the secondary photo is absent or has no width, the primary is returned even when
    // transparent, so fitting still has something to measure. The result is null if there is no
    // primary either.
    return secondary && secondary->width() != 0 ? secondary : primary;
}

void VellumItem::zoomFitToView()
{
    if (!m_drawContext)
        return;
    AABB bounds;
    {
        // The bounds are copied out and the scene is unlocked before changeView() takes the state
        // mutex, so this method does not hold the two together.
        const LockedScene scene = lockedScene();
        const std::shared_ptr<Sprite> photo = scene.isEmpty() ? nullptr : fittingPhoto(*scene);
        if (!photo)
            return;
        bounds = photo->localBounds();
    }
    // Only the width decides.
    const float zoom =
        bounds.offset.x * 2.0f / (float(width()) * m_drawContext->contentScaleFactor());
    // The bounds hold half extents: a half width of 1000 in an item 500 wide at content scale 2
    // gives 2000 / 1000 = 2 scene units per buffer pixel.
    changeView([zoom, &bounds](SceneView &view) {
        view.setZoom(zoom, true);
        view.setPosition(bounds.center, true);
    });
}

QRectF VellumItem::sceneBounds() const
{
    const LockedScene scene = lockedScene();
    const std::shared_ptr<Sprite> photo = scene.isEmpty() ? nullptr : fittingPhoto(*scene);
    if (!photo)
        return QRectF(-500.0, -500.0, 1000.0, 1000.0);
    const AABB bounds = photo->localBounds();
    const double w = double(bounds.offset.x) * 2.0;
    const double h = double(bounds.offset.y) * 2.0;
    // Built around the origin from the size alone; the photo's centre is not added. Half extents
    // of 1000 and 750 give (-1000, -750) with size 2000 by 1500.
    return QRectF(-w / 2.0, -h / 2.0, w, h);
}

void VellumItem::setPhotoRotation(float degrees)
{
    const LockedScene scene = lockedScene();
    const std::shared_ptr<ContentLayer> layer = scene.isEmpty() ? nullptr : scene->activeContentLayer();
    const std::shared_ptr<Sprite> photo = layer ? layer->primaryPhoto() : nullptr;
    if (!photo)
        return;
    // The sprite's angle is in radians and a quarter turn behind the argument: 90 degrees gives 0,
    // and 180 gives half of pi. The scene stays locked until the method returns, since the photo
    // belongs to it.
    photo->setAngle((degrees - 90.0f) * std::numbers::pi_v<float> / 180.0f);
    requestFrame();
}

void VellumItem::setSecondaryPhotoAlpha(float alpha)
{
    const LockedScene scene = lockedScene();
    const std::shared_ptr<ContentLayer> layer = scene.isEmpty() ? nullptr : scene->activeContentLayer();
    const std::shared_ptr<Sprite> photo = layer ? layer->secondaryPhoto() : nullptr;
    if (!photo)
        return;
    // Written so that NaN, like anything below 0, gives 0.
    const auto value = quint8(alpha > 0.0f ? std::min(alpha, 1.0f) * 255.0f : 0.0f);
    // Colour and alpha fade together, as each channel gets the same value. The fraction is cut
    // off, not rounded: an alpha of 0.5 gives 127.
    photo->setColor(Color4ub(value, value, value, value));
    requestFrame();
}

// The magnifier item

void VellumItem::showMagnifierAt(const QPointF &scenePosition)
{
    if (m_editingLocked || !m_magnifier)
        return;
    // From here on needsRepaint() answers true at each tick, so the canvas keeps drawing until the
    // magnifier is hidden. The item's top left corner is put at the mapped point.
    m_magnifier->setVisible(true);
    const QPointF position = mapSceneToItem(scenePosition);
    m_magnifier->setX(position.x());
    m_magnifier->setY(position.y());
}

void VellumItem::activateMagnifier(const QPointF &scenePosition)
{
    showMagnifierAt(scenePosition);
}

void VellumItem::updateMagnifierPosition(const QPointF &scenePosition)
{
    showMagnifierAt(scenePosition);
}

void VellumItem::deactivateMagnifier()
{
    if (!m_editingLocked && m_magnifier)
        m_magnifier->setVisible(false);
}

} // namespace LibVellum
