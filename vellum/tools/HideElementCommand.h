#pragma once

#include "scene/ElementId.h"
#include "tools/UndoCommand.h"

namespace LibVellum {

class Scene;

// Hides an element of the active content layer with all its children; undo shows them again.
// The caller holds the scene's lock while it pushes, undoes and redoes.
class HideElementCommand : public UndoCommand
{
public:
    HideElementCommand(Scene *scene, ElementId elementId);
    ~HideElementCommand() override;

    void redo() override;
    void undo() override;

private:
    void setShown(bool shown);

    Scene *m_scene;
    ElementId m_elementId;
};

} // namespace LibVellum
