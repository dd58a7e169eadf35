#pragma once

#include "Units.h"

#include <algorithm>
#include <cmath>

namespace orv
{
/** One-pole low-pass: y = x (1 - a) + a y. Changing the cutoff never touches
    the state, so a sounding filter glides on without a click. */
struct OnePole
{
    float coefficient = 0.0f;
    float state = 0.0f;

    void setCutoff(float cutoffHz, double sampleRate) noexcept
    {
        const auto sr = static_cast<float>(sampleRate);
        const float fc = std::clamp(cutoffHz, 1.0f, 0.49f * sr);
        coefficient = onePoleCoefficient(fc, sr);
    }

    void reset() noexcept { state = 0.0f; }

    float process(float x) noexcept
    {
        state = x * (1.0f - coefficient) + coefficient * state;
        return state;
    }
};
} // namespace orv
