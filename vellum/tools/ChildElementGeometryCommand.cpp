/*
 * Resolves the target of a geometry step from two ids. The constructors record the ids of the
 * child and the parent, and target() looks both up afresh on each call, first the parent in the
 * active layer, then the child below it.
 */
#include "tools/ChildElementGeometryCommand.h"

#include "tools/ActiveLayerElement.h"

namespace LibVellum {

ChildElementGeometryCommand::ChildElementGeometryCommand(
    Scene *scene, const std::shared_ptr<SceneElement> &child,
    const std::shared_ptr<SceneElement> &parent, const Vector2 &translation)
    : ChildElementGeometryCommand(scene, child, parent, translation, 0.0f, Vector2(1.0f, 1.0f))
{
}

// A null child or parent is recorded as id 0 instead of being dereferenced.
ChildElementGeometryCommand::ChildElementGeometryCommand(
    Scene *scene, const std::shared_ptr<SceneElement> &child,
    const std::shared_ptr<SceneElement> &parent, const Vector2 &translation, float rotation,
    const Vector2 &scale)
    : ElementGeometryCommand(QStringLiteral("MoveRotateScaleElement"), scene,
                             child ? child->elementId() : 0, translation, rotation, scale)
    , m_parentId(parent ? parent->elementId() : 0)
{
}

ChildElementGeometryCommand::~ChildElementGeometryCommand() = default;

std::shared_ptr<SceneElement> ChildElementGeometryCommand::target() const
{
    const std::shared_ptr<SceneElement> parent = activeLayerElement(scene(), m_parentId);
    if (!parent)
        return {};
    // Only direct children are compared; a deeper descendant with this id is not found.
    for (const SceneElement::Pointer &child : parent->children()) {
        if (child->elementId() == elementId())
            return child;
    }
    return {};
}

} // namespace LibVellum
