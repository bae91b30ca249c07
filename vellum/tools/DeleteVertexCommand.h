#pragma once

#include "scene/Vector2.h"
#include "tools/PathModificationCommand.h"

namespace LibVellum {

// Removes one path point; undo puts the same point back at its index. Made only for a stroke of
// the active content layer and an index inside its path.
class DeleteVertexCommand : public PathModificationCommand
{
public:
    DeleteVertexCommand(SynchronizingScene scene, ElementId elementId, int vertexIndex);
    ~DeleteVertexCommand() override;

    void redo() override;
    void undo() override;

private:
    Vector2 m_removedPoint;
};

} // namespace LibVellum
