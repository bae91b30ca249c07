/*
 * Reads a whitening and lightness pair from a simulation layer or a photo fill at construction,
 * and writes a whole pair back on redo and undo. Both kinds of target share one pointer, so apply
 * tells them apart by cast. The setters change only the new pair and belong before the push, which
 * executes the command.
 */
#include "tools/WhiteningLightnessCommand.h"

#include "render/EffectWhitening.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"

namespace LibVellum {

namespace {

WhiteningLightnessValues layerValues(const VirizSimulationLayer *layer)
{
    if (!layer)
        return {};
    return {layer->globalWhitening(), layer->globalBrightness()};
}

WhiteningLightnessValues fillValues(const Sprite *fill)
{
    const auto *effect = fill ? dynamic_cast<const EffectWhitening *>(fill->effect().get()) : nullptr;
    if (!effect)
        return {};
    return {effect->value2(), effect->value3()};
}

} // namespace

WhiteningLightnessCommand::WhiteningLightnessCommand(const std::shared_ptr<VirizSimulationLayer> &layer)
    : ValueChangeCommand(layerValues(layer.get()))
    , m_target(layer)
{
}

WhiteningLightnessCommand::WhiteningLightnessCommand(const std::shared_ptr<Sprite> &fill)
    : ValueChangeCommand(fillValues(fill.get()))
    , m_target(fill)
{
}

WhiteningLightnessCommand::~WhiteningLightnessCommand() = default;

WhiteningLightnessCommand &WhiteningLightnessCommand::setNewWhitening(float whitening)
{
    // The other value stays as captured: from 0.2 and 0.5, setting 0.7 here makes redo write 0.7
    // and 0.5, undo 0.2 and 0.5.
    newValues().whitening = whitening;
    return *this;
}

WhiteningLightnessCommand &WhiteningLightnessCommand::setNewLightness(float lightness)
{
    newValues().lightness = lightness;
    return *this;
}

void WhiteningLightnessCommand::apply(const WhiteningLightnessValues &values)
{
    if (auto *layer = dynamic_cast<VirizSimulationLayer *>(m_target.get())) {
        layer->setGlobalWhitening(values.whitening);
        layer->setGlobalBrightness(values.lightness);
        return;
    }
    auto *fill = dynamic_cast<Sprite *>(m_target.get());
    // Looked up on each call, so the values reach the effect the fill has now.
    auto *effect = fill ? dynamic_cast<EffectWhitening *>(fill->effect().get()) : nullptr;
    if (!effect)
        return;
    effect->setValue2(values.whitening);
    effect->setValue3(values.lightness);
    fill->markModified();
}

} // namespace LibVellum
