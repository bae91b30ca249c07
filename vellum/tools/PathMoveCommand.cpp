/*
 * Moves a stroke by running an inner geometry command, then shifting the stroke's fill by the same
 * translation, then refreshing the manipulators. Undo keeps that order with the inner command
 * undone and the translation negated.
 */
#include "tools/PathMoveCommand.h"

#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "tools/ElementGeometryCommand.h"

#include <utility>

namespace LibVellum {

PathMoveCommand::PathMoveCommand(SynchronizingScene scene, const std::shared_ptr<Stroke> &stroke,
                                 const Vector2 &translation)
    : PathModificationCommand(std::move(scene), stroke ? stroke->elementId() : 0, 0)
    , m_translation(translation)
{
    // The parameter hides the member function scene() and has already been moved from, hence
    // this->.
    const std::shared_ptr<Scene> owner = this->scene();
    const SceneLock lock(owner);
    m_move = std::make_shared<ElementGeometryCommand>(owner.get(), stroke, translation);
}

PathMoveCommand::~PathMoveCommand() = default;

void PathMoveCommand::redo()
{
    m_move->redo();
    moveFill(m_translation);
    refresh();
}

void PathMoveCommand::undo()
{
    m_move->undo();
    moveFill(-m_translation);
    refresh();
}

void PathMoveCommand::moveFill(const Vector2 &delta) const
{
    if (const std::shared_ptr<Stroke> stroke = findStroke()) {
        // findStroke() has released its own lock by now, so the fill is moved under a new one.
        const SceneLock lock(scene());
        stroke->translateFill(delta);
    }
}

void PathMoveCommand::refresh()
{
    if (const std::shared_ptr<Stroke> stroke = findStroke()) {
        stroke->worldTransform();
        refreshManipulators(stroke, true);
    }
}

} // namespace LibVellum
