/*
 * Scales timer intervals and work limits by two process-wide atomic factors, which any thread may
 * read or set. Both public conversions share one rounding helper and differ only in the factor
 * they pick.
 */
#include "GMTimeScale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

std::atomic<double> s_factor = 1.0;
// Negative while the limits follow the time scale.
std::atomic<double> s_limitFactor = -1.0;

int scaled(int milliseconds, double factor)
{
    // The cap comes before rounding, so a huge product stays within int: 600000 ms at factor 10000
    // gives 2147483647. At the other end 50 ms at 0.001 rounds to 0 and is raised to 1.
    const double product = std::min(milliseconds * factor, double(std::numeric_limits<int>::max()));
    return std::max(1, static_cast<int>(std::lround(product)));
}

} // namespace

double gmTimeScale()
{
    return s_factor.load();
}

void setGmTimeScale(double factor)
{
    s_factor.store(factor);
}

int gmScaledInterval(int milliseconds)
{
    return scaled(milliseconds, gmTimeScale());
}

void setGmLimitScale(std::optional<double> factor)
{
    // Negative input becomes 0, since a negative stored value means that no factor is set.
    s_limitFactor.store(factor ? std::max(*factor, 0.0) : -1.0);
}

int gmScaledLimit(int milliseconds)
{
    const double limitFactor = s_limitFactor.load();
    return scaled(milliseconds, limitFactor < 0.0 ? gmTimeScale() : limitFactor);
}
