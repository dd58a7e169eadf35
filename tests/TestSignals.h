#pragma once

#include <cmath>
#include <vector>

namespace orv::test
{
/** amplitude × sin(2π f n / rate) for n = 0 … length − 1, computed in double
    so the test signal itself adds no drift. */
inline std::vector<float> sine(double rate, double frequency, float amplitude, int length)
{
    std::vector<float> out(static_cast<size_t>(length));
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * double(n) / rate));
    return out;
}
} // namespace orv::test
