#pragma once

#include <QStringView>
#include <QTransform>

#include <optional>

namespace LibVellum {

// Reads the "transform" attribute: a list of matrix, translate, scale, rotate, skewX and skewY,
// separated by whitespace or commas, the rightmost applied first.
class SvgTransformParser
{
public:
    SvgTransformParser() = delete;

    // Nothing for a list that breaks the grammar anywhere; an empty list is the identity.
    static std::optional<QTransform> parse(QStringView text);
};

} // namespace LibVellum
