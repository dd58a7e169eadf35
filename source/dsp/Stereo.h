#pragma once

namespace orv
{
/** One stereo sample, as every section's per-sample process returns it. */
struct StereoPair
{
    float left = 0.0f;
    float right = 0.0f;
};

/** 2π in single precision; oscillator phases that pass it have it subtracted once. */
constexpr float kTwoPi = 6.2831855f;
} // namespace orv
