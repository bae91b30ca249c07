#pragma once

#include "scene/ElementId.h"
#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class Scene;
class SceneElement;

// Puts a new element (a drawn stroke, a lip mask, a template's outlines) under a parent in the
// content layer with the tag, or under the content layer itself when no element has the parent
// id; undo deselects it and takes it out again. The command keeps the element alive. The caller
// keeps the scene alive and holds its lock while it pushes, undoes and redoes.
class NewElementCommand : public UndoCommand
{
public:
    NewElementCommand(Scene *scene, int contentLayerTag, ElementId parentId,
                      const std::shared_ptr<SceneElement> &element);
    ~NewElementCommand() override;

    void redo() override;
    void undo() override;

private:
    std::shared_ptr<SceneElement> parent() const;

    Scene *m_scene;
    std::shared_ptr<SceneElement> m_element;
    int m_contentLayerTag;
    ElementId m_parentId;
};

} // namespace LibVellum
