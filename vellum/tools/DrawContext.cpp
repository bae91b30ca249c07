#include "tools/DrawContext.h"

#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/VellumLogging.h"
#include "render/VellumMetaTypes.h"
#include "scene/ContentLayer.h"
#include "scene/Math.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Vec3.h"
#include "tools/RenderPanel.h"

#include <QHash>
#include <QOpenGLExtraFunctions>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace LibVellum {

DrawContext::DrawContext(int sampleCount)
    : m_pickingBuffer(RenderBuffer::createColorDepth(PickBufferSize, PickBufferSize))
    , m_sampleCount(sampleCount)
{
    registerMetaTypes();
}

DrawContext::~DrawContext() = default;

std::shared_ptr<RenderPanel> DrawContext::activeRenderPanel()
{
    if (m_panels.isEmpty()) {
        addRenderPanel(std::make_shared<RenderPanel>());
        m_activePanelIndex = 0;
    } else if (m_activePanelIndex < 0 || m_activePanelIndex >= m_panels.size()) {
        m_activePanelIndex = 0;
    }
    return m_panels.at(m_activePanelIndex);
}

void DrawContext::setActiveRenderPanelIndex(int index)
{
    if (index >= 0 && index < m_panels.size())
        m_activePanelIndex = index;
}

std::shared_ptr<RenderPanel> DrawContext::renderPanel(int index) const
{
    if (index < 0 || index >= m_panels.size()) {
        qCWarning(lcVellum) << "No render panel" << index << "of" << m_panels.size();
        return {};
    }
    return m_panels.at(index);
}

void DrawContext::addRenderPanel(const std::shared_ptr<RenderPanel> &panel)
{
    if (!panel)
        return;
    const QMutexLocker locker(&m_panelMutex);
    m_panels.append(panel);
    connectPanel(panel.get());
}

void DrawContext::setRenderPanel(const std::shared_ptr<RenderPanel> &panel, int index)
{
    if (!panel)
        return;
    const QMutexLocker locker(&m_panelMutex);
    if (index < 0 || index >= m_panels.size()) {
        qCWarning(lcVellum) << "No render panel" << index << "to replace of" << m_panels.size();
        return;
    }
    const std::shared_ptr<RenderPanel> previous = m_panels.at(index);
    m_panels[index] = panel;
    if (previous != panel && !m_panels.contains(previous))
        disconnect(previous.get(), &RenderPanel::viewBoundsChanged, this, nullptr);
    connectPanel(panel.get());
}

void DrawContext::removeRenderPanel(int index)
{
    const QMutexLocker locker(&m_panelMutex);
    if (index < 0 || index >= m_panels.size())
        return;
    const std::shared_ptr<RenderPanel> removed = m_panels.takeAt(index);
    if (!m_panels.contains(removed))
        disconnect(removed.get(), &RenderPanel::viewBoundsChanged, this, nullptr);
}

void DrawContext::setPanelView(int index, const Vector2 &position, float zoom)
{
    const QMutexLocker locker(&m_panelMutex);
    if (index < 0 || index >= m_panels.size())
        return;
    const std::shared_ptr<RenderPanel> panel = m_panels.at(index);
    SceneView view = panel->view();
    view.setPosition(position, true);
    view.setZoom(zoom, true);
    panel->setView(view);
}

void DrawContext::changeActiveView(const std::function<void(SceneView &view)> &change)
{
    const QMutexLocker locker(&m_stateMutex);
    const std::shared_ptr<RenderPanel> panel = activeRenderPanel();
    SceneView view = panel->view();
    change(view);
    panel->setView(view);
}

void DrawContext::withStateLocked(const std::function<void()> &work) const
{
    const QMutexLocker locker(&m_stateMutex);
    work();
}

void DrawContext::connectPanel(RenderPanel *panel)
{
    // One relay per panel, however often the panel is installed again.
    disconnect(panel, &RenderPanel::viewBoundsChanged, this, nullptr);
    connect(panel, &RenderPanel::viewBoundsChanged, this,
            [this, panel] { Q_EMIT viewBoundsChanged(panel); });
}

template <typename T>
T DrawContext::lockedValue(const T &field) const
{
    const QMutexLocker locker(&m_stateMutex);
    return field;
}

template <typename T>
T DrawContext::storeLocked(T &field, T value)
{
    const QMutexLocker locker(&m_stateMutex);
    field = value;
    return field;
}

Color4ub DrawContext::activeColor() const
{
    return lockedValue(m_activeColor);
}

void DrawContext::setActiveColor(float r, float g, float b, float a)
{
    // Written so that NaN, like anything below 0, stores 0.
    const auto channel = [](float value) {
        return quint8(value > 0.0f ? std::min(value, 1.0f) * 255.0f : 0.0f);
    };
    storeLocked(m_activeColor, Color4ub(channel(r), channel(g), channel(b), channel(a)));
    Q_EMIT activeColorChanged(QColor::fromRgbF(r, g, b, a));
}

float DrawContext::brushRadius() const
{
    return lockedValue(m_brushRadius);
}

void DrawContext::setBrushRadius(float radius)
{
    Q_EMIT brushRadiusChanged(storeLocked(m_brushRadius, radius));
}

int DrawContext::lineStyle() const
{
    return lockedValue(m_lineStyle);
}

void DrawContext::setLineStyle(int style)
{
    Q_EMIT lineStyleChanged(storeLocked(m_lineStyle, style));
}

namespace {

// Depth first, each element before its children. A frame leaves an inactive element and all
// below it as they are, so nothing pending there can come to rest by drawing.
bool hasPendingSprite(const SceneElement::Pointer &element)
{
    if (!element->isActive())
        return false;
    if (const auto *sprite = qobject_cast<const Sprite *>(element.get());
        sprite && sprite->hasPendingVisualChange())
        return true;
    const SceneElement::List children = element->children();
    return std::any_of(children.cbegin(), children.cend(), hasPendingSprite);
}

} // namespace

bool DrawContext::needsRedraw()
{
    const QMutexLocker stateLocker(&m_stateMutex);
    const QMutexLocker panelLocker(&m_panelMutex);
    quint64 selectionRevision = 0;
    for (const std::shared_ptr<RenderPanel> &panel : std::as_const(m_panels)) {
        const SceneView &view = panel->view();
        if (view.isMoving() || view.isZooming() || view.isZoomInteractionActive())
            return true;
        const std::shared_ptr<Scene> scene = panel->scene();
        if (!scene)
            continue;
        const SceneLock lock(scene);
        selectionRevision = std::max(selectionRevision, scene->selectionRevision());
        // The active content layer's elements are part of its subtree.
        for (int i = 0; i < scene->contentLayerCount(); ++i) {
            if (hasPendingSprite(scene->contentLayerAt(i)))
                return true;
        }
    }
    // The selection outline moves on with the frames drawn anyway; a selection alone asks for a
    // frame only until one has shown it, or a redrawn whole canvas every frame would keep a
    // machine busy while nothing happens.
    return selectionRevision != m_drawnSelectionRevision;
}

// Frames

namespace {

// Mask pixels around the selection's own that its outline passes read or write.
constexpr int SelectionEdgeReach = 3;

Matrix4 unitSquareProjection()
{
    Matrix4 projection;
    Matrix4::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, projection);
    return projection;
}

// The unit quad at the start of the shared vertex buffer covers the whole target under
// unitSquareProjection().
void drawFullTargetQuad(GraphicsDevice *device, const std::shared_ptr<Texture2D> &texture)
{
    Meshing::bindBuffer(Meshing::sharedVertexBuffer());
    device->setProjectionMatrix(unitSquareProjection());
    device->setViewMatrix(Matrix4());
    device->setTexture0(texture);
    device->shaders()->drawTextured(GL_TRIANGLE_STRIP, 0, 4);
    device->setTexture0(nullptr);
}

// A panel's rectangle runs top-down in the item, GL's viewport bottom-up in the target: the
// panel at the top of the item takes the target's top rows.
QRect panelViewport(const RenderPanel &panel, float contentScale, const RenderBuffer *target)
{
    const QRect rect = panel.rect();
    const int top = int(float(rect.y()) * contentScale);
    const int height = int(float(rect.height()) * contentScale);
    const int y = target ? target->height() - top - height : top;
    return QRect(int(float(rect.x()) * contentScale), y, int(float(rect.width()) * contentScale),
                 height);
}

// Whether the selection mask's drawing of element, or of a child it draws, may reach area: the
// walk of Scene::drawSelectionMask(), asking each element what its pick drawing may reach.
bool selectionMaskMayReach(const SceneElement::Pointer &element, int space,
                           const SceneElement::PickArea &area)
{
    if (!element->isActive() || element->drawSpace() != space || !element->isSelectable())
        return false;
    if (element->canReachPickArea(area))
        return true;
    const SceneElement::List children = element->children();
    return std::any_of(children.cbegin(), children.cend(), [space, &area](const auto &child) {
        return selectionMaskMayReach(child, space, area);
    });
}

// The columns x0 .. x1 - 1 and rows y0 .. y1 - 1 of a mask of width x height pixels, drawn
// through projection, outside which the selection of scene leaves the mask empty: the largest
// strips along each edge that no selected element may reach. Empty when none may reach the mask
// at all. pixelSize is the scene size of a mask pixel.
QRect selectionMaskRegion(const Scene &scene, const Matrix4 &projection, int width, int height,
                          float pixelSize)
{
    Matrix4 toScene;
    if (!Matrix4::invert(projection, toScene))
        return QRect(0, 0, width, height);
    const auto scenePoint = [&](int x, int y) {
        Vector2 point;
        Matrix4::transformPoint(Vector2(2.0f * float(x) / float(width) - 1.0f,
                                        2.0f * float(y) / float(height) - 1.0f),
                                toScene, point);
        return point;
    };
    const SceneElement::List selection = scene.selection();
    // Whether anything selected may reach the mask pixels x0 .. x1 - 1, y0 .. y1 - 1.
    const auto reachable = [&](int x0, int y0, int x1, int y1) {
        if (x1 <= x0 || y1 <= y0)
            return false;
        const Vector2 a = scenePoint(x0, y0);
        const Vector2 b = scenePoint(x1, y1);
        SceneElement::PickArea area;
        area.bounds.valid = true;
        area.bounds.center = (a + b) * 0.5f;
        area.bounds.offset = Vector2(std::abs(b.x - a.x), std::abs(b.y - a.y)) * 0.5f;
        area.pixelSize = pixelSize;
        return std::any_of(selection.cbegin(), selection.cend(), [&area](const auto &element) {
            return selectionMaskMayReach(element, SceneSpace, area);
        });
    };
    if (!reachable(0, 0, width, height))
        return {};
    // The largest count of columns or rows from an edge that nothing reaches.
    const auto freeFromEdge = [](int size, const std::function<bool(int)> &reachesFirst) {
        int low = 0;
        int high = size;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (reachesFirst(middle))
                high = middle - 1;
            else
                low = middle;
        }
        return low;
    };
    const int left = freeFromEdge(width, [&](int n) { return reachable(0, 0, n, height); });
    const int right =
        freeFromEdge(width, [&](int n) { return reachable(width - n, 0, width, height); });
    const int bottom = freeFromEdge(height, [&](int n) { return reachable(0, 0, width, n); });
    const int top =
        freeFromEdge(height, [&](int n) { return reachable(0, height - n, width, height); });
    return QRect(QPoint(left, bottom), QPoint(width - right - 1, height - top - 1));
}

// Scissors the draws that follow to rect, or lets them cover the whole target again for an
// invalid rect.
void scissorTo(GraphicsDevice *device, const QRect &rect)
{
    device->setPendingRaster(rect.isValid() ? RasterScissor : RasterDefault);
    if (rect.isValid())
        device->functions()->glScissor(rect.x(), rect.y(), rect.width(), rect.height());
}

} // namespace

void DrawContext::resize(int width, int height)
{
    const QMutexLocker locker(&m_stateMutex);
    m_canvasBuffer.reset();
    m_multisampledBuffer.reset();
    m_overlayBuffer.reset();
    m_selectionMaskBuffer.reset();
    m_selectionOutlineBuffer.reset();

    const int bufferWidth = std::max(int(m_contentScaleFactor * float(width)), 0);
    const int bufferHeight = std::max(int(m_contentScaleFactor * float(height)), 0);
    if (m_sampleCount >= 2)
        m_multisampledBuffer =
            RenderBuffer::createMultisampled(bufferWidth, bufferHeight, m_sampleCount);
    m_canvasBuffer = RenderBuffer::createTextureDepth(bufferWidth, bufferHeight, FilterLinear);
    m_overlayBuffer = RenderBuffer::createTextureDepth(bufferWidth, bufferHeight, FilterLinear);
    // The render node shows the canvas texture before the first frame binds it.
    if (m_sampleCount < 2)
        m_canvasBuffer->create();
}

void DrawContext::drawPanel(const std::shared_ptr<RenderPanel> &panel)
{
    const QRect viewport = panelViewport(*panel, m_contentScaleFactor, m_canvasBuffer.get());
    if (GraphicsDevice *device = GraphicsDevice::instance())
        device->setViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
    panel->updateView(float(viewport.width()), float(viewport.height()), m_renderScale);

    const float halfWidth = float(viewport.width()) * 0.5f * m_renderScale;
    const float halfHeight = float(viewport.height()) * 0.5f * m_renderScale;
    Matrix4::ortho(-halfWidth, halfWidth, halfHeight, -halfHeight, -1.0f, 1.0f, m_screenProjection);
    // Scene y grows downwards on the screen.
    const SceneView &view = panel->view();
    const Vector2 centre = view.position();
    const float zoom = view.zoom();
    Matrix4::ortho(centre.x - halfWidth * zoom, centre.x + halfWidth * zoom,
                   centre.y + halfHeight * zoom, centre.y - halfHeight * zoom, -1.0f, 5000.0f,
                   m_sceneProjection);

    if (const std::shared_ptr<Scene> scene = panel->scene()) {
        const SceneLock lock(scene);
        scene->draw(this, panel);
    }
}

void DrawContext::render()
{
    QMutexLocker stateLocker(&m_stateMutex);
    const QMutexLocker panelLocker(&m_panelMutex);
    GraphicsDevice *device = GraphicsDevice::instance();
    // Before the first resize there is nothing to draw into.
    if (m_panels.isEmpty() || !device || !m_canvasBuffer)
        return;

    m_selectionPhase = Math::wrapAngle(m_selectionPhase + 1.0f / 180.0f);
    bool outline = false;
    // The outline's mask pixels, in GL's bottom-up rows.
    QRect outlineRegion;
    quint64 drawnSelectionRevision = 0;
    for (const std::shared_ptr<RenderPanel> &panel : std::as_const(m_panels)) {
        const std::shared_ptr<Scene> scene = panel->scene();
        if (!scene)
            continue;
        const SceneLock lock(scene);
        scene->setDrawContext(this);
        drawnSelectionRevision = std::max(drawnSelectionRevision, scene->selectionRevision());
        if (scene->selection().isEmpty())
            m_selectionPhase = 0.0f;
        else
            outline = true;
        // The loupe shows the picture without the highlight.
        const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
        if (layer && !layer->childrenOfType(MagnifierLoupeType).isEmpty())
            outline = false;
    }
    m_drawnSelectionRevision = drawnSelectionRevision;

    const int canvasWidth = m_canvasBuffer->width();
    const int canvasHeight = m_canvasBuffer->height();
    const int maskWidth = canvasWidth / 2;
    const int maskHeight = canvasHeight / 2;
    // A canvas below 2 x 2 pixels has no room for the half-size outline.
    if (maskWidth < 1 || maskHeight < 1)
        outline = false;
    if (outline) {
        if (!m_selectionMaskBuffer) {
            m_selectionMaskBuffer =
                RenderBuffer::createTextureDepth(maskWidth, maskHeight, FilterLinear);
        }
        if (!m_selectionOutlineBuffer) {
            m_selectionOutlineBuffer =
                RenderBuffer::createTexture(maskWidth, maskHeight, FilterLinear);
        }
        device->bindRenderTarget(m_selectionMaskBuffer.get());
        device->setClearColor(Color4ub(0, 0, 0, 0));
        device->clear();

        m_selectionPassScale = float(maskWidth) / float(canvasWidth);
        const float renderScale = m_renderScale;
        m_renderScale = float(canvasWidth) / float(maskWidth);
        // The outline passes below cover only the mask pixels a selection may light: outside
        // them the mask stays empty, its edges nothing and the overlay leaves the frame alone,
        // and across a whole large canvas the two passes cost a software renderer more than
        // the rest of the frame.
        QRect maskRegion;
        for (const std::shared_ptr<RenderPanel> &panel : std::as_const(m_panels)) {
            const std::shared_ptr<Scene> scene = panel->scene();
            if (!scene)
                continue;
            const SceneLock lock(scene);
            if (scene->selection().isEmpty())
                continue;
            device->setPendingBlend(BlendOpaque);
            device->setPendingDepthStencil(DepthStencilDefault);
            device->setProjectionMatrix(m_sceneProjection);
            device->setViewMatrix(Matrix4());
            scene->drawSelectionMask(SceneSpace);
            maskRegion |= selectionMaskRegion(*scene, m_sceneProjection, maskWidth, maskHeight,
                                              panel->view().zoom() * m_renderScale);
        }
        m_renderScale = renderScale;
        m_selectionPassScale = 1.0f;
        // The edge pass reads up to one and a half mask pixels around each pixel, and the
        // overlay samples the outline between two mask pixels.
        if (!maskRegion.isEmpty()) {
            outlineRegion = maskRegion.adjusted(-SelectionEdgeReach, -SelectionEdgeReach,
                                                SelectionEdgeReach, SelectionEdgeReach)
                                .intersected(QRect(0, 0, maskWidth, maskHeight));
        }
        outline = !outlineRegion.isEmpty();
    }
    if (outline) {
        // The mask's edges, striped and moving with the phase.
        const float edge = m_contentScaleFactor != 1.0f ? 1.5f : 0.75f;
        const Vec3 parameter(edge / float(maskWidth), edge / float(maskHeight), m_selectionPhase);
        Meshing::bindBuffer(Meshing::sharedVertexBuffer());
        device->setPendingBlend(BlendOpaque);
        device->setPendingDepthStencil(DepthStencilDefault);
        const Color4ub color = device->color();
        device->setColor(Color4ub::White);
        device->setTexture0(m_selectionMaskBuffer->texture());
        device->bindRenderTarget(m_selectionOutlineBuffer.get());
        device->clear();
        device->setProjectionMatrix(unitSquareProjection());
        device->setViewMatrix(Matrix4());
        scissorTo(device, outlineRegion);
        device->shaders()->drawStripes(GL_TRIANGLE_STRIP, 0, 4, parameter);
        scissorTo(device, QRect());
        device->setColor(color);
        device->setTexture0(nullptr);
    }
    stateLocker.unlock();

    RenderBuffer *frameTarget = m_canvasBuffer.get();
    if (m_desktopOverlayMode)
        frameTarget = m_overlayBuffer.get();
    else if (m_multisampledBuffer)
        frameTarget = m_multisampledBuffer.get();
    device->bindRenderTarget(frameTarget);
    device->setClearColor(m_backgroundColor);
    device->clear();

    for (const std::shared_ptr<RenderPanel> &panel : std::as_const(m_panels)) {
        const std::shared_ptr<Scene> scene = panel->scene();
        if (!scene)
            continue;
        const SceneLock lock(scene);
        drawPanel(panel);
        // Effects may have bound their own targets, which resets the viewport.
        const QRect viewport = panelViewport(*panel, m_contentScaleFactor, frameTarget);
        device->bindRenderTarget(frameTarget);
        device->setViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
        device->setPendingBlend(BlendAlpha);
        device->setPendingDepthStencil(DepthTestWrite);
        device->setProjectionMatrix(m_sceneProjection);
        device->setViewMatrix(Matrix4());
        scene->drawElementsOfSpace(SceneSpace, frameTarget);
        if (m_desktopOverlayMode) {
            device->bindRenderTarget(frameTarget);
            device->setViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
            device->setPendingBlend(BlendAlpha);
            device->setPendingDepthStencil(DepthStencilDefault);
            device->setProjectionMatrix(m_screenProjection);
            device->setViewMatrix(Matrix4());
            scene->drawElementsOfSpace(DeviceSpace, frameTarget);
        }
    }

    // The overlays below cover the whole frame, whatever viewport the last panel left.
    if (outline) {
        device->bindRenderTarget(frameTarget);
        device->setViewport(0, 0, frameTarget->width(), frameTarget->height());
        const Color4ub color = device->color();
        device->setColor(Color4ub(103, 253, 247, 200));
        device->setPendingBlend(BlendPremultiplied);
        device->setPendingDepthStencil(DepthStencilDefault);
        // The outline's pixels on the frame, and the frame pixels that sample them.
        const float scaleX = float(frameTarget->width()) / float(maskWidth);
        const float scaleY = float(frameTarget->height()) / float(maskHeight);
        const QRect frameRegion(
            QPoint(int(std::floor(float(outlineRegion.left()) * scaleX)) - 1,
                   int(std::floor(float(outlineRegion.top()) * scaleY)) - 1),
            QPoint(int(std::ceil(float(outlineRegion.right() + 1) * scaleX)) + 1,
                   int(std::ceil(float(outlineRegion.bottom() + 1) * scaleY)) + 1));
        scissorTo(device, frameRegion.intersected(QRect(0, 0, frameTarget->width(),
                                                        frameTarget->height())));
        drawFullTargetQuad(device, m_selectionOutlineBuffer->texture());
        scissorTo(device, QRect());
        device->setColor(color);
    }

    if (m_desktopOverlayMode) {
        // The overlay replaces the canvas, transparency included.
        RenderBuffer *canvas =
            m_multisampledBuffer ? m_multisampledBuffer.get() : m_canvasBuffer.get();
        device->bindRenderTarget(canvas);
        device->setViewport(0, 0, canvas->width(), canvas->height());
        const Color4ub color = device->color();
        device->setColor(Color4ub::White);
        device->setPendingBlend(BlendOpaque);
        device->setPendingDepthStencil(DepthStencilDefault);
        drawFullTargetQuad(device, m_overlayBuffer->texture());
        device->setColor(color);
    } else {
        // Whatever the background's alpha, the canvas is opaque.
        device->bindRenderTarget(frameTarget);
        device->setColorMask(false, false, false, true);
        device->setClearColor(Color4ub(0, 0, 0, 255));
        device->clearWithFlags(GL_COLOR_BUFFER_BIT);
        device->setColorMask(true, true, true, true);
        device->setClearColor(m_backgroundColor);
    }
}

std::unique_ptr<RenderBuffer> DrawContext::exchangeCanvasBuffer(std::unique_ptr<RenderBuffer> buffer)
{
    const QMutexLocker locker(&m_stateMutex);
    std::swap(m_canvasBuffer, buffer);
    return buffer;
}

std::unique_ptr<RenderBuffer>
DrawContext::exchangeMultisampledBuffer(std::unique_ptr<RenderBuffer> buffer)
{
    const QMutexLocker locker(&m_stateMutex);
    std::swap(m_multisampledBuffer, buffer);
    return buffer;
}

QByteArray DrawContext::readPixels()
{
    const QMutexLocker locker(&m_stateMutex);
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || !m_canvasBuffer)
        return {};
    const int width = m_canvasBuffer->width();
    const int height = m_canvasBuffer->height();
    QByteArray bytes(qsizetype(width) * height * 4, '\0');
    // Exactly the canvas size, whatever the bound target's: the array holds no more.
    device->functions()->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                                      bytes.data());
    return bytes;
}

namespace {

// Lends a buffer the draw context does not own to one of its buffer slots for a scope, and puts
// the slot's own buffer back afterwards.
class BufferLoan
{
public:
    BufferLoan(std::unique_ptr<RenderBuffer> &slot, RenderBuffer *lent)
        : m_slot(slot), m_own(std::move(slot))
    {
        m_slot.reset(lent);
    }
    ~BufferLoan()
    {
        (void)m_slot.release();
        m_slot = std::move(m_own);
    }
    BufferLoan(const BufferLoan &) = delete;
    BufferLoan &operator=(const BufferLoan &) = delete;

private:
    std::unique_ptr<RenderBuffer> &m_slot;
    std::unique_ptr<RenderBuffer> m_own;
};

// Shows a sprite opaque white while it lives, then gives it its colour back.
class WhiteSpriteScope
{
public:
    explicit WhiteSpriteScope(const std::shared_ptr<SceneElement> &element)
        : m_sprite(std::dynamic_pointer_cast<Sprite>(element))
    {
        if (!m_sprite)
            return;
        m_color = m_sprite->color();
        m_sprite->setColor(Color4ub::White);
    }
    ~WhiteSpriteScope()
    {
        if (m_sprite)
            m_sprite->setColor(m_color);
    }
    WhiteSpriteScope(const WhiteSpriteScope &) = delete;
    WhiteSpriteScope &operator=(const WhiteSpriteScope &) = delete;

private:
    std::shared_ptr<Sprite> m_sprite;
    Color4ub m_color;
};

bool hasDrawSpace(int drawSpaces)
{
    return drawSpaces & (DrawContext::SceneSpaceBit | DrawContext::ViewSpaceBit);
}

QByteArray zeroImage(int width, int height)
{
    return QByteArray(qsizetype(std::max(width, 0)) * std::max(height, 0) * 4, '\0');
}

// The offscreen pass of one element: drawn when it is active and of the pass's space.
std::function<void(Scene &, int)> elementPass(const std::shared_ptr<SceneElement> &element,
                                              RenderBuffer *target)
{
    return [element, target](Scene &, int space) {
        if (element && element->isActive() && element->drawSpace() == space)
            element->render(target);
    };
}

QByteArray readTarget(GraphicsDevice *device, RenderBuffer *target)
{
    device->bindRenderTarget(target);
    QByteArray bytes(qsizetype(target->width()) * target->height() * 4, '\0');
    device->readPixels(GL_RGBA, bytes.data());
    return bytes;
}

} // namespace

void DrawContext::renderPanelsOffscreen(const Vector2 &position, float zoom, RenderBuffer *target,
                                        Color4ub clearColor, int drawSpaces,
                                        const std::function<void(Scene &, int)> &drawSpace)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    device->bindRenderTarget(target);
    device->setClearColor(clearColor);
    device->clear();
    device->setClearColor(Color4ub(0, 0, 0, 0));

    for (int i = 0; i < m_panels.size();) {
        const std::shared_ptr<RenderPanel> source = m_panels.at(i);
        const std::shared_ptr<Scene> scene = source->scene();
        if (!scene) {
            // The next panel moves into this index.
            removeRenderPanel(i);
            continue;
        }
        // The panel keeps its share of the canvas in the target. Before the first resize a
        // panel covers the target: its viewport is its rectangle times the content scale.
        const qreal wholeTarget = m_contentScaleFactor > 0.0f ? 1.0 / m_contentScaleFactor : 1.0;
        QRectF share(0.0, 0.0, wholeTarget, wholeTarget);
        if (m_canvasBuffer && m_canvasBuffer->width() > 0 && m_canvasBuffer->height() > 0) {
            const QRect rect = source->rect();
            const qreal width = m_canvasBuffer->width();
            const qreal height = m_canvasBuffer->height();
            share = QRectF(rect.x() / width, rect.y() / height, rect.width() / width,
                           rect.height() / height);
        }
        auto panel = std::make_shared<RenderPanel>(*source);
        panel->setTag(-1);
        panel->setRect(QRect(int(target->width() * share.x()), int(target->height() * share.y()),
                             int(target->width() * share.width()),
                             int(target->height() * share.height())));

        m_activePanelIndex = i;
        m_offscreen = true;
        {
            const BufferLoan canvas(m_canvasBuffer, target);
            const BufferLoan multisampled(m_multisampledBuffer, nullptr);
            SceneView view = panel->view();
            view.setPosition(position, false);
            view.setZoom(zoom, false);
            panel->setView(view);
            drawPanel(panel);

            const SceneLock lock(scene);
            if (drawSpaces & SceneSpaceBit) {
                device->setPendingBlend(BlendAlpha);
                device->setPendingDepthStencil(DepthTestWrite);
                device->setProjectionMatrix(m_sceneProjection);
                device->setViewMatrix(Matrix4());
                drawSpace(*scene, SceneSpace);
            }
            if (drawSpaces & ViewSpaceBit) {
                device->setPendingBlend(BlendAlpha);
                device->setPendingDepthStencil(DepthStencilDefault);
                device->setProjectionMatrix(m_screenProjection);
                device->setViewMatrix(Matrix4());
                drawSpace(*scene, DeviceSpace);
            }
        }
        m_offscreen = false;
        ++i;
    }
}

QByteArray DrawContext::renderPanelToImage(const Vector2 &position, float zoom,
                                           RenderBuffer *target,
                                           const std::shared_ptr<SceneElement> &element,
                                           Color4ub clearColor, int drawSpaces)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || !target) {
        qCWarning(lcVellum, "An offscreen image needs the graphics device and a target");
        return {};
    }
    RenderBuffer *previous = device->currentRenderTarget();
    renderPanelsOffscreen(position, zoom, target, clearColor, drawSpaces,
                          elementPass(element, target));
    const QByteArray bytes = readTarget(device, target);
    device->bindRenderTarget(previous);
    return bytes;
}

void DrawContext::renderPanelsInto(const Vector2 &position, float zoom, RenderBuffer *target,
                                   Color4ub clearColor, int drawSpaces)
{
    if (!GraphicsDevice::instance() || !target) {
        qCWarning(lcVellum, "Rendering panels offscreen needs the graphics device and a target");
        return;
    }
    renderPanelsOffscreen(position, zoom, target, clearColor, drawSpaces,
                          [target](Scene &scene, int space) {
                              scene.drawElementsOfSpace(space, target);
                          });
    // Effects may have bound their own targets meanwhile.
    GraphicsDevice::instance()->bindRenderTarget(target);
}

QByteArray DrawContext::renderImage(const Vector2 &position, float zoom, int width, int height,
                                    const std::shared_ptr<SceneElement> &element,
                                    Color4ub clearColor, int drawSpaces)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!hasDrawSpace(drawSpaces) || width <= 0 || height <= 0 || !device)
        return zeroImage(width, height);

    RenderBuffer *previous = device->currentRenderTarget();
    const std::unique_ptr<RenderBuffer> buffer = RenderBuffer::createColorDepth(width, height);
    QByteArray bytes;
    if (element) {
        const WhiteSpriteScope white(element);
        bytes = renderPanelToImage(position, zoom, buffer.get(), element, clearColor, drawSpaces);
    } else {
        renderPanelsInto(position, zoom, buffer.get(), clearColor, drawSpaces);
        bytes = readTarget(device, buffer.get());
        device->bindRenderTarget(previous);
    }
    return bytes;
}

QByteArray DrawContext::renderTaskToImage(const Vector2 &position, float zoom, int width,
                                          int height,
                                          const std::shared_ptr<SceneElement> &element,
                                          Color4ub clearColor, int drawSpaces, int sampleCount)
{
    if (sampleCount <= 1)
        return renderImage(position, zoom, width, height, element, clearColor, drawSpaces);
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!hasDrawSpace(drawSpaces) || width <= 0 || height <= 0 || !device)
        return zeroImage(width, height);

    RenderBuffer *previous = device->currentRenderTarget();
    const std::unique_ptr<RenderBuffer> resolved = RenderBuffer::createColor(width, height);
    resolved->create();
    std::unique_ptr<RenderBuffer> multisampled =
        RenderBuffer::createMultisampled(width, height, sampleCount);
    multisampled->create();
    if (element) {
        const WhiteSpriteScope white(element);
        renderPanelsOffscreen(position, zoom, multisampled.get(), clearColor, drawSpaces,
                              elementPass(element, multisampled.get()));
    } else {
        renderPanelsInto(position, zoom, multisampled.get(), clearColor, drawSpaces);
    }
    device->bindRenderTarget(multisampled.get());
    resolved->blitFromCurrent();
    device->bindRenderTarget(resolved.get());
    multisampled.reset();
    const QByteArray bytes = readTarget(device, resolved.get());
    device->bindRenderTarget(previous);
    return bytes;
}

// Picking

void DrawContext::pickAt(const Vector2 &point, int mode, ElementList &result)
{
    pick(point, m_pickingBuffer.get(), mode, result, {});
}

void DrawContext::pickAtOfTypes(const Vector2 &point, int mode, ElementList &result,
                                const TypeSet &types)
{
    pick(point, m_pickingBuffer.get(), mode, result, types);
}

void DrawContext::pickInRect(const PickRect &rect, ElementList &result, const TypeSet &types)
{
    // Large rectangles are picked at a reduced resolution, so the buffer stays small while it
    // still covers the whole rectangle.
    constexpr float MaximumSide = 128.0f;
    const int width = int(std::abs(rect.halfSize.x) * 2.0f);
    const int height = int(std::abs(rect.halfSize.y) * 2.0f);
    const float scale = std::max({float(width) / MaximumSide, float(height) / MaximumSide, 1.0f});
    const std::unique_ptr<RenderBuffer> buffer =
        RenderBuffer::createColorDepth(std::max(1, qRound(float(width) / scale)),
                                       std::max(1, qRound(float(height) / scale)));
    float formerScale = 1.0f;
    {
        const QMutexLocker locker(&m_stateMutex);
        formerScale = m_renderScale;
        m_renderScale = scale;
    }
    pick(rect.center, buffer.get(), PickAll, result, types);
    const QMutexLocker locker(&m_stateMutex);
    m_renderScale = formerScale;
}

void DrawContext::pick(const Vector2 &point, RenderBuffer *target, int mode, ElementList &result,
                       const TypeSet &types)
{
    result.clear();
    const std::shared_ptr<RenderPanel> panel = activeRenderPanel();
    const std::shared_ptr<Scene> scene = panel ? panel->scene() : nullptr;
    // The scene's lock before the state mutex: the frame takes them the other way round, which
    // is safe only because both run on the GUI thread and the scene's lock is recursive.
    const SceneLock sceneLock(scene);
    const float zoom = panel ? panel->view().zoom() : 1.0f;
    const QMutexLocker locker(&m_stateMutex);

    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device) {
        qCWarning(lcVellum, "Cannot pick without a graphics device");
        return;
    }
    if (!target || !scene || scene->activeContentLayerElements().isEmpty())
        return;

    RenderBuffer *const formerTarget = device->currentRenderTarget();
    const QRect formerViewport(device->viewportX(), device->viewportY(), device->viewportWidth(),
                               device->viewportHeight());
    const int width = target->width();
    const int height = target->height();

    device->setPendingBlend(BlendOpaque);
    device->setPendingDepthStencil(DepthStencilDefault);
    device->setViewMatrix(Matrix4());
    device->setClearColor(Color4ub::NoColor);
    device->bindRenderTarget(target);
    device->setViewport(0, 0, width, height);
    device->clear();

    const float halfWidth = float(width) * 0.5f * zoom * m_renderScale;
    const float halfHeight = float(height) * 0.5f * zoom * m_renderScale;
    Matrix4 projection;
    Matrix4::ortho(point.x - halfWidth, point.x + halfWidth, point.y + halfHeight,
                   point.y - halfHeight, -1.0f, 1.0f, projection);
    device->setProjectionMatrix(projection);

    // Elements that cannot reach the buffer would cost their geometry and leave no pixel.
    SceneElement::PickArea area;
    area.bounds.valid = true;
    area.bounds.center = point;
    area.bounds.offset = Vector2(halfWidth, halfHeight);
    area.pixelSize = zoom * m_renderScale;
    if (types.empty())
        scene->drawContentLayers(SceneSpace, area);
    else
        scene->drawContentLayersWith(SceneSpace, types, area);

    std::vector<quint8> pixels(size_t(width) * size_t(height) * 4);
    device->readPixels(GL_RGBA, pixels.data());
    // A pick may come between the render node's own passes: leave its target as it was.
    device->restoreRenderTarget(formerTarget);
    device->setViewport(formerViewport.x(), formerViewport.y(), formerViewport.width(),
                        formerViewport.height());

    struct Hit
    {
        SceneElement::Pointer element;
        int distance;
    };
    std::vector<Hit> hits;
    QHash<const SceneElement *, size_t> hitIndex;
    // A pick value decodes with a walk over the layer; most values repeat over many pixels.
    QHash<quint32, SceneElement::Pointer> decoded;
    const quint8 *pixel = pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, pixel += 4) {
            const quint32 value = quint32(pixel[0]) | quint32(pixel[1]) << 8
                | quint32(pixel[2]) << 16 | quint32(pixel[3]) << 24;
            // The cleared background and the layer itself.
            if (value <= 256)
                continue;
            auto found = decoded.constFind(value);
            if (found == decoded.cend())
                found = decoded.insert(value, scene->activeContentLayerAction(int(value >> 8) - 1));
            const SceneElement::Pointer &element = found.value();
            if (!element)
                continue;
            const int distance = std::abs(x - width / 2) + std::abs(y - height / 2);
            const auto known = hitIndex.constFind(element.get());
            if (known == hitIndex.cend()) {
                hitIndex.insert(element.get(), hits.size());
                hits.push_back({element, distance});
            } else {
                int &nearest = hits[known.value()].distance;
                nearest = std::min(nearest, distance);
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit &a, const Hit &b) { return a.distance < b.distance; });

    // Hidden elements go before the mode chooses, so that a hidden element nearer to the point
    // cannot hide the nearest visible one.
    ElementList visible;
    visible.reserve(hits.size());
    for (const Hit &hit : hits)
        visible.push_back(hit.element);
    removeHiddenPicks(visible);
    for (const std::shared_ptr<SceneElement> &element : visible) {
        if (mode == PickAcceptingInput && !element->acceptsInput())
            continue;
        result.push_back(element);
        if (mode == PickNearest)
            break;
    }
}

void DrawContext::removeHiddenPicks(ElementList &result)
{
    std::erase_if(result, [](const std::shared_ptr<SceneElement> &element) {
        for (SceneElement::Pointer ancestor = element->parent(); ancestor;
             ancestor = ancestor->parent()) {
            if (!ancestor->isActive())
                return true;
        }
        return false;
    });
}

} // namespace LibVellum
