#pragma once

#include "tools/SceneView.h"

#include <QObject>
#include <QRect>

#include <memory>

namespace LibVellum {

class Scene;

// One viewport of a canvas onto a scene, with the camera it looks through. Whichever thread
// makes a panel, it lives on the application's thread, where its signal is delivered and the
// scene is drawn.
class RenderPanel : public QObject
{
    Q_OBJECT

public:
    RenderPanel();
    // A new object that shows the same scene through its own copy of the camera.
    RenderPanel(const RenderPanel &other);
    RenderPanel &operator=(const RenderPanel &) = delete;

    std::shared_ptr<Scene> scene() const { return m_scene; }
    void setScene(const std::shared_ptr<Scene> &scene) { m_scene = scene; }

    // Callers copy the camera out, change the copy and hand it back; announced even when
    // nothing changed.
    const SceneView &view() const { return m_view; }
    void setView(const SceneView &view);
    // One camera animation step for a viewport of width x height pixels at the given pixel
    // ratio; announced only when the camera changed.
    void updateView(float width, float height, float pixelRatio);

    // Around a zoom gesture, so that frames keep coming while the user zooms.
    void beginZoomInteraction() { m_view.beginZoomInteraction(); }
    void endZoomInteraction() { m_view.endZoomInteraction(); }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // In the item's logical pixels; the viewport is this times the content scale.
    QRect rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }

Q_SIGNALS:
    void viewBoundsChanged();

private:
    void moveToApplicationThread();

    int m_tag = 0;
    std::shared_ptr<Scene> m_scene;
    QRect m_rect;
    SceneView m_view;
};

} // namespace LibVellum
