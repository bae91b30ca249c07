#pragma once

#include "scene/Layer.h"

namespace LibVellum {

// A layer kind that older scene files may contain; it keeps no data and never survives loading.
class Content3DLayer : public Layer
{
    Q_OBJECT

public:
    Content3DLayer();

    int elementType() const override;
    AABB localBounds() const override;
    bool tracksModifications() const override;
};

} // namespace LibVellum
