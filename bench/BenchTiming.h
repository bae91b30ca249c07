#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

// Wall-clock spans and their median, for benchmarks that time two things in every iteration
// and compare the medians: a busy machine holds up some iterations by whole milliseconds.
namespace benchtiming {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace benchtiming
