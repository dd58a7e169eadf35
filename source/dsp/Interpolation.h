#pragma once

#include <cmath>
#include <vector>

namespace orv
{
/** Linear read from a circular buffer at a fractional position (any sign).
    A line that records at writeIndex and reads at writeIndex - d returns the
    sample recorded d samples earlier. */
inline float readInterpolated(const std::vector<float>& buffer, float position) noexcept
{
    const int size = static_cast<int>(buffer.size());
    const auto n = static_cast<float>(size);
    // The remainder of a position already within one buffer length is the
    // position itself (fmod is exact), and every line reads within one length
    // of its write slot, so the library call is only made for the rare rest.
    float r = (position > -n && position < n) ? position : std::fmod(position, n);
    if (r < 0.0f)
        r += n;
    if (r >= n) // a tiny negative remainder can round up to exactly n
        r = 0.0f;
    const int i0 = static_cast<int>(r);
    const int i1 = (i0 + 1 == size) ? 0 : i0 + 1;
    const float f = r - static_cast<float>(i0);
    return buffer[static_cast<size_t>(i0)] + (buffer[static_cast<size_t>(i1)] - buffer[static_cast<size_t>(i0)]) * f;
}
} // namespace orv
