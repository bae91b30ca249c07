#pragma once

#include "render/Effect.h"

#include <atomic>

namespace LibVellum {

// Takes colour saturation out of a photo or a tooth (Effect::WhiteningType). Value 0 and value 1
// are the class-wide whitening and lightness, shared by every instance so that one slider
// changes all teeth at once; values 2 and 3 are the instance's own whitening offset and
// brightness. Every value is clamped to 0 .. 1.
//
// The class-wide values are atomics: the smile simulation sets them while scenes load on the
// worker pool, and the GUI thread draws with them.
class EffectWhitening : public Effect
{
    Q_OBJECT

public:
    EffectWhitening();
    ~EffectWhitening() override;

    // Values 0 and 1 are the class-wide ones.
    Values parameters() const override;
    float value0() const override;
    float value1() const override;
    void setValues(const Values &values) override;
    // Also sets the class-wide whitening.
    void setValue0(float value) override;
    // Also sets the class-wide lightness.
    void setValue1(float value) override;
    void setValue2(float value) override;
    void setValue3(float value) override;
    // (whitening, brightness) for the whitening program: value 2 + the class-wide whitening,
    // and value 3 x the class-wide lightness, each clamped; 0 for the rest. With the defaults
    // the brightness is 0.25, which leaves the colour as it is.
    Values shaderValues() const override;

    static float sharedWhitening();
    static float sharedLightness();
    static void setSharedWhitening(float whitening);
    // 0.5 is neutral; 0 darkens by 2^-0.5 and 1 brightens by 2^0.5.
    static void setSharedLightness(float lightness);
    static void resetSharedValues();

private:
    static constexpr float DefaultWhitening = 0.0f;
    static constexpr float DefaultLightness = 0.5f;

    void setClamped(int index, float value);

    static std::atomic<float> s_sharedWhitening;
    static std::atomic<float> s_sharedLightness;
};

} // namespace LibVellum
