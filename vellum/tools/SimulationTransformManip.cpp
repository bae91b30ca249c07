#include "tools/SimulationTransformManip.h"

#include "scene/Meshing.h"

namespace LibVellum {

SimulationTransformManip::SimulationTransformManip()
    : Stroke(Meshing::RectangleMeshing)
{
}

SimulationTransformManip::~SimulationTransformManip() = default;

} // namespace LibVellum
