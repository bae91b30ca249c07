#pragma once

#include "scene/Color4ub.h"
#include "scene/Matrix4.h"
#include "scene/Vector2.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace LibVellum {

class RenderBuffer;
class RenderPanel;
class Scene;
class SceneElement;
class SceneView;

// The shared viewport and drawing state of one editor canvas: its render panels, the buffers
// the canvas is drawn into, the attributes new strokes take and a few canvas-wide settings.
//
// Two mutexes order the canvas item, the render node, the tools and the controllers around a
// frame. The state mutex guards the buffers, the render scale, the selection phase and the
// stroke attributes; the panel mutex guards the panel list. Where both are taken the state
// mutex comes first; neither is recursive.
class DrawContext : public QObject
{
    Q_OBJECT
    // The panel signal must know the full class to carry its pointer across threads.
    Q_MOC_INCLUDE("tools/RenderPanel.h")

public:
    // What a point pick answers: the nearest element, every element hit, or every element hit
    // that accepts input; the last two nearest first.
    enum PickMode { PickNearest = 0, PickAll = 1, PickAcceptingInput = 2 };

    // Bits of the draw-space argument of the offscreen entry points.
    enum DrawSpaceBit { SceneSpaceBit = 1, ViewSpaceBit = 2 };

    // A rectangle pick: centre in scene units, half size in device pixels of the active camera.
    struct PickRect
    {
        quint8 flags = 0;
        Vector2 center;
        Vector2 halfSize;
    };

    using ElementList = std::vector<std::shared_ptr<SceneElement>>;
    using TypeSet = std::set<unsigned>;

    static constexpr int PickBufferSize = 24;

    explicit DrawContext(int sampleCount = 1);
    ~DrawContext() override;

    // Panels. The active index, the count and renderPanel() are read without a mutex.

    // Creates the first panel (with no scene) when there is none yet; with the active index
    // beyond a non-empty list, it falls back to the first panel.
    std::shared_ptr<RenderPanel> activeRenderPanel();
    int activeRenderPanelIndex() const { return m_activePanelIndex; }
    // Ignored for an index outside the panels.
    void setActiveRenderPanelIndex(int index);
    // Empty (and logged) for an index outside the panels.
    std::shared_ptr<RenderPanel> renderPanel(int index) const;
    int renderPanelCount() const { return int(m_panels.size()); }
    void addRenderPanel(const std::shared_ptr<RenderPanel> &panel);
    // Ignored (and logged) for an index that names no panel.
    void setRenderPanel(const std::shared_ptr<RenderPanel> &panel, int index);
    // Keeps the order of the others and leaves the active index alone.
    void removeRenderPanel(int index);
    // Moves the camera of a panel, animated.
    void setPanelView(int index, const Vector2 &position, float zoom);
    // Changes a copy of the active panel's camera and installs it, under the state mutex, so
    // that a frame never reads a half-written camera. The panel announces its view while the
    // mutex is held: listeners must not come back into the draw context from that signal.
    void changeActiveView(const std::function<void(SceneView &view)> &change);
    // Runs work under the state mutex, so that no frame moves a camera or changes the stroke
    // attributes meanwhile. work must not call the members that take the state mutex.
    void withStateLocked(const std::function<void()> &work) const;

    // Attributes of new strokes; each setter emits its signal, changed or not.
    Color4ub activeColor() const;
    void setActiveColor(float r, float g, float b, float a);
    float brushRadius() const;
    void setBrushRadius(float radius);
    int lineStyle() const;
    void setLineStyle(int style);

    // Canvas-wide settings.
    QList<QRectF> guiRectangles() const { return m_guiRectangles; }
    void setGuiRectangles(const QList<QRectF> &rectangles) { m_guiRectangles = rectangles; }
    float warpFactor() const { return m_warpFactor; }
    void setWarpFactor(float factor) { m_warpFactor = factor; }
    bool isDesktopOverlayMode() const { return m_desktopOverlayMode; }
    void setDesktopOverlayMode(bool enabled) { m_desktopOverlayMode = enabled; }
    Color4ub backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(Color4ub color) { m_backgroundColor = color; }
    float contentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(float factor) { m_contentScaleFactor = factor; }
    float windowPixelRatio() const { return m_windowPixelRatio; }
    void setWindowPixelRatio(float ratio) { m_windowPixelRatio = ratio; }
    float bufferScalingFactor() const { return m_bufferScalingFactor; }
    void setBufferScalingFactor(float factor) { m_bufferScalingFactor = factor; }
    int sampleCount() const { return m_sampleCount; }
    // The buffers follow at the next resize().
    void setSampleCount(int count) { m_sampleCount = count; }

    // Read by strokes and guides while they draw; set by the render node and the offscreen
    // entry points.
    bool isExporting() const { return m_exporting; }
    void setExporting(bool exporting) { m_exporting = exporting; }
    float exportZoom() const { return m_exportZoom; }
    void setExportZoom(float zoom) { m_exportZoom = zoom; }
    float exportScale() const { return m_exportScale; }
    void setExportScale(float scale) { m_exportScale = scale; }
    bool isOffscreen() const { return m_offscreen; }
    void setOffscreen(bool offscreen) { m_offscreen = offscreen; }
    // Set while the magnifier loupe draws the scene for its picture.
    bool isMagnifierPass() const { return m_magnifierPass; }
    void setMagnifierPass(bool magnifierPass) { m_magnifierPass = magnifierPass; }
    float renderScale() const { return m_renderScale; }
    void setRenderScale(float scale) { m_renderScale = scale; }
    float selectionPassScale() const { return m_selectionPassScale; }
    float selectionPhase() const { return m_selectionPhase; }
    const Matrix4 &sceneProjection() const { return m_sceneProjection; }
    const Matrix4 &screenProjection() const { return m_screenProjection; }

    // The buffers; empty before the first resize. The selection buffers exist from the first
    // frame with a selection until the next resize.
    RenderBuffer *canvasBuffer() const { return m_canvasBuffer.get(); }
    RenderBuffer *multisampledBuffer() const { return m_multisampledBuffer.get(); }
    RenderBuffer *overlayBuffer() const { return m_overlayBuffer.get(); }
    RenderBuffer *selectionMaskBuffer() const { return m_selectionMaskBuffer.get(); }
    RenderBuffer *selectionOutlineBuffer() const { return m_selectionOutlineBuffer.get(); }
    RenderBuffer *pickingBuffer() const { return m_pickingBuffer.get(); }
    // Put another buffer in place of the canvas or the multisampled buffer, for a render at
    // another size; each returns the buffer it replaced.
    std::unique_ptr<RenderBuffer> exchangeCanvasBuffer(std::unique_ptr<RenderBuffer> buffer);
    std::unique_ptr<RenderBuffer> exchangeMultisampledBuffer(std::unique_ptr<RenderBuffer> buffer);

    // Whether another frame is needed: a camera animates, a drawn sprite has a visual change
    // pending, or the selection changed since the last frame.
    bool needsRedraw();

    // Frames. resize() takes the item size in logical pixels.
    void resize(int width, int height);
    void render();
    // The bound render target as RGBA, canvas width x height pixels.
    QByteArray readPixels();

    // Offscreen images of all panels at one camera; panels without a scene are removed.
    QByteArray renderTaskToImage(const Vector2 &position, float zoom, int width, int height,
                                 const std::shared_ptr<SceneElement> &element, Color4ub clearColor,
                                 int drawSpaces, int sampleCount);
    QByteArray renderImage(const Vector2 &position, float zoom, int width, int height,
                           const std::shared_ptr<SceneElement> &element, Color4ub clearColor,
                           int drawSpaces);
    QByteArray renderPanelToImage(const Vector2 &position, float zoom, RenderBuffer *target,
                                  const std::shared_ptr<SceneElement> &element, Color4ub clearColor,
                                  int drawSpaces);
    // Leaves the target bound.
    void renderPanelsInto(const Vector2 &position, float zoom, RenderBuffer *target,
                          Color4ub clearColor, int drawSpaces);

    // Picking in the active content layer of the active panel's scene.
    void pickAt(const Vector2 &point, int mode, ElementList &result);
    void pickAtOfTypes(const Vector2 &point, int mode, ElementList &result, const TypeSet &types);
    void pickInRect(const PickRect &rect, ElementList &result, const TypeSet &types);
    void pick(const Vector2 &point, RenderBuffer *target, int mode, ElementList &result,
              const TypeSet &types);

Q_SIGNALS:
    void activeColorChanged(QColor color);
    void brushRadiusChanged(float radius);
    void lineStyleChanged(int style);
    void viewBoundsChanged(LibVellum::RenderPanel *panel);

private:
    // The stroke attributes are read and written under the state mutex.
    template <typename T>
    T lockedValue(const T &field) const;
    template <typename T>
    T storeLocked(T &field, T value);

    void connectPanel(RenderPanel *panel);
    void drawPanel(const std::shared_ptr<RenderPanel> &panel);
    // The offscreen loop: clears target, then draws every panel with a scene at the camera into
    // it, drawSpace running under the scene's lock for each space the bits ask for. Removes the
    // panels without a scene.
    void renderPanelsOffscreen(const Vector2 &position, float zoom, RenderBuffer *target,
                               Color4ub clearColor, int drawSpaces,
                               const std::function<void(Scene &scene, int space)> &drawSpace);
    static void removeHiddenPicks(ElementList &result);

    std::unique_ptr<RenderBuffer> m_canvasBuffer;
    std::unique_ptr<RenderBuffer> m_multisampledBuffer;
    std::unique_ptr<RenderBuffer> m_selectionMaskBuffer;
    std::unique_ptr<RenderBuffer> m_selectionOutlineBuffer;
    std::unique_ptr<RenderBuffer> m_pickingBuffer;
    std::unique_ptr<RenderBuffer> m_overlayBuffer;
    Matrix4 m_sceneProjection;
    Matrix4 m_screenProjection;
    float m_renderScale = 1.0f;
    float m_selectionPassScale = 1.0f;
    bool m_offscreen = false;
    bool m_magnifierPass = false;
    float m_contentScaleFactor = 2.0f;
    float m_windowPixelRatio = 1.0f;
    float m_bufferScalingFactor = 1.0f;
    bool m_exporting = false;
    float m_exportZoom = 1.0f;
    float m_exportScale = 1.0f;
    int m_sampleCount = 1;
    float m_selectionPhase = 0.0f;
    // The newest selection revision of the panels' scenes that the last frame drew.
    quint64 m_drawnSelectionRevision = 0;
    Color4ub m_activeColor = Color4ub::White;
    float m_brushRadius = 1.0f;
    int m_lineStyle = 1;
    Color4ub m_backgroundColor{26, 26, 26, 255};
    bool m_desktopOverlayMode = false;
    float m_warpFactor = 1.0f;
    QList<QRectF> m_guiRectangles;
    QList<std::shared_ptr<RenderPanel>> m_panels;
    int m_activePanelIndex = 0;
    mutable QMutex m_stateMutex;
    QMutex m_panelMutex;
};

} // namespace LibVellum
