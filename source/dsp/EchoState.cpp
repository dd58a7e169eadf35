#include "EchoState.h"

#include "FastMath.h"
#include "Sanitize.h"
#include "Units.h"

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
    const auto length = delayLineLength(5.2, sampleRate);
    drumL.prepare(length);
    drumR.prepare(length);
    wowIncrement = radiansPerSample(kWowHz, static_cast<float>(sampleRate));
    reset();
}

void EchoState::reset() noexcept
{
    drumL.clear();
    drumR.clear();
    toneL.reset();
    toneR.reset();
    wowPhase = 0.0f;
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
        delay = millisecondsToSamples(static_cast<double>(settings.time), sampleRate);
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

int EchoState::stretchLimit() const noexcept
{
    // The nearest read is the first head less the wow's 0.2 % and the slot
    // that the interpolation reads after it; the farthest stays inside the
    // drum, so no read wraps round onto a slot recorded within the stretch.
    const float farthest = 4.0f * spacing * 1.003f + 2.0f;
    if (! (farthest < static_cast<float>(drumL.size())))
        return 1;
    const int nearest = static_cast<int>(spacing * 0.997f) - 2;
    return std::clamp(nearest, 1, kMaxStretch);
}

StereoPair EchoState::process(float stageL, float stageR) noexcept
{
    StereoPair out;
    process({ &stageL, &stageR, 1 }, { &out.left, &out.right, 1 });
    return out;
}

void EchoState::process(StereoInput stage, StereoOutput heads) noexcept
{
    if (drumL.empty())
        return silence(heads); // not prepared yet: nothing recorded, nothing to play back
    forEachPiece(stage.length, stretchLimit(),
                 [&](int at, int n) { processStretch(stage.range(at, n), heads.range(at, n)); });
}

void EchoState::processStretch(StereoInput stage, StereoOutput heads) noexcept
{
    const int n = stage.length;
    float* const sumL = heads.left;
    float* const sumR = heads.right;
    std::array<float, kMaxStretch> wow;
    for (int j = 0; j < n; ++j)
    {
        wowPhase += wowIncrement;
        if (wowPhase > kTwoPi)
            wowPhase -= kTwoPi;
        wow[static_cast<size_t>(j)] = wowPhase;
    }
    // The same ±0.2 % for every head: the drum speed wavers, not the heads.
    for (int j = 0; j < n; ++j)
        wow[static_cast<size_t>(j)] = spacing * fastSin(wow[static_cast<size_t>(j)]) * 0.002f;

    std::array<float, kMaxStretch> now;
    drumL.upcomingSlots(now.data(), n);
    std::fill(sumL, sumL + n, 0.0f);
    std::fill(sumR, sumR + n, 0.0f);
    std::array<float, kMaxStretch> position, yL, yR;
    InterpolationPoints points;
    for (int32_t h = 1; h <= headCount; ++h)
    {
        const float distance = static_cast<float>(h) * spacing;
        for (int j = 0; j < n; ++j)
            position[static_cast<size_t>(j)] = now[static_cast<size_t>(j)] - (distance + wow[static_cast<size_t>(j)]);
        points.locate(drumL.size(), position.data(), n);
        points.read(drumL.buffer, yL.data(), n);
        points.read(drumR.buffer, yR.data(), n);
        const float gain = headGains[static_cast<size_t>(h - 1)];
        for (int j = 0; j < n; ++j)
        {
            sumL[j] += gain * yL[static_cast<size_t>(j)];
            sumR[j] += gain * yR[static_cast<size_t>(j)];
        }
    }

    // The tone filters are the loop's only recurrence within a stretch.
    std::array<float, kMaxStretch> feedbackL, feedbackR;
    for (int j = 0; j < n; ++j)
    {
        feedbackL[static_cast<size_t>(j)] = sumL[j] * feedbackNorm;
        feedbackR[static_cast<size_t>(j)] = sumR[j] * feedbackNorm;
    }
    OnePole::processEach<2>({ &toneL, &toneR }, { feedbackL.data(), feedbackR.data() }, n);
    // tanh(1.2 v) × 0.8333 has a small-signal gain of about 1 and keeps the
    // recirculated share of each recorded sample within ±0.8333. Sanitised,
    // so a NaN or a vanishing value never circulates.
    for (int j = 0; j < n; ++j)
    {
        const auto k = static_cast<size_t>(j);
        feedbackL[k] = sanitize(stage.left[j] + fastTanh(feedbackL[k] * sustain * 1.2f) * 0.8333f);
        feedbackR[k] = sanitize(stage.right[j] + fastTanh(feedbackR[k] * sustain * 1.2f) * 0.8333f);
    }
    // Recorded after the reads, so a sample is never played in its own step;
    // the plain weighted head sum goes out: the first pass is heard unfiltered.
    drumL.writeStretch(feedbackL.data(), n);
    drumR.writeStretch(feedbackR.data(), n);
}
} // namespace orv
