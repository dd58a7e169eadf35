#pragma once

#include "Stereo.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace orv
{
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
        // The remainder of a position already within one buffer length is the
        // position itself (fmod is exact), and every line reads within one
        // length of its write slot, so the library call is only made for the
        // rare rest.
        float r = (position > -n && position < n) ? position : std::fmod(position, n);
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
} // namespace orv
