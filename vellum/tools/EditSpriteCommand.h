#pragma once

#include "scene/ElementId.h"
#include "tools/EditSpriteState.h"
#include "tools/ValueChangeCommand.h"

#include <memory>

namespace LibVellum {

class Sprite;

// Changes the anchor, angle, scale, position and colour of one sprite (a simulation fill that
// its manipulator moves). The sprite is held weakly: once it is gone, redo and undo do nothing.
// Two commands merge when their sprites have the same element id.
class EditSpriteCommand : public ValueChangeCommand<EditSpriteCommand, EditSpriteState>
{
public:
    // sprite must not be null.
    explicit EditSpriteCommand(Sprite *sprite);
    ~EditSpriteCommand() override;

    EditSpriteState &newState() { return newValues(); }

private:
    friend class ValueChangeCommand<EditSpriteCommand, EditSpriteState>;

    void apply(const EditSpriteState &state);
    bool sameTarget(const EditSpriteCommand &other) const { return m_spriteId == other.m_spriteId; }

    std::weak_ptr<Sprite> m_sprite;
    ElementId m_spriteId;
};

} // namespace LibVellum
