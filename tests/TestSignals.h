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

/** A filter's gain in decibels at `frequency`: a copy of it (anything with
    float process(float)) plays a second of a sine, and the RMS of its
    output's second half is taken against the input's. */
template <typename Filter>
double gainDbAt(Filter filter, double rate, double frequency)
{
    const auto in = sine(rate, frequency, 0.5f, static_cast<int>(rate));
    double inPower = 0.0, outPower = 0.0;
    for (size_t n = 0; n < in.size(); ++n)
    {
        const double y = filter.process(in[n]);
        if (n >= in.size() / 2)
        {
            inPower += double(in[n]) * in[n];
            outPower += y * y;
        }
    }
    return 10.0 * std::log10(outPower / inPower);
}
} // namespace orv::test
