/*
 * Adds an element to a scene and removes it again, finding the place by content layer tag and
 * parent id rather than by a stored pointer. Both redo and undo ask parent() for that place each
 * time, and do not touch the parent when the layer is not found.
 */
#include "tools/NewElementCommand.h"

#include "scene/ContentLayer.h"
#include "scene/Scene.h"

namespace LibVellum {

NewElementCommand::NewElementCommand(Scene *scene, int contentLayerTag, ElementId parentId,
                                     const std::shared_ptr<SceneElement> &element)
    : m_scene(scene)
    , m_element(element)
    , m_contentLayerTag(contentLayerTag)
    , m_parentId(parentId)
{
}

NewElementCommand::~NewElementCommand() = default;

std::shared_ptr<SceneElement> NewElementCommand::parent() const
{
    const std::shared_ptr<ContentLayer> layer =
        m_scene ? m_scene->findContentLayerByTag(m_contentLayerTag) : nullptr;
    if (!layer)
        return {};
    // The layer itself stands in when the id matches no element in it.
    if (SceneElement::Pointer parent = layer->elementById(m_parentId))
        return parent;
    return layer;
}

void NewElementCommand::redo()
{
    // Adding an element its parent already holds changes nothing, so a tool may attach it
    // before it pushes.
    if (const std::shared_ptr<SceneElement> target = parent())
        target->addChild(m_element);
}

void NewElementCommand::undo()
{
    // Deselected before removal, so that the selection does not go on holding an element that has
    // left its parent.
    if (m_scene)
        m_scene->deselect({m_element});
    if (const std::shared_ptr<SceneElement> target = parent())
        target->removeChild(m_element);
}

} // namespace LibVellum
