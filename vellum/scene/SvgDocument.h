#pragma once

#include "scene/SvgShapePath.h"

#include <QList>
#include <QSizeF>

namespace LibVellum {

// What SvgDocumentReader takes from an SVG image: its size in pixels and its shapes' subpaths in
// document order.
struct SvgDocument
{
    QSizeF size{0.0, 0.0};
    QList<SvgShapePath> paths;
};

} // namespace LibVellum
