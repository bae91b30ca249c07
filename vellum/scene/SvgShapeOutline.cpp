/*
 * Turns the attributes of a shape element into cubic subpaths, with one helper per kind of
 * geometry. Each helper drives its own SvgCubicPathBuilder and returns what that has collected,
 * while path elements go to SvgPathDataParser instead. Lengths pass through SvgLength and so may
 * carry units, whereas point lists are read as plain numbers.
 */
#include "scene/SvgShapeOutline.h"

#include "scene/SvgLength.h"
#include "scene/SvgNumberScanner.h"
#include "scene/SvgPathDataParser.h"

#include <QXmlStreamAttributes>


using namespace Qt::Literals::StringLiterals;

namespace LibVellum {

namespace {

using Subpaths = QList<SvgCubicPathBuilder::Subpath>;

// The control-point distance of a quarter ellipse, as a fraction of its radius.
constexpr double Kappa = 0.5522847493;

// An attribute that is missing or no length reads as 0, as SVG's initial values do.
double length(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    return SvgLength::toPixels(attributes.value(name)).value_or(0.0);
}

// Three lines and the closing segment make four segments, so the subpath has 13 points.
Subpaths rectOutline(const QXmlStreamAttributes &attributes)
{
    const double x = length(attributes, "x"_L1);
    const double y = length(attributes, "y"_L1);
    const double width = length(attributes, "width"_L1);
    const double height = length(attributes, "height"_L1);
    if (width <= 0.0 || height <= 0.0)
        return {};
    SvgCubicPathBuilder builder;
    builder.moveTo({x, y});
    builder.lineTo({x + width, y});
    builder.lineTo({x + width, y + height});
    builder.lineTo({x, y + height});
    builder.closePath();
    return builder.takeSubpaths();
}

// Circles come here too, with equal radii. Each quarter's controls lie on the tangents at its two
// ends, which makes the quarters join smoothly.
Subpaths ellipseOutline(double cx, double cy, double rx, double ry)
{
    if (rx <= 0.0 || ry <= 0.0)
        return {};
    // For a radius of 100 the controls sit about 55.23 from the quarter's ends. The first quarter
    // around the origin then runs from (100, 0) over (100, 55.23) and (55.23, 100) to (0, 100).
    const double kx = rx * Kappa;
    const double ky = ry * Kappa;
    SvgCubicPathBuilder builder;
    builder.moveTo({cx + rx, cy});
    builder.cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    builder.cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    builder.cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    builder.cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    // The last quarter already ends at the start point, so this adds a zero-length fifth segment
    // and brings the count to 16 points.
    builder.closePath();
    return builder.takeSubpaths();
}

// Missing coordinates read as 0, so a line with only x2="10" runs from (0, 0) to (10, 0).
Subpaths lineOutline(const QXmlStreamAttributes &attributes)
{
    SvgCubicPathBuilder builder;
    builder.moveTo({length(attributes, "x1"_L1), length(attributes, "y1"_L1)});
    builder.lineTo({length(attributes, "x2"_L1), length(attributes, "y2"_L1)});
    return builder.takeSubpaths();
}

// The points up to the first error, an odd last coordinate dropped.
Subpaths polyOutline(const QXmlStreamAttributes &attributes, bool closed)
{
    SvgNumberScanner scanner(attributes.value("points"_L1));
    SvgCubicPathBuilder builder;
    bool first = true;
    scanner.skipWhitespace();
    double x = 0.0;
    double y = 0.0;
    // A point is passed on only once both coordinates are read: "0,0 10,0 10" gives one line, from
    // (0, 0) to (10, 0).
    while (scanner.readNumber(x)) {
        scanner.skipSeparator();
        if (!scanner.readNumber(y))
            break;
        scanner.skipSeparator();
        if (first)
            builder.moveTo({x, y});
        else
            builder.lineTo({x, y});
        first = false;
    }
    // Polygons differ from polylines only here. With a single point there is no segment to close,
    // and the builder drops the subpath.
    if (closed)
        builder.closePath();
    return builder.takeSubpaths();
}

} // namespace

// Names match exactly, including case. The list has to agree with the branches of of(): a name
// found only here would yield an empty outline, and one found only there would not be drawn by
// callers that ask here first.
bool SvgShapeOutline::isShape(QStringView elementName)
{
    return elementName == u"path" || elementName == u"rect" || elementName == u"circle"
           || elementName == u"ellipse" || elementName == u"line" || elementName == u"polyline"
           || elementName == u"polygon";
}

Subpaths SvgShapeOutline::of(QStringView elementName, const QXmlStreamAttributes &attributes)
{
    if (elementName == u"path")
        return SvgPathDataParser::parse(attributes.value("d"_L1));
    if (elementName == u"rect")
        return rectOutline(attributes);
    // A circle is an ellipse whose two radii are the same.
    if (elementName == u"circle") {
        const double r = length(attributes, "r"_L1);
        return ellipseOutline(length(attributes, "cx"_L1), length(attributes, "cy"_L1), r, r);
    }
    if (elementName == u"ellipse") {
        return ellipseOutline(length(attributes, "cx"_L1), length(attributes, "cy"_L1),
                              length(attributes, "rx"_L1), length(attributes, "ry"_L1));
    }
    if (elementName == u"line")
        return lineOutline(attributes);
    if (elementName == u"polyline")
        return polyOutline(attributes, false);
    if (elementName == u"polygon")
        return polyOutline(attributes, true);
    return {};
}

} // namespace LibVellum
