#include "AllocationHook.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// The hook itself must see heap calls, or a silent test would prove nothing.
TEST(AllocationHook, SeesHeapCallsOnTheArmedThreadOnly)
{
    ORV_REQUIRE_ALLOCATION_HOOK();
    orv::test::ScopedAllocationCounter counter;
    auto* p = new std::vector<float>(100);
    delete p;
    EXPECT_GE(counter.count(), 2u);

    orv::test::ScopedAllocationCounter quiet;
    std::thread([] { std::vector<float> v(1000); (void) v; }).join();
    EXPECT_LE(quiet.count(), 4u); // creating the thread itself may allocate, its work may not be counted
}

TEST(Realtime, ProcessBlockNeverTouchesTheHeap)
{
    ORV_REQUIRE_ALLOCATION_HOOK();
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

        orv::test::ScopedAllocationCounter counter;
        processor.processBlock(buffer, midi);
        ASSERT_EQ(counter.count(), 0u) << "block " << round << " of " << n << " samples";
    }
}
} // namespace
