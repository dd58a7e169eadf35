#include "RealtimeWatch.h"
#include "ProcessorTestUtils.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>

namespace
{
// The watch itself must see heap calls and locks, or a silent test would
// prove nothing.
TEST(RealtimeWatch, SeesHeapCallsAndLocksOnTheWatchedThreadOnly)
{
    ORV_REQUIRE_REALTIME_WATCH();
    std::mutex mutex;
    juce::CriticalSection section;
    orv::test::ScopedRealtimeWatch watch;
    auto* p = new std::vector<float>(100);
    delete p;
    EXPECT_GE(watch.heapCalls(), 2u);
    {
        const std::lock_guard<std::mutex> held(mutex);
    }
    EXPECT_EQ(watch.locks(), 1u) << "std::mutex";
    {
        const juce::ScopedLock held(section);
    }
    EXPECT_EQ(watch.locks(), 2u) << "juce::CriticalSection";

    orv::test::ScopedRealtimeWatch quiet;
    std::thread([&] {
        std::vector<float> v(1000);
        const std::lock_guard<std::mutex> held(mutex);
        (void) v;
    }).join();
    EXPECT_LE(quiet.heapCalls(), 4u); // creating the thread itself may allocate, its work may not be counted
    EXPECT_LE(quiet.locks(), 2u);     // as may joining it; its own lock may not be counted
}

TEST(Realtime, ProcessBlockNeverTouchesTheHeap)
{
    ORV_REQUIRE_REALTIME_WATCH();
    OrvantaProcessor processor;
    processor.prepareToPlay(48000.0, 512);

    std::mt19937 random(1234);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::uniform_int_distribution<int> blockSize(1, 2048); // larger than prepared too
    juce::AudioBuffer<float> buffer(2, 2048);
    juce::MidiBuffer midi;

    const char* toggles[] = { "echoSync", "revFreeze" };
    for (int round = 0; round < 200; ++round)
    {
        // Parameter moves happen between blocks, as a host or the editor would make them.
        orv::test::setRaw(processor, toggles[round % 2], float((round / 2) % 2));
        orv::test::setRaw(processor, "echoHeads", float(1 + round % 4));
        orv::test::setRaw(processor, "outGain", float(round % 30) - 20.0f);

        const int n = blockSize(random);
        buffer.setSize(2, n, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                buffer.setSample(channel, i, 0.3f * std::sin(0.0576f * float(round * 2048 + i)) + 0.01f * sample(random));

        orv::test::ScopedRealtimeWatch watch;
        processor.processBlock(buffer, midi);
        ASSERT_EQ(watch.heapCalls(), 0u) << "block " << round << " of " << n << " samples";
        ASSERT_EQ(watch.locks(), 0u) << "block " << round << " of " << n << " samples";
    }
}

TEST(Realtime, EffectsInEveryModeNeverTouchTheHeap)
{
    // The echo synchronised to a moving host tempo with all four heads, the
    // reverb shimmering and freezing on and off, the rotor changing speed and
    // the reverb size jumping: every path of the three effects inside processBlock.
    ORV_REQUIRE_REALTIME_WATCH();
    OrvantaProcessor processor;
    orv::test::TestPlayHead head;
    processor.setPlayHead(&head);
    for (const auto* id : { "echoSync", "rotaryMix", "echoMix", "revMix", "revShimmer" })
        orv::test::setRaw(processor, id, 1.0f);
    orv::test::setRaw(processor, "echoHeads", 4.0f);
    orv::test::setRaw(processor, "echoSustain", 0.95f);
    processor.prepareToPlay(44100.0, 256);

    std::mt19937 random(4321);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::uniform_int_distribution<int> blockSize(1, 1024);
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    const double tempi[] = { 120.0, 33.3, 0.0, 240.0, 7.0, 96.5 };

    for (int round = 0; round < 240; ++round)
    {
        head.bpm = tempi[round % 6];
        head.hasTempo = round % 7 != 3;
        orv::test::setRaw(processor, "revFreeze", float((round / 3) % 2));
        orv::test::setRaw(processor, "echoDiv", float(round % 5));
        orv::test::setRaw(processor, "revSize", float(round % 2));
        orv::test::setRaw(processor, "rotarySpeed", round % 4 == 0 ? 7.0f : 0.1f);
        orv::test::setRaw(processor, "revShimmer", round % 10 == 9 ? 0.0f : 1.0f);

        const int n = blockSize(random);
        buffer.setSize(2, n, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                buffer.setSample(channel, i, 0.5f * std::sin(0.031f * float(round * 1024 + i)) + 0.05f * sample(random));

        orv::test::ScopedRealtimeWatch watch;
        processor.processBlock(buffer, midi);
        ASSERT_EQ(watch.heapCalls(), 0u) << "block " << round << " of " << n << " samples";
        ASSERT_EQ(watch.locks(), 0u) << "block " << round << " of " << n << " samples";
    }
    processor.setPlayHead(nullptr);
}

TEST(Realtime, LandscapeSoundsWithoutTheHeap)
{
    ORV_REQUIRE_REALTIME_WATCH();
    OrvantaProcessor processor;
    orv::test::setRaw(processor, "sparkle", 1.0f);
    orv::test::setRaw(processor, "rise", 0.3f);
    orv::test::setRaw(processor, "wind", 1.0f);
    processor.prepareToPlay(48000.0, 512);

    // Seven notes, so the last one steals a voice, each held long enough to
    // be confirmed and to rise past the sparkle threshold, in blocks of
    // every size.
    const float notes[] = { 40, 45, 50, 55, 59, 64, 69 };
    std::mt19937 random(99);
    std::uniform_int_distribution<int> blockSize(1, 2048);
    juce::AudioBuffer<float> buffer(2, 2048);
    juce::MidiBuffer midi;
    int64_t position = 0;
    int loudVoices = 0;
    for (const float note : notes)
    {
        const float frequency = 440.0f * std::exp2((note - 69.0f) / 12.0f);
        for (const int64_t end = position + 48000; position < end;)
        {
            const int n = blockSize(random);
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const float phase = 6.2831855f * frequency * float((position + i) % 48000) / 48000.0f;
                const float x = 0.4f * std::sin(phase) + 0.2f * std::sin(2.0f * phase) + 0.1f * std::sin(3.0f * phase);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            position += n;

            orv::test::ScopedRealtimeWatch watch;
            processor.processBlock(buffer, midi);
            ASSERT_EQ(watch.heapCalls(), 0u) << "note " << note << ", block of " << n << " samples";
            ASSERT_EQ(watch.locks(), 0u) << "note " << note << ", block of " << n << " samples";
        }
        loudVoices = 0;
        for (const auto& level : processor.voiceLevels)
            loudVoices += level.load() > 0.2f ? 1 : 0; // loud enough to carry sparkles
    }
    EXPECT_EQ(loudVoices, 6);
    EXPECT_EQ(processor.voiceNotes[0].load(), 69) << "the seventh note took the oldest voice";
}
} // namespace
