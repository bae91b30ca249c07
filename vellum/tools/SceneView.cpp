/*
 * Eases a camera's position and zoom towards their targets and converts points between scene, view
 * and device space. The setters change the targets and, when not animated, the current values too;
 * update() then advances one step and derives the origin, the scene point at the viewport's
 * top-left corner. Scene conversions use that stored origin, so they match a new position or zoom
 * only after the next update().
 */
#include "tools/SceneView.h"

#include <QtGlobal>

#include <cmath>

namespace LibVellum {

namespace {

// Each frame covers this share of the remaining way to the target.
constexpr float EasingStep = 1.0f / 15.0f;
constexpr float SnapDistance = 1e-4f;

} // namespace

float SceneView::clampZoom(float zoom)
{
    // Written so that NaN fails the comparison and falls to the minimum.
    if (zoom > MinimumZoom)
        return qMin(zoom, MaximumZoom);
    return MinimumZoom;
}

void SceneView::setPosition(const Vector2 &point, bool animated)
{
    m_targetPosition = point;
    if (!animated)
        m_position = point;
}

void SceneView::translate(const Vector2 &delta, bool animated)
{
    m_targetPosition += delta;
    if (!animated)
        m_position += delta;
}

void SceneView::setZoom(float zoom, bool animated)
{
    m_targetZoom = clampZoom(zoom);
    if (!animated)
        m_zoom = m_targetZoom;
}

void SceneView::scaleZoom(float factor, bool animated)
{
    // Scales the target, not the current zoom, so quick steps add up: from a target of 2, two
    // calls with 1.5 reach 4.5 even while the camera is still easing.
    setZoom(m_targetZoom * factor, animated);
}

void SceneView::stopEasing()
{
    m_targetPosition = m_position;
    m_targetZoom = m_zoom;
}

bool SceneView::update(float width, float height, float pixelRatio)
{
    // Must come before the members are overwritten below. The stored size is in device pixels, so
    // 1600 at a ratio of 2 is compared as 800; a width below 1 covers the first call, when no size
    // is set.
    bool changed = !qFuzzyCompare(m_pixelRatio, pixelRatio)
        || m_viewportSize.x < 1.0f
        || std::fabs(m_viewportSize.x / m_pixelRatio - width) > 0.001f
        || std::fabs(m_viewportSize.y / m_pixelRatio - height) > 0.001f
        || Vector2::distance(m_position, m_targetPosition) > 0.001f;

    m_viewportSize = Vector2(width * pixelRatio, height * pixelRatio);
    m_pixelRatio = pixelRatio;
    m_halfViewport = Vector2(width * pixelRatio * 0.5f, height * pixelRatio * 0.5f);

    Vector2::lerp(m_position, m_targetPosition, EasingStep, m_position);
    // Easing covers only a share of the remaining way, so without the snap it would creep towards
    // the target.
    if (Vector2::distance(m_position, m_targetPosition) <= SnapDistance)
        m_position = m_targetPosition;

    if (!qFuzzyCompare(m_zoom, m_targetZoom)) {
        // From 1 towards 2.5 the first step gives 1.5 / 15 + 1 = 1.1.
        m_zoom = clampZoom((m_targetZoom - m_zoom) * EasingStep + m_zoom);
        if (std::fabs(m_zoom - m_targetZoom) <= SnapDistance)
            m_zoom = m_targetZoom;
        m_zooming = !qFuzzyCompare(m_zoom, m_targetZoom);
        changed = true;
    }

    // Uses the position and zoom just eased. Position (100, 50), half viewport (400, 300) and zoom
    // 0.5 give the origin (-100, -100).
    m_origin = m_position - m_halfViewport * m_zoom;
    return changed;
}

bool SceneView::isMoving() const
{
    return double(Vector2::distance(m_position, m_targetPosition)) > 0.01;
}

bool SceneView::isZooming() const
{
    return double(std::fabs(m_zoom - m_targetZoom)) > 1e-5;
}

Vector2 SceneView::viewToScene(const Vector2 &view) const
{
    // Zoom counts scene units per device pixel, so the pixel ratio comes in too: 10 view pixels at
    // zoom 0.5 and ratio 2 span 10 scene units.
    return view * m_zoom * m_pixelRatio + m_origin;
}

Vector2 SceneView::sceneToView(const Vector2 &scene) const
{
    return (scene - m_origin) / m_zoom / m_pixelRatio;
}

Vector2 SceneView::viewToDevice(const Vector2 &view) const
{
    return view * m_pixelRatio - m_halfViewport;
}

Vector2 SceneView::deviceToView(const Vector2 &device) const
{
    return (m_halfViewport + device) / m_pixelRatio;
}

Vector2 SceneView::sceneToDevice(const Vector2 &scene) const
{
    return (scene - m_origin) / m_zoom / m_pixelRatio * m_pixelRatio - m_halfViewport;
}

Vector2 SceneView::deviceToScene(const Vector2 &device) const
{
    // The pixel ratio cancels out. Device (0, 0), the viewport centre, gives the camera position
    // as of the last update().
    return (m_halfViewport + device) / m_pixelRatio * m_zoom * m_pixelRatio + m_origin;
}

} // namespace LibVellum
