#pragma once

#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

class SceneElement;

// Attaches a child to a parent element (a smudge to its photo); undo detaches it. The parent is
// held weakly: once it is gone the command does nothing.
class NewChildElementCommand : public UndoCommand
{
public:
    NewChildElementCommand(const std::shared_ptr<SceneElement> &parent,
                           const std::shared_ptr<SceneElement> &child);
    ~NewChildElementCommand() override;

    void redo() override;
    void undo() override;

private:
    std::weak_ptr<SceneElement> m_parent;
    std::shared_ptr<SceneElement> m_child;
};

} // namespace LibVellum
