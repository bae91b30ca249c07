/*
 * Locks the scene's mutex on construction and on copying, and unlocks it on destruction, each time
 * only if the scene exists.
 */
#include "scene/SceneLock.h"

#include "scene/Scene.h"

SceneLock::SceneLock(const std::shared_ptr<LibVellum::Scene> &scene)
    : m_scene(scene)
{
    if (scene)
        scene->mutex().lock();
}

SceneLock::SceneLock(const SceneLock &other)
    : m_scene(other.m_scene)
{
    if (const auto scene = m_scene.lock())
        scene->mutex().lock();
}

SceneLock::~SceneLock()
{
    if (const auto scene = m_scene.lock())
        scene->mutex().unlock();
}
