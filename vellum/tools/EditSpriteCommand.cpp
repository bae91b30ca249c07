/*
 * Writes a saved sprite state to a weakly held sprite. The sprite must already be owned by a
 * shared_ptr, or the command finds nothing to change.
 */
#include "tools/EditSpriteCommand.h"

#include "scene/Sprite.h"

namespace LibVellum {

EditSpriteCommand::EditSpriteCommand(Sprite *sprite)
    : ValueChangeCommand(EditSpriteState(*sprite))
    , m_sprite(std::static_pointer_cast<Sprite>(sprite->weak_from_this().lock()))
    , m_spriteId(sprite->elementId())
{
}

EditSpriteCommand::~EditSpriteCommand() = default;

void EditSpriteCommand::apply(const EditSpriteState &state)
{
    if (const std::shared_ptr<Sprite> sprite = m_sprite.lock())
        state.applyTo(*sprite);
}

} // namespace LibVellum
