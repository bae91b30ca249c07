/*
 * Replays one finished drag of a transform frame in either direction. Undo and redo share one
 * routine that takes a matrix and an angle. It moves the recording frame first, if that frame is
 * still the open one, and then the targets it can still find. Strokes have their path rewritten,
 * while other elements take the matrix into their own transform.
 */
#include "tools/TransformManipCommand.h"

#include "scene/Layer.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "tools/ActiveLayerElement.h"
#include "tools/PathModificationCommand.h"
#include "tools/TransformManip.h"

namespace LibVellum {

TransformManipCommand::TransformManipCommand(const std::shared_ptr<Scene> &scene,
                                             const QList<ElementId> &targetIds,
                                             ElementId manipulatorId, const Matrix3 &change,
                                             float rotationChange)
    : UndoCommand(QStringLiteral("FreeTransform"))
    , m_scene(scene)
    , m_targetIds(targetIds)
    , m_manipulatorId(manipulatorId)
    , m_change(change)
    , m_rotationChange(rotationChange)
{
    const SceneLock lock(scene);
    for (ElementId id : targetIds) {
        // A repeated id gets a single refresh command. A target that is no stroke gets no entry,
        // which apply() later reads as a null pointer.
        if (!m_pathRefresh.contains(id) && activeLayerElement<Stroke>(scene.get(), id))
            m_pathRefresh.insert(id, std::make_shared<PathModificationCommand>(
                                         SynchronizingScene{scene}, id, 0));
    }
}

TransformManipCommand::~TransformManipCommand() = default;

void TransformManipCommand::redo()
{
    apply(m_change, m_rotationChange);
}

void TransformManipCommand::undo()
{
    // A doubled width is undone by halving it and a turn of 30 by one of -30, which relies on the
    // change having an inverse.
    apply(m_change.inverted(), -m_rotationChange);
}

void TransformManipCommand::apply(const Matrix3 &m, float angle)
{
    const std::shared_ptr<Scene> scene = m_scene.lock();
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> content = scene ? scene->activeContentLayer() : nullptr;
    if (!content)
        return;
    // Only the frame that recorded the change follows it; a frame opened since around other
    // elements is re-fitted instead when it holds a target.
    std::shared_ptr<TransformManip> frame;
    const std::shared_ptr<Layer> manipulators = content->manipLayer();
    if (!manipulators->children().isEmpty())
        frame = std::dynamic_pointer_cast<TransformManip>(manipulators->children().first());
    // Stays false when no frame is open. If frame 7 recorded the change and frame 9 is open now,
    // it is true and frame 9 is not moved here.
    const bool otherFrame = frame && frame->elementId() != m_manipulatorId;
    if (frame && !otherFrame)
        frame->applyFrameTransform(m, angle);

    for (ElementId id : std::as_const(m_targetIds)) {
        const SceneElement::Pointer element = content->elementById(id);
        if (!element)
            continue;
        if (const auto stroke = std::dynamic_pointer_cast<Stroke>(element)) {
            stroke->transformPath(m);
            if (const auto refresh = m_pathRefresh.value(id))
                refresh->refreshManipulators(stroke, otherFrame);
        } else {
            element->composeTransform(m);
            element->updateGeometry();
        }
    }
}

} // namespace LibVellum
