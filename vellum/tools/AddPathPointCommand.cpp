/*
 * Adds one point to a stroke that is looked up again at every step, mapping the stored scene point
 * into the stroke's own coordinates on each redo.
 */
#include "tools/AddPathPointCommand.h"

#include "scene/Stroke.h"

#include <utility>

namespace LibVellum {

AddPathPointCommand::AddPathPointCommand(SynchronizingScene scene, ElementId elementId,
                                         int insertionIndex, const Vector2 &point)
    : PathModificationCommand(std::move(scene), elementId, insertionIndex)
    , m_point(point)
{
    setName(QStringLiteral("AddPathPoint"));
}

AddPathPointCommand::~AddPathPointCommand() = default;

bool AddPathPointCommand::insertsInside(const Stroke &stroke) const
{
    // Unsigned, so a negative index appends.
    return unsigned(vertexIndex()) < unsigned(stroke.path()->pointCount());
}

void AddPathPointCommand::redo()
{
    const std::shared_ptr<Stroke> stroke = findStroke();
    if (!stroke)
        return;
    const Vector2 local = stroke->mapFromScene(m_point);
    if (insertsInside(*stroke))
        stroke->insertPathPoint(vertexIndex(), local);
    else
        stroke->appendPathPoint(local);
    refreshManipulators(stroke, true);
}

void AddPathPointCommand::undo()
{
    const std::shared_ptr<Stroke> stroke = findStroke();
    // The same test now sees the path as redo left it. Index 3 on a path of 3 points was appended,
    // so the count is 4 and the point is removed; had the stroke dropped it, 3 is not below 3 and
    // nothing is removed.
    if (!stroke || !insertsInside(*stroke))
        return;
    stroke->removePathPoint(vertexIndex());
    refreshManipulators(stroke, true);
}

} // namespace LibVellum
