/*
 * Hides an element by id and shows it again on undo, looking it up in the active layer each time
 * and doing nothing when it is not found.
 */
#include "tools/HideElementCommand.h"

#include "tools/ActiveLayerElement.h"

namespace LibVellum {

HideElementCommand::HideElementCommand(Scene *scene, ElementId elementId)
    : m_scene(scene)
    , m_elementId(elementId)
{
}

HideElementCommand::~HideElementCommand() = default;

void HideElementCommand::redo()
{
    setShown(false);
}

void HideElementCommand::undo()
{
    setShown(true);
}

void HideElementCommand::setShown(bool shown)
{
    if (const auto element = activeLayerElement(m_scene, m_elementId))
        element->setActive(shown, true);
}

} // namespace LibVellum
