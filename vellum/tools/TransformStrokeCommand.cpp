/*
 * Transforms one stroke's path by a stored matrix and takes that back with the inverse, so no copy
 * of the old path is kept.
 */
#include "tools/TransformStrokeCommand.h"

#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "tools/ActiveLayerElement.h"

namespace LibVellum {

TransformStrokeCommand::TransformStrokeCommand(const std::shared_ptr<Scene> &scene,
                                               ElementId strokeId, const Matrix3 &matrix)
    : m_scene(scene)
    , m_strokeId(strokeId)
    , m_matrix(matrix)
{
}

TransformStrokeCommand::~TransformStrokeCommand() = default;

void TransformStrokeCommand::redo()
{
    apply(m_matrix);
}

void TransformStrokeCommand::undo()
{
    apply(m_matrix.inverted());
}

void TransformStrokeCommand::apply(const Matrix3 &matrix)
{
    const std::shared_ptr<Scene> scene = m_scene.lock();
    const SceneLock lock(scene);
    // The stroke is looked up by id on every run; when the lookup yields no stroke, the step
    // changes nothing.
    if (const auto stroke = activeLayerElement<Stroke>(scene.get(), m_strokeId)) {
        stroke->transformPath(matrix);
        stroke->updateGeometry();
    }
}

} // namespace LibVellum
