#pragma once

#include "Units.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace orv
{
/** How a section moves from one setting to the next while sound plays, so
    that a turned knob, a stamped footswitch, a preset or a tempo change is
    heard as a move and never as a click.

    Two shapes, both counted in samples from the change, so any split of the
    samples into blocks or stretches gives the same bits:
    - a level (a gain, a send, a filter's corner) glides in a straight line
      over kLevelGlideSeconds: value k of a glide from a to b over L samples
      is a + (b - a) k / L, worked from k each time, with no running sum;
    - a delay read (a head spacing, a line length) cannot glide that fast
      without a pitch sweep, so the section reads at both the old and the
      new place and crossfades between them over kReadCrossfadeSeconds, with
      the S-shaped weight 3t² - 2t³ (no corner at either end).

    The first setting after prepare or reset is taken at once, with no glide:
    a state restored before anything plays starts exactly at its values.
    Once a move has arrived, the section computes exactly what it computed
    before any move, so fixed settings sound the same to the bit.

    Real-time contract: nothing here allocates, locks or calls the system. */

/** Levels reach a new value in 30 ms: as long as the processor's own mix
    ramps, well under the 50 ms within which a change must be heard whole. */
constexpr double kLevelGlideSeconds = 0.03;

/** A crossfade takes 20 ms, so that a change arriving while one runs (it
    waits for that one to end) is still heard whole within 40 ms. */
constexpr double kReadCrossfadeSeconds = 0.02;

/** Whether two settings are the very same value. A glide restarts only for
    a value that really changed, so this is exact on purpose. */
inline bool sameSetting(float a, float b) noexcept
{
    return std::equal_to<float>()(a, b);
}

/** The same for a setting made of several values (its operator==). */
template <typename Setting>
bool sameSetting(const Setting& a, const Setting& b) noexcept
{
    return a == b;
}

/** A length of time in samples for a glide: at least one. */
inline int32_t glideSamples(double seconds, double sampleRate) noexcept
{
    return std::max<int32_t>(1, samplesIn(seconds, sampleRate));
}

/** How far a move has come: `done` of `length` samples since it started. */
struct MoveClock
{
    int32_t length = 1;
    int32_t done = 1;
    bool primed = false; // false until the first setting after a reset

    void prepare(double sampleRate, double seconds) noexcept
    {
        length = glideSamples(seconds, sampleRate);
        reset();
    }

    /** The next setting is taken at once. */
    void reset() noexcept
    {
        primed = false;
        done = length;
    }

    /** True the first time it is asked after a reset, when a setting is
        taken at once; from then on false. */
    bool takesAtOnce() noexcept
    {
        const bool first = ! primed;
        primed = true;
        return first;
    }

    bool running() const noexcept { return done < length; }

    /** Samples until the move ends; 0 when none runs. */
    int32_t remaining() const noexcept { return length - done; }

    float progress() const noexcept { return static_cast<float>(done) / static_cast<float>(length); }

    void step() noexcept
    {
        if (done < length)
            ++done;
    }
};

/** A level that glides in a straight line to each new target. */
struct LevelGlide : MoveClock
{
    float from = 0.0f;
    float to = 0.0f;

    /** A level standing at `value` until its first target. */
    static LevelGlide at(float value) noexcept
    {
        LevelGlide glide;
        glide.from = glide.to = value;
        return glide;
    }

    void prepare(double sampleRate, double seconds = kLevelGlideSeconds) noexcept
    {
        MoveClock::prepare(sampleRate, seconds);
    }

    /** A new target: taken at once after a reset, otherwise glided to from
        wherever the level stands. The same target again changes nothing. */
    void setTarget(float target) noexcept
    {
        if (takesAtOnce())
        {
            from = to = target;
            done = length;
            return;
        }
        if (sameSetting(target, to))
            return;
        from = current();
        to = target;
        done = 0;
    }

    bool moving() const noexcept { return running(); }

    /** The level of the latest sample (the target once arrived). */
    float current() const noexcept { return running() ? from + (to - from) * progress() : to; }

    /** Moves one sample on and gives that sample's level. */
    float next() noexcept
    {
        step();
        return current();
    }

    /** The next `count` levels, as next() gives them one by one. */
    void fill(float* levels, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
            levels[j] = next();
    }
};

/** Which setting a section's delay reads follow, and the crossfade from the
    old reads to the new when it changes. A change that arrives during a
    crossfade waits for it to end; the next starts on the sample after. */
template <typename Setting>
struct ReadCrossfade : MoveClock
{
    Setting from {};   // the reads being faded out
    Setting to {};     // the reads being faded in, or the only ones
    Setting wanted {}; // the latest setting asked for

    void prepare(double sampleRate, double seconds = kReadCrossfadeSeconds) noexcept
    {
        MoveClock::prepare(sampleRate, seconds);
    }

    /** A new setting: taken at once after a reset, otherwise crossfaded to. */
    void request(const Setting& setting) noexcept
    {
        wanted = setting;
        if (takesAtOnce())
        {
            from = to = wanted;
            done = length;
            return;
        }
        startIfWaiting();
    }

    /** Starts the crossfade to a setting that waits, once none runs. Called
        before every sample, or before every piece of samples that ends no
        later than a running crossfade. */
    void startIfWaiting() noexcept
    {
        if (running() || sameSetting(wanted, to))
            return;
        from = to;
        to = wanted;
        done = 0;
    }

    bool fading() const noexcept { return running(); }

    /** Moves one sample on and gives the new reads' weight for it; the old
        reads take 1 minus that. */
    float nextWeight() noexcept
    {
        step();
        const float t = progress();
        return t * t * (3.0f - 2.0f * t);
    }
};

/** The longest piece a section may work in one pass without a glide or a
    crossfade ending inside it: `limit`, or less while one of them moves. */
template <typename... Moves>
int untilMovesEnd(int limit, const Moves&... moves) noexcept
{
    ((limit = moves.remaining() > 0 ? std::min<int>(limit, moves.remaining()) : limit), ...);
    return limit;
}
} // namespace orv
