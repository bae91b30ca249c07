#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// Whole-pixel forms of coordinates that come from outside (stored JSON, the cloud's answers):
// values beyond the int range saturate and NaN gives 0, so no input can overflow a conversion.
namespace PixelCoordinate {

inline int saturated(double whole)
{
    if (std::isnan(whole))
        return 0;
    constexpr double lowest = double(std::numeric_limits<int>::min());
    constexpr double highest = double(std::numeric_limits<int>::max());
    return int(qBound(lowest, whole, highest));
}

// Toward zero: 10.9 gives 10, -3.7 gives -3.
inline int truncated(double value)
{
    return saturated(std::trunc(value));
}

// Halves away from zero: 2.5 gives 3, -2.5 gives -3.
inline int rounded(double value)
{
    return saturated(std::round(value));
}

} // namespace PixelCoordinate
