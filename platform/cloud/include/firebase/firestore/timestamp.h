/*
 * Holds a moment as whole seconds plus nanoseconds, kept exactly as given: nothing is
 * range-checked or carried over, so (1, 0) and (0, 1000000000) compare unequal.
 */
#pragma once

#include <cstdint>

namespace firebase {

// A point in time with nanosecond precision.
class Timestamp
{
public:
    Timestamp() = default;
    Timestamp(int64_t seconds, int32_t nanoseconds)
        : m_seconds(seconds)
        , m_nanoseconds(nanoseconds)
    {
    }

    int64_t seconds() const { return m_seconds; }
    int32_t nanoseconds() const { return m_nanoseconds; }

    friend bool operator==(const Timestamp &, const Timestamp &) = default;

private:
    int64_t m_seconds = 0;
    int32_t m_nanoseconds = 0;
};

} // namespace firebase
