#pragma once

#include "scene/Vector2.h"
#include "tools/PathModificationCommand.h"

namespace LibVellum {

// Inserts a point, given in scene coordinates, before the path point at the index, or appends it
// when the index is not below the point count (the stroke may then drop it as too close to the
// last point, and undo removes nothing).
class AddPathPointCommand : public PathModificationCommand
{
public:
    AddPathPointCommand(SynchronizingScene scene, ElementId elementId, int insertionIndex,
                        const Vector2 &point);
    ~AddPathPointCommand() override;

    void redo() override;
    void undo() override;

private:
    bool insertsInside(const Stroke &stroke) const;

    Vector2 m_point;
};

} // namespace LibVellum
