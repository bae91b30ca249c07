#pragma once

#include "scene/ElementId.h"
#include "tools/UndoCommand.h"

#include <memory>
#include <vector>

namespace LibVellum {

class Scene;
class SceneElement;

// Removes every smudge stroke from a photo sprite; undo puts them back after the photo's other
// children, in their order. A photo that cannot be found makes the command remove and restore
// nothing.
class ClearSmudgesCommand : public UndoCommand
{
public:
    ClearSmudgesCommand(Scene *scene, ElementId photoId);
    ~ClearSmudgesCommand() override;

    bool mergeWith(const Pointer &other) override;
    void redo() override;
    void undo() override;

private:
    std::shared_ptr<SceneElement> photo() const;

    Scene *m_scene;
    ElementId m_photoId;
    std::vector<std::shared_ptr<SceneElement>> m_removed;
};

} // namespace LibVellum
