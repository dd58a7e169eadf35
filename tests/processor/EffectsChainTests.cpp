/*
 * Plays known signals through the whole processor and measures what the effects add to the dry
 * guitar. The parameters go in first, then prepareToPlay, and where a ramp could blur the result a
 * stretch of silence lets it settle before the probe is played. One test expects no trace of the
 * effects at all, one times the first echo of a faint click, and one checks that a second
 * preparation clears what the first run left behind. A processor is built for each case, so no
 * case inherits another's state.
 */
#include "ProcessorTestUtils.h"
#include "TestPlayHead.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace
{
using orv::test::getRaw;
using orv::test::setRaw;

constexpr int kChainBlock = 480;

/** A plucked-string-like tone: a few decaying harmonics of 196 Hz. */
std::vector<float> pluck(int length, double rate)
{
    // Harmonic h starts at 1/h and decays at 3h per second, so the upper ones die first. The sum
    // cannot pass 0.4 × (1 + 1/2 + 1/3 + 1/4 + 1/5) ≈ 0.91, which keeps the tone inside full
    // scale.
    std::vector<float> out(size_t(length), 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const double t = double(i) / rate;
        double x = 0.0;
        for (int h = 1; h <= 5; ++h)
            x += std::sin(2.0 * M_PI * 196.0 * h * t) * std::exp(-3.0 * h * t) / h;
        out[size_t(i)] = float(0.4 * x);
    }
    return out;
}

void silence(OrvantaProcessor& processor, double seconds, double rate)
{
    // The output is dropped; the call matters for the state it leaves in the processor, so
    // prepareToPlay has to come first.
    orv::test::processStereo(processor, orv::test::dualMono(std::vector<float>(size_t(seconds * rate), 0.0f)), kChainBlock);
}

/** Settings under which only the echo is heard besides the dry guitar. */
void echoOnly(OrvantaProcessor& processor)
{
    for (const auto* id : { "bloom", "wind", "rotaryMix", "revMix", "echoSustain" })
        setRaw(processor, id, 0.0f);
    for (const auto* id : { "mix", "guitarLvl", "echoMix", "echoHeads" })
        setRaw(processor, id, 1.0f);
}

/** Index of the first sample at or after `from` whose magnitude passes `level`. */
int firstAbove(const std::vector<float>& x, int from, float level)
{
    for (size_t i = size_t(from); i < x.size(); ++i)
        if (std::fabs(x[i]) > level)
            return int(i);
    // With −1 for "nothing found", a missing echo lands far outside the tolerance of the callers
    // and fails the test.
    return -1;
}

TEST(EffectsChain, WithEveryEffectOutOfTheMixTheOutputIsTheSoftClippedGainedInput)
{
    // The sections keep running (a fast rotor, long sustaining echoes, a
    // frozen shimmering reverb) but none of them may leak into the output.
    for (const float gainDb : { -12.0f, 0.0f, 6.0f })
    {
        SCOPED_TRACE(gainDb);
        OrvantaProcessor processor;
        for (const auto* id : { "revMix", "rotaryMix", "echoMix", "bloom", "wind" })
            setRaw(processor, id, 0.0f);
        for (const auto* id : { "mix", "guitarLvl", "revShimmer", "revFreeze", "echoSync" })
            setRaw(processor, id, 1.0f);
        setRaw(processor, "rotarySpeed", 7.0f);
        setRaw(processor, "echoSustain", 0.95f);
        setRaw(processor, "outGain", gainDb);
        processor.prepareToPlay(48000.0, kChainBlock);
        silence(processor, 0.1, 48000.0); // every ramp settles

        std::mt19937 random(21);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        auto input = orv::test::StereoSignal { pluck(96000, 48000.0), pluck(96000, 48000.0) };
        // An inverted, quieter right side with its own noise makes swapped or summed channels show
        // up.
        for (auto& x : input.right)
            x = -0.7f * x + noise(random);
        const auto output = orv::test::processStereo(processor, input, 333);

        // The gain is computed from the value read back from the parameter, because the samples
        // are compared for exact equality below.
        const float gain = juce::Decibels::decibelsToGain(getRaw(processor, "outGain"));
        for (size_t i = 0; i < input.left.size(); ++i)
        {
            ASSERT_EQ(output.left[i], orv::fastTanh(gain * input.left[i])) << i;
            ASSERT_EQ(output.right[i], orv::fastTanh(gain * input.right[i])) << i;
        }
    }
}

TEST(EffectsChain, EchoSpacingFollowsTheHostTempoOrTheFreeTime)
{
    const struct
    {
        const char* what;
        std::optional<double> bpm; // none: no play head at all
        bool hasTempo;
        float sync, division, time;
        // The expected spacing of the first echo. A quarter at 0.5 s means 120 BPM when there is
        // no tempo; 150 BPM gives 60 / 150 × 2 = 0.8 s for a half, and 90 BPM gives 60 / 90 × 0.75
        // = 0.5 s for a dotted eighth. At 20 BPM an eighth would last 1.5 s, but the expected
        // spacing is shorter, about 59430 samples or 1.24 s.
        double seconds;
    } cases[] = {
        { "no play head, 1/4", std::nullopt, false, 1.0f, 2.0f, 310.0f, 0.5 },
        { "play head without tempo, 1/8", 100.0, false, 1.0f, 0.0f, 310.0f, 0.25 },
        { "150 BPM, 1/2", 150.0, true, 1.0f, 4.0f, 310.0f, 0.8 },
        { "90 BPM, 1/8.", 90.0, true, 1.0f, 1.0f, 310.0f, 0.5 },
        { "negative tempo taken as 20", -40.0, true, 1.0f, 0.0f, 310.0f, 249608.0 / 4.2 / 48000.0 },
        { "free time ignores the tempo", 200.0, true, 0.0f, 4.0f, 310.0f, 0.31 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OrvantaProcessor processor;
        orv::test::TestPlayHead head;
        if (c.bpm)
        {
            head.bpm = *c.bpm;
            // With hasTempo off the head still carries 100 BPM, which would give 0.3 s for the
            // eighth instead of the expected 0.25 s.
            head.hasTempo = c.hasTempo;
            processor.setPlayHead(&head);
        }
        echoOnly(processor);
        setRaw(processor, "echoSync", c.sync);
        setRaw(processor, "echoDiv", c.division);
        setRaw(processor, "echoTime", c.time);
        processor.prepareToPlay(48000.0, kChainBlock);
        silence(processor, 0.1, 48000.0);

        // 1.4 s is 67200 samples, enough for the longest expected spacing of about 59430.
        std::vector<float> click(size_t(1.4 * 48000.0), 0.0f);
        click[0] = 0.01f;
        const auto out = orv::test::processStereo(processor, orv::test::dualMono(click), kChainBlock).left;
        const double spacing = c.seconds * 48000.0;
        // The search starts at sample 10 to step over the dry click at 0. For 0.5 s the tolerance
        // is 0.0025 × 24000 + 2 = 62 samples.
        EXPECT_NEAR(firstAbove(out, 10, 1e-4f), spacing, 0.0025 * spacing + 2.0);
    }
}

TEST(EffectsChain, PreparingAgainAtAnotherRateDropsEveryTailAndUsesTheNewRate)
{
    OrvantaProcessor processor;
    echoOnly(processor);
    setRaw(processor, "echoSustain", 0.95f);
    setRaw(processor, "revMix", 1.0f);
    setRaw(processor, "revFreeze", 1.0f);
    setRaw(processor, "rotaryMix", 1.0f);
    processor.prepareToPlay(48000.0, kChainBlock);

    // Fill every line, then freeze the reverb so its tail would hold for ever.
    setRaw(processor, "revFreeze", 0.0f);
    orv::test::processStereo(processor, orv::test::dualMono(pluck(48000, 48000.0)), kChainBlock);
    setRaw(processor, "revFreeze", 1.0f);
    const auto before = orv::test::processStereo(processor, orv::test::dualMono(std::vector<float>(4800, 0.0f)), kChainBlock);
    // Proves that a tail is sounding before the second preparation; without it the zeros checked
    // later would mean nothing.
    ASSERT_GT(*std::max_element(before.left.begin(), before.left.end()), 0.01f);

    setRaw(processor, "revFreeze", 0.0f);
    setRaw(processor, "revMix", 0.0f);
    setRaw(processor, "rotaryMix", 0.0f);
    processor.prepareToPlay(96000.0, kChainBlock);
    std::vector<float> click(size_t(0.5 * 96000.0), 0.0f);
    // The click waits until sample 9600, leaving a silent lead-in where any leftover sound would
    // be heard.
    click[size_t(0.1 * 96000.0)] = 0.01f;
    const auto after = orv::test::processStereo(processor, orv::test::dualMono(click), kChainBlock).left;

    for (size_t i = 0; i < size_t(0.1 * 96000.0); ++i)
        ASSERT_EQ(after[i], 0.0f) << "a tail survived the new preparation at sample " << i;
    // 310 ms at the new rate: 29760 samples after the click.
    EXPECT_NEAR(firstAbove(after, int(0.1 * 96000.0) + 10, 1e-4f) - 0.1 * 96000.0, 29760.0, 0.0025 * 29760.0 + 2.0);
}
} // namespace
