#pragma once

#include <memory>

namespace LibVellum {

class Stroke;

// Fits a tooth's simulation fill to its outline: centred on the outline's bounds and scaled so
// that the fill's texture, less its soft margin, spans them.
class SimulationTextureAutoScaleUtil
{
public:
    // Does nothing for a stroke without a fill (its first child). An axis whose factor is not
    // finite and positive (a flat outline, a fill no wider than its margin) keeps its scale.
    static void autoScaleSimulationTexture(const std::shared_ptr<Stroke> &stroke);
};

} // namespace LibVellum
