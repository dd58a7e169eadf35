#pragma once

#include "Stereo.h"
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
    buffer of `size` samples: the two neighbouring slots and the fraction
    between them. */
struct InterpolationPoint
{
    size_t i0 = 0;
    size_t i1 = 0;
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
        i1 = (first + 1 == size) ? 0 : static_cast<size_t>(first + 1);
        fraction = r - static_cast<float>(first);
    }

    float read(const std::vector<float>& buffer) const noexcept
    {
        return buffer[i0] + (buffer[i1] - buffer[i0]) * fraction;
    }
};

/** Linear read from a circular buffer at a fractional position (any sign).
    A line that records at writeIndex and reads at writeIndex - d returns the
    sample recorded d samples earlier. */
inline float readInterpolated(const std::vector<float>& buffer, float position) noexcept
{
    return InterpolationPoint(static_cast<int>(buffer.size()), position).read(buffer);
}

/** The same read from the two channels of a stereo line, whose buffers have
    the same length: the position is reduced once for both. */
inline StereoPair readInterpolated(const std::vector<float>& left, const std::vector<float>& right,
                                   float position) noexcept
{
    const InterpolationPoint point(static_cast<int>(left.size()), position);
    return { point.read(left), point.read(right) };
}
/** InterpolationPoint for a stretch of reads at once: the same arithmetic,
    element by element, written as loops over the stretch so that the
    compiler runs them as vectors. Only the loads from the buffer stay one
    at a time. */
struct InterpolationPoints
{
    std::array<int32_t, kMaxStretch> i0 {};
    std::array<int32_t, kMaxStretch> i1 {};
    std::array<float, kMaxStretch> fraction {};

    /** Reduces `count` (at most kMaxStretch) positions into a buffer of `size` samples. */
    void locate(int size, const float* positions, int count) noexcept
    {
        const auto n = static_cast<float>(size);
        // A flag raised by any position outside, written as an integer "or":
        // as a running boolean "and", g++ leaves the loop scalar.
        int outside = 0;
        for (int j = 0; j < count; ++j)
            outside |= withinOneLength(positions[j], n) ? 0 : 1;
        const float* r = positions;
        std::array<float, kMaxStretch> reduced;
        if (outside != 0) // the rare read more than a buffer length away
        {
            for (int j = 0; j < count; ++j)
                reduced[static_cast<size_t>(j)] = remainderInLength(positions[j], n);
            r = reduced.data();
        }
        for (int j = 0; j < count; ++j)
        {
            const auto k = static_cast<size_t>(j);
            float x = r[k] < 0.0f ? r[k] + n : r[k];
            x = x < n ? x : 0.0f;
            const int first = static_cast<int>(x);
            i0[k] = first;
            i1[k] = first + 1 == size ? 0 : first + 1;
            fraction[k] = x - static_cast<float>(first);
        }
    }

    /** The located reads from `buffer`, one per position, into `out`. */
    void read(const std::vector<float>& buffer, float* out, int count) const noexcept
    {
        const float* b = buffer.data();
        for (int j = 0; j < count; ++j)
        {
            const auto k = static_cast<size_t>(j);
            const float a = b[i0[k]];
            out[j] = a + (b[i1[k]] - a) * fraction[k];
        }
    }
};
} // namespace orv
