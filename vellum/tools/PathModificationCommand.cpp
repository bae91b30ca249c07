/*
 * Gives path edits their two shared steps: finding the stroke by id before a change, and updating
 * the manipulators that show it afterwards. Each step locks the scene for itself and copes with a
 * stroke or content layer that is not there.
 */
#include "tools/PathModificationCommand.h"

#include "scene/Layer.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "tools/ActiveLayerElement.h"
#include "tools/StrokeEditManip.h"
#include "tools/TransformManip.h"

namespace LibVellum {

PathModificationCommand::PathModificationCommand(SynchronizingScene scene, ElementId elementId,
                                                 int vertexIndex)
    : m_scene(scene.scene)
    , m_elementId(elementId)
    , m_vertexIndex(vertexIndex)
{
}

PathModificationCommand::~PathModificationCommand() = default;

std::shared_ptr<Stroke> PathModificationCommand::findStroke() const
{
    const std::shared_ptr<Scene> owner = scene();
    const SceneLock lock(owner);
    // The lock ends with this call; the returned pointer keeps the stroke alive but does not keep
    // the scene locked.
    return activeLayerElement<Stroke>(owner.get(), m_elementId);
}

void PathModificationCommand::refreshManipulators(const std::shared_ptr<Stroke> &stroke,
                                                  bool fitTransform) const
{
    if (!stroke)
        return;
    const std::shared_ptr<Scene> owner = scene();
    const SceneLock lock(owner);
    const std::shared_ptr<ContentLayer> content = owner ? owner->activeContentLayer() : nullptr;
    if (!content)
        return;
    const std::shared_ptr<Layer> manipulators = content->manipLayer();
    for (const SceneElement::Pointer &child : manipulators->children()) {
        if (child->elementType() != StrokeEditManipType)
            continue;
        const auto editor = std::dynamic_pointer_cast<StrokeEditManip>(child);
        if (editor && editor->strokeId() == stroke->elementId())
            editor->rebuildControlPoints();
        // Only the first manipulator of this type is considered, whether or not it edits this
        // stroke.
        break;
    }
    if (!fitTransform || manipulators->children().isEmpty())
        return;
    // Unlike the editor above, which may be at any position, the transform manipulator is
    // recognised only as the first child.
    const auto frame = std::dynamic_pointer_cast<TransformManip>(manipulators->children().first());
    if (frame && frame->hasTarget(stroke))
        frame->fitToTargets();
}

} // namespace LibVellum
