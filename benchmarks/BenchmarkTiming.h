/*
 * Measures spans on the steady clock in fractional milliseconds and reduces repeated runs to a
 * median, which sorts a copy of its own and returns 0.0 for an empty list.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace benchmarkTiming
{
using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
} // namespace benchmarkTiming
