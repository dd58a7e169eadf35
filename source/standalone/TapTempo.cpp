#include "TapTempo.h"

#include "Tempo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv
{
namespace
{
// Intervals further than this fraction from the median are left out.
constexpr double kOutlierFraction = 0.25;
} // namespace

std::optional<double> TapTempo::tap(double seconds)
{
    if (! std::isfinite(seconds))
        return std::nullopt;

    if (! haveLast || seconds - last > kRestartSeconds || seconds < last)
    {
        count = 0;
        next = 0;
        last = seconds;
        haveLast = true;
        return std::nullopt;
    }

    const double interval = seconds - last;
    if (interval < 60.0 / kMaxTempo)
        return std::nullopt;

    last = seconds;
    intervals[static_cast<size_t>(next)] = interval;
    next = (next + 1) % kIntervalsAveraged;
    count = std::min(count + 1, kIntervalsAveraged);

    // The whole array is sorted, the places not yet filled last: a sort of a
    // known length, which no compiler suspects of reading past it.
    std::array<double, kIntervalsAveraged> sorted;
    sorted.fill(std::numeric_limits<double>::infinity());
    std::copy_n(intervals.begin(), count, sorted.begin());
    std::sort(sorted.begin(), sorted.end());
    const double median = count % 2 == 1 ? sorted[static_cast<size_t>(count / 2)]
                                         : 0.5 * (sorted[static_cast<size_t>(count / 2 - 1)] + sorted[static_cast<size_t>(count / 2)]);

    double sum = 0.0;
    int used = 0;
    for (int k = 0; k < count; ++k)
        if (std::abs(sorted[static_cast<size_t>(k)] - median) <= kOutlierFraction * median)
        {
            sum += sorted[static_cast<size_t>(k)];
            ++used;
        }
    if (used == 0)
        return std::nullopt;

    const double bpm = 60.0 * used / sum;
    if (! isPlayableTempo(bpm))
        return std::nullopt;
    return bpm;
}
} // namespace orv
