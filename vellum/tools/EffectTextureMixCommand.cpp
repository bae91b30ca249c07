/*
 * Changes the texture-mix values of a fill or of the simulation layer. The constructor reads the
 * current values from the target, the chained setters alter the new set, and apply writes a set
 * back to whichever kind of target the command holds.
 */
#include "tools/EffectTextureMixCommand.h"

#include "render/EffectTextureMix.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"

namespace LibVellum {

namespace {

TextureMixValues layerValues(const VirizSimulationLayer *layer)
{
    if (!layer)
        return {};
    // The order must match the fields of TextureMixValues; as they share one type, a swap would
    // compile unnoticed.
    return {layer->globalWhitening(), layer->globalHighlights(), layer->globalBrightness()};
}

TextureMixValues fillValues(const Sprite *fill)
{
    const auto *effect = fill ? dynamic_cast<const EffectTextureMix *>(fill->effect().get()) : nullptr;
    // Whitening and highlights stay 0 here, which has no effect because apply skips them for a
    // fill.
    TextureMixValues values;
    if (effect)
        values.brightness = effect->value2();
    return values;
}

} // namespace

EffectTextureMixCommand::EffectTextureMixCommand(const std::shared_ptr<VirizSimulationLayer> &layer)
    : ValueChangeCommand(layerValues(layer.get()))
    , m_target(layer)
{
}

EffectTextureMixCommand::EffectTextureMixCommand(const std::shared_ptr<Sprite> &fill)
    : ValueChangeCommand(fillValues(fill.get()))
    , m_target(fill)
{
}

EffectTextureMixCommand::~EffectTextureMixCommand() = default;

EffectTextureMixCommand &EffectTextureMixCommand::setNewWhitening(float whitening)
{
    newValues().whitening = whitening;
    return *this;
}

EffectTextureMixCommand &EffectTextureMixCommand::setNewHighlights(float highlights)
{
    newValues().highlights = highlights;
    return *this;
}

EffectTextureMixCommand &EffectTextureMixCommand::setNewBrightness(float brightness)
{
    newValues().brightness = brightness;
    return *this;
}

void EffectTextureMixCommand::apply(const TextureMixValues &values)
{
    if (auto *fill = dynamic_cast<Sprite *>(m_target.get())) {
        // The effect is looked up at each apply, so if the fill has since got another kind, it is
        // left alone.
        auto *effect = dynamic_cast<EffectTextureMix *>(fill->effect().get());
        if (!effect)
            return;
        effect->setValue2AndNotify(values.brightness);
        fill->markModified();
    } else if (auto *layer = dynamic_cast<VirizSimulationLayer *>(m_target.get())) {
        layer->setGlobalBrightness(values.brightness);
        layer->setGlobalWhitening(values.whitening);
        layer->setGlobalHighlights(values.highlights);
    }
}

} // namespace LibVellum
