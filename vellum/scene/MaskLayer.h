#pragma once

#include "scene/Layer.h"

namespace LibVellum {

// The layer that holds the lip mask.
class MaskLayer : public Layer
{
    Q_OBJECT

public:
    MaskLayer();

    int elementType() const override;
};

} // namespace LibVellum
