/*
 * Plays the landscape engine sample by sample and, in a second group of tests, the whole processor
 * block by block. The engine tests start voices with noteOn, let time pass with process and read
 * the engine's own fields between calls, such as levels, births, the clock, the grain countdown
 * and the random state. Their fixture prepares the engine before each test, and tests that loop
 * over cases prepare it again so that no voice or grain carries over. The processor tests feed
 * audio through processBlock and then read the values published for the editor, so a voice there
 * appears only once its note has been detected.
 */
#include "ProcessorTestUtils.h"
#include "dsp/InputFollower.h"
#include "TestSignals.h"
#include "dsp/LandscapeEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using orv::LandParams;
using orv::LandscapeEngine;

constexpr double kRate = 48000.0;
constexpr int64_t kHold = 16800; // 0.35 s at 48 kHz

// Leaves the other settings at their defaults. With sparkle at 0 no grains sound, so what is heard
// comes from the voices alone.
LandParams withSparkle(float sparkle)
{
    LandParams p;
    p.sparkle = sparkle;
    return p;
}

// Starts each test with an engine prepared at 48 kHz and without voices, so the first note lands
// in voice 0, which many tests read directly.
class Landscape : public ::testing::Test
{
protected:
    LandscapeEngine engine;

    void SetUp() override { engine.prepare(kRate); }

    /** Renders n samples and returns the left channel. */
    std::vector<float> render(int64_t n)
    {
        std::vector<float> out(static_cast<size_t>(n));
        for (auto& x : out)
            x = engine.process().left;
        return out;
    }

    // Counts lingering voices too, since a voice stays active until its level has fallen below the
    // idle limit.
    int activeVoices() const
    {
        int count = 0;
        for (const auto& v : engine.voices)
            count += v.active ? 1 : 0;
        return count;
    }
};

TEST_F(Landscape, HeldNoteRisesThenLingersOutAfterItsLastConfirmation)
{
    LandParams p = withSparkle(0.0f);
    p.rise = 0.5f;
    p.linger = 2.0f;
    engine.set(p);

    // A held note is confirmed once per block; the level only ever rises.
    float previous = 0.0f;
    for (int block = 0; block < 375; ++block) // 2 s of 256-sample blocks
    {
        // Confirms the same note again, which renews its hold of 16800 samples. Blocks of 256 come
        // far sooner than that, so the voice does not start to linger inside this loop.
        engine.noteOn(64);
        for (int i = 0; i < 256; ++i)
        {
            engine.process();
            ASSERT_GE(engine.voices[0].level, previous);
            previous = engine.voices[0].level;
        }
    }
    // The level nears 1 exponentially with the rise as its time constant: after 2 s at 0.5 s that
    // is 1 - e^-4, about 0.982.
    EXPECT_NEAR(previous, 1.0f - std::exp(-2.0f / 0.5f), 0.01f);

    // After the last confirmation it keeps rising for exactly the hold time...
    const int64_t lastConfirmation = engine.clock;
    // Confirmed at the very clock value just stored, so the hold is counted from there and not
    // from the start of the last block.
    engine.noteOn(64);
    // Stops 16799 samples after the confirmation. The single call further down reaches 16800 and
    // is the first that must lower the level.
    while (engine.clock - lastConfirmation < kHold - 1)
        engine.process();
    const float peak = engine.voices[0].level;
    EXPECT_GT(peak, previous);
    engine.process();
    EXPECT_LT(engine.voices[0].level, peak);

    // ...then decays with the linger time and goes idle below 1e-4.
    const int64_t lingerStart = engine.clock;
    float lastLevel = peak;
    // Stores the level before each step, so afterwards lastLevel is the last one that kept the
    // voice alive and the voice itself holds the one that ended it. The two must lie on either
    // side of 1e-4.
    while (engine.voices[0].active)
    {
        lastLevel = engine.voices[0].level;
        engine.process();
    }
    EXPECT_GE(lastLevel, 1e-4f);
    EXPECT_LT(engine.voices[0].level, 1e-4f);
    const double lingered = double(engine.clock - lingerStart) / kRate;
    // An exponential fall from the peak to 1e-4 takes linger × ln(peak / 1e-4). With a peak near
    // 0.99 that is about 2 × 9.2 = 18.4 s, and the 1% allowed is about 0.18 s.
    const double expectedLinger = 2.0 * std::log(peak / 1e-4); // about 9.2 time constants
    EXPECT_NEAR(lingered, expectedLinger, 0.01 * expectedLinger);

    // An idle voice adds nothing.
    for (float x : render(4800))
        ASSERT_EQ(x, 0.0f);
}

TEST_F(Landscape, RepeatedNoteRefreshesItsVoice)
{
    engine.set(withSparkle(0.0f));
    engine.noteOn(60);
    // Goes one second past the end of the hold, so the level read next is a falling one.
    render(kHold + 48000); // lingering by now
    const float lingering = engine.voices[0].level;
    const float driftRate = engine.voices[0].driftIncrements[0];

    engine.noteOn(60);
    EXPECT_EQ(activeVoices(), 1);
    // A refresh also renews the birth, which makes the voice the youngest when a later note needs
    // one to steal.
    EXPECT_EQ(engine.voices[0].birth, engine.clock);
    EXPECT_EQ(engine.voices[0].driftIncrements[0], driftRate) << "a refresh draws nothing";
    render(4800);
    EXPECT_GT(engine.voices[0].level, lingering) << "rising again";
    EXPECT_EQ(activeVoices(), 1);
}

TEST_F(Landscape, SeventhNoteStealsTheOldestBirth)
{
    // `stolen` is the index of the voice that the seventh note must take, and `sameClock` starts
    // all six notes without a sample between them.
    struct Case { const char* name; std::vector<int> refreshAfterwards; bool sameClock; int stolen; };
    for (const auto& c : { Case { "first started", {}, false, 0 },
                           Case { "refreshed voices are younger", { 48, 49 }, false, 2 },
                           Case { "ties go to the lowest index", {}, true, 0 } })
    {
        SCOPED_TRACE(c.name);
        engine.prepare(kRate);
        for (int k = 0; k < 6; ++k)
        {
            // Notes 48 to 53 fill voices 0 to 5 in order, so a note's index is also its voice's.
            // Rendering in between sets the births 100 samples apart.
            engine.noteOn(48 + k);
            if (! c.sameClock)
                render(100);
        }
        // Refreshing 48 and 49 gives voices 0 and 1 newer births than the rest, which leaves voice
        // 2 as the oldest.
        for (int note : c.refreshAfterwards)
        {
            engine.noteOn(note);
            render(100);
        }
        // A copy, not a reference: the next note overwrites this voice, and its earlier level and
        // phase are needed for comparison.
        const auto before = engine.voices[static_cast<size_t>(c.stolen)];

        engine.noteOn(90);
        const auto& stolen = engine.voices[static_cast<size_t>(c.stolen)];
        EXPECT_EQ(activeVoices(), 6);
        EXPECT_EQ(stolen.note, 90);
        EXPECT_EQ(stolen.birth, engine.clock);
        // Note 90 lies 21 semitones above note 69 at 440 Hz, which gives about 1480 Hz.
        EXPECT_FLOAT_EQ(stolen.frequency, 440.0f * std::pow(2.0f, 21.0f / 12.0f));
        // Starting again from level 0, or from another phase, would put a step into the sound that
        // is still playing.
        EXPECT_EQ(stolen.level, before.level) << "a stolen voice glides on from its level";
        EXPECT_EQ(stolen.phases[0][0], before.phases[0][0]);
    }
}

TEST_F(Landscape, VoicesSitAtTheirPlacesScaledBySpread)
{
    // Places run from -1, left, to 1, right. They come in mirrored pairs that move outwards, so a
    // few voices are already balanced around the centre.
    const float places[6] = { -0.35f, 0.35f, -0.53f, 0.53f, -0.71f, 0.71f };
    for (const float spread : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE(spread);
        LandParams p;
        p.spread = spread;
        engine.prepare(kRate);
        engine.set(p);
        for (int k = 0; k < 6; ++k)
            engine.noteOn(50 + k);
        for (size_t k = 0; k < 6; ++k)
        {
            // Maps the place to an angle from 0 to π/2, whose cosine and sine are the gains, so
            // their squares add up to 1. At spread 1 voice 0 has 0.5 × -0.35 + 0.5 = 0.325, an
            // angle of about 0.51 and gains of about 0.872 and 0.489.
            const double angle = (0.5 * places[k] * spread + 0.5) * M_PI / 2.0;
            EXPECT_NEAR(engine.voices[k].gainL, std::cos(angle), 1e-6) << k;
            EXPECT_NEAR(engine.voices[k].gainR, std::sin(angle), 1e-6) << k;
        }
    }
    // Spread 0: everything in the centre.
    engine.prepare(kRate);
    LandParams centre;
    centre.spread = 0.0f;
    engine.set(centre);
    engine.noteOn(40);
    EXPECT_NEAR(engine.voices[0].gainL, 0.7071f, 1e-4f);
    EXPECT_NEAR(engine.voices[0].gainR, 0.7071f, 1e-4f);
}

TEST_F(Landscape, PartialsAboveTheAliasingLimitAreSkipped)
{
    // `partials` is how many of the four stay below 0.45 of the rate. At 4000 Hz the limit is 1800
    // Hz, so even the fundamental of note 96 is left out.
    struct Case { double rate; int note; int partials; };
    // Note 96 is 2093 Hz: 4 × 2093 < 0.45 × 44100, but only 2 × 2093 < 0.45 × 11025.
    for (const auto& c : { Case { 44100.0, 96, 4 }, Case { 11025.0, 96, 2 }, Case { 48000.0, 69, 4 },
                           Case { 4000.0, 96, 0 } })
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, note " << c.note);
        engine.prepare(c.rate);
        engine.set(withSparkle(0.0f));
        engine.noteOn(c.note);
        // Sums magnitudes, because positive and negative samples would cancel in a plain sum.
        float energy = 0.0f;
        for (int i = 0; i < 1000; ++i)
            energy += std::fabs(engine.process().left);
        for (int h = 0; h < 4; ++h)
        {
            // A skipped partial's phases are never advanced from 0.
            EXPECT_EQ(engine.voices[0].phases[h][0] > 0.0f, h < c.partials) << "partial " << h + 1;
            EXPECT_EQ(engine.voices[0].driftPhases[h] > 0.0f, h < c.partials) << "partial " << h + 1;
        }
        // With no partial left the voice has to be exactly silent. With at least one it must be
        // heard.
        EXPECT_EQ(energy > 0.0f, c.partials > 0);
    }
}

TEST_F(Landscape, WarmthReachesSoundingVoicesAtTheNextSet)
{
    // The note starts before the setting is changed, since this is about a voice that already
    // sounds.
    engine.noteOn(60);
    LandParams p;
    p.warmth = 800.0f;
    engine.set(p);
    // The filter's gain is about -3 dB at its cutoff, so measuring at 800 Hz shows that the new
    // warmth reached it.
    EXPECT_NEAR(orv::test::gainDbAt(engine.voices[0].tone, 48000.0, 800.0), -3.0, 0.3);
    EXPECT_EQ(engine.voices[1].tone.coefficient, 0.0f) << "idle voices wait for their next start";
}

TEST_F(Landscape, BloomZeroIsSilentWhileVoicesAndGrainsRun)
{
    LandParams p = withSparkle(1.0f);
    p.bloom = 0.0f;
    p.rise = 0.3f;
    // This is the first setting after prepare, so bloom is 0 from the first sample. A glide down
    // to 0 would let some sound through and fail the exact comparison.
    engine.set(p);
    bool grains = false;
    // 200 blocks are about 1.07 s, well past the first grain attempt at half a second.
    for (int block = 0; block < 200; ++block)
    {
        engine.noteOn(57);
        engine.noteOn(64);
        for (int i = 0; i < 256; ++i)
        {
            const auto out = engine.process();
            ASSERT_EQ(out.left, 0.0f);
            ASSERT_EQ(out.right, 0.0f);
            for (const auto& s : engine.sparkles)
                grains = grains || s.active;
        }
    }
    // Shows that bloom caused the silence: the voice has risen and at least one grain has run
    // meanwhile.
    EXPECT_GT(engine.voices[0].level, 0.5f);
    EXPECT_TRUE(grains);
}

TEST_F(Landscape, NoSparklesWhileSparkleIsOff)
{
    // 0.001 is tested beside 0 because a setting this small has to count as off too.
    for (const float sparkle : { 0.0f, 0.001f })
    {
        SCOPED_TRACE(sparkle);
        engine.prepare(kRate);
        LandParams p = withSparkle(sparkle);
        p.rise = 0.3f;
        engine.set(p);
        engine.noteOn(57);
        // Taken after the note has started, because a new voice draws its drift rates. The
        // repeated notes below only refresh it and must leave the random state alone.
        const int64_t countdown = engine.sparkleCountdown;
        const uint32_t rng = engine.rngState.state;
        for (int block = 0; block < 400; ++block)
        {
            engine.noteOn(57);
            render(256);
            for (const auto& s : engine.sparkles)
                ASSERT_FALSE(s.active);
        }
        EXPECT_EQ(engine.sparkleCountdown, countdown) << "the countdown stands still";
        EXPECT_EQ(engine.rngState.state, rng);
    }
}

// A voice's partials drift at rates of their own, and the first grain, half a
// second in, is drawn from the one loud voice: an octave or an octave and a
// fifth above it, quieter than it, lasting 0.12 to 0.37 s, somewhere across
// the stereo field; the next attempt comes 0.04 to 0.12 s later at full
// sparkle. (The order of the draws is the model's: the landscape contract
// holds the grains to it sample for sample.)
TEST_F(Landscape, AGrainTakesItsPitchLevelLengthAndPlaceFromTheLoudVoice)
{
    LandParams p = withSparkle(1.0f);
    // A rise of 0.3 s brings the voice to about 0.69 by the end of its 0.35 s hold, loud enough to
    // give a grain at the first attempt.
    p.rise = 0.3f;
    engine.set(p);
    engine.noteOn(57); // 220 Hz
    const auto& voice = engine.voices[0];
    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE(j);
        // Turns radians per sample into Hz. The allowed range moves up by 0.03 Hz a partial, from
        // 0.05 to 0.10 Hz for the first to 0.14 to 0.19 Hz for the fourth.
        const float hertz = voice.driftIncrements[j] * 48000.0f / orv::kTwoPi;
        EXPECT_GE(hertz, 0.05f + 0.03f * float(j) - 1e-6f);
        EXPECT_LE(hertz, 0.10f + 0.03f * float(j) + 1e-6f);
    }
    EXPECT_NE(voice.driftIncrements[0], voice.driftIncrements[1]);

    // One sample short of half a second, so the next call is the one that makes the attempt.
    render(23999);
    EXPECT_EQ(engine.sparkleCountdown, 1);
    EXPECT_FALSE(engine.sparkles[0].active);
    const auto attempt = engine.process();
    const auto& grain = engine.sparkles[0];
    ASSERT_TRUE(grain.active);
    EXPECT_EQ(grain.age, 1) << "heard in the sample that starts it";
    EXPECT_NE(attempt.left, 0.0f);

    // The voice is at 220 Hz, so an octave up is 440 Hz and an octave and a fifth is three times
    // 220, or 660 Hz.
    EXPECT_TRUE(juce::exactlyEqual(grain.frequency, 440.0f) || juce::exactlyEqual(grain.frequency, 660.0f))
        << grain.frequency;
    // The amplitude follows the level of the voice at the attempt: between 0.096 and 0.16 times
    // it.
    EXPECT_GE(grain.amplitude, 0.6f * 0.16f * voice.level - 1e-7f);
    EXPECT_LE(grain.amplitude, 0.16f * voice.level + 1e-7f);
    EXPECT_GE(grain.duration, int64_t(0.12 * kRate));
    EXPECT_LE(grain.duration, int64_t(0.37 * kRate));
    // Equal-power placement within 0.9 of either side.
    EXPECT_NEAR(grain.gainL * grain.gainL + grain.gainR * grain.gainR, 1.0f, 1e-5f);
    // The smaller gain at a place of 0.9, about 0.078. Left and right mirror each other, so
    // checking the smaller of the two gains covers both sides.
    const float edge = std::cos((0.5f * 0.9f + 0.5f) * orv::kTwoPi / 4.0f);
    EXPECT_GE(std::min(grain.gainL, grain.gainR), edge - 1e-6f);
    // The new countdown lies between 1920 and 5760 samples, with one sample of room at either end
    // for rounding.
    EXPECT_GE(engine.sparkleCountdown, int64_t(0.04 * kRate) - 1);
    EXPECT_LE(engine.sparkleCountdown, int64_t(0.12 * kRate) + 1);

    // A grain plays for its duration and then leaves its slot.
    render(grain.duration - 1);
    EXPECT_FALSE(engine.sparkles[0].active);
}

TEST_F(Landscape, AttemptsWithoutALoudVoiceOnlyRedrawTheCountdown)
{
    engine.set(withSparkle(1.0f));
    // After half a second the level could at most be 1 - e^-0.25, about 0.22, but the rise ends
    // with the hold at 0.35 s, near 0.16.
    engine.noteOn(57); // default rise of 2 s: still below 0.2 at the first attempt
    // Stored after noteOn, so the draws for the voice's drift do not count as a change.
    const auto before = engine.rngState.state;
    render(24000);
    for (const auto& s : engine.sparkles)
        EXPECT_FALSE(s.active);
    EXPECT_NE(engine.rngState.state, before) << "the countdown is drawn anew";
    // These are 0.04 and 0.12 s at 48 kHz, the same range that follows a successful attempt at
    // full sparkle.
    EXPECT_GE(engine.sparkleCountdown, 1920);
    EXPECT_LE(engine.sparkleCountdown, 5760);
}

TEST_F(Landscape, SameInputAfterPrepareGivesTheSameLandscape)
{
    auto play = [this]
    {
        // Has to bring back the random state, clock, phases and voices alike. Anything left over
        // from the first run would make the second differ.
        engine.prepare(kRate);
        LandParams p = withSparkle(1.0f);
        p.rise = 0.3f;
        engine.set(p);
        std::vector<float> out;
        const int notes[] = { 40, 47, 52, 55, 59, 64, 69, 40 };
        for (int block = 0; block < 800; ++block)
        {
            // Each note is confirmed for 50 blocks, so the list is played twice. It has seven
            // different notes for six voices, which lets stealing take part in the comparison.
            engine.noteOn(notes[(block / 50) % 8]);
            for (int i = 0; i < 256; ++i)
            {
                const auto s = engine.process();
                out.push_back(s.left);
                out.push_back(s.right);
            }
        }
        return out;
    };
    const auto first = play();
    const auto second = play();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << i;

    float peak = 0.0f;
    for (float x : first)
        peak = std::max(peak, std::fabs(x));
    // Two silent runs would be equal as well, so the result must also be loud enough to mean
    // something.
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 0.6f * 6 * 0.56f);
}
// The landscape seen from the processor: what the editor is shown after each block.
class LandscapeInProcessor : public ::testing::Test
{
protected:
    OrvantaProcessor processor;
    juce::MidiBuffer midi;

    /** Plays `signal` on both channels in blocks, calling check(blockIndex, buffer) after each. */
    template <typename Check>
    void play(const std::vector<float>& signal, int blockSize, Check&& check)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        int block = 0;
        // Only whole blocks are played, and a shorter rest is dropped: 48000 samples in blocks of
        // 256 make 187 blocks, leaving 128 samples unplayed.
        for (size_t start = 0; start + size_t(blockSize) <= signal.size(); start += size_t(blockSize), ++block)
        {
            // The processor writes its output into the same buffer, so both channels are filled
            // anew for every block.
            buffer.copyFrom(0, 0, signal.data() + start, blockSize);
            buffer.copyFrom(1, 0, signal.data() + start, blockSize);
            processor.processBlock(buffer, midi);
            check(block, buffer);
        }
    }
};

TEST_F(LandscapeInProcessor, PublishesVoicesDetectionAndActivityAfterEveryBlock)
{
    orv::test::setRaw(processor, "wind", 0.5f);
    processor.prepareToPlay(kRate, 256);
    // A second follower hears the same samples, so its envelope gives the exact value the
    // processor should publish.
    orv::InputFollower follower;
    follower.prepare(kRate);

    const auto tone = orv::test::sine(kRate, 440.0f, 0.5f, 48000);
    float previousLevel = 0.0f;
    play(tone, 256, [&](int block, const juce::AudioBuffer<float>&)
    {
        for (int i = 0; i < 256; ++i)
            follower.process(tone[size_t(block * 256 + i)]);
        // Activity is full once the envelope reaches 0.125, and louder input is held at 1.
        const float activity = std::min(1.0f, 8.0f * follower.envelope);
        EXPECT_EQ(processor.inputActivity.load(), activity) << block;
        EXPECT_EQ(processor.windActivity.load(), activity * orv::test::getRaw(processor, "wind")) << block;
        EXPECT_GT(processor.outputPeak.load(), 0.0f) << block;

        // The note is confirmed in the third block that sees it; until then
        // nothing is shown.
        const bool confirmed = block >= 2;
        EXPECT_EQ(processor.detectedNote.load(), confirmed ? 69 : -1) << block;
        EXPECT_EQ(processor.voiceNotes[0].load(), confirmed ? 69 : -1) << block;
        // The voice starts after the block's last sample, so its level shows from the next block on.
        if (block >= 3)
        {
            // Strictly greater, so block 3 must already rise above the 0 shown in block 2.
            EXPECT_GT(processor.voiceLevels[0].load(), previousLevel) << block;
        }
        else
        {
            EXPECT_EQ(processor.voiceLevels[0].load(), 0.0f) << block;
        }
        previousLevel = processor.voiceLevels[0].load();
        for (size_t k = 1; k < 6; ++k)
        {
            EXPECT_EQ(processor.voiceNotes[k].load(), -1);
            EXPECT_EQ(processor.voiceLevels[k].load(), 0.0f);
        }
    });

    // Once the guitar stops, nothing is detected any more, but the voice lingers on screen.
    play(std::vector<float>(24000, 0.0f), 256, [&](int block, const juce::AudioBuffer<float>&)
    {
        // Leaves the first 12 blocks, 64 ms, for the detection to let go of the note.
        if (block < 12)
            return;
        EXPECT_EQ(processor.detectedNote.load(), -1) << block;
        EXPECT_EQ(processor.voiceNotes[0].load(), 69) << block;
        EXPECT_GT(processor.voiceLevels[0].load(), 0.1f) << block;
    });
}

TEST_F(LandscapeInProcessor, IdleVoiceIsShownEmpty)
{
    // A short note rises only while it is confirmed and for 0.35 s after (to a
    // few hundredths with the slowest rise), then lingers out well within 14 s.
    orv::test::setRaw(processor, "rise", 8.0f);
    // With a rise of 8 s the level gets to about 0.043 in 0.35 s. Falling from there to 1e-4 takes
    // 2 × ln(430), about 12 s, so the voice is still shown at 10 s and gone by 14 s.
    orv::test::setRaw(processor, "linger", 2.0f);
    processor.prepareToPlay(kRate, 1024);

    // Three blocks are just enough for the note to be confirmed. A longer tone would raise the
    // level and lengthen the lingering.
    auto tone = orv::test::sine(kRate, 440.0f, 0.5f, 3 * 256);
    tone.resize(size_t(kRate) * 14, 0.0f);
    std::vector<int> shownNotes;
    play(tone, 256, [&](int, const juce::AudioBuffer<float>&) { shownNotes.push_back(processor.voiceNotes[0].load()); });

    EXPECT_EQ(shownNotes[2], 69);
    // 10 s is block 1875.
    EXPECT_EQ(shownNotes[size_t(10 * kRate / 256)], 69) << "still lingering after 10 s";
    EXPECT_EQ(shownNotes.back(), -1);
    EXPECT_EQ(processor.voiceLevels[0].load(), 0.0f);
}

TEST_F(LandscapeInProcessor, EmptyBufferPublishesNothing)
{
    processor.prepareToPlay(kRate, 256);
    // Marker values that differ from each other, so a block that published anything would
    // overwrite them visibly.
    processor.voiceLevels[3].store(0.5f);
    processor.voiceNotes[3].store(77);
    processor.detectedNote.store(77);
    processor.inputActivity.store(0.25f);
    processor.windActivity.store(0.125f);
    processor.outputPeak.store(0.75f);

    // The buffer can be empty in two ways, no samples or no channels, and both must leave the
    // shown values alone.
    for (const auto& [channels, samples] : { std::pair { 2, 0 }, std::pair { 0, 256 } })
    {
        juce::AudioBuffer<float> empty(channels, samples);
        processor.processBlock(empty, midi);
        EXPECT_EQ(processor.voiceLevels[3].load(), 0.5f);
        EXPECT_EQ(processor.voiceNotes[3].load(), 77);
        EXPECT_EQ(processor.detectedNote.load(), 77);
        EXPECT_EQ(processor.inputActivity.load(), 0.25f);
        EXPECT_EQ(processor.windActivity.load(), 0.125f);
        EXPECT_EQ(processor.outputPeak.load(), 0.75f);
    }
}

TEST_F(LandscapeInProcessor, BloomZeroHidesTheSoundButNotTheVoices)
{
    // Only the landscape reaches the output: no guitar, no wind, no reverb,
    // full mix, so the dry input cancels exactly.
    for (const float bloom : { 0.0f, 0.6f })
    {
        SCOPED_TRACE(bloom);
        // A new processor for each bloom, so no voice or tail from the first pass reaches the
        // second.
        OrvantaProcessor p;
        for (const auto& [id, value] : { std::pair { "bloom", bloom }, { "guitarLvl", 0.0f }, { "wind", 0.0f },
                                         { "revMix", 0.0f }, { "mix", 1.0f }, { "sparkle", 1.0f } })
            orv::test::setRaw(p, id, value);
        p.prepareToPlay(kRate, 512);

        const auto tone = orv::test::sine(kRate, 220.0f, 0.5f, 96000);
        const auto out = orv::test::processStereo(p, orv::test::dualMono(tone), 512);
        float loudest = 0.0f;
        for (size_t i = 4096; i < out.left.size(); ++i)
            loudest = std::max({ loudest, std::fabs(out.left[i]), std::fabs(out.right[i]) });

        // Compared with exactly 0: at bloom 0 nothing may remain, while at 0.6 the same set-up
        // must be heard, which proves that the landscape does reach the output.
        EXPECT_EQ(loudest > 0.0f, bloom > 0.0f);
        // 220 Hz is an octave below note 69, so note 57. It must be shown at both blooms, even
        // when nothing is heard.
        EXPECT_EQ(p.voiceNotes[0].load(), 57);
        EXPECT_GT(p.voiceLevels[0].load(), 0.3f);
    }
}
} // namespace
