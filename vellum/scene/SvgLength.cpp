/*
 * Converts a length by reading its number and multiplying it by the pixel factor of whatever unit
 * text follows.
 */
#include "scene/SvgLength.h"

#include "scene/SvgNumberScanner.h"

#include <QtNumeric>

namespace LibVellum {

namespace {

constexpr double PixelsPerInch = 96.0;

struct Unit
{
    QStringView name;
    double pixels;
};

// The empty name stands for a plain number. By these factors 1in, 72pt and 6pc are all 96 pixels.
constexpr Unit Units[] = {
    {u"", 1.0},
    {u"px", 1.0},
    {u"in", PixelsPerInch},
    {u"cm", PixelsPerInch / 2.54},
    {u"mm", PixelsPerInch / 25.4},
    {u"pt", PixelsPerInch / 72.0},
    {u"pc", PixelsPerInch / 6.0},
};

} // namespace

std::optional<double> SvgLength::toPixels(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    SvgNumberScanner scanner(trimmed);
    double value = 0.0;
    if (!scanner.readNumber(value))
        return std::nullopt;
    // The rest must equal a unit name exactly, so "10 px" and "10PX" give nothing.
    const QStringView unit = trimmed.sliced(scanner.position());
    for (const Unit &known : Units) {
        if (unit == known.name) {
            const double pixels = value * known.pixels;
            return qIsFinite(pixels) ? std::optional<double>(pixels) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace LibVellum
