// Whatever a host does within its contract (any rate, any block size, mono or
// stereo, automation at any moment, a new rate mid-session) and whatever it
// feeds in, the output stays finite and within full scale and the audio path
// never touches the heap.
#include "RealtimeWatch.h"
#include "ProcessorTestUtils.h"
#include "Sanitizers.h"
#include "StressSignals.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>

namespace
{
using orv::test::StressSignal;
using orv::test::TestPlayHead;

constexpr double kRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int kLargestBlock = 8192;
constexpr int kPreparedBlock = 512; // what prepareToPlay is told; many blocks are larger

// The sanitizers slow the processor down five- to twenty-fold.
constexpr double kDefaultScale = ORV_UNDER_SANITIZER ? 0.5 : 1.0;

/** ORVANTA_STRESS_SCALE multiplies the audio time run per configuration;
    ORVANTA_STRESS_SEED replaces the fixed seed to explore other sequences. */
double stressScale()
{
    if (const char* text = std::getenv("ORVANTA_STRESS_SCALE"))
        return std::max(0.01, std::atof(text));
    return kDefaultScale;
}

uint32_t stressSeed()
{
    if (const char* text = std::getenv("ORVANTA_STRESS_SEED"))
        return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    return 20240917u;
}

bool inFullScale(float x) { return std::isfinite(x) && std::fabs(x) <= 1.0f; }

/** Plays the host: picks block sizes, moves parameters and the tempo between
    blocks and re-prepares halfway through at another rate. */
class StressHost
{
public:
    StressHost(OrvantaProcessor& p, uint32_t seed) : processor(p), random(seed), signal(seed ^ 0x9e3779b9u) {}

    int nextBlockSize()
    {
        // Half uniform over the whole range, half spread evenly over the
        // octaves, so one-sample and few-sample blocks come up often too.
        if (random() & 1u)
            return std::uniform_int_distribution<int>(1, kLargestBlock)(random);
        const double octaves = std::uniform_real_distribution<double>(0.0, 13.0)(random);
        return std::clamp(static_cast<int>(std::pow(2.0, octaves)), 1, kLargestBlock);
    }

    /** A few random parameters to random in-range values, as automation or a
        user at the editor would; the toggles, the head count and the tempo
        are moved more often than the rest because they switch code paths. */
    std::string moveParameters()
    {
        std::ostringstream log;
        auto& parameters = processor.getParameters();
        std::uniform_int_distribution<int> pick(0, parameters.size() - 1);
        std::uniform_real_distribution<float> normalised(0.0f, 1.0f);
        const int count = std::uniform_int_distribution<int>(1, 4)(random);
        for (int k = 0; k < count; ++k)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[pick(random)]);
            const float value = normalised(random);
            parameter->setValueNotifyingHost(value);
            log << parameter->paramID << "=" << parameter->convertFrom0to1(value) << " ";
        }
        for (const char* toggle : { "echoSync", "revFreeze" })
            if (random() % 3 == 0)
            {
                const float on = (random() & 1u) ? 1.0f : 0.0f;
                orv::test::setRaw(processor, toggle, on);
                log << toggle << "=" << on << " ";
            }
        if (random() % 3 == 0)
        {
            const float heads = float(std::uniform_int_distribution<int>(1, 4)(random));
            orv::test::setRaw(processor, "echoHeads", heads);
            log << "echoHeads=" << heads << " ";
        }
        if (random() % 2 == 0)
        {
            playHead.bpm = std::uniform_real_distribution<double>(1.0, 999.0)(random);
            playHead.hasTempo = random() % 8 != 0;
            // Now and then a host without any transport at all.
            processor.setPlayHead(random() % 8 == 0 ? nullptr : &playHead);
            log << "bpm=" << playHead.bpm.load() << (playHead.hasTempo ? "" : " (withheld)") << " ";
        }
        return log.str();
    }

    /** Runs one configuration; returns false after the first failure. */
    bool run(int channels, double firstRate, double secondRate, double seconds)
    {
        juce::AudioProcessor::BusesLayout layout;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        if (! processor.setBusesLayout(layout))
        {
            ADD_FAILURE() << "layout refused";
            return false;
        }
        processor.setPlayHead(&playHead);

        juce::AudioBuffer<float> buffer(channels, kLargestBlock);
        juce::MidiBuffer midi;
        const bool countHeap = orv::test::realtimeWatchAvailable();

        for (const double rate : { firstRate, secondRate })
        {
            processor.releaseResources();
            processor.prepareToPlay(rate, kPreparedBlock);
            signal.setSampleRate(rate);
            const auto total = static_cast<int64_t>(rate * seconds * 0.5);
            std::string lastMoves;
            int blocksUntilMove = 0;

            for (int64_t done = 0, block = 0; done < total; ++block)
            {
                if (blocksUntilMove-- <= 0)
                {
                    lastMoves = moveParameters();
                    blocksUntilMove = std::uniform_int_distribution<int>(0, 4)(random);
                }

                const int n = nextBlockSize();
                buffer.setSize(channels, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    float l, r;
                    signal.next(l, r);
                    buffer.setSample(0, i, l);
                    if (channels > 1)
                        buffer.setSample(1, i, r);
                }
                const char* kind = orv::test::signalName(signal.kind());

                size_t heapCalls = 0, locks = 0;
                {
                    orv::test::ScopedRealtimeWatch watch;
                    processor.processBlock(buffer, midi);
                    heapCalls = watch.heapCalls();
                    locks = watch.locks();
                }

                const auto where = [&] {
                    std::ostringstream s;
                    s << rate << " Hz, " << channels << " channel(s), block " << block << " of " << n
                      << " samples, signal at block end: " << kind << ", last moves: " << lastMoves;
                    return s.str();
                };
                if (countHeap && (heapCalls != 0 || locks != 0))
                {
                    ADD_FAILURE() << heapCalls << " heap calls and " << locks << " locks in processBlock; " << where();
                    return false;
                }
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        if (! inFullScale(buffer.getSample(c, i)))
                        {
                            ADD_FAILURE() << "output " << buffer.getSample(c, i) << " at channel " << c
                                          << " sample " << i << "; " << where();
                            return false;
                        }
                if (! publishedValuesAreSane())
                {
                    ADD_FAILURE() << "published display state out of range; " << where();
                    return false;
                }
                done += n;
            }
        }
        return true;
    }

private:
    OrvantaProcessor& processor;
    std::mt19937 random;
    StressSignal signal;
    TestPlayHead playHead;

    bool publishedValuesAreSane() const
    {
        auto unit = [](float x) { return std::isfinite(x) && x >= 0.0f && x <= 1.0f; };
        for (size_t k = 0; k < processor.voiceLevels.size(); ++k)
        {
            const float level = processor.voiceLevels[k].load();
            const int note = processor.voiceNotes[k].load();
            if (! std::isfinite(level) || level < 0.0f || note < -1 || note > 127)
                return false;
        }
        const int detected = processor.detectedNote.load();
        return detected >= -1 && detected <= 127 && unit(processor.inputActivity.load())
               && unit(processor.windActivity.load()) && unit(processor.outputPeak.load());
    }
};

TEST(HostConditions, AnyRateBlockSizeLayoutAutomationAndInputStaysFiniteInFullScaleAndHeapFree)
{
    const uint32_t seed = stressSeed();
    const double seconds = 6.0 * stressScale();
    SCOPED_TRACE(testing::Message() << "seed " << seed << " (set ORVANTA_STRESS_SEED to replay), "
                                    << seconds << " s of audio per configuration");

    std::mt19937 order(seed);
    for (const int channels : { 1, 2 })
        for (int index = 0; index < 7; ++index)
        {
            const double rate = kRates[index];
            // One fresh processor per configuration, as a host would make one
            // per track; the second half runs at another rate after a re-prepare.
            const int otherIndex = (index + std::uniform_int_distribution<int>(1, 6)(order)) % 7;
            const double other = kRates[otherIndex];
            SCOPED_TRACE(testing::Message() << rate << " Hz then " << other << " Hz, " << channels << " channel(s)");

            OrvantaProcessor processor;
            StressHost host(processor, order());
            if (! host.run(channels, rate, other, seconds))
                return;
        }
}

/** A burst the input may carry: which samples, from where, for how long. */
struct Burst
{
    const char* name;
    int length;
    float (*sample)(int k); // the k-th sample of the burst
    int blockSize;
};

constexpr float kMax = std::numeric_limits<float>::max();

const Burst kBursts[] = {
    { "NaN and infinities", 777,
      [](int k) { const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity() };
                  return bad[k % 3]; }, 64 },
    { "NaN and infinities", 777, [](int k) { return k % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.3f; }, 1000 },
    { "one sample at the float limit", 1, [](int) { return kMax; }, 256 },
    { "+2e38 then -2e38", 2, [](int k) { return k == 0 ? 2.0e38f : -2.0e38f; }, 256 },
    { "two samples of 3e38", 2, [](int) { return 3.0e38f; }, 64 },
    { "the float limit, alternating signs", 777, [](int k) { return k % 2 == 0 ? kMax : -kMax; }, 1000 },
    { "half a second at the negative limit", 24000, [](int) { return -kMax; }, 256 },
    { "1e20 square wave for a second", 48000, [](int k) { return (k / 50) % 2 == 0 ? 1.0e20f : -1.0e20f; }, 64 },
};

// Whatever a burst holds (non-finite values, or finite ones up to the float
// limit), the output stays finite and within full scale throughout, and once
// clean input is back and has filled the detector's frame, the same note is
// found again as quickly as ever: nothing in the listening path (the
// follower, the detector, the note decision) keeps a trace of it.
TEST(HostConditions, InputBurstsLeaveNoTraceAndTheNoteIsFoundAgain)
{
    constexpr double rate = 48000.0;
    constexpr int burstStart = 48000;
    constexpr int frameSize = 2048;
    constexpr int hopSize = 256;

    for (const auto& burst : kBursts)
    {
        const int blockSize = burst.blockSize;
        SCOPED_TRACE(testing::Message() << burst.name << ", blocks of " << blockSize);
        // The tone, the burst, three seconds of tone again, then two of silence.
        const int toneEnd = burstStart + burst.length + 3 * 48000;
        const int total = toneEnd + 2 * 48000;
        std::vector<float> input(static_cast<size_t>(total), 0.0f);
        for (int i = 0; i < toneEnd; ++i)
            input[size_t(i)] = 0.5f * std::sin(6.2831853f * 440.0f * float(i) / float(rate));
        for (int k = 0; k < burst.length; ++k)
            input[size_t(burstStart + k)] = burst.sample(k);

        // The first analysis whose frame holds only clean samples: analyses
        // fall after every 256th sample pushed since preparation.
        const int lastBad = burstStart + burst.length - 1;
        int cleanAnalysis = lastBad + frameSize;
        while ((cleanAnalysis + 1) % hopSize != 0)
            ++cleanAnalysis;

        OrvantaProcessor processor;
        processor.prepareToPlay(rate, blockSize);

        // The block holding that analysis is the first of the three that
        // confirm the note; the note is published at the end of the third.
        const int deadlineBlock = cleanAnalysis / blockSize + 2;
        bool heardBeforeBurst = false;
        int foundAgainInBlock = -1;

        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0, block = 0; start < total; start += blockSize, ++block)
        {
            const int n = std::min(blockSize, total - start);
            buffer.setSize(2, n, false, false, true);
            buffer.copyFrom(0, 0, input.data() + start, n);
            buffer.copyFrom(1, 0, input.data() + start, n);
            processor.processBlock(buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(inFullScale(buffer.getSample(c, i)))
                        << buffer.getSample(c, i) << " at sample " << start + i << ", channel " << c;
            ASSERT_TRUE(std::isfinite(processor.inputActivity.load())) << "block " << block;
            ASSERT_TRUE(std::isfinite(processor.windActivity.load())) << "block " << block;
            ASSERT_TRUE(std::isfinite(processor.outputPeak.load())) << "block " << block;

            const int note = processor.detectedNote.load();
            if (start + n <= burstStart)
                heardBeforeBurst = heardBeforeBurst || note == 69;
            else if (start > lastBad && foundAgainInBlock < 0 && note == 69)
                foundAgainInBlock = block;
            if (block >= deadlineBlock && start > lastBad && start + n <= toneEnd)
            {
                ASSERT_EQ(note, 69) << "block " << block << ": the tone is no longer recognised";
            }
        }
        EXPECT_TRUE(heardBeforeBurst) << "the tone was never recognised before the burst";
        EXPECT_GE(foundAgainInBlock, 0);
        EXPECT_LE(foundAgainInBlock, deadlineBlock);
        // Two seconds into the silence the follower has come down from the
        // burst and the tone alike: the activity it drives is close to zero.
        EXPECT_LT(processor.inputActivity.load(), 0.01f);
    }
}
} // namespace
