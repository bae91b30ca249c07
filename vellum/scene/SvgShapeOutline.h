#pragma once

#include "scene/SvgCubicPathBuilder.h"

#include <QList>
#include <QStringView>

class QXmlStreamAttributes;

namespace LibVellum {

// The outline of one SVG shape element as cubic subpaths in the element's own user units:
// path, rect, circle, ellipse, line, polyline and polygon. Closed shapes end in a closing
// segment like a path closed with "z". A rect runs clockwise from (x, y); a circle or ellipse is
// four quarters from (cx + rx, cy) through (cx, cy + ry). A shape whose size is zero or negative,
// or with fewer than two points, has no outline.
class SvgShapeOutline
{
public:
    SvgShapeOutline() = delete;

    static bool isShape(QStringView elementName);
    // Empty for elements that are not shapes.
    static QList<SvgCubicPathBuilder::Subpath> of(QStringView elementName,
                                                  const QXmlStreamAttributes &attributes);
};

} // namespace LibVellum
