#pragma once

#include "scene/SceneLock.h"

#include <memory>

namespace LibVellum {

class Scene;

// A scene together with its lock: the scene's recursive mutex stays locked for as long as the
// handle lives. Empty when there was no scene.
class LockedScene
{
public:
    explicit LockedScene(std::shared_ptr<Scene> scene = nullptr)
        : m_scene(std::move(scene)), m_lock(m_scene)
    {
    }

    Scene *operator->() const { return m_scene.get(); }
    Scene &operator*() const { return *m_scene; }
    const std::shared_ptr<Scene> &scene() const { return m_scene; }
    bool isEmpty() const { return !m_scene; }

private:
    // Declared before the lock, so the lock is released before the reference.
    std::shared_ptr<Scene> m_scene;
    SceneLock m_lock;
};

} // namespace LibVellum
