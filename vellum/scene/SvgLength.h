#pragma once

#include <QStringView>

#include <optional>

namespace LibVellum {

// An SVG length in pixels at 96 dots per inch: a number with no unit or one of px, in, cm, mm,
// pt and pc. Relative units (percentages, em, ex) have no size outside a layout and give nothing,
// and so does a length too large for a double.
class SvgLength
{
public:
    SvgLength() = delete;

    static std::optional<double> toPixels(QStringView text);
};

} // namespace LibVellum
