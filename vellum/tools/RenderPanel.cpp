/*
 * Holds a viewport's scene and camera, passes camera changes on as a signal, and moves each new
 * panel to the application's thread.
 */
#include "tools/RenderPanel.h"

#include <QCoreApplication>
#include <QThread>

namespace LibVellum {

RenderPanel::RenderPanel()
{
    moveToApplicationThread();
}

// QObject cannot be copied, so the base starts fresh, without the other panel's parent or
// connections.
RenderPanel::RenderPanel(const RenderPanel &other)
    : QObject(),
      m_tag(other.m_tag),
      m_scene(other.m_scene),
      m_rect(other.m_rect),
      m_view(other.m_view)
{
    moveToApplicationThread();
}

void RenderPanel::setView(const SceneView &view)
{
    m_view = view;
    Q_EMIT viewBoundsChanged();
}

void RenderPanel::updateView(float width, float height, float pixelRatio)
{
    if (m_view.update(width, height, pixelRatio))
        Q_EMIT viewBoundsChanged();
}

void RenderPanel::moveToApplicationThread()
{
    // Without an application object the panel stays on the thread that made it.
    if (const QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

} // namespace LibVellum
