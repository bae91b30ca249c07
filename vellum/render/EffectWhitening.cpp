/*
 * Combines the class-wide whitening and lightness with each instance's own offset and brightness.
 * Setters clamp into the instance's stored values first, and values 0 and 1 are then copied to the
 * atomics, which the getters read back. shaderValues() does the combining when it is called, so a
 * shared change reaches every instance without touching it.
 */
#include "render/EffectWhitening.h"

#include "scene/Math.h"

namespace LibVellum {

std::atomic<float> EffectWhitening::s_sharedWhitening{EffectWhitening::DefaultWhitening};
std::atomic<float> EffectWhitening::s_sharedLightness{EffectWhitening::DefaultLightness};

EffectWhitening::EffectWhitening() : Effect(WhiteningType)
{
    // Neutral start: no offset, and a brightness of 0.5 that gives 0.5 x 0.5 = 0.25 with the
    // default lightness.
    storeValue(2, 0.0f);
    storeValue(3, 0.5f);
}

EffectWhitening::~EffectWhitening() = default;

Effect::Values EffectWhitening::parameters() const
{
    return {sharedWhitening(), sharedLightness(), storedValue(2), storedValue(3)};
}

float EffectWhitening::value0() const
{
    return sharedWhitening();
}

float EffectWhitening::value1() const
{
    return sharedLightness();
}

void EffectWhitening::setValues(const Values &values)
{
    for (int index = 0; index < int(values.size()); ++index)
        setClamped(index, values[size_t(index)]);
    // Copied from the stored values, not from the argument, so the class-wide ones are clamped
    // too.
    s_sharedWhitening.store(storedValue(0));
    s_sharedLightness.store(storedValue(1));
}

void EffectWhitening::setValue0(float value)
{
    setClamped(0, value);
    s_sharedWhitening.store(storedValue(0));
}

void EffectWhitening::setValue1(float value)
{
    setClamped(1, value);
    s_sharedLightness.store(storedValue(1));
}

void EffectWhitening::setValue2(float value)
{
    setClamped(2, value);
}

void EffectWhitening::setValue3(float value)
{
    setClamped(3, value);
}

Effect::Values EffectWhitening::shaderValues() const
{
    // An offset of 0.7 with a shared whitening of 0.5 gives 1.2, clamped to 1.
    return {Math::unitClamped(storedValue(2) + sharedWhitening()),
            Math::unitClamped(storedValue(3) * sharedLightness()), 0.0f, 0.0f};
}

float EffectWhitening::sharedWhitening()
{
    return s_sharedWhitening.load();
}

float EffectWhitening::sharedLightness()
{
    return s_sharedLightness.load();
}

void EffectWhitening::setSharedWhitening(float whitening)
{
    s_sharedWhitening.store(Math::unitClamped(whitening));
}

void EffectWhitening::setSharedLightness(float lightness)
{
    s_sharedLightness.store(Math::unitClamped(lightness));
}

void EffectWhitening::resetSharedValues()
{
    // Stored values of the instances stay as they are.
    s_sharedWhitening.store(DefaultWhitening);
    s_sharedLightness.store(DefaultLightness);
}

void EffectWhitening::setClamped(int index, float value)
{
    storeValue(index, Math::unitClamped(value));
}

} // namespace LibVellum
