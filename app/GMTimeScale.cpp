#include "GMTimeScale.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
std::atomic<double> s_factor = 1.0;
}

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
    return std::max(1, static_cast<int>(std::lround(milliseconds * gmTimeScale())));
}
