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
constexpr float kDamping = 1.335f; // of both band-passes
constexpr float kSmoothingHz = 1.0f; // corner of the playing level's smoother
} // namespace

void Atmosphere::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    smoothingCoefficient = onePoleCoefficient(kSmoothingHz, static_cast<float>(sampleRate));
    updateLfoIncrement();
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
    lfoPhase = 0.0f;
    wind.reset();
}

void Atmosphere::update(float newWind, float newTurbulence) noexcept
{
    wind.setTarget(std::clamp(newWind, 0.0f, 1.0f));
    turbulence = std::clamp(newTurbulence, 0.0f, 1.0f);
    updateLfoIncrement();
}

void Atmosphere::updateLfoIncrement() noexcept
{
    // The sweep: 0.05 Hz when calm, 0.30 Hz at full turbulence.
    lfoIncrement = radiansPerSample(0.05f + 0.25f * turbulence, static_cast<float>(sampleRate));
}

void Atmosphere::tune(int samples) noexcept
{
    const int count = std::clamp(samples, 1, kMaxStretch);
    const auto sr = static_cast<float>(sampleRate);

    // The sweep: ±0.5 octave when calm, ±1.7 octaves at full turbulence.
    std::array<float, kMaxStretch> sweep;
    for (int j = 0; j < count; ++j)
    {
        lfoPhase += lfoIncrement;
        if (lfoPhase >= kTwoPi)
            lfoPhase -= kTwoPi;
        sweep[static_cast<size_t>(j)] = lfoPhase;
    }
    const float depth = 0.5f + 1.2f * turbulence;
    for (int j = 0; j < count; ++j)
        sweep[static_cast<size_t>(j)] = depth * fastSin(sweep[static_cast<size_t>(j)]);
    for (int j = 0; j < count; ++j)
        sweep[static_cast<size_t>(j)] = fastExp2(sweep[static_cast<size_t>(j)]);

    // The right band sits a little higher than the left, so the two sides never blend into one.
    auto limit = [sr](float fc) { return fc < 20.0f ? 20.0f : std::min(fc, 0.49f * sr); };
    std::array<float, kMaxStretch> left, right;
    for (int j = 0; j < count; ++j)
    {
        const float centre = 500.0f * sweep[static_cast<size_t>(j)];
        left[static_cast<size_t>(j)] = limit(centre);
        right[static_cast<size_t>(j)] = limit(1.31f * centre);
    }
    tunedL.design(left.data(), count, sr, kDamping);
    tunedR.design(right.data(), count, sr, kDamping);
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
        outL[j] = 0.5f * (2.0f * noise.nextUnit() - 1.0f);
        outR[j] = 0.5f * (2.0f * noise.nextUnit() - 1.0f);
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
