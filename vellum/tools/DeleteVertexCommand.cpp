/*
 * Removes a path point by index and reinserts it, finding the stroke anew for each step. The point
 * is saved in the constructor, before redo() takes it out, and each change is followed by a
 * manipulator refresh.
 */
#include "tools/DeleteVertexCommand.h"

#include "scene/Stroke.h"

#include <utility>

namespace LibVellum {

DeleteVertexCommand::DeleteVertexCommand(SynchronizingScene scene, ElementId elementId,
                                         int vertexIndex)
    : PathModificationCommand(std::move(scene), elementId, vertexIndex)
{
    setName(QStringLiteral("DeleteVertex"));
    const std::shared_ptr<Stroke> stroke = findStroke();
    // A path of four points accepts 0 to 3; otherwise m_removedPoint stays as default-constructed.
    if (stroke && vertexIndex >= 0 && vertexIndex < stroke->path()->pointCount())
        m_removedPoint = stroke->path()->pointAt(vertexIndex);
}

DeleteVertexCommand::~DeleteVertexCommand() = default;

void DeleteVertexCommand::redo()
{
    if (const std::shared_ptr<Stroke> stroke = findStroke()) {
        stroke->removePathPoint(vertexIndex());
        refreshManipulators(stroke, true);
    }
}

void DeleteVertexCommand::undo()
{
    if (const std::shared_ptr<Stroke> stroke = findStroke()) {
        stroke->insertPathPoint(vertexIndex(), m_removedPoint);
        refreshManipulators(stroke, true);
    }
}

} // namespace LibVellum
