#pragma once

#include <array>
#include <optional>

namespace orv
{
/** The tempo of an incoming MIDI clock (24 ticks a quarter note).

    The tempo is measured over the last kWindow tick intervals (two beats),
    which smooths the jitter a MIDI port adds to each tick; it is known once
    kMinIntervals intervals are in. The clock counts as running while ticks
    keep coming: after kTimeoutSeconds without one (the slowest tempo ticks
    every 125 ms) it lets go of the tempo.

    Start and Continue begin a new measurement (the sender may have changed
    tempo while stopped). After Stop the ticks are ignored until the next Start
    or Continue: a sender that keeps its clock running while stopped does not
    hold the tempo then. A sender that never sends Start is followed from its
    first ticks.

    Times are in seconds, from the messages' time stamps. Not thread-safe: one
    thread feeds it. */
class MidiClock
{
public:
    static constexpr int kTicksPerBeat = 24;
    static constexpr int kWindow = 2 * kTicksPerBeat;
    static constexpr int kMinIntervals = 6;
    static constexpr double kTimeoutSeconds = 0.5;

    void tick(double seconds);
    void start();
    void stop();
    void resume() { start(); }

    /** The clock's tempo at the given time, or nothing when it is not running. */
    std::optional<double> tempo(double now) const;

private:
    std::array<double, kWindow + 1> ticks {}; // the last tick times, a ring
    int held = 0;                             // tick times held, up to kWindow + 1
    int newest = -1;
    bool stopped = false;
};
} // namespace orv
