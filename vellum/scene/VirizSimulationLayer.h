#pragma once

#include "scene/Layer.h"

namespace LibVellum {

// The smile simulation layer: the tooth fills and their effects.
class VirizSimulationLayer : public Layer
{
    Q_OBJECT

public:
    VirizSimulationLayer();

    int elementType() const override;
};

} // namespace LibVellum
