#pragma once

#include "scene/Vector2.h"

namespace LibVellum {

// The camera of one render panel: which scene point lies at the centre of the viewport and how
// many scene units one device pixel covers. Pan and zoom requests set a target that the camera
// eases towards once per frame in update().
//
// Three spaces: scene space (the scene model, y down); view space (the canvas's pixels times the
// content scale factor, origin at the panel's top-left corner); device space (pixels of the
// render target relative to the viewport centre). Device = view * pixel ratio - half viewport.
class SceneView
{
public:
    static constexpr float MinimumZoom = 0.05f;
    static constexpr float MaximumZoom = 6.0f;

    SceneView() = default;
    SceneView(const SceneView &) = default;
    SceneView &operator=(const SceneView &) = default;
    virtual ~SceneView() = default;

    Vector2 position() const { return m_position; }
    Vector2 targetPosition() const { return m_targetPosition; }
    float zoom() const { return m_zoom; }
    float targetZoom() const { return m_targetZoom; }
    float pixelRatio() const { return m_pixelRatio; }
    Vector2 viewportSize() const { return m_viewportSize; }
    Vector2 origin() const { return m_origin; }

    void setPosition(const Vector2 &point, bool animated);
    void translate(const Vector2 &delta, bool animated);
    void setZoom(float zoom, bool animated);
    void scaleZoom(float factor, bool animated);
    // Ends a pan or zoom where the camera stands now.
    void stopEasing();

    // While a zoom gesture runs the draw context keeps asking for frames. The gesture owns its
    // part of the flag: an animated zoom that settles meanwhile does not end it.
    void beginZoomInteraction() { m_zoomGesture = true; }
    void endZoomInteraction()
    {
        m_zoomGesture = false;
        m_zooming = false;
    }
    bool isZoomInteractionActive() const { return m_zoomGesture || m_zooming; }

    // One animation step for a viewport of width x height view pixels; answers whether the view
    // changed.
    bool update(float width, float height, float pixelRatio);
    bool isMoving() const;
    bool isZooming() const;

    Vector2 viewToScene(const Vector2 &view) const;
    Vector2 sceneToView(const Vector2 &scene) const;
    Vector2 viewToDevice(const Vector2 &view) const;
    Vector2 deviceToView(const Vector2 &device) const;
    Vector2 sceneToDevice(const Vector2 &scene) const;
    Vector2 deviceToScene(const Vector2 &device) const;

    // Keeps a zoom within [MinimumZoom, MaximumZoom]; NaN becomes MinimumZoom.
    static float clampZoom(float zoom);

private:
    Vector2 m_position;
    float m_zoom = 1.0f;
    float m_pixelRatio = 1.0f;
    Vector2 m_viewportSize;
    Vector2 m_origin;
    Vector2 m_halfViewport;
    Vector2 m_targetPosition;
    float m_targetZoom = 1.0f;
    // Set while the zoom eases towards its target.
    bool m_zooming = false;
    bool m_zoomGesture = false;
};

} // namespace LibVellum
