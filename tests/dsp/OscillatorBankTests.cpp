// The two ways of making sines without a sine a sample, against the sine of
// the phase they stand for: that phase summed in single precision sample by
// sample, as the oscillators' and modulators' models sum it.
#include "dsp/ControlRateSines.h"
#include "dsp/PhasorBank.h"
#include "dsp/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
using orv::Float4;

// Stretch lengths a host's blocks and a section's own pieces make: single
// samples, odd lengths, the longest stretch.
const std::vector<int> kMixedStretches { 1, 7, 128, 33, 16, 64, 5, 100 };

/** The phases after one more step, as the models sum them: wrapped once at
    2π, or (`beyond`) once past it. */
Float4 summed(Float4 phases, Float4 steps, bool beyond)
{
    for (int k = 0; k < 4; ++k)
    {
        phases[k] += steps[k];
        if (beyond ? phases[k] > orv::kTwoPi : phases[k] >= orv::kTwoPi)
            phases[k] -= orv::kTwoPi;
    }
    return phases;
}

struct Played
{
    std::vector<float> sines, cosines; // four lanes a sample
};

/** `total` samples of a phasor bank in stretches cycling through `stretches`. */
Played playBank(Float4 start, Float4 steps, int total, const std::vector<int>& stretches)
{
    Played out;
    std::array<Float4, 1> phases { start };
    std::array<orv::PhasorBank, 1> banks {};
    banks[0].set(orv::cos4(start), orv::sin4(start));
    const std::array<orv::PhasorBank::Turn, 1> turns { orv::PhasorBank::Turn::of(steps) };
    std::int64_t first = 0;
    for (size_t s = 0; first < total; ++s)
    {
        const int n = std::min<int>(stretches[s % stretches.size()], total - static_cast<int>(first));
        orv::playPhasors(
            phases, banks, turns, first, n, [&](std::array<Float4, 1>& now) { now[0] = orv::advance(now[0], steps); },
            [&](int, const std::array<orv::PhasorBank, 1>& bank) {
                for (int k = 0; k < 4; ++k)
                {
                    out.sines.push_back(bank[0].im[k]);
                    out.cosines.push_back(bank[0].re[k]);
                }
            });
        first += n;
    }
    return out;
}
} // namespace

TEST(PhasorBank, StaysWithinItsBoundOfTheSummedPhasesSineAndCosine)
{
    // From a partial's slow drift to a partial at 0.45 of a turn a sample,
    // the highest below the aliasing limit, over a minute at 48 kHz each.
    const Float4 stepSets[] = {
        { 1.0e-5f, 3.3e-4f, 0.0137f, 0.1309f },
        { 0.5f, 1.0f, 2.0f, 2.8274f },
        { 0.0039f, 0.0577f, 0.9273f, 1.7f },
    };
    constexpr int kSamples = 2'000'000;
    for (const Float4& steps : stepSets)
    {
        const Float4 start { 0.0f, 1.0f, 3.0f, 6.2f };
        const auto played = playBank(start, steps, kSamples, kMixedStretches);
        Float4 phases = start;
        double worst = 0.0;
        for (size_t i = 0; i < static_cast<size_t>(kSamples); ++i)
        {
            phases = summed(phases, steps, false);
            for (size_t k = 0; k < 4; ++k)
            {
                const double phase = phases[static_cast<int>(k)];
                worst = std::max(worst, std::fabs(played.sines[4 * i + k] - std::sin(phase)));
                worst = std::max(worst, std::fabs(played.cosines[4 * i + k] - std::cos(phase)));
            }
        }
        EXPECT_LE(worst, orv::PhasorBank::kBound) << "steps " << steps[0] << ", " << steps[1] << ", " << steps[2] << ", "
                                                  << steps[3];
    }
}

TEST(PhasorBank, AnySplitIntoStretchesGivesTheSameBits)
{
    // The bank is set back on a grid of sample numbers, not at each stretch.
    const Float4 steps { 0.0137f, 0.1309f, 1.0f, 2.8274f };
    const Float4 start { 0.3f, 1.0f, 3.0f, 6.2f };
    const auto mixed = playBank(start, steps, 20'000, kMixedStretches);
    const auto whole = playBank(start, steps, 20'000, { orv::kMaxStretch });
    const auto single = playBank(start, steps, 20'000, { 1 });
    EXPECT_EQ(mixed.sines, whole.sines);
    EXPECT_EQ(mixed.sines, single.sines);
    EXPECT_EQ(mixed.cosines, single.cosines);
}

namespace
{
std::vector<float> playSines(orv::ControlRateSines sines, int total, const std::vector<int>& stretches, float scale)
{
    std::vector<float> out(4 * static_cast<size_t>(total));
    std::array<std::vector<float>, 4> lanes;
    for (auto& lane : lanes)
        lane.resize(static_cast<size_t>(total));
    for (int at = 0, s = 0; at < total; ++s)
    {
        const int n = std::min(stretches[static_cast<size_t>(s) % stretches.size()], total - at);
        sines.fill({ lanes[0].data() + at, lanes[1].data() + at, lanes[2].data() + at, lanes[3].data() + at }, scale, n);
        at += n;
    }
    for (size_t i = 0; i < static_cast<size_t>(total); ++i)
        for (size_t k = 0; k < 4; ++k)
            out[4 * i + k] = lanes[k][i];
    return out;
}
} // namespace

TEST(ControlRateSines, StayWithinTheirBoundOfTheSummedPhasesSineAtEveryRate)
{
    // The reverb's modulations (0.8 Hz, four phases spread) and modulators
    // up to 5 Hz, from a rate so low that every sample is on the grid up to
    // 192 kHz; three seconds each.
    for (const double rate : { 200.0, 8000.0, 16000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto sr = static_cast<float>(rate);
        const Float4 steps { orv::radiansPerSample(0.8f, sr), orv::radiansPerSample(0.05f, sr),
                             orv::radiansPerSample(2.0f, sr), orv::radiansPerSample(5.0f, sr) };
        const Float4 start { 0.0f, 1.7f, 3.4f, 5.1f };
        orv::ControlRateSines sines;
        sines.prepare(steps);
        sines.reset(start);
        const int total = static_cast<int>(3.0 * rate);
        const auto played = playSines(sines, total, kMixedStretches, 1.0f);
        Float4 phases = start;
        double worst = 0.0;
        int exactOnTheGrid = 0;
        for (size_t i = 0; i < static_cast<size_t>(total); ++i)
        {
            phases = summed(phases, steps, true);
            const bool onTheGrid = (i + 1) % static_cast<size_t>(sines.interval) == 0;
            for (size_t k = 0; k < 4; ++k)
            {
                const float phase = phases[static_cast<int>(k)];
                const float exactly = orv::fastSin(phase);
                worst = std::max(worst, std::fabs(played[4 * i + k] - std::sin(static_cast<double>(phase))));
                if (onTheGrid && std::memcmp(&played[4 * i + k], &exactly, sizeof exactly) == 0)
                    ++exactOnTheGrid;
            }
        }
        EXPECT_LE(worst, orv::ControlRateSines::kBound) << rate << " Hz";
        EXPECT_EQ(exactOnTheGrid, 4 * (total / sines.interval)) << rate << " Hz: the grid samples are the sines themselves";
    }
}

TEST(ControlRateSines, TheGridIsAsCoarseAsTheBoundAllows)
{
    // The reverb's 0.8 Hz turns 3.6e-3 in 32 samples at 44.1 kHz, within the
    // largest turn; at 200 Hz it turns 0.025 a sample, beyond it.
    const struct
    {
        double rate;
        int interval;
    } cases[] = { { 44100.0, orv::ControlRateSines::kLongestInterval }, { 192000.0, orv::ControlRateSines::kLongestInterval },
                  { 8000.0, 4 }, { 200.0, 1 } };
    for (const auto& c : cases)
    {
        orv::ControlRateSines sines;
        sines.prepare(orv::splat(orv::radiansPerSample(0.8f, static_cast<float>(c.rate))));
        EXPECT_EQ(sines.interval, c.interval) << c.rate << " Hz";
    }
}

TEST(ControlRateSines, AnySplitIntoStretchesGivesTheSameBits)
{
    orv::ControlRateSines sines;
    sines.prepare(Float4 { 1.0e-4f, 2.0e-5f, 3.0e-5f, 1.2e-4f });
    sines.reset(Float4 { 0.0f, 1.7f, 3.4f, 5.1f });
    const auto mixed = playSines(sines, 30'000, kMixedStretches, 2.5f);
    EXPECT_EQ(mixed, playSines(sines, 30'000, { orv::kMaxStretch }, 2.5f));
    EXPECT_EQ(mixed, playSines(sines, 30'000, { 1 }, 2.5f));
}
