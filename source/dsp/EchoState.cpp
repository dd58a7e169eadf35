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
    layout.prepare(sampleRate);
    sustain.prepare(sampleRate);
    tone.prepare(sampleRate);
    // Each head sounds 0.8 times the one before it.
    float gainSum = headGains[0];
    for (size_t h = 1; h < headGains.size(); ++h)
    {
        headGains[h] = headGains[h - 1] * 0.8f;
        gainSum += headGains[h];
        feedbackNorms[h + 1] = 1.0f / gainSum;
    }
    reset();
}

void EchoState::reset() noexcept
{
    drumL.clear();
    drumR.clear();
    toneL.reset();
    toneR.reset();
    wowPhase = 0.0f;
    layout.reset();
    sustain.reset();
    tone.reset();
}

void EchoState::update(const EchoSettings& settings) noexcept
{
    double delay = 0.0;
    if (settings.sync > 0.5f)
    {
        // Slow or missing tempi are taken as 20 beats per minute (a NaN too).
        const double tempo = settings.tempo >= kMinTempo ? settings.tempo : kMinTempo;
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
    HeadLayout wanted;
    wanted.spacing = std::min(newSpacing, static_cast<float>(drumL.size()) / 4.2f);
    // Truncating after limiting gives the same count as limiting after truncating.
    wanted.count = static_cast<int32_t>(settings.heads >= 1.0f ? std::min(settings.heads, 4.0f) : 1.0f);
    layout.request(wanted);

    sustain.setTarget(std::clamp(settings.sustain, 0.0f, 0.95f));

    tone.setTarget(500.0f + 9000.0f * std::clamp(settings.tone, 0.0f, 1.0f));
    if (! tone.moving())
    {
        toneL.setCutoff(tone.to, sampleRate);
        toneR.setCutoff(tone.to, sampleRate);
    }
}

int EchoState::stretchLimit() const noexcept
{
    // The nearest read is the first head less the wow's 0.2 % and the slot
    // that the interpolation reads after it; the farthest stays inside the
    // drum, so no read wraps round onto a slot recorded within the stretch.
    // While the heads crossfade, both layouts read.
    const float shortest = layout.fading() ? std::min(layout.from.spacing, layout.to.spacing) : layout.to.spacing;
    const float longest = layout.fading() ? std::max(layout.from.spacing, layout.to.spacing) : layout.to.spacing;
    const float farthest = 4.0f * longest * 1.003f + 2.0f;
    if (! (farthest < static_cast<float>(drumL.size())))
        return 1;
    const int nearest = static_cast<int>(shortest * 0.997f) - 2;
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
    // A piece never runs past the end of a crossfade or a glide, so each
    // piece either moves all through or not at all.
    forEachPiece(
        stage.length,
        [&](int) {
            layout.startIfWaiting();
            return untilMovesEnd(stretchLimit(), layout, sustain, tone);
        },
        [&](int at, int n) { processStretch(stage.range(at, n), heads.range(at, n)); });
}

void EchoState::sumHeads(const HeadLayout& heads, const float* wow, const float* now, float* sumL, float* sumR,
                         int n) const noexcept
{
    // The same ±0.2 % for every head: the drum speed wavers, not the heads.
    std::array<float, kMaxStretch> drift;
    for (int j = 0; j < n; ++j)
        drift[static_cast<size_t>(j)] = heads.spacing * wow[j] * 0.002f;

    std::fill(sumL, sumL + n, 0.0f);
    std::fill(sumR, sumR + n, 0.0f);
    std::array<float, kMaxStretch> position, yL, yR;
    InterpolationPoints points;
    for (int32_t h = 1; h <= heads.count; ++h)
    {
        const float distance = static_cast<float>(h) * heads.spacing;
        for (int j = 0; j < n; ++j)
            position[static_cast<size_t>(j)] = now[j] - (distance + drift[static_cast<size_t>(j)]);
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
}

void EchoState::processStretch(StereoInput stage, StereoOutput heads) noexcept
{
    using Stretch = std::array<float, kMaxStretch>;
    const int n = stage.length;
    float* const sumL = heads.left;
    float* const sumR = heads.right;
    Stretch wow;
    for (int j = 0; j < n; ++j)
    {
        wowPhase += wowIncrement;
        if (wowPhase > kTwoPi)
            wowPhase -= kTwoPi;
        wow[static_cast<size_t>(j)] = wowPhase;
    }
    for (int j = 0; j < n; ++j)
        wow[static_cast<size_t>(j)] = fastSin(wow[static_cast<size_t>(j)]);

    Stretch now;
    drumL.upcomingSlots(now.data(), n);
    sumHeads(layout.to, wow.data(), now.data(), sumL, sumR, n);

    Stretch feedbackL, feedbackR;
    const float norm = feedbackNorms[static_cast<size_t>(layout.to.count)];
    for (int j = 0; j < n; ++j)
    {
        feedbackL[static_cast<size_t>(j)] = sumL[j] * norm;
        feedbackR[static_cast<size_t>(j)] = sumR[j] * norm;
    }
    if (layout.fading())
    {
        // The old heads fade out as the new ones fade in; each layout's sum
        // is normalised by its own head count before it is recorded.
        Stretch oldL, oldR;
        sumHeads(layout.from, wow.data(), now.data(), oldL.data(), oldR.data(), n);
        const float oldNorm = feedbackNorms[static_cast<size_t>(layout.from.count)];
        for (int j = 0; j < n; ++j)
        {
            const auto k = static_cast<size_t>(j);
            const float w = layout.nextWeight();
            feedbackL[k] = (1.0f - w) * (oldL[k] * oldNorm) + w * feedbackL[k];
            feedbackR[k] = (1.0f - w) * (oldR[k] * oldNorm) + w * feedbackR[k];
            sumL[j] = (1.0f - w) * oldL[k] + w * sumL[j];
            sumR[j] = (1.0f - w) * oldR[k] + w * sumR[j];
        }
    }

    // The tone filters are the loop's only recurrence within a stretch.
    if (tone.moving())
    {
        for (int j = 0; j < n; ++j)
        {
            // The corner moves every sample; the filters' states run on.
            toneL.coefficient = toneR.coefficient = OnePole::coefficientFor(tone.next(), sampleRate);
            feedbackL[static_cast<size_t>(j)] = toneL.process(feedbackL[static_cast<size_t>(j)]);
            feedbackR[static_cast<size_t>(j)] = toneR.process(feedbackR[static_cast<size_t>(j)]);
        }
        if (! tone.moving())
        {
            toneL.setCutoff(tone.to, sampleRate);
            toneR.setCutoff(tone.to, sampleRate);
        }
    }
    else
    {
        OnePole::processEach<2>({ &toneL, &toneR }, { feedbackL.data(), feedbackR.data() }, n);
    }
    // tanh(1.2 v) × 0.8333 has a small-signal gain of about 1 and keeps the
    // recirculated share of each recorded sample within ±0.8333. Sanitised,
    // so a NaN or a vanishing value never circulates.
    Stretch amount;
    if (sustain.moving())
        sustain.fill(amount.data(), n);
    else
        std::fill(amount.begin(), amount.begin() + n, sustain.to);
    for (int j = 0; j < n; ++j)
    {
        const auto k = static_cast<size_t>(j);
        feedbackL[k] = sanitize(stage.left[j] + loopTanh(feedbackL[k] * amount[k] * 1.2f) * 0.8333f);
        feedbackR[k] = sanitize(stage.right[j] + loopTanh(feedbackR[k] * amount[k] * 1.2f) * 0.8333f);
    }
    // Recorded after the reads, so a sample is never played in its own step;
    // the plain weighted head sum goes out: the first pass is heard unfiltered.
    drumL.writeStretch(feedbackL.data(), n);
    drumR.writeStretch(feedbackR.data(), n);
}
} // namespace orv
