#pragma once

#include "scene/Vector2.h"
#include "tools/PathModificationCommand.h"

namespace LibVellum {

// Moves one path point by a delta in stroke-local units. Successive moves of the same point merge,
// so a drag ends as one step holding the whole displacement.
class MoveVertexCommand : public PathModificationCommand
{
public:
    MoveVertexCommand(SynchronizingScene scene, ElementId elementId, int vertexIndex,
                      const Vector2 &delta);
    ~MoveVertexCommand() override;

    bool mergeWith(const Pointer &other) override;
    void redo() override;
    void undo() override;

    Vector2 delta() const { return m_delta; }

private:
    void moveBy(const Vector2 &delta);

    Vector2 m_delta;
};

} // namespace LibVellum
