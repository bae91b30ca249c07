#pragma once

#include "scene/ElementId.h"
#include "scene/Vector2.h"
#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class Scene;
class Stroke;

// "MirrorStroke": reflects a stroke's points across the line through two scene points and puts
// the stroke beside the stroke it was copied from. A reflection is its own inverse, so redo and
// undo are the same step.
class MirrorStrokeCommand : public UndoCommand
{
public:
    MirrorStrokeCommand(const std::shared_ptr<Scene> &scene, const std::shared_ptr<Stroke> &target,
                        ElementId sourceId, const Vector2 &lineA, const Vector2 &lineB);
    ~MirrorStrokeCommand() override;

    void redo() override;
    void undo() override;

    void reflect();

private:
    // Weak: the command lives on the scene's own undo stack.
    std::weak_ptr<Scene> m_scene;
    std::shared_ptr<Stroke> m_target;
    ElementId m_sourceId;
    Vector2 m_lineA;
    Vector2 m_lineB;
};

} // namespace LibVellum
