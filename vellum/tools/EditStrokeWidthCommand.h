#pragma once

#include "scene/SceneElement.h"
#include "tools/UndoCommand.h"

namespace LibVellum {

// One brush-width change over a selection: an EditStrokeCommand child per selected stroke. While
// the user drags the width, the changes over the same strokes merge into one step whose undo
// returns to the widths from before the first change.
class EditStrokeWidthCommand : public UndoCommand
{
public:
    explicit EditStrokeWidthCommand(float brushRadius);
    ~EditStrokeWidthCommand() override;

    // Adds a child for every plain stroke among the elements.
    void addStrokes(const SceneElement::List &elements);
    bool mergeWith(const Pointer &other) override;

private:
    float m_brushRadius;
};

} // namespace LibVellum
