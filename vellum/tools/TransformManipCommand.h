#pragma once

#include "scene/ElementId.h"
#include "scene/Matrix3.h"
#include "tools/UndoCommand.h"

#include <QHash>
#include <QList>

#include <memory>

namespace LibVellum {

class PathModificationCommand;
class Scene;

// "FreeTransform": one drag of a transform frame, as the change of the frame transform and of
// its rotation. Redo applies the change to the targets (found by id in the active content layer)
// and to the frame that made it; undo applies the inverse. Takes the scene's lock itself.
class TransformManipCommand : public UndoCommand
{
public:
    TransformManipCommand(const std::shared_ptr<Scene> &scene, const QList<ElementId> &targetIds,
                          ElementId manipulatorId, const Matrix3 &change, float rotationChange);
    ~TransformManipCommand() override;

    void redo() override;
    void undo() override;

    const Matrix3 &change() const { return m_change; }
    float rotationChange() const { return m_rotationChange; }

private:
    void apply(const Matrix3 &m, float angle);

    // Weak: the command lives on the scene's own undo stack.
    std::weak_ptr<Scene> m_scene;
    QList<ElementId> m_targetIds;
    ElementId m_manipulatorId;
    Matrix3 m_change;
    float m_rotationChange;
    // One per target that was a stroke: brings that stroke's manipulators up to date.
    QHash<ElementId, std::shared_ptr<PathModificationCommand>> m_pathRefresh;
};

} // namespace LibVellum
