#pragma once

#include "scene/SceneElement.h"

namespace LibVellum {

// The element that groups others: content, design, guides, measures, mask, simulation and
// manipulator layers are all layers.
class Layer : public SceneElement
{
    Q_OBJECT

public:
    Layer();

    int elementType() const override;
    // The children's boxes merged as they are, in their own frames.
    AABB localBounds() const override;
    void updateGeometry() override;
};

} // namespace LibVellum
