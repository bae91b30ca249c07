#pragma once

#include "scene/Layer.h"

namespace LibVellum {

// The layer of a content layer's guide lines and proportion guide.
class GuidesLayer : public Layer
{
    Q_OBJECT

public:
    GuidesLayer();

    int elementType() const override;
};

} // namespace LibVellum
