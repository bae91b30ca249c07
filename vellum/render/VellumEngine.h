#pragma once

#include <QObject>

namespace LibVellum {

// The object through which the application starts and stops the scene library, and through
// which QML learns the library's types.
class VellumEngine : public QObject
{
    Q_OBJECT

public:
    explicit VellumEngine(QObject *parent = nullptr);

    // Starts the library once per engine object: later calls, also after deinitialize(), do
    // nothing. Needs the window's GL context current.
    void initialize();
    // Shuts the library down; the engine does not start it again.
    void deinitialize();

    bool initialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};

} // namespace LibVellum
