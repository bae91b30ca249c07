#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

#include <memory>

namespace LibVellum {

class RenderPanel;

// The shared viewport state of one editor canvas: its render panels and the active one.
class DrawContext : public QObject
{
    Q_OBJECT

public:
    DrawContext();
    ~DrawContext() override;

    // Creates the first panel (with no scene) when there is none yet.
    std::shared_ptr<RenderPanel> activeRenderPanel();
    int activeRenderPanelIndex() const { return m_activePanelIndex; }
    // Ignored for an index outside the panels.
    void setActiveRenderPanelIndex(int index);
    // Empty (and logged) for an index outside the panels.
    std::shared_ptr<RenderPanel> renderPanel(int index) const;
    int renderPanelCount() const { return int(m_panels.size()); }
    void addRenderPanel(const std::shared_ptr<RenderPanel> &panel);

Q_SIGNALS:
    void viewBoundsChanged(LibVellum::RenderPanel *panel);

private:
    QList<std::shared_ptr<RenderPanel>> m_panels;
    int m_activePanelIndex = 0;
    QMutex m_panelMutex;
};

} // namespace LibVellum
