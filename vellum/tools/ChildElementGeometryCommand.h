#pragma once

#include "tools/ElementGeometryCommand.h"

namespace LibVellum {

// The geometry steps on a direct child of an element of the active content layer: the handle of
// a ruler dimension after its drag. The child is found through its parent, so the command does
// nothing once the parent is gone, or when the parent no longer holds the child.
class ChildElementGeometryCommand : public ElementGeometryCommand
{
public:
    ChildElementGeometryCommand(Scene *scene, const std::shared_ptr<SceneElement> &child,
                                const std::shared_ptr<SceneElement> &parent,
                                const Vector2 &translation);
    ChildElementGeometryCommand(Scene *scene, const std::shared_ptr<SceneElement> &child,
                                const std::shared_ptr<SceneElement> &parent,
                                const Vector2 &translation, float rotation, const Vector2 &scale);
    ~ChildElementGeometryCommand() override;

protected:
    std::shared_ptr<SceneElement> target() const override;

private:
    ElementId m_parentId;
};

} // namespace LibVellum
