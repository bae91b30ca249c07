#include "tools/NewRulerDimensionCommand.h"

#include "scene/RulerDimension.h"
#include "scene/Scene.h"

namespace LibVellum {

NewRulerDimensionCommand::NewRulerDimensionCommand(Scene *scene,
                                                   const std::shared_ptr<RulerDimension> &dimension)
    : m_scene(scene), m_dimension(dimension)
{
}

NewRulerDimensionCommand::~NewRulerDimensionCommand() = default;

void NewRulerDimensionCommand::redo()
{
    // The measures layer, not the design layer: the scene refreshes the labels of the
    // dimensions there when the measurement scale changes.
    const SceneElement::Pointer measures = m_scene ? m_scene->activeMeasuresLayer() : nullptr;
    if (m_dimension && measures)
        m_dimension->setParent(std::weak_ptr<SceneElement>(measures), true);
}

void NewRulerDimensionCommand::undo()
{
    if (m_dimension)
        m_dimension->setParent(std::weak_ptr<SceneElement>(), true);
}

} // namespace LibVellum
