#include "Atmosphere.h"

#include "FastMath.h"
#include "Sanitize.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
constexpr float kDamping = 1.335f; // of both band-passes
} // namespace

void Atmosphere::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    filterL.ic1eq = filterL.ic2eq = 0.0f;
    filterR.ic1eq = filterR.ic2eq = 0.0f;
    smoothingCoefficient = std::exp(-kTwoPi / static_cast<float>(sampleRate));
    smoothedActivity = 0.0f;
    // A fixed seed, so the wind starts with the same noise after every prepare.
    noiseState.state = 41424u;
    lfoPhase = 0.0f;
    tunedCount = tunedUsed = 0;
    blockLeft = 0;
    updateLfoIncrement();
}

void Atmosphere::update(float newWind, float newTurbulence) noexcept
{
    wind = std::clamp(newWind, 0.0f, 1.0f);
    turbulence = std::clamp(newTurbulence, 0.0f, 1.0f);
    updateLfoIncrement();
}

void Atmosphere::updateLfoIncrement() noexcept
{
    // The sweep: 0.05 Hz when calm, 0.30 Hz at full turbulence.
    lfoIncrement = kTwoPi * (0.05f + 0.25f * turbulence) / static_cast<float>(sampleRate);
}

void Atmosphere::tune(int samples) noexcept
{
    const int count = std::clamp(samples, 1, kTuneAhead);
    const auto sr = static_cast<float>(sampleRate);

    // The sweep: ±0.5 octave when calm, ±1.7 octaves at full turbulence.
    std::array<float, kTuneAhead> sweep;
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
        sweep[static_cast<size_t>(j)] = std::exp2(sweep[static_cast<size_t>(j)]);

    // The right band sits a little higher than the left, so the two sides never blend into one.
    auto limit = [sr](float fc) { return fc < 20.0f ? 20.0f : std::min(fc, 0.49f * sr); };
    for (int j = 0; j < count; ++j)
    {
        const float centre = 500.0f * sweep[static_cast<size_t>(j)];
        tunedL[static_cast<size_t>(j)] = Svf::design(limit(centre), sr, kDamping);
        tunedR[static_cast<size_t>(j)] = Svf::design(limit(1.31f * centre), sr, kDamping);
    }
    tunedCount = count;
    tunedUsed = 0;
}

StereoPair Atmosphere::process(float activity) noexcept
{
    smoothedActivity = activity * (1.0f - smoothingCoefficient) + smoothingCoefficient * smoothedActivity;

    if (tunedUsed == tunedCount)
        tune(blockLeft);
    if (blockLeft > 0)
        --blockLeft;
    filterL.setCoefficients(tunedL[static_cast<size_t>(tunedUsed)]);
    filterR.setCoefficients(tunedR[static_cast<size_t>(tunedUsed)]);
    ++tunedUsed;

    // Left draw first, then right: successive draws keep the two sides independent.
    const float noiseL = 0.5f * (2.0f * noiseState.nextUnit() - 1.0f);
    const float noiseR = 0.5f * (2.0f * noiseState.nextUnit() - 1.0f);
    const float bandL = filterL.processBand(noiseL);
    const float bandR = filterR.processBand(noiseR);

    // 10 % of the level while the guitar rests, all of it while it is played.
    const float gain = wind * 1.8f * (0.1f + 0.9f * smoothedActivity);
    return { sanitize(bandL * gain), sanitize(bandR * gain) };
}
} // namespace orv
