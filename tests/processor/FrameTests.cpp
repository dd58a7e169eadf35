/*
 * Checks what surrounds the effects: the output gain and its 30 ms ramp, the soft clipper, the
 * published meters, odd buffer shapes, MIDI, non-finite input, and how blocks are cut up. With
 * "mix" at 0 the output reduces to fastTanh(gain × input), which gives several tests an exact
 * reference. Those tests set parameters, prepare, let the ramp settle where its start would
 * disturb the result, and then measure. The last two tests instead turn many sections up and
 * compare two processors bit for bit, since there no simple formula predicts the sound.
 */
#include "RealtimeWatch.h"
#include "ProcessorTestUtils.h"
#include "TestSignals.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using orv::test::getRaw;
using orv::test::setRaw;

constexpr double kStretchTestRate = 48000.0;
// Tied to the 48 kHz of kStretchTestRate: a different rate there needs a new count here, as the
// ramp tests index samples by it.
constexpr int kRampSamples = 1440; // floor(0.03 s × 48 kHz)

using orv::test::sine;

// GoogleTest builds a new fixture for each test, so the processor starts from its default
// parameters. Call prepare() before settle(), which already processes audio.
class Frame : public ::testing::Test
{
protected:
    OrvantaProcessor processor;

    // 512 is the announced block size; some tests below deliberately play longer blocks, such as
    // 2000 samples at once.
    void prepare(double rate = kStretchTestRate) { processor.prepareToPlay(rate, 512); }

    // Runs long enough for every ramp to settle.
    void settle()
    {
        // Four ramp lengths, 5760 samples, of silence, so that with "mix" at 0 the output meter is
        // still at zero afterwards.
        orv::test::processStereo(processor, orv::test::dualMono(std::vector<float>(4 * kRampSamples, 0.0f)), 512);
    }
};

TEST_F(Frame, DryMixGivesTheSoftClippedGainedInput)
{
    // The linear gains are written out, 10^(dB / 20), so the processor's own decibel conversion is
    // under test too. Their rounding is why the comparison below allows 1e-6.
    for (const auto& [gainDb, gain] : { std::pair { -24.0f, 0.0630957f }, std::pair { 0.0f, 1.0f },
                                        std::pair { 12.0f, 3.9810717f } })
    {
        SCOPED_TRACE(gainDb);
        // A local processor, not the fixture's, so that no gain starts from the one before it.
        OrvantaProcessor p;
        setRaw(p, "mix", 0.0f);
        setRaw(p, "outGain", gainDb);
        p.prepareToPlay(kStretchTestRate, 512);
        orv::test::processStereo(p, orv::test::dualMono(std::vector<float>(4 * kRampSamples, 0.1f)), 512);

        // Different pitches left and right reveal swapped channels. At 12 dB the left peak reaches
        // 0.8 × 3.98 ≈ 3.2, well into the clipper; at −24 dB it stays near 0.05.
        const auto input = orv::test::StereoSignal { sine(kStretchTestRate, 440.0f, 0.8f, 4096), sine(kStretchTestRate, 660.0f, 0.5f, 4096) };
        const auto output = orv::test::processStereo(p, input, 333);
        for (size_t i = 0; i < input.left.size(); ++i)
        {
            ASSERT_NEAR(output.left[i], orv::fastTanh(gain * input.left[i]), 1e-6f) << i;
            ASSERT_NEAR(output.right[i], orv::fastTanh(gain * input.right[i]), 1e-6f) << i;
        }
    }
}

TEST_F(Frame, FirstBlockFadesInOverThirtyMilliseconds)
{
    setRaw(processor, "mix", 0.0f);
    prepare();
    // One block of 2000 samples holds the whole ramp and some steady signal after it.
    const auto output = orv::test::processStereo(processor, orv::test::dualMono(std::vector<float>(2000, 0.5f)), 2000);

    // The gain ramp starts at 0 and rises by 1/1440 per sample.
    EXPECT_NEAR(output.left[0], orv::fastTanh(0.5f / kRampSamples), 1e-6f);
    // Sample 719 is the 720th step, so the gain is 720 / 1440 = 0.5 and the clipper gets 0.25.
    EXPECT_NEAR(output.left[kRampSamples / 2 - 1], orv::fastTanh(0.25f), 1e-4f);
    for (int i = 1; i < kRampSamples; ++i)
        ASSERT_GT(output.left[static_cast<size_t>(i)], output.left[static_cast<size_t>(i - 1)]) << i;
    // Exact equality requires the last step to land on the target itself, without the rounding
    // left by 1440 small additions.
    EXPECT_EQ(output.left[kRampSamples - 1], orv::fastTanh(0.5f));
    EXPECT_EQ(output.left[1999], orv::fastTanh(0.5f));
}

TEST_F(Frame, ParameterChangeRestartsTheRampFromWhereItIs)
{
    setRaw(processor, "mix", 0.0f);
    prepare();
    settle();
    // With a constant input, any change in the output comes from the gain.
    const auto constant = orv::test::dualMono(std::vector<float>(static_cast<size_t>(kRampSamples), 0.5f));

    setRaw(processor, "outGain", -12.0f);
    const float target = juce::Decibels::decibelsToGain(getRaw(processor, "outGain"));
    const auto first = orv::test::processStereo(processor, orv::test::dualMono(std::vector<float>(720, 0.5f)), 720);
    // Halfway: the gain is halfway between 1 and the new target.
    EXPECT_NEAR(first.left[719], orv::fastTanh(0.5f * (1.0f + 0.5f * (target - 1.0f))), 1e-5f);

    // Setting the same value again does not restart: the ramp ends 720 samples later.
    setRaw(processor, "outGain", -12.0f);
    // 720 of the 1440 steps are left, so the ramp must end at index 719 of this run. A restart
    // would still be halfway there.
    auto rest = orv::test::processStereo(processor, constant, kRampSamples);
    EXPECT_LT(rest.left[718], rest.left[0]);
    EXPECT_EQ(rest.left[719], orv::fastTanh(target * 0.5f));

    // A new target mid-ramp takes the full 30 ms again from the current value.
    setRaw(processor, "outGain", 0.0f);
    // 700 steps from about 0.25 towards 1 bring the gain to roughly 0.62, and the next ramp has to
    // start there.
    orv::test::processStereo(processor, orv::test::dualMono(std::vector<float>(700, 0.5f)), 700);
    setRaw(processor, "outGain", 6.0f);
    rest = orv::test::processStereo(processor, constant, kRampSamples);
    const float six = juce::Decibels::decibelsToGain(getRaw(processor, "outGain"));
    // A ramp that kept the old end point would be finished after the 740 remaining samples, and
    // this sample would already equal the target.
    EXPECT_LT(rest.left[kRampSamples - 2], orv::fastTanh(six * 0.5f));
    EXPECT_EQ(rest.left[kRampSamples - 1], orv::fastTanh(six * 0.5f));
}

TEST_F(Frame, EmptyBufferReadsNothingAndPublishesNothing)
{
    prepare();
    // Values stored by hand, which the processor has no reason to produce itself, so that any
    // publishing during the empty calls shows.
    processor.detectedNote.store(42);
    processor.inputActivity.store(0.5f);
    processor.windActivity.store(0.25f);
    processor.outputPeak.store(0.75f);
    processor.voiceLevels[3].store(0.5f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> noSamples(2, 0);
    processor.processBlock(noSamples, midi);
    // The opposite case: 64 samples are announced but there is no channel to read them from, so
    // checking the sample count alone would not be enough.
    juce::AudioBuffer<float> noChannels(0, 64);
    processor.processBlock(noChannels, midi);

    EXPECT_EQ(processor.detectedNote.load(), 42);
    EXPECT_EQ(processor.inputActivity.load(), 0.5f);
    EXPECT_EQ(processor.windActivity.load(), 0.25f);
    EXPECT_EQ(processor.outputPeak.load(), 0.75f);
    EXPECT_EQ(processor.voiceLevels[3].load(), 0.5f);
}

TEST_F(Frame, OneChannelBufferIsTheLeftOfADualMonoStereoRun)
{
    // The second processor gets the same preparation and default settings, so both must produce
    // the same wind as well for the samples to match exactly.
    OrvantaProcessor stereo;
    prepare();
    stereo.prepareToPlay(kStretchTestRate, 512);
    const auto signal = sine(kStretchTestRate, 220.0f, 0.6f, 9000);

    const auto stereoOut = orv::test::processStereo(stereo, orv::test::dualMono(signal), 256);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> mono(1, 256);
    for (size_t start = 0; start < signal.size(); start += 256)
    {
        // 9000 samples make 35 blocks of 256 and a last one of 40.
        const int n = static_cast<int>(std::min<size_t>(256, signal.size() - start));
        // The final true lets JUCE keep the existing memory when the buffer shrinks. The old
        // content need not survive, as copyFrom overwrites it.
        mono.setSize(1, n, false, false, true);
        mono.copyFrom(0, 0, signal.data() + start, n);
        processor.processBlock(mono, midi);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(mono.getSample(0, i), stereoOut.left[start + static_cast<size_t>(i)]) << start + size_t(i);
    }
}

TEST_F(Frame, MidiPassesThroughUntouched)
{
    prepare();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 3);
    midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 100), 100);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 250);
    // A copy taken before processing, because processBlock receives the original by reference and
    // could change it.
    const juce::MidiBuffer before = midi;

    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    processor.processBlock(buffer, midi);

    // This must stop the test on a mismatch: the loop below advances a second iterator without
    // checking for its end.
    ASSERT_EQ(midi.getNumEvents(), before.getNumEvents());
    auto a = midi.begin();
    for (const auto event : before)
    {
        const auto other = *a++;
        EXPECT_EQ(other.samplePosition, event.samplePosition);
        EXPECT_EQ(other.getMessage().getDescription(), event.getMessage().getDescription());
    }
}

TEST_F(Frame, OutputPeakFollowsTheLeftChannelAndDecays)
{
    // With the effects out of the mix, nothing but the click itself can move the meter.
    setRaw(processor, "mix", 0.0f);
    prepare();
    settle();
    EXPECT_EQ(processor.outputPeak.load(), 0.0f);

    // A click on the right channel alone does not move the meter.
    orv::test::StereoSignal click { std::vector<float>(512, 0.0f), std::vector<float>(512, 0.0f) };
    click.right[10] = 0.9f;
    orv::test::processStereo(processor, click, 512);
    EXPECT_EQ(processor.outputPeak.load(), 0.0f);

    // A click on the left jumps to its soft-clipped level and then loses 0.1 % per sample.
    std::swap(click.left, click.right);
    orv::test::processStereo(processor, click, 512);
    float expected = orv::fastTanh(0.9f);
    // The click sits at sample 10, which leaves 501 samples of decay in the block, a factor of
    // about 0.61. Multiplying step by step repeats the float rounding of a per-sample decay; the
    // check after it uses the closed form with a wider tolerance.
    for (int i = 11; i < 512; ++i)
        expected = 0.999f * expected;
    EXPECT_FLOAT_EQ(processor.outputPeak.load(), expected);
    EXPECT_NEAR(processor.outputPeak.load(), orv::fastTanh(0.9f) * std::pow(0.999f, 501.0f), 1e-6f);
}

TEST_F(Frame, NonFiniteInputNeverReachesTheOutput)
{
    prepare();
    std::vector<float> burst = sine(kStretchTestRate, 440.0f, 0.5f, 48000);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // 300 bad samples, 100 of each kind, spread over three blocks of 256. Most of the second
    // follows them, so a NaN caught in a feedback loop would still come out.
    for (size_t i = 1000; i < 1300; ++i)
        burst[i] = bad[i % 3];

    const auto output = orv::test::processStereo(processor, orv::test::dualMono(burst), 256);
    for (size_t i = 0; i < output.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(output.left[i]) && std::fabs(output.left[i]) <= 1.0f) << i;
        ASSERT_TRUE(std::isfinite(output.right[i]) && std::fabs(output.right[i]) <= 1.0f) << i;
    }
    // A NaN in a recursive level would stay there for good. The check above zero also rules out a
    // follower that went dead after the burst.
    EXPECT_TRUE(std::isfinite(processor.inputActivity.load()));
    EXPECT_GT(processor.inputActivity.load(), 0.0f);
}
} // namespace

namespace
{
/** Six seconds of a plucked chord, louder on the left, with every section busy. */
orv::test::StereoSignal busyInput()
{
    orv::test::StereoSignal in;
    for (int i = 0; i < 6 * 48000; ++i)
    {
        // The time restarts every 24000 samples, giving twelve plucks half a second apart, each
        // cut off at e^−1.5 ≈ 0.22 of its starting level.
        const float t = float(i % 24000) / 48000.0f;
        const float x = 0.3f * std::exp(-3.0f * t)
                        * (std::sin(6.2831855f * 110.0f * t) + 0.5f * std::sin(6.2831855f * 164.8f * t));
        in.left.push_back(x);
        in.right.push_back(0.7f * x);
    }
    return in;
}

void setBusy(OrvantaProcessor& processor)
{
    setRaw(processor, "sparkle", 1.0f);
    setRaw(processor, "echoSustain", 0.9f);
    // 60 ms is 2880 samples at 48 kHz, shorter than the 4096-sample blocks played below, so a
    // repeat can fall into the same block as its source.
    setRaw(processor, "echoTime", 60.0f);
    setRaw(processor, "revShimmer", 1.0f);
    setRaw(processor, "revSize", 0.0f);
    setRaw(processor, "wind", 1.0f);
    setRaw(processor, "rotaryMix", 1.0f);
}

// Stricter than comparing floats: 0.0 and −0.0 count as different, while NaNs with the same bits
// count as equal. Both channels of a signal are expected to have the same length.
bool sameBits(const orv::test::StereoSignal& a, const orv::test::StereoSignal& b)
{
    return a.left.size() == b.left.size()
           && std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0
           && std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}
} // namespace

TEST(FrameStretches, ABlockLargerThanAnnouncedSoundsAsIfItHadBeenAnnounced)
{
    // The frame works a block in stretches no longer than the block announced
    // at preparation (and the sections' own stretch); how a block is cut into
    // stretches must never be heard.
    const struct
    {
        // Both processors play blocks of `played` samples; they differ in the size given to
        // prepareToPlay, `announced` for one and `reference` for the other. Announcing 64 and
        // playing 4096 forces at least 64 stretches, announcing 1 forces single samples, and 256
        // against 1000 leaves an uneven remainder. The last case plays single samples after
        // announcing 4096.
        int announced, played, reference;
    } cases[] = { { 64, 4096, 4096 }, { 1, 97, 97 }, { 256, 1000, 1000 }, { 4096, 1, 1 } };
    const auto input = busyInput();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "announced " << c.announced << ", blocks of " << c.played);
        OrvantaProcessor small, announced;
        setBusy(small);
        setBusy(announced);
        small.prepareToPlay(kStretchTestRate, c.announced);
        announced.prepareToPlay(kStretchTestRate, c.reference);
        EXPECT_TRUE(sameBits(orv::test::processStereo(small, input, c.played),
                             orv::test::processStereo(announced, input, c.played)));
    }
}

TEST(FrameStretches, ResetSoundsLikeAFreshPreparationWithoutAHeapCall)
{
    ORV_REQUIRE_REALTIME_WATCH();
    // Both play the same, then one is reset and the other prepared again (as
    // a host that stops and restarts it would): from then on they must agree.
    OrvantaProcessor used, fresh;
    const auto input = busyInput();
    for (auto* processor : { &used, &fresh })
    {
        setBusy(*processor);
        processor->prepareToPlay(kStretchTestRate, 256);
        orv::test::processStereo(*processor, input, 256);
    }
    // Makes sure there is something to clear, otherwise the reset would be tested on a silent
    // processor.
    ASSERT_GT(used.outputPeak.load(), 0.0f);
    {
        // The braces keep the watch to the reset alone; the preparation that follows is not
        // counted.
        orv::test::ScopedRealtimeWatch watch;
        used.reset();
        EXPECT_EQ(watch.heapCalls(), 0u) << "reset touched the heap";
        EXPECT_EQ(watch.locks(), 0u) << "reset touched the heap";
    }
    fresh.prepareToPlay(kStretchTestRate, 256);
    // Matching bits from the first sample on mean that whatever can still be heard of the earlier
    // run, such as echo and reverb tails, the gain ramp or the position in the wind's noise, was
    // put back just as a preparation does.
    EXPECT_TRUE(sameBits(orv::test::processStereo(used, input, 256), orv::test::processStereo(fresh, input, 256)));
}
