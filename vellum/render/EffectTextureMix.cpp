/*
 * Builds the texture mix program's input from three process-wide factors and one value of the
 * effect's own. The shared setters only store their atomic float and emit no signal, so a change
 * shows up when shaderValues() is next called.
 */
#include "render/EffectTextureMix.h"

#include "scene/Math.h"

namespace LibVellum {

std::atomic<float> EffectTextureMix::s_sharedWhitening{EffectTextureMix::DefaultWhitening};
std::atomic<float> EffectTextureMix::s_sharedHighlights{EffectTextureMix::DefaultHighlights};
std::atomic<float> EffectTextureMix::s_sharedBrightness{EffectTextureMix::DefaultBrightness};

EffectTextureMix::EffectTextureMix() : Effect(TextureMixType)
{
    // Value 2 scales the shared brightness, so a new effect starts at half of it.
    storeValue(2, 0.5f);
    Q_EMIT effectValuesChanged();
}

EffectTextureMix::~EffectTextureMix() = default;

Effect::Values EffectTextureMix::shaderValues() const
{
    // The product is clamped rather than its factors: value 2 at 0.5 and a shared brightness of
    // 1.6 give 0.8.
    return {Math::unitClamped(sharedWhitening()), Math::unitClamped(sharedHighlights()),
            Math::unitClamped(value2() * sharedBrightness()), 0.0f};
}

void EffectTextureMix::setValue2AndNotify(float value)
{
    // Stored before the signal, so a directly connected slot reads the new value.
    setValue2(value);
    Q_EMIT effectValuesChanged();
}

float EffectTextureMix::sharedWhitening()
{
    return s_sharedWhitening.load();
}

float EffectTextureMix::sharedHighlights()
{
    return s_sharedHighlights.load();
}

float EffectTextureMix::sharedBrightness()
{
    return s_sharedBrightness.load();
}

void EffectTextureMix::setSharedWhitening(float whitening)
{
    s_sharedWhitening.store(whitening);
}

void EffectTextureMix::setSharedHighlights(float highlights)
{
    s_sharedHighlights.store(highlights);
}

void EffectTextureMix::setSharedBrightness(float brightness)
{
    s_sharedBrightness.store(brightness);
}

void EffectTextureMix::resetSharedValues()
{
    // Three separate stores: a concurrent reader may see some factors reset and others not yet.
    s_sharedWhitening.store(DefaultWhitening);
    s_sharedHighlights.store(DefaultHighlights);
    s_sharedBrightness.store(DefaultBrightness);
}

} // namespace LibVellum
