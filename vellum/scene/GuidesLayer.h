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

    // Older scene files kept guides that are now drawn elsewhere or rebuilt: the direct children
    // keyed 8, 6, 13, 4 and 6 again are removed, each the first match of a depth-first search.
    void removeKeyedGuides();
};

} // namespace LibVellum
