#include "ReverbState.h"

#include "FastMath.h"
#include "Sanitize.h"
#include "Units.h"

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

/** What a line records: its damped signal at the loop gain plus the input,
    softly saturated. Small-signal gain 0.6 × 1.6667 ≈ 1; the recorded
    sample stays within ±1.6667. */
void saturate(float* __restrict line, const float* __restrict input, float gain, int n) noexcept
{
    // Two loops: written as one, g++ keeps it scalar.
    for (int j = 0; j < n; ++j)
        line[j] = loopTanh(0.6f * (gain * line[j] + input[j])) * 1.6667f;
    for (int j = 0; j < n; ++j)
        line[j] = sanitize(line[j]);
}

/** The same with a loop gain for each sample, while it glides. */
void saturate(float* __restrict line, const float* __restrict input, const float* __restrict gain, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        line[j] = sanitize(loopTanh(0.6f * (gain[j] * line[j] + input[j])) * 1.6667f);
}

/** A glide's next `n` levels, or its steady level `n` times. */
void levels(LevelGlide& glide, float* out, int n) noexcept
{
    if (glide.moving())
        glide.fill(out, n);
    else
        std::fill(out, out + n, glide.to);
}
} // namespace

void ReverbState::prepare(double sampleRate)
{
    // 120 ms holds the longest line at full size (1.8 × 61 ms) and its modulation.
    const auto length = delayLineLength(0.12, sampleRate);
    for (auto& line : lines)
        line.prepare(length);

    // 43, 35, 53 and 61 ms: lines 0 and 2 feed the left output, 1 and 3 the right.
    const auto sr = static_cast<float>(sampleRate);
    baseLengths = { sr * 0.043f, sr * 0.035f, sr * 0.053f, sr * 0.061f };
    lengths.prepare(sampleRate);
    lengths.request(baseLengths);

    for (auto& filter : damping)
        filter.setCutoff(kDampingHz, sampleRate);
    shifter.prepare(sampleRate);
    shimmerDcBlocker.prepare(sampleRate, kShimmerDcCutoffHz);
    modulations.prepare(splat(radiansPerSample(kModulationHz, sr)));
    feedback.prepare(sampleRate);
    shimmer.prepare(sampleRate);
    input.prepare(sampleRate);
    reset();
}

void ReverbState::reset() noexcept
{
    for (auto& line : lines)
        line.clear();
    for (auto& filter : damping)
        filter.reset();
    // Spread phases keep the four modulations from moving together.
    modulations.reset(Float4 { 0.0f, 1.7f, 3.4f, 5.1f });
    shifter.reset();
    shimmerDcBlocker.reset();
    shimmerInput = 0.0f;
    lengths.reset();
    feedback.reset();
    shimmer.reset();
    input.reset();
}

void ReverbState::update(const ReverbSettings& settings) noexcept
{
    const float size = std::clamp(settings.size, 0.0f, 1.0f);
    const float decay = std::clamp(settings.decay, 0.0f, 1.0f);
    const bool freeze = settings.freeze > 0.5f;
    shimmer.setTarget(std::clamp(settings.shimmer, 0.0f, 1.0f));
    feedback.setTarget(freeze ? 1.0f : 0.5f + 0.48f * decay);
    input.setTarget(freeze ? 0.0f : 1.0f);

    // Half the base lengths at size 0, 1.8 times them at size 1. The lower
    // bound comes last so it holds even for a buffer too short for the upper one.
    const float longest = static_cast<float>(lines[0].size()) - 6.0f;
    const float scale = 0.5f + 1.3f * size;
    LineLengths scaled;
    for (size_t k = 0; k < scaled.size(); ++k)
        scaled[k] = std::max(std::min(baseLengths[k] * scale, longest), 8.0f);
    lengths.request(scaled);
}

int ReverbState::stretchLimit() const noexcept
{
    // Every line reads its length back, less the modulation and the slot
    // that the interpolation reads after it; the longest read stays inside
    // the line, so no read wraps round onto a slot recorded within the stretch.
    // While the reads crossfade, both sets of lengths read.
    const auto& now = lengths.to;
    const auto& before = lengths.fading() ? lengths.from : lengths.to;
    const float shortest = std::min(*std::min_element(now.begin(), now.end()), *std::min_element(before.begin(), before.end()));
    const float longest = std::max(*std::max_element(now.begin(), now.end()), *std::max_element(before.begin(), before.end()));
    if (! (longest + kModulationDepth + 2.0f < static_cast<float>(lines[0].size())))
        return 1;
    const int nearest = static_cast<int>(shortest - kModulationDepth) - 2;
    return std::clamp(nearest, 1, kMaxStretch);
}

StereoPair ReverbState::process(float preL, float preR) noexcept
{
    StereoPair out;
    process({ &preL, &preR, 1 }, { &out.left, &out.right, 1 });
    return out;
}

void ReverbState::process(StereoInput pre, StereoOutput out) noexcept
{
    if (lines[0].empty())
        return silence(out); // not prepared yet
    // A piece never runs past the end of a crossfade or a glide, so each
    // piece either moves all through or not at all.
    forEachPiece(
        pre.length,
        [&](int) {
            lengths.startIfWaiting();
            return untilMovesEnd(stretchLimit(), lengths, feedback, shimmer, input);
        },
        [&](int at, int n) { processStretch(pre.range(at, n), out.range(at, n)); });
}

void ReverbState::processStretch(StereoInput pre, StereoOutput out) noexcept
{
    const int n = pre.length;
    float* const outL = out.left;
    float* const outR = out.right;
    using Stretch = std::array<float, kMaxStretch>;
    constexpr size_t kLines = 4;

    // What the lines play back during the stretch, read before any of it is
    // recorded: each line's modulation, its read positions and the reads.
    std::array<Stretch, kLines> y;
    {
        std::array<Stretch, kLines> modulation;
        modulations.fill({ modulation[0].data(), modulation[1].data(), modulation[2].data(), modulation[3].data() },
                         kModulationDepth, n);
        Stretch now, position, before;
        InterpolationPoints points;
        const bool fading = lengths.fading();
        Stretch weight;
        for (int j = 0; j < n && fading; ++j)
            weight[static_cast<size_t>(j)] = lengths.nextWeight();
        for (size_t k = 0; k < kLines; ++k)
        {
            lines[k].upcomingSlots(now.data(), n);
            for (int j = 0; j < n; ++j)
                position[static_cast<size_t>(j)] = now[static_cast<size_t>(j)] - lengths.to[k] - modulation[k][static_cast<size_t>(j)];
            points.locate(lines[k].size(), position.data(), n);
            points.read(lines[k].buffer, y[k].data(), n);
            if (! fading)
                continue;
            // The old length fades out as the new one fades in.
            for (int j = 0; j < n; ++j)
                position[static_cast<size_t>(j)] = now[static_cast<size_t>(j)] - lengths.from[k] - modulation[k][static_cast<size_t>(j)];
            points.locate(lines[k].size(), position.data(), n);
            points.read(lines[k].buffer, before.data(), n);
            for (int j = 0; j < n; ++j)
            {
                const auto i = static_cast<size_t>(j);
                y[k][i] = (1.0f - weight[i]) * before[i] + weight[i] * y[k][i];
            }
        }
    }

    // The tail, and the mono signal the shifter records one sample later.
    Stretch shimmerOut;
    for (int j = 0; j < n; ++j)
    {
        const auto i = static_cast<size_t>(j);
        outL[j] = 0.5f * (y[0][i] + y[2][i]);
        outR[j] = 0.5f * (y[1][i] + y[3][i]);
        shimmerOut[i] = 0.5f * (outL[j] + outR[j]);
    }

    Stretch x;
    if (input.moving())
    {
        // Freeze fades the input out, or back in.
        Stretch gain;
        input.fill(gain.data(), n);
        for (int j = 0; j < n; ++j)
            x[static_cast<size_t>(j)] = gain[static_cast<size_t>(j)] * (0.5f * (pre.left[j] + pre.right[j]));
    }
    else
    {
        const bool frozen = sameSetting(input.to, 0.0f);
        for (int j = 0; j < n; ++j)
            x[static_cast<size_t>(j)] = frozen ? 0.0f : 0.5f * (pre.left[j] + pre.right[j]);
    }
    // The shifter runs while the shimmer stands above the threshold, or
    // glides to or from above it.
    const bool loopMoves = shimmer.moving() || feedback.moving();
    Stretch send;
    const bool shimmering = (shimmer.moving() ? std::max(shimmer.from, shimmer.to) : shimmer.to) > kShimmerThreshold;
    levels(shimmer, send.data(), n);
    if (shimmering)
    {
        // The shifter records the mono output one sample late, all of it known
        // by now; its DC blocker is a recurrence, sample by sample.
        Stretch delayed, shifted;
        delayed[0] = shimmerInput;
        std::copy(shimmerOut.begin(), shimmerOut.begin() + (n - 1), delayed.begin() + 1);
        shifter.process({ delayed.data(), n }, { shifted.data(), n });
        shimmerDcBlocker.process(shifted.data(), n);
        for (int j = 0; j < n; ++j)
            x[static_cast<size_t>(j)] = x[static_cast<size_t>(j)] + send[static_cast<size_t>(j)] * 0.8f * shifted[static_cast<size_t>(j)];
    }
    // Built from the lines, which hold only finite values, so it needs no cleaning.
    shimmerInput = shimmerOut[static_cast<size_t>(n - 1)];

    // Hadamard mix; with the factor 0.5 it preserves energy.
    std::array<Stretch, kLines> recorded;
    for (int j = 0; j < n; ++j)
    {
        const auto i = static_cast<size_t>(j);
        recorded[0][i] = 0.5f * (y[0][i] + y[1][i] + y[2][i] + y[3][i]);
        recorded[1][i] = 0.5f * (y[0][i] - y[1][i] + y[2][i] - y[3][i]);
        recorded[2][i] = 0.5f * (y[0][i] + y[1][i] - y[2][i] - y[3][i]);
        recorded[3][i] = 0.5f * (y[0][i] - y[1][i] - y[2][i] + y[3][i]);
    }
    // The damping is each line's recurrence.
    OnePole::processEach<kLines>({ &damping[0], &damping[1], &damping[2], &damping[3] },
                                 { recorded[0].data(), recorded[1].data(), recorded[2].data(), recorded[3].data() }, n);
    if (loopMoves)
    {
        Stretch g;
        levels(feedback, g.data(), n);
        for (int j = 0; j < n; ++j)
            g[static_cast<size_t>(j)] = g[static_cast<size_t>(j)] * (1.0f - 0.4f * send[static_cast<size_t>(j)]);
        for (size_t k = 0; k < kLines; ++k)
        {
            saturate(recorded[k].data(), x.data(), g.data(), n);
            lines[k].writeStretch(recorded[k].data(), n);
        }
    }
    else
    {
        const float g = loopGain();
        for (size_t k = 0; k < kLines; ++k)
        {
            saturate(recorded[k].data(), x.data(), g, n);
            lines[k].writeStretch(recorded[k].data(), n);
        }
    }

    for (int j = 0; j < n; ++j)
    {
        outL[j] = sanitize(outL[j]);
        outR[j] = sanitize(outR[j]);
    }
}
} // namespace orv
