/*
 * Selects the edge fade program and leaves the stored values zero.
 */
#include "render/EffectEdgeAlphaFade.h"

namespace LibVellum {

EffectEdgeAlphaFade::EffectEdgeAlphaFade() : Effect(EdgeAlphaFadeType) {}

EffectEdgeAlphaFade::~EffectEdgeAlphaFade() = default;

} // namespace LibVellum
