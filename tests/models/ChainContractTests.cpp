// The whole processor against the chain of models, and against itself:
// within one build its output is the same bits whatever the lengths it is
// worked in, run after run.
#include "ChainModel.h"
#include "Contract.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace
{
using namespace orv::test;

// Every section's difference reaches the output through the mixes and the
// soft clip, which only narrow it, so each row's tolerance is set by the
// sections it drives hardest, with the margin the sections' own contracts
// keep (about four times what was measured on x86-64 with GCC; the clang
// build under AddressSanitizer keeps within them too). Each one stays below
// 0.1 % of its row's loudest sample: a mix or an output gain off by that
// much fails every row (AChainOffByATenthOfAPercentFailsEveryRow).
constexpr double kGuard = 0.1;

/** A phrase of plucked notes (A2, E3, A4, G2), a rest, then the named input. */
Stereo phraseThen(Input input, double rate)
{
    const int noteLength = static_cast<int>(0.35 * rate);
    Stereo out = makeInput(input, rate, static_cast<int>(2.2 * rate));
    const double notes[] = { 110.0, 164.81, 440.0, 98.0 };
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < noteLength; ++i)
        {
            const double t = i / rate;
            double x = 0.0;
            for (int h = 1; h <= 4; ++h)
                x += std::sin(2.0 * M_PI * h * notes[k] * t) / h;
            const auto n = size_t(k * noteLength + i);
            out.left[n] = out.right[n] = static_cast<float>(0.5 * std::exp(-2.0 * t) * x);
        }
    return out;
}

using Knobs = std::vector<std::pair<const char*, float>>;

/** The knobs' raw values as the processor holds them (snapped to their ranges). */
orv::model::ChainSettings settingsOf(OrvantaProcessor& p)
{
    orv::model::ChainSettings s;
    s.land.bloom = getRaw(p, "bloom");
    s.land.rise = getRaw(p, "rise");
    s.land.linger = getRaw(p, "linger");
    s.land.warmth = getRaw(p, "warmth");
    s.land.evolve = getRaw(p, "evolve");
    s.land.spread = getRaw(p, "spread");
    s.land.sparkle = getRaw(p, "sparkle");
    s.wind = getRaw(p, "wind");
    s.turbulence = getRaw(p, "turbulence");
    s.rotarySpeed = getRaw(p, "rotarySpeed");
    s.echoTime = getRaw(p, "echoTime");
    s.echoSync = getRaw(p, "echoSync");
    s.echoDiv = getRaw(p, "echoDiv");
    s.echoSustain = getRaw(p, "echoSustain");
    s.echoHeads = getRaw(p, "echoHeads");
    s.echoTone = getRaw(p, "echoTone");
    s.tempo = orv::kDefaultTempo; // no play head: the processor's stand-in tempo
    s.revSize = getRaw(p, "revSize");
    s.revDecay = getRaw(p, "revDecay");
    s.revShimmer = getRaw(p, "revShimmer");
    s.revFreeze = getRaw(p, "revFreeze");
    s.mix = getRaw(p, "mix");
    s.outGain = getRaw(p, "outGain");
    s.rotaryMix = getRaw(p, "rotaryMix");
    s.echoMix = getRaw(p, "echoMix");
    s.revMix = getRaw(p, "revMix");
    s.guitarLvl = getRaw(p, "guitarLvl");
    return s;
}

/** Runs the processor block by block, calling `afterBlock` after each. */
Stereo runProcessor(OrvantaProcessor& p, const Stereo& in, const std::vector<int>& pattern,
                    const std::function<void(int start, int n)>& afterBlock = {})
{
    Stereo out = in;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 4096);
    forEachBlock(pattern, static_cast<int>(in.size()), [&](int start, int n) {
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, in.left.data() + start, n);
        buffer.copyFrom(1, 0, in.right.data() + start, n);
        p.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.left.begin() + start);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, out.right.begin() + start);
        if (afterBlock)
            afterBlock(start, n);
    });
    return out;
}

const struct ChainCase
{
    const char* what;
    double rate;
    Input input;
    Knobs knobs;
    Knobs later = {}; // moved halfway through the run, while the loops sound
    double tolerance; // see above; the difference measured is given with each row
} kCases[] = {
    { "the defaults", 48000.0, Input::noise, {},
      { { "mix", 0.6f }, { "outGain", -6.0f }, { "echoSustain", 0.9f }, { "evolve", 1.0f }, { "echoHeads", 2.0f } },
      5.0e-5 }, // the echo's and the reverb's reads of noise: 1.1e-5 of a 0.61 peak
    { "every section pushed hard", 44100.0, Input::fullScale,
      { { "rotaryMix", 1.0f }, { "rotarySpeed", 7.0f }, { "echoMix", 1.0f }, { "echoSustain", 0.95f },
        { "echoTime", 60.0f }, { "revMix", 1.0f }, { "revSize", 1.0f }, { "revDecay", 1.0f },
        { "revShimmer", 1.0f }, { "bloom", 1.0f }, { "sparkle", 1.0f }, { "wind", 1.0f },
        { "turbulence", 1.0f }, { "evolve", 1.0f }, { "spread", 1.0f } },
      { { "echoTime", 300.0f }, { "revSize", 0.2f }, { "revFreeze", 1.0f }, { "bloom", 0.3f }, { "warmth", 2000.0f },
        { "echoTone", 0.1f } },
      1.0e-4 }, // every read at full tilt on full-scale input: 2.1e-5 of a 0.83 peak
    { "frozen shimmer, synchronised echo", 96000.0, Input::silence,
      { { "revFreeze", 1.0f }, { "revShimmer", 0.7f }, { "revMix", 0.8f }, { "echoSync", 1.0f },
        { "echoDiv", 1.0f }, { "echoMix", 0.6f }, { "bloom", 1.0f } },
      { { "revFreeze", 0.0f }, { "revShimmer", 0.1f }, { "echoDiv", 3.0f }, { "revDecay", 0.2f } },
      2.0e-4 }, // the frozen loop keeps every difference it gathers: 5.2e-5 of a 0.42 peak
    { "dark voices, half dry, loud", 48000.0, Input::denormal,
      { { "warmth", 800.0f }, { "rise", 0.3f }, { "linger", 2.0f }, { "guitarLvl", 0.0f }, { "mix", 0.5f },
        { "outGain", 12.0f } },
      {}, 2.0e-5 }, // the voices, 4 times louder, into the soft clip: 4.4e-6 of a 0.93 peak
};

/** One case against the chain of models, whose output is scaled by
    `modelGain`; the notes and voices must match block for block. */
Difference run(const ChainCase& c, const std::vector<int>& pattern, float modelGain = 1.0f)
{
    OrvantaProcessor processor;
    for (const auto& [id, value] : c.knobs)
        setRaw(processor, id, value);
    processor.prepareToPlay(c.rate, 512);
    orv::model::ChainModel model;
    model.prepare(c.rate);
    auto settings = settingsOf(processor);
    const int halfway = static_cast<int>(1.1 * c.rate);

    const auto in = phraseThen(c.input, c.rate);
    Stereo expected = in;
    int notesConfirmed = 0;
    const auto made = runProcessor(processor, in, pattern, [&](int start, int n) {
        model.processBlock(settings, expected.left.data() + start, expected.right.data() + start, n);
        for (int i = start; i < start + n; ++i)
        {
            expected.left[size_t(i)] *= modelGain;
            expected.right[size_t(i)] *= modelGain;
        }
        ASSERT_EQ(processor.detectedNote.load(), model.decision.confirmedNote()) << "block ending at " << start + n;
        for (size_t k = 0; k < static_cast<size_t>(orv::kVoices); ++k)
        {
            const auto& voice = model.landscape.voices[k];
            ASSERT_EQ(processor.voiceNotes[k].load(), voice.active ? voice.note : -1) << "voice " << k;
        }
        notesConfirmed += model.decision.confirmedNote() >= 0 ? 1 : 0;
        if (start < halfway && start + n >= halfway)
        {
            for (const auto& [id, value] : c.later)
                setRaw(processor, id, value);
            settings = settingsOf(processor);
        }
    });
    EXPECT_GT(notesConfirmed, 0) << "the phrase raised no voice";
    return Difference::between(made, expected);
}

TEST(ChainContract, TheProcessorFollowsTheChainOfModelsAndDecidesTheSameNotes)
{
    Worst worst("whole chain");
    // Sampled (under the sanitizers), the mixed block pattern alone: it
    // holds every path of the frame's block loop.
    const auto patterns = tableRows({ std::vector<int> { 64 }, std::vector<int> { 256 }, kBlockPatterns.back() },
                                    { kBlockPatterns.back() });
    for (const auto& c : kCases)
        for (const auto& pattern : patterns)
        {
            const auto where = caseName(c.what, ", ", c.rate, " Hz, ", name(c.input), ", ", describe(pattern));
            SCOPED_TRACE(where);
            const auto d = run(c, pattern);
            worst.note(d, c.tolerance, where);
            EXPECT_TRUE(withinContract(d, c.tolerance, kGuard));
        }
}

// Each row's tolerance is tight enough to see the whole sound 0.1 % too loud
// (an output gain or a mix off by that much).
TEST(ChainContract, AChainOffByATenthOfAPercentFailsEveryRow)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(breaksContract(run(c, kBlockPatterns.back(), kOffByATenthOfAPercent), c.tolerance, kGuard));
    }
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

/** The processor prepared for blocks of up to `announced` samples (which sets
    the length of the stretches it works in), run over `in` in `pattern`;
    with `moving`, the later knobs move halfway. */
Stereo render(const ChainCase& c, const Stereo& in, int announced, const std::vector<int>& pattern, bool moving = false)
{
    OrvantaProcessor processor;
    for (const auto& [id, value] : c.knobs)
        setRaw(processor, id, value);
    processor.prepareToPlay(c.rate, announced);
    // The later knobs move while it plays, so the moves too must not depend
    // on the stretches.
    const int halfway = static_cast<int>(in.size() / 2);
    return runProcessor(processor, in, pattern, [&](int start, int n) {
        if (moving && start < halfway && start + n >= halfway)
            for (const auto& [id, value] : c.later)
                setRaw(processor, id, value);
    });
}

double peakOf(const Stereo& s)
{
    double peak = 0.0;
    for (const auto* channel : { &s.left, &s.right })
        for (const float x : *channel)
            peak = std::max(peak, std::fabs(double(x)));
    return peak;
}

TEST(ChainContract, TheOutputIsTheSameBitsForEveryStretchLengthAndEveryRun)
{
    // The host's blocks decide when a note is taken (once a block), so with
    // notes played they stay fixed here; the stretches the sections work in
    // follow the announced block size and must not change a bit.
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const auto in = phraseThen(c.input, c.rate);
        const auto& pattern = kBlockPatterns.back();
        const auto reference = render(c, in, 4096, pattern, true);
        EXPECT_GT(peakOf(reference), kGuard);
        for (const int announced : { 4096, 1, 3, 64, 97, 512 })
        {
            SCOPED_TRACE(caseName("prepared for blocks of ", announced));
            const auto again = render(c, in, announced, pattern, true);
            EXPECT_TRUE(sameBits(again.left, reference.left));
            EXPECT_TRUE(sameBits(again.right, reference.right));
        }
    }
}

TEST(ChainContract, WithoutANoteTheOutputIsTheSameBitsForEveryHostBlockSize)
{
    // Stereo noise has no pitch, so no block decides a note, and then nothing
    // of the sound may depend on where the host's blocks end.
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const int length = static_cast<int>(1.5 * c.rate);
        Stereo in { std::vector<float>(size_t(length)), std::vector<float>(size_t(length)) };
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-0.7f, 0.7f);
        for (size_t i = 0; i < in.size(); ++i)
        {
            in.left[i] = unit(random);
            in.right[i] = unit(random);
        }
        const auto reference = render(c, in, 256, { 256 });
        EXPECT_GT(peakOf(reference), kGuard);
        for (const auto& pattern : blockPatterns())
        {
            SCOPED_TRACE(describe(pattern));
            OrvantaProcessor processor;
            for (const auto& [id, value] : c.knobs)
                setRaw(processor, id, value);
            processor.prepareToPlay(c.rate, 256);
            const auto again = runProcessor(processor, in, pattern, [&](int, int) {
                ASSERT_EQ(processor.detectedNote.load(), -1) << "noise raised a note";
            });
            EXPECT_TRUE(sameBits(again.left, reference.left));
            EXPECT_TRUE(sameBits(again.right, reference.right));
        }
    }
}
} // namespace
