#pragma once

#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class SceneElement;

// Takes an element out of its parent. The command keeps the element alive, so undo puts that very
// object back, as the parent's last child.
class DeleteElementCommand : public UndoCommand
{
public:
    explicit DeleteElementCommand(const std::shared_ptr<SceneElement> &element);
    ~DeleteElementCommand() override;

    void redo() override;
    void undo() override;

private:
    std::shared_ptr<SceneElement> m_element;
    std::weak_ptr<SceneElement> m_parent;
};

} // namespace LibVellum
