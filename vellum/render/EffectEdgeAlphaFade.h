#pragma once

#include "render/Effect.h"

namespace LibVellum {

// The post-process pass that blurs coverage only (Effect::EdgeAlphaFadeType): colours keep their
// value and fully transparent pixels stay transparent. Its program takes the viewport size and
// zoom from the pass state, not from the effect's values.
class EffectEdgeAlphaFade : public Effect
{
    Q_OBJECT

public:
    EffectEdgeAlphaFade();
    ~EffectEdgeAlphaFade() override;
};

} // namespace LibVellum
