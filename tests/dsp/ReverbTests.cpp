#include "dsp/PitchShifter.h"
#include "dsp/ReverbState.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

struct Settings
{
    float size = 0.5f, decay = 0.8f, shimmer = 0.0f, freeze = 0.0f;
};

// Samples a level takes to glide to a new setting at 48 kHz (30 ms).
constexpr int kGlide = 1440;

orv::ReverbState preparedReverb(const Settings& s, double rate = kRate)
{
    orv::ReverbState reverb;
    reverb.prepare(rate);
    reverb.update({ s.size, s.decay, s.shimmer, s.freeze });
    return reverb;
}

void apply(orv::ReverbState& reverb, const Settings& s)
{
    reverb.update({ s.size, s.decay, s.shimmer, s.freeze });
}

bool isZero(float x)
{
    return std::fpclassify(x) == FP_ZERO;
}

bool allZero(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), isZero);
}

/** Level of one frequency in a signal (Goertzel), as an amplitude. */
double toneLevel(const std::vector<float>& x, double frequency, double rate = kRate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        re += x[i] * std::cos(w * double(i));
        im += x[i] * std::sin(w * double(i));
    }
    return 2.0 * std::hypot(re, im) / double(x.size());
}

/** Mono output of a run of `samples` samples of input x(i). */
template <typename Input>
std::vector<float> run(orv::ReverbState& reverb, int samples, Input x)
{
    std::vector<float> out;
    out.reserve(size_t(samples));
    for (int i = 0; i < samples; ++i)
    {
        const float in = x(i);
        const auto y = reverb.process(in, in);
        out.push_back(0.5f * (y.left + y.right));
    }
    return out;
}

double lineEnergy(const orv::ReverbState& reverb)
{
    double energy = 0.0;
    for (const auto& line : reverb.lines)
        for (const float x : line.buffer)
            energy += double(x) * x;
    return energy;
}

/** Energy held in the lines, averaged over half a second of silent input
    (one snapshot alone swings with what the lines happen to hold). */
double heldEnergy(orv::ReverbState& reverb)
{
    double sum = 0.0;
    for (int i = 0; i < 24000; ++i)
    {
        reverb.process(0.0f, 0.0f);
        if (i % 480 == 0)
            sum += lineEnergy(reverb);
    }
    return sum / 50.0;
}

/** Sign changes per second of the shifter's output for a sine of f0, after
    it has settled: an octave up doubles them. */
double crossingsPerSecond(double rate, float f0)
{
    orv::PitchShifter shifter;
    shifter.prepare(rate);
    int crossings = 0;
    float previous = 0.0f;
    for (int i = 0; i < int(1.2 * rate); ++i)
    {
        const float y = shifter.process(0.5f * std::sin(2.0f * float(M_PI) * f0 * float(i) / float(rate)));
        if (i >= int(0.2 * rate) && (y >= 0.0f) != (previous >= 0.0f))
            ++crossings;
        previous = y;
    }
    return crossings;
}

// A host that switches devices prepares the section again at another rate:
// nothing of the earlier (frozen, shimmering) tail may come back, and a click
// first returns after the shortest line (35 ms at size 0: half of it) at the
// new rate.
TEST(Reverb, PreparationAtANewRateStartsSilentAndTimesTheLinesForIt)
{
    Settings s;
    s.shimmer = 1.0f;
    s.freeze = 1.0f;
    orv::ReverbState reverb = preparedReverb(s, 22050.0);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const double rate : { 16000.0, 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        for (int i = 0; i < 6000; ++i)
            reverb.process(noise(random), noise(random));
        reverb.prepare(rate);
        apply(reverb, { 0.0f, 0.8f, 0.0f, 0.0f });

        const int shortest = int(0.5 * 0.035 * rate);
        int first = -1;
        for (int i = 0; i < 4 * shortest && first < 0; ++i)
        {
            const auto y = reverb.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
            if (! isZero(y.left) || ! isZero(y.right))
                first = i;
        }
        // The lines' ±2.5-sample modulation and the interpolation move it a little.
        EXPECT_GE(first, shortest - 4);
        EXPECT_LE(first, shortest + 4);
    }
}

TEST(Reverb, SettingsGiveFeedbackLoopGainAndLineLengths)
{
    const struct
    {
        Settings s;
        float feedback, loopGain, scale;
    } cases[] = {
        { { 0.0f, 0.0f, 0.0f, 0.0f }, 0.5f, 0.5f, 0.5f },
        { { 0.0f, 1.0f, 0.0f, 0.0f }, 0.98f, 0.98f, 0.5f },
        { { 1.0f, 0.3f, 0.0f, 1.0f }, 1.0f, 1.0f, 1.8f },     // frozen: 1 whatever the decay
        { { 0.5f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.6f, 1.15f },    // frozen with full shimmer
        { { 0.2f, 1.0f, 0.5f, 0.4f }, 0.98f, 0.784f, 0.76f }, // freeze needs more than 0.5
        { { -1.0f, -1.0f, -1.0f, 0.0f }, 0.5f, 0.5f, 0.5f },
        { { 2.0f, 2.0f, 2.0f, 0.0f }, 0.98f, 0.588f, 1.8f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.s.size << " decay " << c.s.decay << " shimmer "
                                        << c.s.shimmer << " freeze " << c.s.freeze);
        const orv::ReverbState reverb = preparedReverb(c.s);
        EXPECT_FLOAT_EQ(reverb.feedback.to, c.feedback);
        EXPECT_FLOAT_EQ(reverb.loopGain(), c.loopGain);
        EXPECT_EQ(orv::sameSetting(reverb.input.to, 0.0f), c.s.freeze > 0.5f);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(reverb.lengths.to[k], reverb.baseLengths[k] * c.scale) << k;
        // Each line's damping darkens the loop from 5550 Hz: about 3 dB down
        // there (a little less, as the sampled one-pole flattens towards the
        // top of the band), flat at a tenth of it, steeper above.
        for (const auto& filter : reverb.damping)
        {
            EXPECT_NEAR(orv::test::gainDbAt(filter, kRate, 5550.0), -2.9, 0.3);
            EXPECT_NEAR(orv::test::gainDbAt(filter, kRate, 555.0), 0.0, 0.1);
            EXPECT_LT(orv::test::gainDbAt(filter, kRate, 16000.0), -6.0);
        }
    }

    // Size 0 halves the base lengths: 21.5, 17.5, 26.5 and 30.5 ms.
    const orv::ReverbState small = preparedReverb({ 0.0f, 0.5f, 0.0f, 0.0f });
    EXPECT_FLOAT_EQ(small.lengths.to[0], 1032.0f);
    EXPECT_FLOAT_EQ(small.lengths.to[1], 840.0f);
    EXPECT_FLOAT_EQ(small.lengths.to[2], 1272.0f);
    EXPECT_FLOAT_EQ(small.lengths.to[3], 1464.0f);

    // At an absurdly low rate the limits 8 and length - 6 take over.
    for (const float size : { 0.0f, 1.0f })
    {
        const orv::ReverbState tiny = preparedReverb({ size, 0.5f, 0.0f, 0.0f }, 100.0);
        for (const float length : tiny.lengths.to)
        {
            EXPECT_GE(length, 8.0f);
            EXPECT_LE(length, float(tiny.lines[0].size()) - 6.0f);
        }
    }
}

TEST(Reverb, ImpulseFirstReturnsAfterTheShortestLineOfEachSide)
{
    // Size 0: line 1 (17.5 ms) is the first on the right, line 0 (21.5 ms) on
    // the left, each give or take the 2.5-sample modulation and one sample of
    // interpolation.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        orv::ReverbState reverb = preparedReverb({ 0.0f, 0.5f, 0.0f, 0.0f }, rate);
        int firstLeft = -1, firstRight = -1;
        for (int i = 0; i < int(0.03 * rate); ++i)
        {
            const auto y = reverb.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
            if (firstLeft < 0 && ! isZero(y.left))
                firstLeft = i;
            if (firstRight < 0 && ! isZero(y.right))
                firstRight = i;
        }
        EXPECT_NEAR(firstRight, 0.0175 * rate, 3.5);
        EXPECT_NEAR(firstLeft, 0.0215 * rate, 3.5);
    }
}

TEST(Reverb, FreezeHoldsTheTailAndIgnoresNewInput)
{
    // A quiet 100 Hz burst, well inside the saturator's linear range and far
    // below the damping cutoff, so a frozen loop has nothing to lose it to.
    orv::ReverbState reverb = preparedReverb({ 0.5f, 0.8f, 0.0f, 0.0f });
    run(reverb, 9600, [](int i) { return 0.02f * std::sin(2.0f * float(M_PI) * 100.0f * float(i) / 48000.0f); });
    run(reverb, 4800, [](int) { return 0.0f; });

    // Freeze fades the input out over its glide; once it has arrived, the
    // decay no longer counts and nothing new comes in.
    orv::ReverbState decaying = reverb;
    apply(decaying, { 0.5f, 1.0f, 0.0f, 0.0f });
    apply(reverb, { 0.5f, 0.8f, 0.0f, 1.0f });
    run(reverb, kGlide, [](int) { return 0.0f; });
    run(decaying, kGlide, [](int) { return 0.0f; });
    orv::ReverbState frozenLoud = reverb, frozenQuiet = reverb;
    apply(frozenQuiet, { 0.5f, 0.0f, 0.0f, 1.0f });

    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < 3 * 48000; ++i)
    {
        const float loud = noise(random);
        const auto a = frozenLoud.process(loud, -0.5f * loud);
        const auto b = frozenQuiet.process(0.0f, 0.0f);
        ASSERT_EQ(a.left, b.left) << i;
        ASSERT_EQ(a.right, b.right) << i;
    }

    // Held energy over the first and the sixth half second of the freeze.
    orv::ReverbState frozen = reverb;
    const double frozenStart = heldEnergy(frozen), decayingStart = heldEnergy(decaying);
    ASSERT_GT(frozenStart, 0.0);
    for (int i = 0; i < 4; ++i)
    {
        heldEnergy(frozen);
        heldEnergy(decaying);
    }
    const double frozenRatio = heldEnergy(frozen) / frozenStart;
    EXPECT_GT(frozenRatio, 0.9);
    EXPECT_LT(frozenRatio, 1.02);
    EXPECT_LT(heldEnergy(decaying) / decayingStart, 0.25); // the highest decay, for contrast

    // Thawed, the input is heard again.
    apply(frozenLoud, { 0.5f, 0.8f, 0.0f, 0.0f });
    apply(frozenQuiet, { 0.5f, 0.8f, 0.0f, 0.0f });
    bool differ = false;
    for (int i = 0; i < 4800 && ! differ; ++i)
        differ = ! isZero(frozenLoud.process(0.5f, 0.5f).left - frozenQuiet.process(0.0f, 0.0f).left);
    EXPECT_TRUE(differ);
}

TEST(Reverb, FrozenShimmerLetsTheTailFallAndClimbAnOctave)
{
    // A 200 Hz tail, then frozen with and without shimmer. Odd-symmetric
    // saturation alone makes no 400 Hz; the shifter does, while the loop gain
    // of 0.6 lets the 200 Hz itself die away.
    auto tailAfterFreeze = [](float shimmer) {
        orv::ReverbState reverb = preparedReverb({ 0.5f, 0.8f, 0.0f, 0.0f });
        run(reverb, 14400, [](int i) { return 0.05f * std::sin(2.0f * float(M_PI) * 200.0f * float(i) / 48000.0f); });
        apply(reverb, { 0.5f, 0.8f, shimmer, 1.0f });
        run(reverb, kGlide, [](int) { return 0.0f; }); // the input fades out
        return run(reverb, 48000, [](int) { return 0.3f; }); // ignored: frozen
    };
    const auto window = [](const std::vector<float>& x, int from) {
        return std::vector<float>(x.begin() + from, x.begin() + from + 4800);
    };

    const auto still = tailAfterFreeze(0.0f);
    const auto climbing = tailAfterFreeze(1.0f);

    const double stillFundamental = toneLevel(window(still, 38400), 200.0);
    const double stillOctave = toneLevel(window(still, 38400), 400.0);
    const double climbingFundamentalEarly = toneLevel(window(climbing, 0), 200.0);
    const double climbingFundamentalLate = toneLevel(window(climbing, 38400), 200.0);
    const double climbingOctave = toneLevel(window(climbing, 9600), 400.0);

    EXPECT_LT(stillOctave, 0.01 * stillFundamental);
    EXPECT_GT(climbingOctave, 0.2 * climbingFundamentalEarly);
    EXPECT_LT(climbingFundamentalLate, 0.01 * climbingFundamentalEarly);
    EXPECT_GT(stillFundamental, 0.5 * toneLevel(window(still, 0), 200.0));
}

TEST(Reverb, ShifterStandsStillAtOrBelowTheShimmerThreshold)
{
    orv::ReverbState reverb = preparedReverb({ 0.5f, 0.8f, 0.0001f, 0.0f });
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    auto play = [&](int samples) {
        for (int i = 0; i < samples; ++i)
            reverb.process(noise(random), noise(random));
    };

    play(3000);
    EXPECT_EQ(reverb.shifter.line.writeIndex, 0);
    EXPECT_EQ(reverb.shifter.readOffset, 0.0f);
    EXPECT_TRUE(allZero(reverb.shifter.line.buffer));

    apply(reverb, { 0.5f, 0.8f, 0.00011f, 0.0f });
    play(1000);
    EXPECT_EQ(reverb.shifter.line.writeIndex, 1000);
    EXPECT_EQ(reverb.shifter.readOffset, 2400.0f - 1000.0f);
    const auto recorded = reverb.shifter.line.buffer;
    EXPECT_FALSE(allZero(recorded));

    // Gliding down from above the threshold it runs on to the glide's end,
    // then stands still wherever it is.
    apply(reverb, { 0.5f, 0.8f, 0.0001f, 0.0f });
    play(kGlide);
    const auto stoppedAt = reverb.shifter.line.writeIndex;
    EXPECT_EQ(stoppedAt, (1000 + kGlide) % int(reverb.shifter.line.size()));
    const float offset = reverb.shifter.readOffset;
    const auto held = reverb.shifter.line.buffer;
    for (const float idle : { 0.0001f, 0.0f, -1.0f })
    {
        SCOPED_TRACE(idle);
        apply(reverb, { 0.5f, 0.8f, idle, 0.0f });
        play(2000);
        EXPECT_EQ(reverb.shifter.line.writeIndex, stoppedAt);
        EXPECT_EQ(reverb.shifter.readOffset, offset);
        EXPECT_EQ(reverb.shifter.line.buffer, held);
    }

    apply(reverb, { 0.5f, 0.8f, 0.5f, 0.0f });
    play(1);
    EXPECT_EQ(reverb.shifter.line.writeIndex, stoppedAt + 1); // resumes where it stopped
}

TEST(Reverb, SilenceAfterATailEndsInExactZeros)
{
    // Includes settings where, without the shimmer path's DC blocker, a
    // constant offset would hold itself up in the loop (an octave up of a
    // constant is the same constant) instead of dying away.
    const Settings cases[] = { { 0.5f, 0.8f, 0.0f, 0.0f }, { 0.0f, 0.5f, 0.2f, 0.0f }, { 1.0f, 0.5f, 0.5f, 0.0f },
                               { 0.5f, 0.3f, 1.0f, 0.0f }, { 0.5f, 1.0f, 0.5f, 0.0f }, { 1.0f, 1.0f, 1.0f, 0.0f } };
    for (const auto& s : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << s.size << " decay " << s.decay << " shimmer " << s.shimmer);
        orv::ReverbState reverb = preparedReverb(s);
        std::mt19937 random(9);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        run(reverb, 24000, [&](int) { return noise(random); });

        int silentSince = -1;
        for (int i = 0; i < 60 * 48000 && (silentSince < 0 || i - silentSince < 48000); ++i)
        {
            const auto y = reverb.process(0.0f, 0.0f);
            if (! isZero(y.left) || ! isZero(y.right))
                silentSince = -1;
            else if (silentSince < 0)
                silentSince = i;
        }
        ASSERT_GE(silentSince, 0) << "no exact silence within a minute";
        for (const auto& line : reverb.lines)
            EXPECT_TRUE(allZero(line.buffer));
        EXPECT_TRUE(allZero(reverb.shifter.line.buffer));
    }
}

TEST(Reverb, FrozenShimmerNeverLocksIntoAConstantOffset)
{
    // A DC step, then frozen with shimmer: the held tail must stay a tail,
    // not turn into a steady offset (which, unblocked, grows to about +1.1).
    for (const float shimmer : { 0.2f, 0.5f, 1.0f })
    {
        SCOPED_TRACE(shimmer);
        orv::ReverbState reverb = preparedReverb({ 0.5f, 0.8f, shimmer, 0.0f });
        run(reverb, 48000, [](int) { return 0.5f; });
        apply(reverb, { 0.5f, 0.8f, shimmer, 1.0f });
        run(reverb, 3 * 48000, [](int) { return 0.0f; });

        double sum = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const auto y = reverb.process(0.0f, 0.0f);
            sum += 0.5 * (y.left + y.right);
        }
        EXPECT_LT(std::fabs(sum / 48000.0), 0.01);
    }
}

TEST(Reverb, NonFiniteInputIsNeverRecordedNorReturned)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
    {
        SCOPED_TRACE(bad);
        orv::ReverbState reverb = preparedReverb({ 0.0f, 0.8f, 0.5f, 0.0f });
        bool heard = false;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = i == 0 ? bad : (i == 10 ? 0.5f : 0.0f);
            const auto y = reverb.process(x, x);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << i;
            heard = heard || ! isZero(y.left);
        }
        for (const auto& line : reverb.lines)
            EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](float x) { return std::isfinite(x); }));
        EXPECT_TRUE(heard) << "the loop must recover and play the later click";
    }
}

TEST(Reverb, UnpreparedRecordStaysSilentAndInBounds)
{
    orv::ReverbState reverb;
    reverb.update({ 0.5f, 0.5f, 1.0f, 0.0f });
    const auto out = reverb.process(1.0f, 1.0f);
    EXPECT_EQ(out.left, 0.0f);
    EXPECT_EQ(out.right, 0.0f);

    orv::PitchShifter shifter;
    EXPECT_EQ(shifter.process(1.0f), 0.0f);
}

TEST(PitchShifter, RaisesByAnOctaveAndItsWindowsAddUpToOne)
{
    for (const double rate : { 16000.0, 48000.0 })
    {
        SCOPED_TRACE(rate);
        orv::PitchShifter shifter;
        shifter.prepare(rate);
        EXPECT_EQ(shifter.ratio, 2.0f);

        // A constant passes unchanged once the buffer is full: the two
        // triangular windows always sum to one.
        for (int i = 0; i < shifter.line.size(); ++i)
            shifter.process(0.25f);
        for (int i = 0; i < 3 * shifter.line.size(); ++i)
            ASSERT_NEAR(shifter.process(0.25f), 0.25f, 1e-6f) << i;

        // A sine of f0 crosses zero 2 f0 times a second; an octave up, 4 f0.
        for (const float f0 : { 250.0f, 300.0f, 440.0f })
            EXPECT_NEAR(crossingsPerSecond(rate, f0), 4.0 * f0, 0.2 * f0) << f0;
    }
}
} // namespace
