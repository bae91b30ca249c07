#include "tools/RenderPanel.h"

#include <QCoreApplication>
#include <QThread>

namespace LibVellum {

RenderPanel::RenderPanel()
{
    if (const QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

void RenderPanel::setView(const SceneView &view)
{
    m_view = view;
    Q_EMIT viewBoundsChanged();
}

} // namespace LibVellum
