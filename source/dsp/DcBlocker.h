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
};
} // namespace orv
