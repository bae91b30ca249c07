#pragma once

#include "scene/ElementId.h"
#include "scene/Path.h"
#include "scene/SynchronizingScene.h"
#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class Scene;
class Stroke;

// Replaces a tooth stroke's outline by another (a template tooth) while keeping the stroke's size
// and centre: the new outline is scaled in small steps until its box matches the old one, by
// width for the upper front teeth and by width and then height for all others. An outline too
// short to be a stroke is refused.
class UpdateStrokePathCommand : public UndoCommand
{
public:
    UpdateStrokePathCommand(SynchronizingScene scene, ElementId strokeId, const Path &path);
    ~UpdateStrokePathCommand() override;

    void redo() override;
    void undo() override;

    // Fits the path to the stroke's current box and installs it.
    void applyPath(const Path &path);
    // Each point moved away from the box centre by the factors, per axis.
    static std::unique_ptr<Path> scaledPath(const Path &path, float xFactor, float yFactor);

private:
    std::shared_ptr<Stroke> findStroke() const;

    // Weak: the command lives on the scene's own undo stack.
    std::weak_ptr<Scene> m_scene;
    ElementId m_strokeId;
    Path m_newPath;
    Path m_oldPath;
    // Whether the last redo installed the new outline, so that undo has one to take back.
    bool m_applied = false;
};

} // namespace LibVellum
