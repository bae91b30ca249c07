#pragma once

#include "scene/SvgCubicPathBuilder.h"

#include <QList>
#include <QStringView>

namespace LibVellum {

// Turns the "d" attribute of a path into cubic subpaths (see SvgCubicPathBuilder), in the path's
// own user units. Absolute and relative commands, implicit repeats (after a moveto they draw
// lines) and the smooth forms that reflect the previous control point are all understood.
//
// Like a renderer, it keeps what precedes the first error: the subpaths read so far, the current
// one included when it has segments.
class SvgPathDataParser
{
public:
    SvgPathDataParser() = delete;

    static QList<SvgCubicPathBuilder::Subpath> parse(QStringView pathData);
};

} // namespace LibVellum
