#include "tools/DrawContext.h"

#include "render/VellumLogging.h"
#include "tools/RenderPanel.h"

namespace LibVellum {

DrawContext::DrawContext() = default;

DrawContext::~DrawContext() = default;

std::shared_ptr<RenderPanel> DrawContext::activeRenderPanel()
{
    if (m_panels.isEmpty()) {
        addRenderPanel(std::make_shared<RenderPanel>());
        m_activePanelIndex = 0;
    }
    return renderPanel(m_activePanelIndex);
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
    RenderPanel *raw = panel.get();
    connect(raw, &RenderPanel::viewBoundsChanged, this, [this, raw] { Q_EMIT viewBoundsChanged(raw); });
}

} // namespace LibVellum
