#pragma once

#include "tools/SceneView.h"

#include <QObject>
#include <QRect>

#include <memory>

namespace LibVellum {

class Scene;

// One viewport of a canvas onto a scene, with the camera it looks through.
class RenderPanel : public QObject
{
    Q_OBJECT

public:
    RenderPanel();

    std::shared_ptr<Scene> scene() const { return m_scene; }
    void setScene(const std::shared_ptr<Scene> &scene) { m_scene = scene; }

    // Callers copy the camera out, change the copy and hand it back.
    const SceneView &view() const { return m_view; }
    void setView(const SceneView &view);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QRect rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }

Q_SIGNALS:
    void viewBoundsChanged();

private:
    int m_tag = 0;
    std::shared_ptr<Scene> m_scene;
    QRect m_rect;
    SceneView m_view;
};

} // namespace LibVellum
