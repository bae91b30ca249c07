#pragma once

#include <QString>

#include <memory>

namespace LibVellum {

class Scene;

// The undo macro one drag opens: whatever way the drag ends (release, cancelled touch, the owner
// going away), the macro is closed exactly once. Closing takes the scene's lock and does nothing
// once the scene is gone.
class UndoMacroGuard
{
public:
    UndoMacroGuard() = default;
    ~UndoMacroGuard();

    UndoMacroGuard(const UndoMacroGuard &) = delete;
    UndoMacroGuard &operator=(const UndoMacroGuard &) = delete;

    // Closes a macro still open from an earlier drag first.
    void begin(const std::shared_ptr<Scene> &scene, const QString &name);
    void end();
    bool isOpen() const { return m_open; }

private:
    std::weak_ptr<Scene> m_scene;
    bool m_open = false;
};

} // namespace LibVellum
