#pragma once

#include "scene/Vector2.h"
#include "tools/PathModificationCommand.h"

namespace LibVellum {

class ElementGeometryCommand;

// Moves a whole stroke: its position changes, its path points stay. Its simulation fill, placed in
// the scene on its own, moves along.
class PathMoveCommand : public PathModificationCommand
{
public:
    PathMoveCommand(SynchronizingScene scene, const std::shared_ptr<Stroke> &stroke,
                    const Vector2 &translation);
    ~PathMoveCommand() override;

    void redo() override;
    void undo() override;

private:
    void moveFill(const Vector2 &delta) const;
    void refresh();

    std::shared_ptr<ElementGeometryCommand> m_move;
    Vector2 m_translation;
};

} // namespace LibVellum
