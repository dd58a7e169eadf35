// Every section works a stretch of samples at a time; its sound must be the
// very same bits as when it works one sample at a time, for stretches just
// under, at and just over its shortest loop delay (where reading a whole
// stretch ahead would first go wrong), and its reset must bring back a
// freshly prepared section without touching the heap.
#include "RealtimeWatch.h"
#include "dsp/Atmosphere.h"
#include "dsp/EchoState.h"
#include "dsp/LandscapeEngine.h"
#include "dsp/PitchDetector.h"
#include "dsp/PitchShifter.h"
#include "dsp/ReverbState.h"
#include "dsp/RotaryState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
uint32_t bits(float x)
{
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

/** Loud noise with silent gaps, the same for every run. */
std::vector<float> noise(int samples, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-0.9f, 0.9f);
    std::vector<float> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[size_t(i)] = (i / 3000) % 3 == 2 ? 0.0f : x(random);
    return out;
}

/** The stretch lengths to work in turn: the given ones, cycled until
    `total` samples are covered. */
std::vector<int> cover(const std::vector<int>& lengths, int total)
{
    std::vector<int> out;
    for (size_t k = 0; total > 0; ++k)
    {
        const int n = std::min(lengths[k % lengths.size()], total);
        out.push_back(n);
        total -= n;
    }
    return out;
}

/** A stereo section (rotary, echo, reverb) with its settings already made. */
template <typename Section>
void expectStretchesMatchSamples(const Section& prepared, const std::vector<int>& lengths, int total)
{
    Section stretched = prepared;
    Section single = prepared;
    const auto inL = noise(total, 1);
    const auto inR = noise(total, 2);
    std::vector<float> outL(static_cast<size_t>(total)), outR(static_cast<size_t>(total));
    int start = 0;
    for (const int n : cover(lengths, total))
    {
        stretched.process({ inL.data() + start, inR.data() + start, n }, { outL.data() + start, outR.data() + start, n });
        start += n;
    }
    float peak = 0.0f;
    for (int i = 0; i < total; ++i)
    {
        const auto y = single.process(inL[size_t(i)], inR[size_t(i)]);
        ASSERT_EQ(bits(outL[size_t(i)]), bits(y.left)) << "sample " << i;
        ASSERT_EQ(bits(outR[size_t(i)]), bits(y.right)) << "sample " << i;
        peak = std::max({ peak, std::fabs(y.left), std::fabs(y.right) });
    }
    // The guard: there was sound to compare, not silence against silence.
    EXPECT_GT(peak, 1.0e-3f);
}

orv::EchoState echoAt(double rate, float time, float sustain)
{
    orv::EchoState echo;
    echo.prepare(rate);
    echo.update({ time, 0.0f, 2.0f, sustain, 4.0f, 0.3f, 120.0 });
    return echo;
}

TEST(Stretch, EchoStretchesSoundLikeSingleSamples)
{
    // At 100 Hz the drum (528 samples) holds a spacing of only 125.7 samples,
    // so stretches can reach past the shortest loop delay (about 125 samples).
    const struct
    {
        double rate;
        float time, sustain;
        std::vector<int> lengths;
    } cases[] = {
        { 48000.0, 60.0f, 0.95f, { 1, 97, 128, 4096, 2879, 2880, 2881 } },
        { 48000.0, 310.0f, 0.5f, { 256, 3, 1000 } },
        { 100.0, 60.0f, 0.95f, { 120, 122, 123, 124, 125, 126, 127, 250 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.time << " ms");
        const auto echo = echoAt(c.rate, c.time, c.sustain);
        expectStretchesMatchSamples(echo, c.lengths, c.rate > 1000.0 ? 40000 : 3000);
    }
}

orv::ReverbState reverbAt(double rate, float size, float shimmer, float freeze)
{
    orv::ReverbState reverb;
    reverb.prepare(rate);
    reverb.update({ size, 1.0f, shimmer, 0.0f });
    if (freeze > 0.5f)
    {
        // A frozen reverb hears no input: give it a tail to hold first, then
        // freeze it and let the freeze's glide end.
        const auto tail = noise(static_cast<int>(0.3 * rate), 3);
        for (const float x : tail)
            reverb.process(x, 0.5f * x);
        reverb.update({ size, 1.0f, shimmer, freeze });
        for (int i = 0; i < static_cast<int>(0.05 * rate); ++i)
            reverb.process(0.0f, 0.0f);
    }
    return reverb;
}

TEST(Stretch, ReverbStretchesSoundLikeSingleSamples)
{
    // At size 0 the shortest line is 17.5 ms: 840 samples at 48 kHz, 70 at
    // 4 kHz (less its 2.5-sample modulation).
    const struct
    {
        double rate;
        float size, shimmer, freeze;
        std::vector<int> lengths;
    } cases[] = {
        { 48000.0, 0.0f, 1.0f, 0.0f, { 1, 97, 128, 4096, 839, 840, 841 } },
        { 48000.0, 0.8f, 0.2f, 0.0f, { 64, 1, 300 } },
        { 4000.0, 0.0f, 1.0f, 0.0f, { 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 140 } },
        { 4000.0, 0.0f, 0.0f, 1.0f, { 65, 66, 67, 140 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, size " << c.size << ", shimmer " << c.shimmer);
        expectStretchesMatchSamples(reverbAt(c.rate, c.size, c.shimmer, c.freeze), c.lengths,
                                    c.rate > 10000.0 ? 30000 : 6000);
    }
}

TEST(Stretch, ShifterStretchesSoundLikeSingleSamples)
{
    // A tap reads the sample just recorded and, where it sits exactly on the
    // write slot (offset 0, at rates whose window is a whole number of
    // samples), leans with weight 0 on the slot recorded next, which must
    // still hold its old sample. Only a signed zero can tell the two apart,
    // so besides noise the input is negative values among -0.0 samples.
    const struct
    {
        double rate; // 48 kHz: window 2400; 22.05 kHz: 1102.5; 8 kHz: 1024
        std::vector<int> lengths;
    } cases[] = {
        { 48000.0, { 1, 2, 97, 127, 128, 4096 } },
        { 22050.0, { 3, 128, 1000 } },
        { 8000.0, { 128, 5, 64 } },
    };
    std::vector<float> zeros(30000);
    for (size_t i = 0; i < zeros.size(); ++i)
        zeros[i] = i % 7 == 0 || i % 11 == 0 ? -0.25f : -0.0f;
    const auto loud = noise(30000, 3);
    const std::vector<float>* inputs[] = { &loud, &zeros };
    for (const auto& c : cases)
        for (const auto* input : inputs)
        {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << (input == &zeros ? "signed zeros" : "noise"));
            orv::PitchShifter stretched, single;
            stretched.prepare(c.rate);
            single.prepare(c.rate);
            std::vector<float> out(input->size());
            int start = 0;
            for (const int n : cover(c.lengths, int(input->size())))
            {
                stretched.process({ input->data() + start, n }, { out.data() + start, n });
                start += n;
            }
            for (size_t i = 0; i < input->size(); ++i)
                ASSERT_EQ(bits(out[i]), bits(single.process((*input)[i]))) << "sample " << i;
        }
}

orv::RotaryState rotaryAt(double rate, float speed)
{
    orv::RotaryState rotary;
    rotary.prepare(rate);
    rotary.update(speed);
    return rotary;
}

TEST(Stretch, RotaryStretchesSoundLikeSingleSamples)
{
    // The rotary has no feedback, but records a stretch before reading it:
    // at 2 kHz its 108-sample line leaves room for 91 samples beside the
    // longest delay.
    const struct
    {
        double rate;
        std::vector<int> lengths;
    } cases[] = {
        { 48000.0, { 1, 97, 128, 4096, 239, 240, 241 } },
        { 2000.0, { 89, 90, 91, 92, 93, 94, 200 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        expectStretchesMatchSamples(rotaryAt(c.rate, 7.0f), c.lengths, 20000);
    }
}

orv::LandscapeEngine sparklingLandscape(double rate = 48000.0)
{
    orv::LandscapeEngine engine;
    engine.prepare(rate);
    orv::LandParams p;
    p.sparkle = 1.0f;
    p.rise = 0.05f;
    p.linger = 0.2f;
    engine.set(p);
    return engine;
}

TEST(Stretch, LandscapeStretchesSoundLikeSingleSamples)
{
    // Sparkle attempts come at least 256 samples apart and read the voices'
    // levels at their own sample; voices start between stretches (as the
    // note decision starts them between blocks) and fall silent within one.
    // At 8 kHz the higher notes keep only two or three of their four
    // partials below the aliasing bound.
    const struct
    {
        double rate;
        std::vector<int> lengths;
    } cases[] = {
        { 48000.0, { 1, 97, 255, 256, 257, 4096 } },
        { 48000.0, { 128 } },
        { 8000.0, { 3, 4, 5, 128, 7 } },
    };
    for (const auto& [rate, lengths] : cases)
    {
        SCOPED_TRACE(rate);
        auto stretched = sparklingLandscape(rate);
        auto single = sparklingLandscape(rate);
        const int notes[] = { 40, 52, 64, 71, 88, 47, 59 };
        int sample = 0;
        int k = 0;
        for (const int n : cover(lengths, 150000))
        {
            if (k % 5 == 0 && sample < 100000)
            {
                stretched.noteOn(notes[(k / 5) % 7]);
                single.noteOn(notes[(k / 5) % 7]);
            }
            ++k;
            std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
            stretched.process({ left.data(), right.data(), n });
            for (int i = 0; i < n; ++i, ++sample)
            {
                const auto y = single.process();
                ASSERT_EQ(bits(left[size_t(i)]), bits(y.left)) << "sample " << sample;
                ASSERT_EQ(bits(right[size_t(i)]), bits(y.right)) << "sample " << sample;
            }
        }
    }
}

TEST(Stretch, WindStretchesSoundLikeSingleSamples)
{
    orv::Atmosphere prepared;
    prepared.prepare(48000.0);
    prepared.update(1.0f, 0.9f);
    auto stretched = prepared;
    auto single = prepared;
    int sample = 0;
    for (const int n : cover({ 1, 97, 127, 128, 129, 4096 }, 30000))
    {
        std::vector<float> activity(static_cast<size_t>(n)), left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            activity[size_t(i)] = float((sample + i) % 700) / 700.0f;
        stretched.process({ activity.data(), n }, { left.data(), right.data(), n });
        for (int i = 0; i < n; ++i, ++sample)
        {
            const auto y = single.process(activity[size_t(i)]);
            ASSERT_EQ(bits(left[size_t(i)]), bits(y.left)) << "sample " << sample;
            ASSERT_EQ(bits(right[size_t(i)]), bits(y.right)) << "sample " << sample;
        }
    }
}

TEST(Stretch, DetectorStretchesAnalyseOnTheSameGrid)
{
    // A stretch that crosses an analysis point analyses there, with the frame
    // as a sample-by-sample run sees it.
    orv::PitchDetector stretched, single;
    stretched.prepare(48000.0);
    single.prepare(48000.0);
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(2.0f * 3.14159265f * (110.0f + float(i) * 0.01f) * float(i) / 48000.0f);
    int start = 0;
    for (const int n : cover({ 1, 255, 256, 257, 4096, 97 }, int(tone.size())))
    {
        stretched.push({ tone.data() + start, n });
        for (int i = 0; i < n; ++i)
            single.pushSample(tone[size_t(start + i)]);
        start += n;
        ASSERT_EQ(bits(stretched.period), bits(single.period)) << start;
        ASSERT_EQ(bits(stretched.clarity), bits(single.clarity)) << start;
        ASSERT_EQ(stretched.voiced, single.voiced) << start;
        ASSERT_EQ(stretched.hopCounter, single.hopCounter) << start;
    }
    EXPECT_TRUE(single.voiced) << "the tone was never analysed as voiced: the test would prove little";
}

// ---------------------------------------------------------------------------
// reset(): a used section, once reset, sounds exactly like a fresh one.
// ---------------------------------------------------------------------------

/** Plays `used` for a while, resets it without a heap call, then checks that
    it and a freshly prepared copy give the same bits for the same input. */
template <typename Section, typename Play>
void expectResetSoundsFresh(const Section& fresh, Play play)
{
    Section used = fresh;
    Section reference = fresh;
    play(used, 0);
    {
        orv::test::ScopedRealtimeWatch watch;
        used.reset();
        EXPECT_EQ(watch.heapCalls(), 0u) << "reset touched the heap";
        EXPECT_EQ(watch.locks(), 0u) << "reset touched the heap";
    }
    const auto a = play(used, 1);
    const auto b = play(reference, 1);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(bits(a[i]), bits(b[i])) << "sample " << i;
}

/** A stereo section's output (left and right interleaved) for 20000 samples of noise. */
template <typename Section>
std::vector<float> playStereo(Section& section, unsigned seed)
{
    const auto in = noise(20000, seed);
    std::vector<float> out;
    for (const float x : in)
    {
        const auto y = section.process(x, -0.5f * x);
        out.push_back(y.left);
        out.push_back(y.right);
    }
    return out;
}

TEST(Reset, EverySectionSoundsFreshlyPreparedAfterItWithoutAHeapCall)
{
    ORV_REQUIRE_REALTIME_WATCH();
    {
        SCOPED_TRACE("echo");
        expectResetSoundsFresh(echoAt(48000.0, 100.0f, 0.9f), playStereo<orv::EchoState>);
    }
    {
        SCOPED_TRACE("reverb");
        expectResetSoundsFresh(reverbAt(48000.0, 0.3f, 0.8f, 0.0f), playStereo<orv::ReverbState>);
    }
    {
        SCOPED_TRACE("rotary");
        expectResetSoundsFresh(rotaryAt(48000.0, 5.0f), playStereo<orv::RotaryState>);
    }
    {
        SCOPED_TRACE("landscape");
        expectResetSoundsFresh(sparklingLandscape(), [](orv::LandscapeEngine& engine, unsigned seed) {
            std::vector<float> out;
            for (int i = 0; i < 60000; ++i)
            {
                if (i % 9000 == 0)
                    engine.noteOn(int(40 + seed * 7 + unsigned(i / 9000)));
                const auto y = engine.process();
                out.push_back(y.left);
                out.push_back(y.right);
            }
            return out;
        });
    }
    {
        SCOPED_TRACE("wind");
        orv::Atmosphere wind;
        wind.prepare(48000.0);
        wind.update(1.0f, 0.7f);
        expectResetSoundsFresh(wind, [](orv::Atmosphere& a, unsigned seed) {
            std::vector<float> out;
            for (int i = 0; i < 20000; ++i)
            {
                const auto y = a.process(float((i + int(seed) * 77) % 500) / 500.0f);
                out.push_back(y.left);
                out.push_back(y.right);
            }
            return out;
        });
    }
}

TEST(Reset, DetectorForgetsItsInputAndEstimate)
{
    ORV_REQUIRE_REALTIME_WATCH();
    orv::PitchDetector used, fresh;
    used.prepare(48000.0);
    fresh.prepare(48000.0);
    for (int i = 0; i < 10000; ++i)
        used.pushSample(0.5f * std::sin(float(i) * 0.03f));
    ASSERT_GT(used.period, 0.0f);
    {
        orv::test::ScopedRealtimeWatch watch;
        used.reset();
        EXPECT_EQ(watch.heapCalls(), 0u);
        EXPECT_EQ(watch.locks(), 0u);
    }
    // A quiet tone after the reset: a detector that kept the loud frame would
    // analyse a different frame (and keep a stale period).
    for (int i = 0; i < 1000; ++i)
    {
        const float x = 0.01f * std::sin(float(i) * 0.05f);
        used.pushSample(x);
        fresh.pushSample(x);
        ASSERT_EQ(bits(used.period), bits(fresh.period)) << i;
        ASSERT_EQ(used.voiced, fresh.voiced) << i;
    }
}
} // namespace
