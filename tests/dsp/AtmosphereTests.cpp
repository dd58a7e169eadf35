#include "dsp/Atmosphere.h"
#include "dsp/InputFollower.h"
#include "dsp/Svf.h"
#include "dsp/Xorshift32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
using orv::Atmosphere;

constexpr double kRate = 48000.0;

Atmosphere prepared(float wind, float turbulence = 0.4f)
{
    Atmosphere a;
    a.prepare(kRate);
    a.update(wind, turbulence);
    return a;
}

TEST(Atmosphere, NoWindIsExactSilence)
{
    auto a = prepared(0.0f, 1.0f);
    for (int i = 0; i < 96000; ++i)
    {
        const auto out = a.process(i < 48000 ? 1.0f : 0.0f);
        ASSERT_EQ(out.left, 0.0f) << i;
        ASSERT_EQ(out.right, 0.0f) << i;
    }
}

TEST(Atmosphere, UpdateLimitsItsSettings)
{
    Atmosphere a;
    a.update(2.0f, -1.0f);
    EXPECT_EQ(a.wind.to, 1.0f);
    EXPECT_EQ(a.turbulence, 0.0f);
    a.update(0.3f, 0.7f);
    EXPECT_EQ(a.wind.to, 0.3f);
    EXPECT_EQ(a.turbulence, 0.7f);
}

// The level only scales the filtered noise, so two winds fed the same noise
// differ by exactly their gain ratio: 0.18 at rest against 1.8 when played.
TEST(Atmosphere, LevelFollowsThePlayingThroughA1HzSmoother)
{
    auto resting = prepared(1.0f);
    auto played = prepared(1.0f);
    auto saturated = prepared(1.0f);
    auto half = prepared(0.5f);

    // The follower's envelope of 0.125 already counts as full playing.
    orv::InputFollower fullPlaying, loud;
    fullPlaying.envelope = 0.125f;
    loud.envelope = 0.9f;
    const int tauSamples = int(kRate / (2.0 * M_PI)); // about 0.16 s
    for (int i = 0; i < 2 * int(kRate); ++i)
    {
        const auto rest = resting.process(0.0f);
        const auto play = played.process(fullPlaying.activity());
        const auto sat = saturated.process(loud.activity());
        const auto h = half.process(0.0f);
        ASSERT_EQ(play.left, sat.left) << i;
        ASSERT_EQ(h.left, 0.5f * rest.left) << i;
        if (std::fabs(rest.left) < 1e-4f)
            continue;
        const float ratio = play.left / rest.left;
        if (i >= tauSamples && i < tauSamples + 100)
        {
            EXPECT_NEAR(ratio, (0.1f + 0.9f * (1.0f - std::exp(-1.0f))) / 0.1f, 0.05f) << i;
        }
        if (i > int(1.8 * kRate))
        {
            // Single-precision smoothing settles about 2e-4 short of full activity.
            ASSERT_NEAR(ratio, 10.0f, 5e-3f) << i;
        }
    }
    EXPECT_EQ(resting.smoothedActivity, 0.0f);
    EXPECT_NEAR(played.smoothedActivity, 1.0f, 5e-4f);
}

TEST(Xorshift32, CentredDrawsAreTheUnitDrawsShiftedToTheBit)
{
    // Every one of the 2^24 values a draw can take.
    for (std::uint32_t top = 0; top < (1u << 24); ++top)
    {
        const std::uint32_t draw = (top << 8) | (top & 0xffu); // low bits are dropped
        ASSERT_EQ(orv::Xorshift32::centred(draw), 0.5f * (2.0f * orv::Xorshift32::unit(draw) - 1.0f)) << top;
    }
}

TEST(Atmosphere, PrepareRestartsTheSameNoise)
{
    auto first = prepared(1.0f);
    std::vector<float> start;
    for (int i = 0; i < 256; ++i)
    {
        const auto s = first.process(0.4f);
        start.push_back(s.left);
        start.push_back(s.right);
    }
    // The left noise takes the first draw after the seed and the right one the
    // second; the band-pass passes each first sample with its sign.
    orv::Xorshift32 seed { 41424u };
    const bool leftUp = seed.nextUnit() > 0.5f;
    const bool rightUp = seed.nextUnit() > 0.5f;
    ASSERT_NE(leftUp, rightUp) << "the check needs draws of opposite sign";
    EXPECT_EQ(start[0] > 0.0f, leftUp);
    EXPECT_EQ(start[1] > 0.0f, rightUp);

    // Running on gives new noise; a prepare gives the opening again, as does a
    // fresh record.
    EXPECT_NE(first.process(0.4f).left, start[0]);
    first.prepare(kRate);
    Atmosphere fresh = prepared(1.0f);
    for (size_t i = 0; i < start.size(); i += 2)
    {
        const auto again = first.process(0.4f);
        const auto other = fresh.process(0.4f);
        ASSERT_EQ(again.left, start[i]);
        ASSERT_EQ(again.right, start[i + 1]);
        ASSERT_EQ(other.left, start[i]);
    }

    // The sides draw successive values, so they are different noises.
    float correlation = 0.0f, energy = 0.0f;
    Atmosphere a = prepared(1.0f);
    for (int i = 0; i < 48000; ++i)
    {
        const auto s = a.process(1.0f);
        correlation += s.left * s.right;
        energy += s.left * s.left;
    }
    EXPECT_LT(std::fabs(correlation), 0.2f * energy);
}

TEST(Atmosphere, SweepRunsFasterWithTurbulence)
{
    // 0.05 Hz when calm, 0.30 Hz at full turbulence. The phase is summed in
    // single precision, so allow a few per cent of the distance travelled.
    struct Case { float turbulence; double seconds; double hz; };
    for (const auto& c : { Case { 0.0f, 5.0, 0.05 }, Case { 1.0f, 1.0, 0.3 }, Case { 1.0f, 4.0, 0.3 } })
    {
        const double travelled = 2.0 * M_PI * c.hz * c.seconds;
        SCOPED_TRACE(c.turbulence);
        auto a = prepared(0.5f, c.turbulence);
        for (int i = 0; i < int(c.seconds * kRate); ++i)
            a.process(0.0f);
        EXPECT_NEAR(a.sweepPhase(), std::fmod(travelled, 2.0 * M_PI), 0.03 * travelled);
        EXPECT_GE(a.sweepPhase(), 0.0f);
        EXPECT_LT(a.sweepPhase(), orv::kTwoPi);
    }
}

TEST(Atmosphere, TuningAheadSoundsTheSameAsTuningEachSample)
{
    // Stretches are tuned at once; uneven blocks, turbulence changes between
    // them and a swelling input must leave every sample as a sample-by-sample
    // run makes it.
    auto ahead = prepared(1.0f, 0.2f);
    auto single = prepared(1.0f, 0.2f);
    const int stretches[] = { 1, 255, 256, 7, 64, 300, 3 };
    int n = 0;
    for (size_t s = 0; s < std::size(stretches); ++s)
    {
        const float turbulence = 0.15f * float(s);
        ahead.update(1.0f, turbulence);
        single.update(1.0f, turbulence);
        const auto length = static_cast<size_t>(stretches[s]);
        std::vector<float> activity, left(length), right(length);
        for (int i = 0; i < stretches[s]; ++i)
            activity.push_back(float((n + i) % 500) / 500.0f);
        ahead.process({ activity.data(), stretches[s] }, { left.data(), right.data(), stretches[s] });
        for (int i = 0; i < stretches[s]; ++i, ++n)
        {
            const auto b = single.process(activity[size_t(i)]);
            ASSERT_EQ(left[size_t(i)], b.left) << n;
            ASSERT_EQ(right[size_t(i)], b.right) << n;
        }
        EXPECT_EQ(ahead.sweepPhase(), single.sweepPhase()) << "tuned past the stretch's end";
    }
}

TEST(Atmosphere, BandsTunedOnTheGridStayWithinTheirBoundOfExactTuning)
{
    // The band-passes' settings against those worked out exactly at every
    // sample (the same wind with every sample on its grid), over rates from
    // where the bands come near the rate's limit to 192 kHz, calm and full
    // turbulence, with a change of turbulence between grid samples.
    // Relative to each coefficient.
    for (const double rate : { 4000.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float turbulence : { 0.0f, 0.4f, 1.0f })
        {
            Atmosphere grid, exact;
            grid.prepare(rate);
            exact.prepare(rate);
            exact.tuningInterval = 1;
            exact.reset();
            for (auto* a : { &grid, &exact })
                a->update(0.5f, turbulence);
            double worst = 0.0;
            bool changed = false;
            const int stretches[] = { 128, 7, 100, 33, 1 };
            for (int at = 0, s = 0; at < static_cast<int>(4.0 * rate); ++s)
            {
                if (! changed && at > static_cast<int>(2.0 * rate))
                {
                    for (auto* a : { &grid, &exact })
                        a->update(0.5f, 1.0f - turbulence); // most likely between two grid samples
                    changed = true;
                }
                const int n = stretches[static_cast<size_t>(s) % std::size(stretches)];
                grid.tune(n);
                exact.tune(n);
                for (size_t i = 0; i < static_cast<size_t>(n); ++i)
                    for (const auto& [near, far] : { std::pair { grid.tunedL.a1[i], exact.tunedL.a1[i] },
                                                     std::pair { grid.tunedL.a2[i], exact.tunedL.a2[i] },
                                                     std::pair { grid.tunedL.a3[i], exact.tunedL.a3[i] },
                                                     std::pair { grid.tunedR.a1[i], exact.tunedR.a1[i] },
                                                     std::pair { grid.tunedR.a2[i], exact.tunedR.a2[i] },
                                                     std::pair { grid.tunedR.a3[i], exact.tunedR.a3[i] } })
                        worst = std::max(worst, std::fabs(double(near) / double(far) - 1.0));
                at += n;
            }
            EXPECT_LE(worst, Atmosphere::kTuningBound) << rate << " Hz, turbulence " << turbulence;
            EXPECT_EQ(grid.tuningInterval, rate >= 22050.0 ? 32 : 1) << rate << " Hz";
        }
}

TEST(InputFollower, ActivityIsEightTimesTheEnvelopeUpToFullPlaying)
{
    for (const auto& [envelope, activity] : { std::pair { 0.0f, 0.0f }, std::pair { 0.0625f, 0.5f },
                                              std::pair { 0.125f, 1.0f }, std::pair { 0.9f, 1.0f } })
    {
        orv::InputFollower follower;
        follower.envelope = envelope;
        EXPECT_EQ(follower.activity(), activity) << envelope;
    }
}

TEST(Svf, BandPassPeaksAtItsCentre)
{
    // A band-pass with damping k passes its centre at 1 / k and falls away on both sides.
    struct Case { float frequency; float minGain, maxGain; };
    for (const auto& c : { Case { 1000.0f, 0.73f, 0.77f }, Case { 100.0f, 0.0f, 0.12f }, Case { 10000.0f, 0.0f, 0.12f } })
    {
        SCOPED_TRACE(c.frequency);
        orv::Svf filter;
        filter.setCoefficients(1000.0f, float(kRate), 1.335f);
        float peak = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            const float y = filter.processBand(std::sin(2.0f * float(M_PI) * c.frequency * float(i) / float(kRate)));
            if (i > 24000)
                peak = std::max(peak, std::fabs(y));
        }
        EXPECT_GE(peak, c.minGain);
        EXPECT_LE(peak, c.maxGain);
    }
}
} // namespace
