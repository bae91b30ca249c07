#pragma once

#include "render/Effect.h"

#include <atomic>

namespace LibVellum {

// Blends the four shades of a simulated tooth (Effect::TextureMixType): normal and whitened,
// each without and with highlights. The whitening, highlights and brightness are class-wide,
// shared by every instance and stored as given; value 2 is the instance's own brightness.
//
// The class-wide values are atomics: the smile simulation sets them while scenes load on the
// worker pool, and the GUI thread draws with them.
class EffectTextureMix : public Effect
{
    Q_OBJECT

public:
    // Announces its values at once.
    EffectTextureMix();
    ~EffectTextureMix() override;

    // (whitened mix, highlights mix, brightness) for the texture-mix program: the class-wide
    // whitening and highlights, and value 2 x the class-wide brightness, each clamped to
    // 0 .. 1; 0 for the rest. With the defaults the brightness is 0.25, which leaves the shade
    // as it is.
    Values shaderValues() const override;

    void setValue2AndNotify(float value);

    static float sharedWhitening();
    static float sharedHighlights();
    static float sharedBrightness();
    static void setSharedWhitening(float whitening);
    static void setSharedHighlights(float highlights);
    static void setSharedBrightness(float brightness);
    static void resetSharedValues();

Q_SIGNALS:
    void effectValuesChanged();

private:
    static constexpr float DefaultWhitening = 0.5f;
    static constexpr float DefaultHighlights = 1.0f;
    static constexpr float DefaultBrightness = 0.5f;

    static std::atomic<float> s_sharedWhitening;
    static std::atomic<float> s_sharedHighlights;
    static std::atomic<float> s_sharedBrightness;
};

} // namespace LibVellum
