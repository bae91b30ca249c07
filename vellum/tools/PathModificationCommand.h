#pragma once

#include "scene/ElementId.h"
#include "scene/SynchronizingScene.h"
#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class Scene;
class Stroke;

// The base of the edits of one stroke's path points. It names the stroke by element id, looked
// up in the active content layer at every step, and after every change brings the manipulators
// that show that stroke up to date. On its own it changes nothing.
class PathModificationCommand : public UndoCommand
{
public:
    PathModificationCommand(SynchronizingScene scene, ElementId elementId, int vertexIndex);
    ~PathModificationCommand() override;

    // Rebuilds the handles of a stroke edit manipulator that edits the stroke and, with
    // fitTransform, re-fits a transform manipulator that has the stroke among its targets. Both
    // are found as the first child of the manipulator layer.
    void refreshManipulators(const std::shared_ptr<Stroke> &stroke, bool fitTransform) const;

    ElementId elementId() const { return m_elementId; }
    int vertexIndex() const { return m_vertexIndex; }

protected:
    // Empty when the active content layer holds no stroke with the id.
    std::shared_ptr<Stroke> findStroke() const;
    // Empty once the scene is gone.
    std::shared_ptr<Scene> scene() const { return m_scene.lock(); }

private:
    // Weak: the command lives on the scene's own undo stack.
    std::weak_ptr<Scene> m_scene;
    ElementId m_elementId;
    int m_vertexIndex;
};

} // namespace LibVellum
