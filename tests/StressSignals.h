#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace orv::test
{
/** The kinds of input a hostile or merely careless host may hand over. */
enum class SignalKind
{
    silence,
    noise,       // full-scale white noise
    dc,          // a constant level, ±1 included
    chord,       // six strings ringing together, peaking near full scale
    sweep,       // a sine gliding from 20 Hz to 20 kHz and back to 20 Hz
    denormal,    // values in the subnormal range only
    huge,        // ±1e30
};

constexpr int kNumSignalKinds = 7;

inline const char* signalName(SignalKind kind)
{
    switch (kind)
    {
        case SignalKind::silence: return "silence";
        case SignalKind::noise: return "noise";
        case SignalKind::dc: return "dc";
        case SignalKind::chord: return "chord";
        case SignalKind::sweep: return "sweep";
        case SignalKind::denormal: return "denormal";
        case SignalKind::huge: return "huge";
    }
    return "?";
}

/** An endless stereo test signal made of segments of random kind and length,
    so the kinds change in the middle of blocks as well as between them. The
    sequence depends only on the seed. */
class StressSignal
{
public:
    explicit StressSignal(uint32_t seed) : random(seed) { startSegment(); }

    void setSampleRate(double newRate) { rate = newRate; }
    SignalKind kind() const { return current; }

    void next(float& left, float& right)
    {
        if (remaining-- <= 0)
            startSegment();

        switch (current)
        {
            case SignalKind::silence:
                left = right = 0.0f;
                break;
            case SignalKind::noise:
                left = unit(random);
                right = unit(random);
                break;
            case SignalKind::dc:
                left = right = dcLevel;
                break;
            case SignalKind::chord:
            {
                // E2 A2 D3 G3 B3 E4.
                static constexpr double strings[] = { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 };
                double sum = 0.0;
                for (double f : strings)
                    sum += 0.16 * std::sin(2.0 * 3.141592653589793 * f * time);
                time += 1.0 / rate;
                left = static_cast<float>(sum);
                right = static_cast<float>(0.8 * sum);
                break;
            }
            case SignalKind::sweep:
            {
                // Exponential up and down over four seconds, whatever the rate:
                // at 8 kHz the top half of it lies above Nyquist and folds back.
                const double cycle = std::fmod(time, 4.0);
                const double position = cycle < 2.0 ? cycle / 2.0 : (4.0 - cycle) / 2.0;
                const double frequency = 20.0 * std::pow(1000.0, position);
                phase += 2.0 * 3.141592653589793 * frequency / rate;
                phase = std::fmod(phase, 2.0 * 3.141592653589793);
                time += 1.0 / rate;
                left = static_cast<float>(std::sin(phase));
                right = static_cast<float>(std::cos(phase));
                break;
            }
            case SignalKind::denormal:
                left = denormal();
                right = denormal();
                break;
            case SignalKind::huge:
                left = sign() * 1.0e30f;
                right = sign() * 1.0e30f;
                break;
        }
    }

private:
    std::mt19937 random;
    std::uniform_real_distribution<float> unit { -1.0f, 1.0f };
    SignalKind current = SignalKind::silence;
    int remaining = 0;
    double rate = 48000.0;
    double time = 0.0;
    double phase = 0.0;
    float dcLevel = 0.0f;

    void startSegment()
    {
        current = static_cast<SignalKind>(std::uniform_int_distribution<int>(0, kNumSignalKinds - 1)(random));
        // From a single sample to a second and a half.
        remaining = std::uniform_int_distribution<int>(1, static_cast<int>(rate * 1.5))(random);
        const float levels[] = { 1.0f, -1.0f, unit(random) };
        dcLevel = levels[std::uniform_int_distribution<int>(0, 2)(random)];
    }

    float sign() { return (random() & 1u) != 0 ? 1.0f : -1.0f; }

    float denormal()
    {
        // A mantissa in [0.5, 1) times 2^-127 ... 2^-149: always below FLT_MIN.
        const int exponent = std::uniform_int_distribution<int>(-149, -127)(random);
        const float value = sign() * std::ldexp(0.5f + 0.5f * std::fabs(unit(random)), exponent);
        return std::fpclassify(value) == FP_SUBNORMAL ? value : std::numeric_limits<float>::denorm_min();
    }
};
} // namespace orv::test
