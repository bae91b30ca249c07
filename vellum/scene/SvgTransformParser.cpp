#include "scene/SvgTransformParser.h"

#include "scene/SvgNumberScanner.h"

#include <QtMath>

#include <array>
#include <cmath>

namespace LibVellum {

namespace {

struct TransformFunction
{
    QStringView name;
    // The two argument counts accepted (equal when only one is).
    int minimum;
    int maximum;
};

constexpr TransformFunction Functions[] = {
    {u"matrix", 6, 6},  {u"translate", 1, 2}, {u"scale", 1, 2},
    {u"rotate", 1, 3},  {u"skewX", 1, 1},     {u"skewY", 1, 1},
};

const TransformFunction *readFunctionName(SvgNumberScanner &scanner, QStringView text)
{
    for (const TransformFunction &function : Functions) {
        if (text.sliced(scanner.position()).startsWith(function.name)) {
            for (qsizetype i = 0; i < function.name.size(); ++i)
                scanner.advance();
            return &function;
        }
    }
    return nullptr;
}

// The transform of one function; QTransform maps row vectors, so matrix(a b c d e f) is
// QTransform(a, b, c, d, e, f).
QTransform toTransform(QStringView name, const std::array<double, 6> &v, int count)
{
    if (name == u"matrix")
        return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    if (name == u"translate")
        return QTransform::fromTranslate(v[0], count > 1 ? v[1] : 0.0);
    if (name == u"scale")
        return QTransform::fromScale(v[0], count > 1 ? v[1] : v[0]);
    if (name == u"rotate") {
        // About (cx, cy) when given: there and back around the rotation about the origin.
        const double cx = count > 1 ? v[1] : 0.0;
        const double cy = count > 1 ? v[2] : 0.0;
        return QTransform::fromTranslate(-cx, -cy) * QTransform().rotate(v[0])
               * QTransform::fromTranslate(cx, cy);
    }
    const double slope = std::tan(qDegreesToRadians(v[0]));
    if (name == u"skewX")
        return QTransform(1.0, 0.0, slope, 1.0, 0.0, 0.0);
    return QTransform(1.0, slope, 0.0, 1.0, 0.0, 0.0);
}

} // namespace

std::optional<QTransform> SvgTransformParser::parse(QStringView text)
{
    SvgNumberScanner scanner(text);
    QTransform result;
    scanner.skipWhitespace();
    while (!scanner.atEnd()) {
        const TransformFunction *function = readFunctionName(scanner, text);
        if (!function)
            return std::nullopt;
        scanner.skipWhitespace();
        if (scanner.peek() != u'(')
            return std::nullopt;
        scanner.advance();
        scanner.skipWhitespace();
        std::array<double, 6> values{};
        int count = 0;
        while (scanner.peek() != u')') {
            if (count > 0)
                scanner.skipSeparator();
            if (count == int(values.size()) || !scanner.readNumber(values[count]))
                return std::nullopt;
            ++count;
            scanner.skipWhitespace();
        }
        scanner.advance();
        const bool countFits = count == function->minimum || count == function->maximum;
        if (!countFits)
            return std::nullopt;
        // The list reads left to right, outermost first: the new function applies before the
        // ones already read.
        result = toTransform(function->name, values, count) * result;
        scanner.skipSeparator();
    }
    return result;
}

} // namespace LibVellum
