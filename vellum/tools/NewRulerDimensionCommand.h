#pragma once

#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class RulerDimension;
class Scene;

// Puts a new ruler dimension into the measures layer of the scene's active content layer; undo
// takes it out again. The command keeps the dimension alive. The caller keeps the scene alive
// and holds its lock while it pushes, undoes and redoes.
class NewRulerDimensionCommand : public UndoCommand
{
public:
    NewRulerDimensionCommand(Scene *scene, const std::shared_ptr<RulerDimension> &dimension);
    ~NewRulerDimensionCommand() override;

    void redo() override;
    void undo() override;

private:
    Scene *m_scene;
    std::shared_ptr<RulerDimension> m_dimension;
};

} // namespace LibVellum
