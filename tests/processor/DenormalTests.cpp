// Tails that fade into the subnormal range cost many times the normal price
// per operation on most processors, so a long silence after loud playing is
// where an audio callback suddenly overruns. The cost itself is measured in
// bench/DenormalBench.cpp; here the cause is checked, exactly and
// deterministically: after loud input and a minute of silence nothing that
// leaves the processor is subnormal at any block, and with the wind off every
// tail has ended in true zeros instead of ever smaller numbers.
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;
constexpr int kBlocksPerSecond = 100;

bool subnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

struct Published
{
    const char* name;
    float value;
};

std::vector<Published> publishedFloats(OrvantaProcessor& processor)
{
    std::vector<Published> values { { "inputActivity", processor.inputActivity.load() },
                                    { "windActivity", processor.windActivity.load() },
                                    { "outputPeak", processor.outputPeak.load() } };
    for (auto& level : processor.voiceLevels)
        values.push_back({ "voiceLevel", level.load() });
    return values;
}

/** A second of full-scale noise and a second of a loud A3 (energy for every
    delay line, a note for the landscape), then `silentSeconds` of digital silence.
    Calls `check(block, isSilence, buffer)` after every block. */
template <typename Check>
void loudThenSilent(OrvantaProcessor& processor, int silentSeconds, Check&& check)
{
    processor.prepareToPlay(kRate, kBlock);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    const int loudBlocks = 2 * kBlocksPerSecond;
    const int total = loudBlocks + silentSeconds * kBlocksPerSecond;
    for (int block = 0; block < total; ++block)
    {
        const bool silence = block >= loudBlocks;
        for (int i = 0; i < kBlock; ++i)
        {
            const float t = static_cast<float>(block * kBlock + i) / static_cast<float>(kRate);
            float x = 0.0f;
            if (block < kBlocksPerSecond)
                x = noise(random);
            else if (! silence)
                x = 0.9f * std::sin(6.2831853f * 220.0f * t);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        processor.processBlock(buffer, midi);
        check(block, silence, buffer);
    }
}

TEST(Denormals, NothingThatLeavesTheProcessorIsEverSubnormal)
{
    OrvantaProcessor processor; // default settings: the wind keeps blowing softly
    int subnormals = 0;
    loudThenSilent(processor, 60, [&](int block, bool, const juce::AudioBuffer<float>& buffer) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                if (subnormal(buffer.getSample(c, i)) && subnormals++ < 5)
                    ADD_FAILURE() << "output " << buffer.getSample(c, i) << " in block " << block;
        for (const auto& [name, value] : publishedFloats(processor))
            if (subnormal(value) && subnormals++ < 5)
                ADD_FAILURE() << name << " published as " << value << " after block " << block;
    });
    EXPECT_EQ(subnormals, 0);
}

// Every feedback loop cleans what it records, so a fading tail drops to
// exactly zero once it is far below hearing, instead of shrinking through
// ever smaller (and, without the flush-to-zero mode, subnormal) values. With
// these settings every tail is below 1e-20 within about half a minute.
TEST(Denormals, EveryTailEndsInTrueZeros)
{
    OrvantaProcessor processor;
    orv::test::setRaw(processor, "wind", 0.0f);        // the wind never stops by design
    orv::test::setRaw(processor, "linger", 2.0f);
    orv::test::setRaw(processor, "echoSustain", 0.3f);
    orv::test::setRaw(processor, "revDecay", 0.5f);

    int lastNonZeroBlock = -1;
    bool heardTheNote = false;
    loudThenSilent(processor, 60, [&](int block, bool silence, const juce::AudioBuffer<float>& buffer) {
        heardTheNote = heardTheNote || processor.detectedNote.load() == 57;
        if (! silence)
            return;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                if (std::fpclassify(buffer.getSample(c, i)) != FP_ZERO)
                    lastNonZeroBlock = block;
    });
    ASSERT_TRUE(heardTheNote) << "the loud part never raised a voice, so the landscape's tail went untested";
    // The last twenty seconds are digital silence, sample for sample.
    EXPECT_LT(lastNonZeroBlock, (2 + 40) * kBlocksPerSecond)
        << "still sounding " << (lastNonZeroBlock / kBlocksPerSecond - 2) << " s into the silence";
    // The envelopes, the voices and the meter have decayed all the way to zero too.
    for (const auto& [name, value] : publishedFloats(processor))
        EXPECT_EQ(std::fpclassify(value), FP_ZERO) << name << " is still " << value;
}
} // namespace
