#pragma once

#include "scene/Vector2.h"

namespace LibVellum {

// The placement one tooth fill had under one material set, so that switching back to the set
// puts the tooth where the user left it.
struct SimulationComponentTransform
{
    SimulationComponentTransform() = default;
    SimulationComponentTransform(const SimulationComponentTransform &) = default;
    SimulationComponentTransform &operator=(const SimulationComponentTransform &) = default;
    virtual ~SimulationComponentTransform() = default;

    Vector2 anchor{0.0f, 0.0f};
    Vector2 scale{0.0f, 0.0f};
    Vector2 position{0.0f, 0.0f};
    float angle = 0.0f;
};

} // namespace LibVellum
