#pragma once

#include <array>
#include <optional>

namespace orv
{
/** Tap tempo: each tap is a time in seconds; the tempo is the average of the
    last few intervals between taps.

    - A pause longer than kRestartSeconds starts a new count (the first tap
      after it only marks time), so tapped tempi are 30 BPM and above.
    - An interval faster than the highest tempo (a bouncing switch, a double
      click) is ignored, and so is the tap that made it.
    - An interval far from the others (a stray tap between two beats makes two
      short ones) is left out of the average, so one wrong tap does not throw
      the tempo off.
    Not thread-safe: one thread taps. */
class TapTempo
{
public:
    static constexpr double kRestartSeconds = 2.0;
    static constexpr int kIntervalsAveraged = 4;

    /** Records a tap; returns the tempo once two taps of a count are in. */
    std::optional<double> tap(double seconds);

    void reset() { count = 0; haveLast = false; }

private:
    std::array<double, kIntervalsAveraged> intervals {};
    int count = 0; // intervals held, up to kIntervalsAveraged
    int next = 0;  // where the next interval goes
    double last = 0.0;
    bool haveLast = false;
};
} // namespace orv
