#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>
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

// A measured span and its reference's, taken in the same iteration. The ratio is the median of
// the iterations' own ratios: a busy machine holds up both spans of an iteration alike more
// often than it holds up one of them, and an iteration it holds up leaves the median alone.
class PairedSamples
{
public:
    void add(double measured, double reference)
    {
        m_measured.push_back(measured);
        m_reference.push_back(reference);
    }

    double measuredMedian() const { return medianOf(m_measured); }
    double referenceMedian() const { return medianOf(m_reference); }

    double ratio() const
    {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < m_measured.size(); ++i) {
            if (m_reference[i] > 0.0)
                ratios.push_back(m_measured[i] / m_reference[i]);
        }
        return medianOf(std::move(ratios));
    }

private:
    std::vector<double> m_measured;
    std::vector<double> m_reference;
};

// The fewest iterations of a benchmark whose ratio a run reports: a median of fewer says little.
constexpr int MinimumSamples = 5;

} // namespace benchtiming
