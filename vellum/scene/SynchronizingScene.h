#pragma once

#include <QMetaType>

#include <memory>

namespace LibVellum {

class Scene;

// The shared handle through which controllers, tools, the renderer and case saving reach a
// scene, and the result type of scene loading futures. It adds no locking: whoever dereferences
// it takes a SceneLock.
struct SynchronizingScene
{
    std::shared_ptr<Scene> scene;

    bool isEmpty() const { return !scene; }
};

} // namespace LibVellum

Q_DECLARE_METATYPE(LibVellum::SynchronizingScene)
