#include "ReverbState.h"

#include "FastMath.h"
#include "Sanitize.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
// The shifter stands still at or below this shimmer amount.
constexpr float kShimmerThreshold = 0.0001f;
// Modulation depth of every line, samples, at every sample rate.
constexpr float kModulationDepth = 2.5f;
// Rate of the four lines' modulations.
constexpr float kModulationHz = 0.8f;
// Fixed damping cutoff: each pass through the loop darkens the tail a little more.
constexpr float kDampingHz = 5550.0f;
// Far below the lowest shifted note (an octave above low E is 165 Hz).
constexpr float kShimmerDcCutoffHz = 5.0f;
} // namespace

void ReverbState::prepare(double sampleRate)
{
    // 120 ms holds the longest line at full size (1.8 × 61 ms) and its modulation.
    const auto length = static_cast<int32_t>(sampleRate * 0.12) + 8;
    for (auto& line : lines)
        line.prepare(length);
    for (auto& filter : damping)
        filter.state = 0.0f;

    // 43, 35, 53 and 61 ms: lines 0 and 2 feed the left output, 1 and 3 the right.
    const auto sr = static_cast<float>(sampleRate);
    baseLengths = { sr * 0.043f, sr * 0.035f, sr * 0.053f, sr * 0.061f };
    lengths = baseLengths;
    // Spread phases keep the four modulations from moving together.
    lfoPhases = { 0.0f, 1.7f, 3.4f, 5.1f };

    shifter.prepare(sampleRate);
    shimmerDcBlocker.prepare(sampleRate, kShimmerDcCutoffHz);
    shimmerInput = 0.0f;
    lfoIncrement = kTwoPi * kModulationHz / sr;
}

void ReverbState::update(const ReverbSettings& settings, double sampleRate) noexcept
{
    const float size = std::clamp(settings.size, 0.0f, 1.0f);
    const float decay = std::clamp(settings.decay, 0.0f, 1.0f);
    shimmer = std::clamp(settings.shimmer, 0.0f, 1.0f);
    freeze = settings.freeze > 0.5f;
    feedback = freeze ? 1.0f : 0.5f + 0.48f * decay;

    for (auto& filter : damping)
        filter.setCutoff(kDampingHz, sampleRate);

    // Half the base lengths at size 0, 1.8 times them at size 1. The lower
    // bound comes last so it holds even for a buffer too short for the upper one.
    const float longest = static_cast<float>(lines[0].size()) - 6.0f;
    const float scale = 0.5f + 1.3f * size;
    for (size_t k = 0; k < lengths.size(); ++k)
        lengths[k] = std::max(std::min(baseLengths[k] * scale, longest), 8.0f);
}

StereoPair ReverbState::process(float preL, float preR) noexcept
{
    if (lines[0].empty())
        return {}; // not prepared yet

    float x = freeze ? 0.0f : 0.5f * (preL + preR);

    if (shimmer > kShimmerThreshold)
        x = x + shimmer * 0.8f * shimmerDcBlocker.process(shifter.process(shimmerInput));

    // The four lines' modulations, damping and saturation are computed in
    // separate loops, one step for all four lines at a time, so the compiler
    // can run each step as one vector; the reads and writes, which land at
    // unrelated places in four buffers, stay one line at a time.
    std::array<float, 4> modulation {};
    for (size_t k = 0; k < lines.size(); ++k)
    {
        lfoPhases[k] += lfoIncrement;
        if (lfoPhases[k] > kTwoPi)
            lfoPhases[k] -= kTwoPi;
        modulation[k] = kModulationDepth * fastSin(lfoPhases[k]);
    }
    std::array<float, 4> y {};
    for (size_t k = 0; k < lines.size(); ++k)
    {
        const float position = lines[k].now() - lengths[k] - modulation[k];
        y[k] = lines[k].read(position);
    }

    // Hadamard mix; with the factor 0.5 below it preserves energy.
    const std::array<float, 4> m { y[0] + y[1] + y[2] + y[3], y[0] - y[1] + y[2] - y[3],
                                   y[0] + y[1] - y[2] - y[3], y[0] - y[1] - y[2] + y[3] };

    const float g = loopGain();
    std::array<float, 4> recorded {};
    for (size_t k = 0; k < lines.size(); ++k)
    {
        const float v = damping[k].process(0.5f * m[k]);
        // Small-signal gain 0.6 × 1.6667 ≈ 1; the recorded sample stays within ±1.6667.
        recorded[k] = fastTanh(0.6f * (g * v + x)) * 1.6667f;
    }
    for (size_t k = 0; k < lines.size(); ++k)
    {
        lines[k].write(sanitize(recorded[k]));
        lines[k].advance();
    }

    const float revL = 0.5f * (y[0] + y[2]);
    const float revR = 0.5f * (y[1] + y[3]);
    // Built from the lines, which hold only finite values, so it needs no cleaning.
    shimmerInput = 0.5f * (revL + revR);
    return { sanitize(revL), sanitize(revR) };
}
} // namespace orv
