/*
 * Feeds the rotary section clicks, silence, noise, a sine and a constant, then judges it by its
 * output and its rotor fields. All tests but the last get their section from spinning(), which
 * leaves a target speed set and the rotor still at rest. From there time passes only through
 * process() calls, which glide the rotor towards the target, so a test that needs a moving rotor
 * has to run samples first. Expected values follow from a 5 ms ± 1.8 ms delay and a gain swinging
 * between 0.7 and 1.
 */
#include "dsp/RotaryState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

bool silent(const orv::StereoPair& y)
{
    // Both signed zeros count as silence, but a subnormal residue or a NaN does not.
    return std::fpclassify(y.left) == FP_ZERO && std::fpclassify(y.right) == FP_ZERO;
}

// prepare() has to come before update(), because the target is an angle per sample and so depends
// on the rate.
orv::RotaryState spinning(float turnsPerSecond, double rate = kRate)
{
    orv::RotaryState rotary;
    rotary.prepare(rate);
    rotary.update(turnsPerSecond);
    return rotary;
}

// A host that switches devices prepares the section again at another rate:
// nothing of the earlier sound may come back, the rotor starts from rest,
// and the Doppler line is timed for the new rate (5 ms ± 1.8 ms).
TEST(Rotary, PreparationAtANewRateStartsSilentAndTimesTheLineForIt)
{
    orv::RotaryState rotary = spinning(7.0f, 88200.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        // Fills the line at the previous rate (88200 Hz on the first pass), so there is old sound
        // that could leak through the next prepare().
        for (int i = 0; i < 5000; ++i)
            rotary.process(noise(random), noise(random));
        rotary.prepare(rate);
        rotary.update(7.0f);
        EXPECT_EQ(rotary.rotorPhase, 0.0f);
        EXPECT_EQ(rotary.rotorIncrement, 0.0f);

        // 50 ms of silence in: silence out, not the noise recorded before.
        for (int i = 0; i < int(0.05 * rate); ++i)
        {
            const auto y = rotary.process(0.0f, 0.0f);
            ASSERT_TRUE(silent(y)) << "sample " << i;
        }
        // A click comes back once, between 3.2 and 6.8 ms later.
        int first = -1, last = -1;
        // If no click returns, first stays -1 and the lower bound fails. The extra sample on each
        // bound absorbs truncation: at 22050 Hz, 70.56 and 149.94 become 69 and 150.
        for (int i = 0; i < int(0.02 * rate); ++i)
        {
            const auto y = rotary.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
            if (! silent(y))
            {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        EXPECT_GE(first, int(0.0032 * rate) - 1);
        EXPECT_LE(last, int(0.0068 * rate) + 1);
    }
}

TEST(Rotary, SpeedIsHeldBetweenOneTwentiethAndEightTurns)
{
    const struct
    {
        float setting, turns;
    } cases[] = { { -3.0f, 0.05f }, { 0.0f, 0.05f }, { 0.049f, 0.05f }, { 0.05f, 0.05f }, { 0.8f, 0.8f },
                  { 7.0f, 7.0f },   { 8.0f, 8.0f },  { 30.0f, 8.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting);
        orv::RotaryState rotary = spinning(0.8f);
        // Gets the rotor moving, so that the check for an unchanged increment compares something
        // other than zero.
        for (int i = 0; i < 1000; ++i)
            rotary.process(0.0f, 0.0f);
        const float before = rotary.rotorIncrement;
        rotary.update(c.setting);
        // The target is in radians per sample: 8 turns a second give 8 · 2π / 48000 ≈ 0.001047.
        // The tolerance is relative because the values are so small.
        EXPECT_NEAR(rotary.targetIncrement, c.turns * 2.0 * M_PI / kRate, 1e-6 * rotary.targetIncrement);
        EXPECT_EQ(rotary.rotorIncrement, before) << "a new speed is a glide, never a jump";
    }
}

TEST(Rotary, HeavyRotorReachesAboutSixtyThreePercentAfterTwentyFiveThousandSamples)
{
    // From rest (and, a second time, from 0.8 to 7 turns a second) the step
    // closes the gap with a time constant of 25000 samples at any rate.
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        orv::RotaryState rotary = spinning(7.0f, rate);
        const struct
        {
            // Counted from rest, not from the previous checkpoint; the fractions are 1 -
            // exp(-samples / 25000).
            int samples;
            double fraction;
        } checkpoints[] = { { 2500, 0.0952 }, { 25000, 0.6321 }, { 50000, 0.8647 }, { 100000, 0.9817 } };
        int done = 0;
        for (const auto& point : checkpoints)
        {
            for (; done < point.samples; ++done)
                rotary.process(0.0f, 0.0f);
            EXPECT_NEAR(rotary.rotorIncrement / rotary.targetIncrement, point.fraction, 0.002) << point.samples;
        }

        // After four time constants the rotor is still about 2% short of its target, so the gap is
        // measured from where it really is. Slowing down makes both differences negative and their
        // ratio positive.
        const float from = rotary.rotorIncrement;
        rotary.update(0.8f);
        const float to = rotary.targetIncrement;
        for (int i = 0; i < 25000; ++i)
            rotary.process(0.0f, 0.0f);
        EXPECT_NEAR((rotary.rotorIncrement - from) / (to - from), 0.6321, 0.002);
    }
}

TEST(Rotary, FromRestAClickComesBackAfterFiveMillisecondsWithOppositeGains)
{
    // The rotor barely moves in the first 5 ms, so both delays sit at 240
    // samples and the gains at 0.85 + 0.15 sin(1) and 0.85 + 0.15 sin(π + 1).
    orv::RotaryState rotary = spinning(0.8f);
    std::vector<float> left, right;
    for (int i = 0; i < 400; ++i)
    {
        const auto out = rotary.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
        left.push_back(out.left);
        right.push_back(out.right);
    }

    const struct
    {
        const std::vector<float>& out;
        double gain;
    } sides[] = { { left, 0.9762 }, { right, 0.7238 } };
    for (const auto& side : sides)
    {
        double sum = 0.0, moment = 0.0;
        for (size_t i = 0; i < side.out.size(); ++i)
        {
            if (i < 239 || i > 241)
            {
                ASSERT_EQ(side.out[i], 0.0f) << i;
            }
            // The sum gives the gain even when the click is split between neighbouring samples,
            // and the weighted mean gives the fractional delay: 0.95 at 240 and 0.0262 at 241 make
            // 0.9762 at about 240.03.
            sum += side.out[i];
            moment += double(i) * side.out[i];
        }
        EXPECT_NEAR(sum, side.gain, 6e-4);
        EXPECT_NEAR(moment / sum, 240.0, 0.05);
    }
}

TEST(Rotary, MonoInputComesOutDifferentOnTheTwoSides)
{
    orv::RotaryState rotary = spinning(5.0f);
    float largestDifference = 0.0f, largestLeft = 0.0f, largestRight = 0.0f;
    for (int i = 0; i < 3 * 48000; ++i)
    {
        const float x = 0.5f * std::sin(2.0f * float(M_PI) * 220.0f * float(i) / 48000.0f);
        const auto out = rotary.process(x, x);
        // The first second is skipped; by then the rotor has closed about 85% of the gap to full
        // speed.
        if (i > 48000)
        {
            largestDifference = std::max(largestDifference, std::fabs(out.left - out.right));
            largestLeft = std::max(largestLeft, std::fabs(out.left));
            largestRight = std::max(largestRight, std::fabs(out.right));
        }
    }
    // With equal delays, gains of 0.7 and 1 on a 0.5 peak could differ by 0.15 at most, so passing
    // 0.2 takes different delays as well.
    EXPECT_GT(largestDifference, 0.2f);
    EXPECT_GT(largestLeft, 0.45f);
    EXPECT_GT(largestRight, 0.45f);
}

TEST(Rotary, ConstantInputSwingsBetweenSevenTenthsAndItself)
{
    orv::RotaryState rotary = spinning(7.0f);
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 3 * 48000; ++i)
    {
        // Delay cannot alter a constant once the line is full, so the output is the gain alone
        // times 0.5, from 0.35 to 0.5.
        const auto out = rotary.process(0.5f, 0.5f);
        // The longest delay is 6.8 ms, about 326 samples at this rate.
        if (i < 400)
            continue; // the lines are still filling
        for (const float y : { out.left, out.right })
        {
            ASSERT_GE(y, 0.35f - 1e-6f) << i;
            ASSERT_LE(y, 0.5f + 1e-6f) << i;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
    }
    EXPECT_LT(lowest, 0.351f);
    EXPECT_GT(highest, 0.499f);
}

TEST(Rotary, UnpreparedRecordStaysSilentAndInBounds)
{
    orv::RotaryState rotary;
    // prepare() is left out on purpose; the exact comparisons with zero would also fail on a NaN.
    rotary.update(3.0f);
    const auto out = rotary.process(1.0f, -1.0f);
    EXPECT_EQ(out.left, 0.0f);
    EXPECT_EQ(out.right, 0.0f);
}
} // namespace
