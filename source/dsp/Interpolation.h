#pragma once

#include "Stretch.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv
{
/** True for a position within one buffer length `n` either side (never for NaN). */
inline bool withinOneLength(float position, float n) noexcept
{
    return position > -n && position < n;
}

/** The remainder of `position` in a buffer of length `n`. A position already
    within one length is its own remainder (fmod is exact), and every line
    reads within one length of its write slot, so the library call is only
    made for the rare rest. */
inline float remainderInLength(float position, float n) noexcept
{
    return withinOneLength(position, n) ? position : std::fmod(position, n);
}

/** Where a fractional read at `position` (any sign) falls in a circular
    buffer of `size` samples: the slot before it and the fraction towards the
    next. The buffer repeats its first slot after its last (DelayLine keeps
    that copy), so the next slot is always i0 + 1, even at the end. */
struct InterpolationPoint
{
    size_t i0 = 0;
    float fraction = 0.0f;

    InterpolationPoint(int size, float position) noexcept
    {
        const auto n = static_cast<float>(size);
        float r = remainderInLength(position, n);
        if (r < 0.0f)
            r += n;
        // A tiny negative remainder can round up to exactly n; written as
        // "not below n" so that a NaN position also reads slot 0 instead of
        // an index far outside the buffer.
        if (! (r < n))
            r = 0.0f;
        const int first = static_cast<int>(r);
        i0 = static_cast<size_t>(first);
        fraction = r - static_cast<float>(first);
    }

    float read(const float* buffer) const noexcept
    {
        return buffer[i0] + (buffer[i0 + 1] - buffer[i0]) * fraction;
    }
};

/** InterpolationPoint for a stretch of reads at once: the same arithmetic,
    element by element, written as loops over the stretch so that the
    compiler runs them as vectors. Only the loads from the buffer stay one
    at a time. */
struct InterpolationPoints
{
    std::array<int32_t, kMaxStretch> i0 {};
    std::array<float, kMaxStretch> fraction {};

    /** Reduces `count` (at most kMaxStretch) positions into a buffer of `size` samples. */
    void locate(int size, const float* positions, int count) noexcept
    {
        // Every line reads within one length of its write slot, so the
        // positions are their own remainders; a flag (an integer "or": as a
        // running boolean "and", g++ leaves the loop scalar) tells whether
        // any lies further away, and then all are reduced first, as
        // InterpolationPoint does. A position is never placed unreduced: an
        // infinite one would not convert to a slot.
        const auto n = static_cast<float>(size);
        int outside = 0;
        for (int j = 0; j < count; ++j)
            outside |= withinOneLength(positions[j], n) ? 0 : 1;
        if (outside == 0)
            for (int j = 0; j < count; ++j)
                place(j, positions[j], n);
        else
            for (int j = 0; j < count; ++j)
                place(j, remainderInLength(positions[j], n), n);
    }

    /** Read `j`, from a remainder r within one length `n` either side. */
    void place(int j, float r, float n) noexcept
    {
        const auto k = static_cast<size_t>(j);
        float x = r < 0.0f ? r + n : r;
        x = x < n ? x : 0.0f;
        const int first = static_cast<int>(x);
        i0[k] = first;
        fraction[k] = x - static_cast<float>(first);
    }

    /** The located reads from `buffer` (with its first slot repeated after
        its last, as DelayLine keeps it), one per position, into `out`. */
    void read(const std::vector<float>& buffer, float* out, int count) const noexcept
    {
        const float* b = buffer.data();
        for (int j = 0; j < count; ++j)
        {
            const auto k = static_cast<size_t>(j);
            const float a = b[i0[k]];
            out[j] = a + (b[i0[k] + 1] - a) * fraction[k];
        }
    }
};
} // namespace orv
