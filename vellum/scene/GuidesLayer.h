#pragma once

#include "scene/Layer.h"

namespace LibVellum {

// The layer of a content layer's guide lines and proportion guide. The facial midline (key 5)
// and the proportion guide (key 7) are locked and unlocked together.
class GuidesLayer : public Layer
{
    Q_OBJECT

public:
    static constexpr int HorizontalGuideKey = 4;
    static constexpr int MidlineGuideKey = 5;
    static constexpr int ProportionGuideKey = 7;

    GuidesLayer();

    int elementType() const override;

    void addGuide(const Pointer &guide, int key);
    // The proportion guide's lock; false without one, whatever the midline says.
    bool areGuidesLocked() const;
    void setGuidesLocked(bool locked);
    // Older scene files kept guides that are now drawn elsewhere or rebuilt: the children keyed
    // 8, 6, 13, 4 and 6 again are removed, each the first match of a depth-first search.
    void removeObsoleteGuides();
};

} // namespace LibVellum
