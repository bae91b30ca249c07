#pragma once

#include "scene/SvgDocument.h"

#include <QString>

namespace LibVellum {

// Reads the geometry of an SVG image: the subpaths of every path, rect, circle, ellipse, line,
// polyline and polygon outside defs, hidden ones included, in image pixels (through each
// ancestor's transform and the mapping of the view box onto the image, centred and scaled to
// fit), and the image size at 96 dots per inch.
//
// The size is the root's width and height; a missing or relative one comes from the view box, or
// without one from the extent of the paths' points. The text is first narrowed to Latin-1, every
// character outside it becoming '?'. Nothing outside the text is ever read: external entities
// stay unresolved. Outside input is never an error: whatever cannot be read gives fewer paths.
class SvgDocumentReader
{
public:
    SvgDocumentReader() = delete;

    static SvgDocument read(const QString &svgText);
};

} // namespace LibVellum
