#pragma once

#include <memory>

namespace LibVellum {
class Scene;
}

// Holds a scene's recursive mutex for its lifetime. A null scene gives an empty guard; the guard
// never keeps its scene alive, and unlocks nothing when the scene died meanwhile. Each copy holds
// a lock level of its own.
class SceneLock
{
public:
    explicit SceneLock(const std::shared_ptr<LibVellum::Scene> &scene);
    SceneLock(const SceneLock &other);
    SceneLock &operator=(const SceneLock &) = delete;
    ~SceneLock();

    // The scene, while it still exists.
    std::shared_ptr<LibVellum::Scene> scene() const { return m_scene.lock(); }

private:
    std::weak_ptr<LibVellum::Scene> m_scene;
};
