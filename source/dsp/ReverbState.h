#pragma once

#include "Parameters.h"
#include "DcBlocker.h"
#include "DelayLine.h"
#include "ControlRateSines.h"
#include "Glide.h"
#include "OnePole.h"
#include "PitchShifter.h"
#include "Stereo.h"
#include "Stretch.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orv
{
/** The reverb's block settings, the raw values of its parameters. */
struct ReverbSettings
{
    float size = parameterDefault<parameterIndex("revSize")>();
    float decay = parameterDefault<parameterIndex("revDecay")>();
    float shimmer = parameterDefault<parameterIndex("revShimmer")>();
    float freeze = parameterDefault<parameterIndex("revFreeze")>(); // on above 0.5
};

/** Four modulated delay lines mixed by a 4 × 4 Hadamard matrix, damped,
    softly saturated and fed back with the mono input. Shimmer feeds the
    output back an octave up; freeze mutes the input and holds the tail.

    Its model is tests/models/ReverbModel.h, held to it by ReverbContractTests.

    Changes glide (Glide.h): a new size crossfades each line's read from its
    old length to its new one (a length that glided would sweep the tail's
    pitch by up to an octave within the move); decay, shimmer and freeze move
    the loop's levels (feedback, shimmer send, input) in straight lines. */
struct ReverbState
{
    using LineLengths = std::array<float, 4>;

    std::array<DelayLine, 4> lines;
    LineLengths baseLengths {}; // unscaled delays, samples
    ReadCrossfade<LineLengths> lengths; // delays after the size scaling, samples
    // The four lines' slow modulations (0.8 Hz), each line's own phase.
    ControlRateSines modulations;
    std::array<OnePole, 4> damping;
    PitchShifter shifter;
    // An octave up of a constant is the same constant: without this, high
    // shimmer lifts the loop gain for DC above 1 and the tail locks into a
    // steady offset that never dies away.
    DcBlocker shimmerDcBlocker;
    LevelGlide feedback; // 0.5 to 0.98, or 1 when frozen
    LevelGlide shimmer;  // 0 to 1
    LevelGlide input;    // 1, or 0 when frozen
    float shimmerInput = 0.0f; // last mono output, recorded by the shifter next

    /** Allocates the lines and the shifter and sets the rate's fixed
        coefficients: from prepareToPlay, never on the audio thread. */
    void prepare(double sampleRate);

    /** Empties the lines, the filters and the shifter and puts the
        modulations back where prepare leaves them; the next settings are
        taken at once. Allocates nothing. */
    void reset() noexcept;

    void update(const ReverbSettings& settings) noexcept;

    /** Works on the mono sum of the pre-reverb pair and writes a wide
        stereo tail to `out`, as long. */
    void process(StereoInput pre, StereoOutput out) noexcept;

    /** One sample of the above. */
    StereoPair process(float preL, float preR) noexcept;

    /** The most samples whose line reads can all be made before any of them
        is recorded: every line reads further back than that. */
    int stretchLimit() const noexcept;

    /** Gain of one pass around the loop at low frequencies, once the levels
        have arrived: shimmer takes up to 40 % of it, since the shifted copy
        brings energy back in. */
    float loopGain() const noexcept { return feedback.to * (1.0f - 0.4f * shimmer.to); }

private:
    void processStretch(StereoInput pre, StereoOutput out) noexcept;
};
} // namespace orv
