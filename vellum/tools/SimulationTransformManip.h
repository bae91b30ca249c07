#pragma once

#include "scene/Stroke.h"

namespace LibVellum {

// The frame with scale and move handles that the simulation tool puts on the selected fill.
class SimulationTransformManip : public Stroke
{
public:
    SimulationTransformManip();
    ~SimulationTransformManip() override;
};

} // namespace LibVellum
