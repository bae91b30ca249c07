#include "scene/VirizSimulationLayer.h"

namespace LibVellum {

VirizSimulationLayer::VirizSimulationLayer() = default;

int VirizSimulationLayer::elementType() const
{
    return VirizSimulationLayerType;
}

} // namespace LibVellum
