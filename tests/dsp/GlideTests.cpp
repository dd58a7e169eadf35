// How settings move while sound plays (source/dsp/Glide.h): a level glides
// in a straight line, delay reads crossfade along an S-curve, the first
// setting after a reset is taken at once, and every section hears the whole
// of a change within 50 ms, even one that arrives while a crossfade runs.

#include "dsp/Atmosphere.h"
#include "dsp/EchoState.h"
#include "dsp/Glide.h"
#include "dsp/LandscapeEngine.h"
#include "dsp/ReverbState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Sample counts in this file follow from this rate, except in the test over all sections, which
// runs through rates of its own.
constexpr double kRate = 48000.0;
// Every change is heard whole within this time.
constexpr double kMostLagSeconds = 0.05;

// The first target after prepare has nothing to glide from, so it becomes the level itself. Later
// targets spread their distance over a fixed number of samples, and the last step has to land on
// the target bit for bit.
TEST(Glide, ALevelTakesItsFirstTargetAtOnceAndGlidesToLaterOnesInAStraightLine)
{
    orv::LevelGlide level;
    level.prepare(kRate);
    level.setTarget(0.25f);
    EXPECT_FALSE(level.moving());
    EXPECT_EQ(level.next(), 0.25f);

    level.setTarget(1.25f);
    ASSERT_TRUE(level.moving());
    // Read before the first next(), while the whole glide is still ahead: 0.03 s at 48 kHz is 1440
    // samples.
    const int samples = level.remaining();
    EXPECT_EQ(samples, static_cast<int>(0.03 * kRate));
    float previous = 0.25f;
    for (int k = 1; k <= samples; ++k)
    {
        const float value = level.next();
        // A distance of 1 over 1440 samples is about 0.00069 a sample. The tolerance only leaves
        // room for single-precision rounding.
        ASSERT_NEAR(value - previous, 1.0f / static_cast<float>(samples), 1.0e-6f) << "sample " << k;
        previous = value;
    }
    EXPECT_EQ(previous, 1.25f); // arrives exactly
    EXPECT_FALSE(level.moving());
    EXPECT_EQ(level.next(), 1.25f);

    // The same target again starts nothing; a reset makes the next one immediate.
    level.setTarget(1.25f);
    EXPECT_FALSE(level.moving());
    level.reset();
    level.setTarget(-3.0f);
    EXPECT_FALSE(level.moving());
    EXPECT_EQ(level.current(), -3.0f);
}

TEST(Glide, ALevelTurnedAgainMidwayGoesOnFromWhereItStands)
{
    orv::LevelGlide level;
    level.prepare(kRate);
    // This first target is immediate, so the one after it starts a real glide from 0 to 1.
    level.setTarget(0.0f);
    level.setTarget(1.0f);
    float value = 0.0f;
    for (int k = 0; k < 500; ++k)
        value = level.next();
    // After 500 of 1440 samples the level stands near 0.347, which leaves about 1.347 to travel
    // down to -1. Spread over the length that is under 0.001 a sample, inside the bound of 2 /
    // 1440, while a restart from 0 or 1 would break it.
    level.setTarget(-1.0f);
    const float after = level.next();
    // No jump: the step is one sample's worth of the new glide.
    EXPECT_NEAR(after, value, 2.0f / static_cast<float>(level.length));
    EXPECT_LT(after, value);
}

TEST(Glide, TheSameGlideGivesTheSameBitsWhateverTheSplit)
{
    // Plays one glide through fill() in pieces taken in turn from the list. The 2000 samples cover
    // the 1440 of the glide and 560 after it, so the arrival falls inside a longer piece as well
    // as between single samples.
    auto values = [](const std::vector<int>& pieces) {
        orv::LevelGlide level;
        level.prepare(kRate);
        level.setTarget(0.1f);
        level.setTarget(0.7f);
        std::vector<float> out(2000);
        size_t at = 0;
        for (size_t k = 0; at < out.size(); ++k)
        {
            // The last piece is cut to what is left of the buffer. With { 97, 3, 1000 } the pieces
            // end at 97, 100, 1100, 1197, 1200 and then 2000, the last one shortened to 800.
            const int n = std::min<int>(pieces[k % pieces.size()], static_cast<int>(out.size() - at));
            level.fill(out.data() + at, n);
            at += static_cast<size_t>(n);
        }
        return out;
    };
    // Pieces of one sample serve as the reference. The comparison is exact, so a fill() that
    // summed its steps differently for long pieces would fail.
    const auto single = values({ 1 });
    for (const auto& pieces : std::vector<std::vector<int>> { { 128 }, { 97, 3, 1000 }, { 2000 } })
        EXPECT_EQ(values(pieces), single);
}

TEST(Glide, ACrossfadeRunsAnSCurveAndAChangeMeanwhileWaitsForItsEnd)
{
    orv::ReadCrossfade<float> reads;
    reads.prepare(kRate);
    // As with a level, the first request after prepare has no earlier read to fade from and is in
    // force at once.
    reads.request(10.0f);
    EXPECT_FALSE(reads.fading());
    EXPECT_EQ(reads.to, 10.0f);

    reads.request(20.0f);
    ASSERT_TRUE(reads.fading());
    EXPECT_EQ(reads.from, 10.0f);
    // 0.02 s at 48 kHz is 960 samples, and the weights collected before and after the third
    // request must add up to this number.
    const int length = reads.remaining();
    EXPECT_EQ(length, static_cast<int>(0.02 * kRate));
    std::vector<float> weights;
    for (int k = 0; k < 100; ++k)
        weights.push_back(reads.nextWeight());
    reads.request(30.0f); // asked for during the crossfade
    // The running crossfade keeps its target. Swapping it halfway would make the half-faded read
    // jump.
    EXPECT_EQ(reads.to, 20.0f);
    while (reads.fading())
        weights.push_back(reads.nextWeight());
    ASSERT_EQ(static_cast<int>(weights.size()), length);
    // The fade has to end at exactly 1, so that dropping the old read afterwards changes nothing
    // in the sound.
    EXPECT_EQ(weights.back(), 1.0f);
    EXPECT_LT(weights.front(), 1.0e-4f); // flat where it starts
    for (size_t k = 1; k < weights.size(); ++k)
        ASSERT_GE(weights[k], weights[k - 1]) << k;
    // Symmetric about the middle: weight k of L and weight L - k add up to 1.
    for (const size_t k : { size_t(1), size_t(100), weights.size() / 2 })
        EXPECT_NEAR(weights[k - 1] + weights[weights.size() - k - 1], 1.0f, 1.0e-6f) << k;

    // The waiting request starts only with this call, and it fades from 20, where the finished
    // crossfade arrived, not from 10.
    reads.startIfWaiting();
    EXPECT_TRUE(reads.fading());
    EXPECT_EQ(reads.from, 20.0f);
    EXPECT_EQ(reads.to, 30.0f);
}

/** A section with a change that needs its longest move (a crossfade asked
    for again 1 ms into the first), and whether it still moves. */
struct SectionCase
{
    const char* name;
    std::function<void(double rate)> prepare;
    std::function<void(int step)> change; // step 0, then step 1 a millisecond later
    std::function<void(int samples)> play;
    // Has to count a crossfade that is still waiting too: between two fades nothing runs, but the
    // wanted setting still differs from the one reached.
    std::function<bool()> moving;
};

TEST(Glide, EverySectionHearsAChangeWholeWithin50Ms)
{
    orv::EchoState echo;
    orv::ReverbState reverb;
    orv::LandscapeEngine landscape;
    orv::Atmosphere wind;
    // Each play call uses two neighbouring stretches of these buffers, one from 0 and one from n.
    // The longest n is 64, so 128 samples are touched.
    std::vector<float> left(4096), right(4096);
    const orv::StereoOutput out { left.data(), right.data(), 0 };
    // The values are matched by position, and sustain comes before heads there, the reverse of
    // this lambda's parameters. Both are floats, so a swap would compile unnoticed.
    const auto echoAt = [&](float time, float heads, float sustain, float tone) {
        echo.update({ time, 0.0f, 2.0f, sustain, heads, tone, 120.0 });
    };
    const auto reverbAt = [&](float size, float decay, float shimmer, float freeze) {
        reverb.update({ size, decay, shimmer, freeze });
    };
    const auto landAt = [&](float bloom, float warmth, float evolve) {
        landscape.set({ bloom, 2.0f, 12.0f, warmth, evolve, 0.7f, 0.0f });
    };
    // Step 1 asks for a second crossfade while the first runs: the echo gets other heads, the
    // reverb another size. At the 20 ms a ReadCrossfade takes, two in a row need 40 ms, which
    // leaves little of the 50 ms for waiting in between.
    const SectionCase cases[] = {
        { "echo: time, then heads, sustain and tone",
          [&](double rate) { echo.prepare(rate); echoAt(310.0f, 4.0f, 0.5f, 0.5f); },
          [&](int step) { step == 0 ? echoAt(60.0f, 4.0f, 0.5f, 0.5f) : echoAt(60.0f, 1.0f, 0.9f, 0.0f); },
          [&](int n) { echo.process(out.range(0, n), { left.data() + n, right.data() + n, n }); },
          [&] { return echo.layout.fading() || ! orv::sameSetting(echo.layout.wanted, echo.layout.to)
                       || echo.sustain.moving() || echo.tone.moving(); } },
        { "reverb: size, then freeze and shimmer",
          [&](double rate) { reverb.prepare(rate); reverbAt(0.8f, 0.8f, 0.2f, 0.0f); },
          [&](int step) { step == 0 ? reverbAt(0.0f, 0.8f, 0.2f, 0.0f) : reverbAt(1.0f, 0.1f, 1.0f, 1.0f); },
          [&](int n) { reverb.process(out.range(0, n), { left.data() + n, right.data() + n, n }); },
          [&] { return reverb.lengths.fading() || ! orv::sameSetting(reverb.lengths.wanted, reverb.lengths.to)
                       || reverb.feedback.moving() || reverb.shimmer.moving() || reverb.input.moving(); } },
        { "landscape: bloom, warmth and evolve",
          [&](double rate) { landscape.prepare(rate); landAt(0.6f, 4500.0f, 0.5f); },
          [&](int step) { step == 0 ? landAt(0.0f, 800.0f, 1.0f) : landAt(1.0f, 12000.0f, 0.0f); },
          [&](int n) { landscape.process(out.range(0, n)); },
          [&] { return landscape.bloom.moving() || landscape.warmth.moving() || landscape.driftDepth.moving(); } },
        { "wind: its level",
          [&](double rate) { wind.prepare(rate); wind.update(0.25f, 0.4f); },
          [&](int step) { wind.update(step == 0 ? 1.0f : 0.0f, 0.4f); },
          [&](int n) { wind.process({ left.data(), n }, { left.data() + n, right.data() + n, n }); },
          [&] { return wind.wind.moving(); } },
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at " << rate << " Hz");
            // The same section objects serve all three rates, so this must also clear what the
            // previous rate left behind, or the settings that follow would glide.
            c.prepare(rate);
            EXPECT_FALSE(c.moving()) << "the first settings are taken at once";
            c.play(64);
            c.change(0);
            EXPECT_TRUE(c.moving());
            const int millisecond = static_cast<int>(0.001 * rate);
            int played = 0;
            // Single samples put the second change exactly one millisecond after the first: 44
            // samples at 44.1 kHz, 48 at 48 kHz, 96 at 96 kHz.
            for (; played < millisecond; played += 1)
                c.play(1);
            c.change(1);
            const int most = static_cast<int>(kMostLagSeconds * rate);
            int heard = played;
            // The cap at twice the limit turns a section that does not settle into a failure
            // instead of an endless loop.
            while (c.moving() && heard < 2 * most)
            {
                c.play(64);
                heard += 64;
            }
            EXPECT_FALSE(c.moving());
            // The end of a move is noticed only after a whole piece of 64, so one piece is allowed
            // on top: 2464 samples at 48 kHz for a limit of 2400.
            EXPECT_LE(heard, most + 64) << "samples from the first change until the last move arrived";
        }
}
} // namespace
