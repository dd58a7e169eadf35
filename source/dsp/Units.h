#pragma once

#include "MathConstants.h"

#include <cmath>
#include <cstdint>

namespace orv
{
/** The unit conversions the sections share, each written once. Every
    expression keeps the exact order of its operations, so a section that
    uses one gets the very same bits it always had. */

/** A frequency as the phase step of an oscillator, radians per sample. */
inline float radiansPerSample(float hz, float sampleRate) noexcept
{
    return kTwoPi * hz / sampleRate;
}

/** The coefficient a of a one-pole low-pass y = x (1 - a) + a y whose corner
    sits at `cutoffHz`. */
inline float onePoleCoefficient(float cutoffHz, float sampleRate) noexcept
{
    return std::exp(-kTwoPi * cutoffHz / sampleRate);
}

/** The coefficient a of a one-pole smoother y = x + a (y - x) that covers
    1 - 1/e of a step in `seconds`. */
inline float timeConstantCoefficient(float seconds, float sampleRate) noexcept
{
    return std::exp(-1.0f / (seconds * sampleRate));
}

/** Milliseconds as a (fractional) number of samples. */
inline double millisecondsToSamples(double milliseconds, double sampleRate) noexcept
{
    return milliseconds * 0.001 * sampleRate;
}

/** Whole samples in `seconds`, rounded down. */
inline int32_t samplesIn(double seconds, double sampleRate) noexcept
{
    return static_cast<int32_t>(sampleRate * seconds);
}

/** The length of a delay line that holds `seconds` of sound, with a few
    samples to spare for the interpolated reads at its far end. */
inline int32_t delayLineLength(double seconds, double sampleRate) noexcept
{
    constexpr int32_t kSpare = 8;
    return samplesIn(seconds, sampleRate) + kSpare;
}
} // namespace orv
