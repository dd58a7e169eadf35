#pragma once

#include "Units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace orv
{
/** One-pole low-pass: y = x (1 - a) + a y. Changing the cutoff never touches
    the state, so a sounding filter glides on without a click. */
struct OnePole
{
    float coefficient = 0.0f;
    float state = 0.0f;

    /** The coefficient for a corner, held between 1 Hz and 0.49 of the rate:
        what setCutoff sets, and what a gliding corner takes each sample. */
    static float coefficientFor(float cutoffHz, double sampleRate) noexcept
    {
        const auto sr = static_cast<float>(sampleRate);
        return onePoleCoefficient(std::clamp(cutoffHz, 1.0f, 0.49f * sr), sr);
    }

    void setCutoff(float cutoffHz, double sampleRate) noexcept { coefficient = coefficientFor(cutoffHz, sampleRate); }

    void reset() noexcept { state = 0.0f; }

    float process(float x) noexcept
    {
        state = x * (1.0f - coefficient) + coefficient * state;
        return state;
    }

    /** Filters `count` samples in place. The recurrence runs on a local copy
        of the state, which the samples could otherwise overlap (it would then
        go through memory on every sample). */
    void process(float* samples, int count) noexcept
    {
        OnePole filter = *this;
        for (int j = 0; j < count; ++j)
            samples[j] = filter.process(samples[j]);
        state = filter.state;
    }

    /** Filters `count` samples in place with a coefficient for each, while
        the corner glides. */
    void process(float* samples, const float* coefficients, int count) noexcept
    {
        OnePole filter = *this;
        for (int j = 0; j < count; ++j)
        {
            filter.coefficient = coefficients[j];
            samples[j] = filter.process(samples[j]);
        }
        *this = filter;
    }

    /** Filters channel k through filter k, each in place, in one loop: the
        recurrences are independent, so their chains overlap instead of
        waiting for one another. */
    template <size_t N>
    static void processEach(const std::array<OnePole*, N>& filters, const std::array<float*, N>& channels,
                            int count) noexcept
    {
        std::array<OnePole, N> local;
        for (size_t k = 0; k < N; ++k)
            local[k] = *filters[k];
        for (int j = 0; j < count; ++j)
            for (size_t k = 0; k < N; ++k)
                channels[k][j] = local[k].process(channels[k][j]);
        for (size_t k = 0; k < N; ++k)
            *filters[k] = local[k];
    }
};
} // namespace orv
