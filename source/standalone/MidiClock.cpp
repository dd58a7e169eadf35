/*
 * Keeps the latest tick times in a ring and turns the span between the oldest and the newest into
 * a tempo. tick() fills the ring, start() and stop() empty it, and tempo() only reads it.
 */
#include "MidiClock.h"

#include "Tempo.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
constexpr int kRing = MidiClock::kWindow + 1;
}

void MidiClock::tick(double seconds)
{
    if (stopped || ! std::isfinite(seconds))
        return;
    // A tick older than the last, or after a long gap, starts the count again.
    if (held > 0)
    {
        const double previous = ticks[static_cast<size_t>(newest)];
        if (seconds < previous || seconds - previous > kTimeoutSeconds)
            held = 0;
    }
    newest = (newest + 1) % kRing;
    ticks[static_cast<size_t>(newest)] = seconds;
    held = std::min(held + 1, kRing);
}

void MidiClock::start()
{
    stopped = false;
    held = 0;
}

void MidiClock::stop()
{
    stopped = true;
    held = 0;
}

std::optional<double> MidiClock::tempo(double now) const
{
    const int intervals = held - 1;
    if (stopped || intervals < kMinIntervals)
        return std::nullopt;
    const double latest = ticks[static_cast<size_t>(newest)];
    // Negated so that a `now` that is not a number also fails the test.
    if (! (now - latest <= kTimeoutSeconds))
        return std::nullopt;
    const double oldest = ticks[static_cast<size_t>((newest - intervals + kRing) % kRing)];
    const double span = latest - oldest;
    if (! (span > 0.0))
        return std::nullopt;
    // With a full ring, 48 intervals spanning 1.0 s give 60 * 48 / (1.0 * 24) = 120 bpm.
    const double bpm = 60.0 * intervals / (span * kTicksPerBeat);
    if (! isPlayableTempo(bpm))
        return std::nullopt;
    return bpm;
}
} // namespace orv
