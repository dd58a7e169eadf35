#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

namespace orv
{
/** A host's value for a parameter made safe to play: limited to [low, high]
    when finite, `fallback` when NaN or infinite. */
inline float finiteClamped(float value, float low, float high, float fallback) noexcept
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

/** A parameter's raw value as the audio thread takes it, once per block.

    A host can hand a parameter any float: both plug-in formats pass NaN or an
    infinity straight to the parameter, and an integer or choice parameter
    rounds NaN to a number outside its range. A section handed such a value
    crashes or keeps a NaN in its state for good, so the block reads the last
    finite value instead (the default until there is one), limited to the
    parameter's range. In-range values pass through unchanged. */
struct FiniteParameter
{
    const std::atomic<float>* raw = nullptr;
    float low = 0.0f;
    float high = 1.0f;
    float last = 0.0f;

    float read() noexcept
    {
        last = finiteClamped(raw->load(), low, high, last);
        return last;
    }
};
} // namespace orv
