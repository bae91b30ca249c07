#pragma once

#include "tools/ValueChangeCommand.h"

#include <memory>

namespace LibVellum {

class SceneElement;
class Sprite;
class VirizSimulationLayer;

struct TextureMixValues
{
    float whitening = 0.0f;
    float highlights = 0.0f;
    float brightness = 0.0f;
};

// Changes the brightness of one material fill (value 2 of its texture-mix effect), or the global
// whitening, highlights and brightness of the simulation layer. On a fill only the brightness
// applies. A fill whose effect is not a texture mix, or no target at all, makes the command
// inert.
class EffectTextureMixCommand : public ValueChangeCommand<EffectTextureMixCommand, TextureMixValues>
{
public:
    explicit EffectTextureMixCommand(const std::shared_ptr<VirizSimulationLayer> &layer);
    explicit EffectTextureMixCommand(const std::shared_ptr<Sprite> &fill);
    ~EffectTextureMixCommand() override;

    EffectTextureMixCommand &setNewWhitening(float whitening);
    EffectTextureMixCommand &setNewHighlights(float highlights);
    EffectTextureMixCommand &setNewBrightness(float brightness);

private:
    friend class ValueChangeCommand<EffectTextureMixCommand, TextureMixValues>;

    void apply(const TextureMixValues &values);
    bool sameTarget(const EffectTextureMixCommand &other) const { return m_target == other.m_target; }

    std::shared_ptr<SceneElement> m_target;
};

} // namespace LibVellum
