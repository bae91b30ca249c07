#pragma once

#include "scene/ControlPointVersioned.h"

namespace LibVellum {

// The end handle of a ruler dimension. Its owner sizes it, so it keeps the scale it is given
// instead of following the zoom, and its moves count as changes of the document.
class RulerDimensionControlPoint : public ControlPointVersioned
{
    Q_OBJECT

public:
    explicit RulerDimensionControlPoint(int userData = 0);
    ~RulerDimensionControlPoint() override;

    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    bool tracksModifications() const override;
};

} // namespace LibVellum
