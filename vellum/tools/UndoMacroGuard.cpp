/*
 * Ties an undo macro to an object's lifetime, so that destruction closes whatever begin() left
 * open.
 */
#include "tools/UndoMacroGuard.h"

#include "scene/Scene.h"
#include "scene/SceneLock.h"

namespace LibVellum {

UndoMacroGuard::~UndoMacroGuard()
{
    end();
}

void UndoMacroGuard::begin(const std::shared_ptr<Scene> &scene, const QString &name)
{
    end();
    if (!scene)
        return;
    const SceneLock lock(scene);
    scene->undoStack()->beginMacro(name);
    m_scene = scene;
    m_open = true;
}

void UndoMacroGuard::end()
{
    if (!m_open)
        return;
    // Cleared before closing, so a second end(), such as the destructor's after a normal release,
    // returns early.
    m_open = false;
    if (const std::shared_ptr<Scene> scene = m_scene.lock()) {
        const SceneLock lock(scene);
        scene->undoStack()->endMacro();
    }
}

} // namespace LibVellum
