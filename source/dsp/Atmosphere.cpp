#include "Atmosphere.h"

#include "FastMath.h"
#include "Sanitize.h"
#include "Units.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
constexpr float kSmoothingHz = 1.0f; // corner of the playing level's smoother

// ControlRateTuning: the sweep turns at 0.3 Hz at most, so the band-passes'
// settings bend slowly. Worked out exactly on every 32nd sample and in
// straight lines between, they stay within kTuningBound (relative; measured
// 5.7e-6, in a3 at 22.05 kHz and full turbulence) of the exact settings
// wherever the bands stay below a tenth of the rate, which saves the sine,
// the exponential, the two tangents and the two divisions on 31 samples of
// 32 (tests/dsp/AtmosphereTests.cpp measures the bound over turbulence and
// rates). Nearer the rate's limit the prewarping tangent bends steeply and
// the bands meet their ceiling, a corner no straight line follows: there
// every sample is a grid sample.
constexpr int kTuningInterval = 32;
constexpr float kControlRateBandLimit = 0.1f;

// The sweep: around 500 Hz, by 0.5 octave either side when calm and 0.5 +
// 1.2 octaves at full turbulence; the right band sits 1.31 times higher than
// the left, so the two sides never blend into one.
constexpr float kSweepCentreHz = 500.0f;
constexpr float kCalmDepthOctaves = 0.5f;
constexpr float kTurbulentDepthOctaves = 1.2f;
constexpr float kRightBandRatio = 1.31f;
} // namespace

void Atmosphere::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    smoothingCoefficient = onePoleCoefficient(kSmoothingHz, static_cast<float>(sampleRate));
    const float highestCentre = kSweepCentreHz * kRightBandRatio * std::exp2(kCalmDepthOctaves + kTurbulentDepthOctaves);
    const bool farBelowTheLimit = highestCentre <= kControlRateBandLimit * static_cast<float>(sampleRate);
    tuningInterval = farBelowTheLimit ? kTuningInterval : 1;
    updateSweep();
    wind.prepare(sampleRate);
    reset();
}

void Atmosphere::reset() noexcept
{
    filterL.reset();
    filterR.reset();
    smoothedActivity = 0.0f;
    // A fixed seed, so the wind starts with the same noise after every prepare.
    noiseState.state = 41424u;
    wind.reset();
    startLine(0.0f, tuningInterval);
}

void Atmosphere::update(float newWind, float newTurbulence) noexcept
{
    wind.setTarget(std::clamp(newWind, 0.0f, 1.0f));
    const float next = std::clamp(newTurbulence, 0.0f, 1.0f);
    if (sameSetting(next, turbulence))
        return;
    // The line so far was drawn with the old sweep: the new one starts at
    // the latest sample played and still ends on the grid.
    const float now = sweepPhase();
    const int remaining = anchorSpan - sinceAnchor;
    turbulence = next;
    updateSweep();
    startLine(now, remaining > 0 ? remaining : tuningInterval);
}

void Atmosphere::updateSweep() noexcept
{
    // The sweep: 0.05 Hz and ±0.5 octave when calm, 0.30 Hz and ±1.7
    // octaves at full turbulence.
    lfoIncrement = radiansPerSample(0.05f + 0.25f * turbulence, static_cast<float>(sampleRate));
    sweepDepth = kCalmDepthOctaves + kTurbulentDepthOctaves * turbulence;
}

float Atmosphere::sweepPhase() const noexcept
{
    return stepped(lfoPhase, sinceAnchor);
}

float Atmosphere::stepped(float phase, int samples) const noexcept
{
    for (int j = 0; j < samples; ++j)
    {
        phase += lfoIncrement;
        if (phase >= kTwoPi)
            phase -= kTwoPi;
    }
    return phase;
}

Atmosphere::SweepPoint Atmosphere::pointAt(float phase) const noexcept
{
    const auto sr = static_cast<float>(sampleRate);
    const float centre = kSweepCentreHz * fastExp2(sweepDepth * fastSin(phase));
    auto limit = [sr](float fc) { return fc < 20.0f ? 20.0f : std::min(fc, 0.49f * sr); };
    return { Svf::design(limit(centre), sr, kBandDamping), Svf::design(limit(kRightBandRatio * centre), sr, kBandDamping) };
}

void Atmosphere::startLine(float phase, int span) noexcept
{
    lfoPhase = phase;
    anchor = pointAt(phase);
    aim(span);
}

void Atmosphere::aim(int span) noexcept
{
    anchorSpan = span;
    sinceAnchor = 0;
    targetPhase = stepped(lfoPhase, span);
    target = pointAt(targetPhase);
}

void Atmosphere::tune(int samples) noexcept
{
    const int count = std::clamp(samples, 1, kMaxStretch);
    for (int at = 0; at < count;)
    {
        if (sinceAnchor == anchorSpan)
        {
            // On to the next grid sample: the line just ended is the next one's start.
            lfoPhase = targetPhase;
            anchor = target;
            aim(tuningInterval);
        }
        const int n = std::min(count - at, anchorSpan - sinceAnchor);
        const float inverseSpan = 1.0f / static_cast<float>(anchorSpan);
        // One loop for the six coefficients, so the weight is worked out once a sample.
        const Svf::Coefficients& fromL = anchor.left;
        const Svf::Coefficients& fromR = anchor.right;
        const float riseL1 = target.left.a1 - fromL.a1, riseL2 = target.left.a2 - fromL.a2,
                    riseL3 = target.left.a3 - fromL.a3;
        const float riseR1 = target.right.a1 - fromR.a1, riseR2 = target.right.a2 - fromR.a2,
                    riseR3 = target.right.a3 - fromR.a3;
        for (int j = 0; j < n; ++j)
        {
            const auto i = static_cast<size_t>(at + j);
            const float w = static_cast<float>(sinceAnchor + 1 + j) * inverseSpan;
            tunedL.a1[i] = fromL.a1 + riseL1 * w;
            tunedL.a2[i] = fromL.a2 + riseL2 * w;
            tunedL.a3[i] = fromL.a3 + riseL3 * w;
            tunedR.a1[i] = fromR.a1 + riseR1 * w;
            tunedR.a2[i] = fromR.a2 + riseR2 * w;
            tunedR.a3[i] = fromR.a3 + riseR3 * w;
        }
        at += n;
        sinceAnchor += n;
        if (sinceAnchor == anchorSpan)
        {
            // The grid sample itself takes the exact settings.
            const auto last = static_cast<size_t>(at - 1);
            tunedL.a1[last] = target.left.a1;
            tunedL.a2[last] = target.left.a2;
            tunedL.a3[last] = target.left.a3;
            tunedR.a1[last] = target.right.a1;
            tunedR.a2[last] = target.right.a2;
            tunedR.a3[last] = target.right.a3;
        }
    }
}

StereoPair Atmosphere::process(float activity) noexcept
{
    StereoPair out;
    process({ &activity, 1 }, { &out.left, &out.right, 1 });
    return out;
}

void Atmosphere::process(MonoInput activity, StereoOutput out) noexcept
{
    // A piece never runs past the end of the level's glide.
    forEachPiece(activity.length, [&](int) { return untilMovesEnd(kMaxStretch, wind); },
                 [&](int at, int n) { processStretch(activity.range(at, n), out.range(at, n)); });
}

void Atmosphere::processStretch(MonoInput activity, StereoOutput out) noexcept
{
    const int n = activity.length;
    float* const outL = out.left;
    float* const outR = out.right;
    using Stretch = std::array<float, kMaxStretch>;
    tune(n);

    // The smoothed level, the noise and the filters are recurrences, taken
    // sample by sample on local copies of their states: the outputs they
    // write could otherwise overlap the states, which would then go through
    // memory on every sample.
    Stretch level;
    float smoothed = smoothedActivity;
    for (int j = 0; j < n; ++j)
    {
        smoothed = activity.samples[j] * (1.0f - smoothingCoefficient) + smoothingCoefficient * smoothed;
        level[static_cast<size_t>(j)] = smoothed;
    }
    smoothedActivity = smoothed;
    // Left draw first, then right: successive draws keep the two sides independent.
    Xorshift32 noise = noiseState;
    for (int j = 0; j < n; ++j)
    {
        outL[j] = noise.nextCentred();
        outR[j] = noise.nextCentred();
    }
    noiseState = noise;
    processBandPair(filterL, tunedL, outL, filterR, tunedR, outR, n);

    // 10 % of the level while the guitar rests, all of it while it is played.
    Stretch amount;
    if (wind.moving())
        wind.fill(amount.data(), n);
    else
        std::fill(amount.begin(), amount.begin() + n, wind.to);
    for (int j = 0; j < n; ++j)
    {
        const float gain = amount[static_cast<size_t>(j)] * 1.8f * (0.1f + 0.9f * level[static_cast<size_t>(j)]);
        outL[j] = sanitize(outL[j] * gain);
        outR[j] = sanitize(outR[j] * gain);
    }
}
} // namespace orv
