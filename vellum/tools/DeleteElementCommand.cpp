/*
 * Detaches an element from the parent it had when the command was made and reattaches it on undo;
 * with a null element or an expired parent, neither step does anything.
 */
#include "tools/DeleteElementCommand.h"

#include "scene/SceneElement.h"

namespace LibVellum {

DeleteElementCommand::DeleteElementCommand(const std::shared_ptr<SceneElement> &element)
    : m_element(element)
    , m_parent(element ? element->parent() : nullptr)
{
}

DeleteElementCommand::~DeleteElementCommand() = default;

void DeleteElementCommand::redo()
{
    if (const std::shared_ptr<SceneElement> parent = m_parent.lock())
        parent->removeChild(m_element);
}

void DeleteElementCommand::undo()
{
    if (const std::shared_ptr<SceneElement> parent = m_parent.lock())
        parent->addChild(m_element);
}

} // namespace LibVellum
