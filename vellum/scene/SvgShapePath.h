#pragma once

#include "scene/Vector2.h"

#include <QList>
#include <QString>

namespace LibVellum {

// One subpath of an SVG shape in image pixels: its start point, then two controls and an end
// per cubic segment, so the count is 3n + 1 for n segments.
struct SvgShapePath
{
    // The id attribute of the element that drew it (empty without one), never an ancestor's.
    QString id;
    QList<Vector2> cubicPoints;
};

} // namespace LibVellum
