#include "EchoState.h"

#include "FastMath.h"
#include "Sanitize.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
// The drum's speed wavers at this rate (the wow).
constexpr float kWowHz = 0.4f;
/** Beats per repeat for the division choices "1/8", "1/8.", "1/4", "1/4.", "1/2". */
double divisionMultiplier(float echoDiv) noexcept
{
    constexpr double multipliers[] { 0.5, 0.75, 1.0, 1.5, 2.0 };
    // The index is the value truncated; the range is checked before the
    // conversion so that no value can make it undefined. Anything outside the
    // five choices plays quarter notes.
    if (echoDiv > -1.0f && echoDiv < 5.0f)
        return multipliers[static_cast<int>(echoDiv)];
    return 1.0;
}
} // namespace

void EchoState::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // Four heads at the longest spacing (length / 4.2) plus the wow fit in 5.2 s.
    const auto length = static_cast<int32_t>(sampleRate * 5.2) + 8;
    drumL.prepare(length);
    drumR.prepare(length);
    toneL.state = 0.0f;
    toneR.state = 0.0f;
    wowPhase = 0.0f;
    wowIncrement = kTwoPi * kWowHz / static_cast<float>(sampleRate);
}

void EchoState::update(const EchoSettings& settings) noexcept
{
    double delay = 0.0;
    if (settings.sync > 0.5f)
    {
        // Slow or missing tempi are taken as 20 beats per minute (a NaN too).
        const double tempo = settings.tempo >= 20.0 ? settings.tempo : 20.0;
        delay = sampleRate * 60.0 / tempo * divisionMultiplier(settings.division);
    }
    else
    {
        delay = static_cast<double>(settings.time) * 0.001 * sampleRate;
    }

    // At least 480 samples (a fixed count, not a time); at most length / 4.2, so
    // that the fourth head plus the wow still reads inside the drum.
    float newSpacing = static_cast<float>(delay);
    if (! (newSpacing >= 480.0f))
        newSpacing = 480.0f;
    spacing = std::min(newSpacing, static_cast<float>(drumL.size()) / 4.2f);

    sustain = std::clamp(settings.sustain, 0.0f, 0.95f);

    // Truncating after limiting gives the same count as limiting after truncating.
    headCount = static_cast<int32_t>(settings.heads >= 1.0f ? std::min(settings.heads, 4.0f) : 1.0f);
    headGains[0] = 1.0f;
    float gainSum = headGains[0];
    for (int32_t h = 1; h < headCount; ++h)
    {
        headGains[static_cast<size_t>(h)] = headGains[static_cast<size_t>(h - 1)] * 0.8f;
        gainSum += headGains[static_cast<size_t>(h)];
    }
    // Normalised, the head sum has unit gain at low frequencies, so the
    // small-signal loop gain is the sustain itself whatever the head count.
    feedbackNorm = 1.0f / gainSum;

    const float cutoff = 500.0f + 9000.0f * std::clamp(settings.tone, 0.0f, 1.0f);
    toneL.setCutoff(cutoff, sampleRate);
    toneR.setCutoff(cutoff, sampleRate);
}

StereoPair EchoState::process(float stageL, float stageR) noexcept
{
    if (drumL.empty())
        return {}; // not prepared yet: nothing recorded, nothing to play back

    wowPhase += wowIncrement;
    if (wowPhase > kTwoPi)
        wowPhase -= kTwoPi;
    // The same ±0.2 % for every head: the drum speed wavers, not the heads.
    const float wow = spacing * fastSin(wowPhase) * 0.002f;

    const float now = drumL.now();
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (int32_t h = 1; h <= headCount; ++h)
    {
        const float position = now - (static_cast<float>(h) * spacing + wow);
        const float gain = headGains[static_cast<size_t>(h - 1)];
        const StereoPair y = readInterpolated(drumL, drumR, position);
        sumL += gain * y.left;
        sumR += gain * y.right;
    }

    // tanh(1.2 v) × 0.8333 has a small-signal gain of about 1 and keeps the
    // recirculated share of each recorded sample within ±0.8333.
    const float feedbackL = fastTanh(toneL.process(sumL * feedbackNorm) * sustain * 1.2f) * 0.8333f;
    const float feedbackR = fastTanh(toneR.process(sumR * feedbackNorm) * sustain * 1.2f) * 0.8333f;

    // Recorded after the reads, so this sample is never played in the same
    // step; sanitised, so a NaN or a vanishing value never circulates.
    drumL.write(sanitize(stageL + feedbackL));
    drumR.write(sanitize(stageR + feedbackR));
    drumL.advance();
    drumR.advance();

    // The plain weighted head sum: the first pass is heard unfiltered.
    return { sumL, sumR };
}
} // namespace orv
