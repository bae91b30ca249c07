#pragma once

#include "tools/ValueChangeCommand.h"

#include <memory>

namespace LibVellum {

class SceneElement;
class Sprite;
class VirizSimulationLayer;

struct WhiteningLightnessValues
{
    float whitening = 0.0f;
    float lightness = 0.0f;
};

// Changes the whitening and lightness of one photo fill (the own values of its whitening effect)
// or of the whole simulation (the simulation layer's global whitening and brightness). A fill
// whose effect is not a whitening effect makes the command inert.
class WhiteningLightnessCommand
    : public ValueChangeCommand<WhiteningLightnessCommand, WhiteningLightnessValues>
{
public:
    explicit WhiteningLightnessCommand(const std::shared_ptr<VirizSimulationLayer> &layer);
    explicit WhiteningLightnessCommand(const std::shared_ptr<Sprite> &fill);
    ~WhiteningLightnessCommand() override;

    WhiteningLightnessCommand &setNewWhitening(float whitening);
    WhiteningLightnessCommand &setNewLightness(float lightness);

private:
    friend class ValueChangeCommand<WhiteningLightnessCommand, WhiteningLightnessValues>;

    void apply(const WhiteningLightnessValues &values);
    bool sameTarget(const WhiteningLightnessCommand &other) const { return m_target == other.m_target; }

    std::shared_ptr<SceneElement> m_target;
};

} // namespace LibVellum
