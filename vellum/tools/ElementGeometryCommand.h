#pragma once

#include "scene/ElementId.h"
#include "scene/Vector2.h"
#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class Scene;
class SceneElement;

// Moves, rotates and scales an element of the active content layer through its own virtual
// translateBy, rotateBy and scaleBy, so subclasses that override them take part; undo takes the
// inverse steps. The caller holds the scene's lock while it pushes, undoes and redoes.
class ElementGeometryCommand : public UndoCommand
{
public:
    // "MoveElement": a translation only.
    ElementGeometryCommand(Scene *scene, const std::shared_ptr<SceneElement> &element,
                           const Vector2 &translation);
    // "MoveRotateScaleElement".
    ElementGeometryCommand(Scene *scene, const std::shared_ptr<SceneElement> &element,
                           const Vector2 &translation, float rotation, const Vector2 &scale);
    ~ElementGeometryCommand() override;

    void redo() override;
    void undo() override;

protected:
    ElementGeometryCommand(const QString &name, Scene *scene, ElementId elementId,
                           const Vector2 &translation, float rotation, const Vector2 &scale);

    // The element the steps apply to; empty when it is gone.
    virtual std::shared_ptr<SceneElement> target() const;
    Scene *scene() const { return m_scene; }
    ElementId elementId() const { return m_elementId; }

private:
    Scene *m_scene;
    ElementId m_elementId;
    Vector2 m_translation;
    Vector2 m_scale;
    float m_rotation;
};

} // namespace LibVellum
