#pragma once

#include "scene/ElementId.h"
#include "scene/Matrix3.h"
#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class Scene;

// Applies a matrix to a stroke's path in the parent frame; undo applies its inverse. Takes the
// scene's lock itself, and does nothing once the scene is gone.
class TransformStrokeCommand : public UndoCommand
{
public:
    TransformStrokeCommand(const std::shared_ptr<Scene> &scene, ElementId strokeId,
                           const Matrix3 &matrix);
    ~TransformStrokeCommand() override;

    void redo() override;
    void undo() override;

private:
    void apply(const Matrix3 &matrix);

    // Weak: the command lives on the scene's own undo stack.
    std::weak_ptr<Scene> m_scene;
    ElementId m_strokeId;
    Matrix3 m_matrix;
};

} // namespace LibVellum
