#pragma once

#include <QQuickWindow>

namespace LibVellum {

// Brackets raw GL calls made inside the scene graph's frame, so that Qt Quick's renderer flushes
// its own commands before them and forgets its cached GL state after them. Does nothing without
// a window.
class ExternalCommandsScope
{
public:
    explicit ExternalCommandsScope(QQuickWindow *window) : m_window(window)
    {
        if (m_window)
            m_window->beginExternalCommands();
    }
    ~ExternalCommandsScope()
    {
        if (m_window)
            m_window->endExternalCommands();
    }
    ExternalCommandsScope(const ExternalCommandsScope &) = delete;
    ExternalCommandsScope &operator=(const ExternalCommandsScope &) = delete;

private:
    QQuickWindow *m_window;
};

} // namespace LibVellum
