/*
 * Links a child element to its parent on redo, where it also turns on transform inheritance and
 * activates the child, and removes it from the parent on undo. The command shares ownership of the
 * child, so a detached child survives and redo attaches the same object again.
 */
#include "tools/NewChildElementCommand.h"

#include "scene/SceneElement.h"

namespace LibVellum {

NewChildElementCommand::NewChildElementCommand(const std::shared_ptr<SceneElement> &parent,
                                               const std::shared_ptr<SceneElement> &child)
    : m_parent(parent)
    , m_child(child)
{
}

NewChildElementCommand::~NewChildElementCommand() = default;

void NewChildElementCommand::redo()
{
    const std::shared_ptr<SceneElement> parent = m_parent.lock();
    if (!parent)
        return;
    parent->addChild(m_child);
    m_child->setInheritParentTransform(true);
    m_child->setActive(true, true);
    m_child->setParent(m_parent, true);
}

void NewChildElementCommand::undo()
{
    if (const std::shared_ptr<SceneElement> parent = m_parent.lock())
        parent->removeChild(m_child);
}

} // namespace LibVellum
