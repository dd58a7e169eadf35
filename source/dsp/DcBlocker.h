#pragma once

#include "Sanitize.h"
#include "Units.h"

#include <cmath>

namespace orv
{
/** First-order high-pass, y = x - x1 + a y1, with its corner a few hertz up.
    Used where a loop would otherwise pass a constant back into itself. */
struct DcBlocker
{
    float coefficient = 0.0f;
    float lastInput = 0.0f;
    float state = 0.0f;

    void prepare(double sampleRate, float cutoffHz) noexcept
    {
        coefficient = onePoleCoefficient(cutoffHz, static_cast<float>(sampleRate));
        reset();
    }

    void reset() noexcept
    {
        lastInput = 0.0f;
        state = 0.0f;
    }

    float process(float x) noexcept
    {
        state = sanitize(x - lastInput + coefficient * state);
        lastInput = x;
        return state;
    }

    /** Filters `count` samples in place, on a local copy of the state that
        the samples could otherwise overlap. */
    void process(float* samples, int count) noexcept
    {
        DcBlocker filter = *this;
        for (int j = 0; j < count; ++j)
            samples[j] = filter.process(samples[j]);
        *this = filter;
    }
};
} // namespace orv
