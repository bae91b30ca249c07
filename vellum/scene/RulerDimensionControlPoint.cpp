/*
 * Runs Sprite's update in place of ControlPointVersioned's, so what the latter adds is skipped for
 * end caps and the scale set by RulerDimension::Update() stays.
 */
#include "scene/RulerDimensionControlPoint.h"

namespace LibVellum {

RulerDimensionControlPoint::RulerDimensionControlPoint(int userData)
    : ControlPointVersioned(userData)
{
}

RulerDimensionControlPoint::~RulerDimensionControlPoint() = default;

void RulerDimensionControlPoint::Update(const std::shared_ptr<const RenderPanel> &panel,
                                        const DrawContext *context)
{
    Sprite::Update(panel, context);
}

bool RulerDimensionControlPoint::tracksModifications() const
{
    return true;
}

} // namespace LibVellum
