/*
 * Shifts one path point of a stroke by a stored delta, added on redo and subtracted on undo. Both
 * go through moveBy(), which looks the stroke up again, writes the point, updates the geometry and
 * then refreshes the manipulators.
 */
#include "tools/MoveVertexCommand.h"

#include "scene/Stroke.h"

#include <utility>

namespace LibVellum {

MoveVertexCommand::MoveVertexCommand(SynchronizingScene scene, ElementId elementId,
                                     int vertexIndex, const Vector2 &delta)
    : PathModificationCommand(std::move(scene), elementId, vertexIndex)
    , m_delta(delta)
{
    setName(QStringLiteral("MoveVertex"));
}

MoveVertexCommand::~MoveVertexCommand() = default;

bool MoveVertexCommand::mergeWith(const Pointer &other)
{
    const auto next = std::dynamic_pointer_cast<MoveVertexCommand>(other);
    if (!next || next->elementId() != elementId() || next->vertexIndex() != vertexIndex())
        return false;
    // Only the sum changes and no point moves here: (2, 0) merged with (3, 1) gives (5, 1), which
    // one undo takes back.
    m_delta += next->m_delta;
    return true;
}

void MoveVertexCommand::redo()
{
    moveBy(m_delta);
}

void MoveVertexCommand::undo()
{
    moveBy(-m_delta);
}

void MoveVertexCommand::moveBy(const Vector2 &delta)
{
    const std::shared_ptr<Stroke> stroke = findStroke();
    // The index is checked against the path as it is now, not as it was when the command was made.
    if (!stroke || vertexIndex() < 0 || vertexIndex() >= stroke->path()->pointCount())
        return;
    stroke->setPathPoint(vertexIndex(), stroke->path()->pointAt(vertexIndex()) + delta);
    stroke->updateGeometry();
    refreshManipulators(stroke, true);
}

} // namespace LibVellum
