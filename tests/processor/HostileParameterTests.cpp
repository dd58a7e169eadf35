// A host can hand a parameter any float: NaN and infinities included. Each
// parameter in turn is given a non-finite value for a few blocks, the way a
// host does (through the parameter, which maps and snaps it: both plug-in
// formats pass the value on as it is), and is then given its valid value
// back.
#include "ParameterTable.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

namespace
{
using orv::test::parameterTable;
using orv::test::setRaw;
using orv::test::StereoSignal;

constexpr double kHostileRunRate = 44100.0;
constexpr int kHostileRunBlock = 256;
constexpr int kBlocks = 60;
constexpr int kBadFrom = 10; // the bad value arrives before this block...
constexpr int kBadUntil = 20; // ...and the valid one is back before this one

/** A plucked A4 with a little noise: enough to wake every section (the
    detector raises a voice, the wind follows, the echo and reverb ring). */
StereoSignal pluckedA4()
{
    StereoSignal signal;
    uint32_t noise = 12345u;
    for (int i = 0; i < kHostileRunBlock * kBlocks; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const float t = static_cast<float>(i) / static_cast<float>(kHostileRunRate);
        const float tone = 0.4f * std::exp(-2.0f * t) * std::sin(6.2831853f * 440.0f * t);
        const float hiss = 1.0e-3f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
        signal.left.push_back(tone + hiss);
        signal.right.push_back(tone - hiss);
    }
    return signal;
}

/** Settings that keep every parameter in use: the base run reads all of
    them but echoDiv (only read when synchronised), the busy one all of them
    but echoTime, with freeze on. */
struct Base
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

const Base kBases[] = {
    { "defaults", {} },
    { "busy", { { "echoSync", 1.0f }, { "revFreeze", 1.0f }, { "sparkle", 1.0f }, { "wind", 1.0f },
                { "revShimmer", 0.8f }, { "echoSustain", 0.9f } } },
};

struct BadValue
{
    const char* name;
    float value;
};

const BadValue kBadValues[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "+inf", std::numeric_limits<float>::infinity() },
    { "-inf", -std::numeric_limits<float>::infinity() },
};

struct HostileRun
{
    StereoSignal output;
    bool rawWasFinite = true; // whether the raw value the audio thread saw stayed finite
};

/** Plays the phrase block by block. With a parameter `id`, between kBadFrom
    and kBadUntil it holds the bad value (when one is given), and at
    kBadUntil the host sets its valid value back (in every run with an `id`,
    so that runs with and without the bad value take the same round trip). */
HostileRun play(const Base& base, const char* id = nullptr, std::optional<float> bad = std::nullopt)
{
    OrvantaProcessor processor;
    for (const auto& [setting, value] : base.settings)
        setRaw(processor, setting, value);
    processor.prepareToPlay(kHostileRunRate, kHostileRunBlock);

    static const StereoSignal input = pluckedA4();
    HostileRun run { input, true };
    auto* parameter = id != nullptr ? orv::test::parameterObject(processor, id) : nullptr;
    const float valid = id != nullptr ? orv::test::getRaw(processor, id) : 0.0f;
    const float validNormalised = parameter != nullptr ? parameter->getValue() : 0.0f;

    juce::AudioBuffer<float> buffer(2, kHostileRunBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < kBlocks; ++block)
    {
        if (parameter != nullptr && bad && block == kBadFrom)
            parameter->setValueNotifyingHost(*bad);
        if (parameter != nullptr && block == kBadUntil)
        {
            parameter->setValueNotifyingHost(validNormalised);
            EXPECT_NEAR(orv::test::getRaw(processor, id), valid, 1.0e-3f * std::max(1.0f, std::fabs(valid)));
        }
        if (id != nullptr)
            run.rawWasFinite = run.rawWasFinite && std::isfinite(orv::test::getRaw(processor, id));

        const size_t start = static_cast<size_t>(block * kHostileRunBlock);
        buffer.copyFrom(0, 0, input.left.data() + start, kHostileRunBlock);
        buffer.copyFrom(1, 0, input.right.data() + start, kHostileRunBlock);
        processor.processBlock(buffer, midi);
        std::memcpy(run.output.left.data() + start, buffer.getReadPointer(0), sizeof(float) * kHostileRunBlock);
        std::memcpy(run.output.right.data() + start, buffer.getReadPointer(1), sizeof(float) * kHostileRunBlock);
    }
    return run;
}

::testing::AssertionResult finiteInFullScale(const StereoSignal& signal)
{
    for (const auto* channel : { &signal.left, &signal.right })
        for (size_t i = 0; i < channel->size(); ++i)
            if (! (std::isfinite((*channel)[i]) && std::fabs((*channel)[i]) <= 1.0f))
                return ::testing::AssertionFailure() << (*channel)[i] << " at sample " << i;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameSamples(const StereoSignal& a, const StereoSignal& b)
{
    for (size_t i = 0; i < a.left.size(); ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 || std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "first difference at sample " << i << ": " << a.left[i] << " / "
                                                 << b.left[i];
    return ::testing::AssertionSuccess();
}

// Whenever a non-finite value reaches the raw value (NaN through any float
// parameter), the blocks keep playing with the last finite one: the output
// is then the very output of a run that never saw the bad value, sample for
// sample, before, during and after it. Where the parameter's own mapping
// turns the bad value into an in-range one (an infinity is limited to the
// range's end, an integer or a switch rounds it), the processor plays that
// value: the output must stay finite and in full scale, and the tails it
// leaves may differ from the clean run's.
TEST(HostileParameters, NonFiniteValuesNeverReachTheSoundAndLeaveNoTrace)
{
    const auto floats = std::count_if(std::begin(orv::kParameters), std::end(orv::kParameters),
                                      [](const orv::ParameterSpec& spec) { return spec.kind == orv::ParameterKind::Float; });
    for (const auto& base : kBases)
    {
        ASSERT_TRUE(finiteInFullScale(play(base).output)) << base.name;
        int heldLastFinite = 0;
        for (const auto& row : parameterTable())
        {
            const auto clean = play(base, row.id);
            for (const auto& bad : kBadValues)
            {
                SCOPED_TRACE(testing::Message() << base.name << ", " << row.id << " = " << bad.name);
                const auto hostile = play(base, row.id, bad.value);
                ASSERT_TRUE(finiteInFullScale(hostile.output));
                if (! hostile.rawWasFinite)
                {
                    ++heldLastFinite;
                    EXPECT_TRUE(sameSamples(hostile.output, clean.output));
                }
            }
        }
        // NaN reaches the raw value of every float parameter as it is: each of
        // those runs was compared sample for sample.
        EXPECT_GE(heldLastFinite, floats) << base.name;
    }
}
} // namespace
