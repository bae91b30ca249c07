/*
 * Moves strokes between a photo and m_removed: redo() takes them off the photo and keeps them,
 * undo() adds them back. Each step looks the photo up by id.
 */
#include "tools/ClearSmudgesCommand.h"

#include "tools/ActiveLayerElement.h"

namespace LibVellum {

ClearSmudgesCommand::ClearSmudgesCommand(Scene *scene, ElementId photoId)
    : m_scene(scene)
    , m_photoId(photoId)
{
    setName(QStringLiteral("Remove Smudges"));
}

ClearSmudgesCommand::~ClearSmudgesCommand() = default;

std::shared_ptr<SceneElement> ClearSmudgesCommand::photo() const
{
    return activeLayerElement(m_scene, m_photoId);
}

bool ClearSmudgesCommand::mergeWith(const Pointer &)
{
    return false;
}

void ClearSmudgesCommand::redo()
{
    if (const std::shared_ptr<SceneElement> sprite = photo()) {
        // The loop runs over a list of its own, since removeChild() changes the photo's children.
        const SceneElement::List children = sprite->children();
        for (const SceneElement::Pointer &child : children) {
            if (child->elementType() != DistortionStrokeType)
                continue;
            sprite->removeChild(child);
            m_removed.push_back(child);
        }
    }
    UndoCommand::redo();
}

void ClearSmudgesCommand::undo()
{
    UndoCommand::undo();
    if (const std::shared_ptr<SceneElement> sprite = photo()) {
        for (const std::shared_ptr<SceneElement> &stroke : m_removed)
            sprite->addChild(stroke);
    }
    // Otherwise a second redo would append the strokes again and the undo after it would add each
    // one twice.
    m_removed.clear();
}

} // namespace LibVellum
