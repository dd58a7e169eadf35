// The voices and sparkles against their model: the same notes raise the same
// voices, which rise, linger, fall idle and sound the same, over settings,
// sample rates and block sizes.
#include "Contract.h"
#include "LandscapeModel.h"
#include "dsp/LandscapeEngine.h"

#include <gtest/gtest.h>

namespace
{
using namespace orv::test;

// Levels, clocks, random draws and grain timing are the same arithmetic in
// both, so voice states must match exactly; only the sines (one step of the
// last place each, up to 6 voices × 4 partials × 2 oscillators plus 8 grains,
// each scaled by at most 0.5 × 0.22) and the one-pole filters that follow them
// differ. Linear, no loop: the tightest allowance. Measured 1.2e-7 (−138 dBFS).
constexpr double kTolerance = 2.0e-6;
constexpr double kGuard = 0.005;

// The notes played in turn: seven different ones, so a voice is stolen, and
// one again while it still sounds, so it is refreshed.
constexpr int kNotes[] = { 45, 57, 64, 69, 96, 24, 76, 57 };

using Settings = orv::model::LandscapeModel::Settings;

struct Case
{
    double rate;
    Settings settings;
};

const Case kCases[] = {
    { 48000.0, Settings {} },
    { 44100.0, { 1.0f, 0.05f, 0.2f, 20000.0f, 1.0f, 1.0f, 1.0f } }, // fast, bright, crowded with grains
    { 96000.0, { 1.0f, 0.5f, 60.0f, 200.0f, 0.0f, 0.0f, 0.0f } },  // dark and centred, no grains
    { 11025.0, { 1.0f, 0.3f, 2.0f, 4500.0f, 0.5f, 0.7f, 0.9f } },  // high partials above 0.45 of the rate
};

std::string describe(const Case& c)
{
    return caseName(c.rate, " Hz, rise ", c.settings.rise, ", sparkle ", c.settings.sparkle);
}

/** One case against the model, whose output is scaled by `modelGain`. The
    voices' states must match exactly all along. */
Difference run(const Case& c, const std::vector<int>& pattern, float modelGain = 1.0f)
{
    orv::LandscapeEngine engine;
    orv::model::LandscapeModel model;
    engine.prepare(c.rate);
    model.prepare(c.rate);
    // Halfway, with voices sounding, bloom, warmth and evolve move (their
    // glides), and so do rise and sparkle.
    Settings moved = c.settings;
    moved.bloom = 0.5f * c.settings.bloom;
    moved.warmth = c.settings.warmth > 2000.0f ? 900.0f : 9000.0f;
    moved.evolve = 1.0f - c.settings.evolve;
    moved.rise = 2.0f * c.settings.rise;
    moved.sparkle = 1.0f - c.settings.sparkle;
    const int length = static_cast<int>(3.0 * c.rate);
    Stereo made { std::vector<float>(size_t(length)), std::vector<float>(size_t(length)) };
    Stereo expected = made;
    int block = 0, samplesSinceNote = 0; // a note every fifth of a second
    forEachBlock(pattern, length, [&](int start, int n) {
        const auto& s = start < length / 2 ? c.settings : moved;
        engine.set({ s.bloom, s.rise, s.linger, s.warmth, s.evolve, s.spread, s.sparkle });
        model.set(s);
        engine.process({ made.left.data() + start, made.right.data() + start, n });
        for (int i = start; i < start + n; ++i)
        {
            const auto y = model.process();
            expected.left[size_t(i)] = modelGain * y.left;
            expected.right[size_t(i)] = modelGain * y.right;
        }
        // A note at the end of the block in which a fifth of a second has passed.
        samplesSinceNote += n;
        if (samplesSinceNote >= static_cast<int>(0.2 * c.rate))
        {
            samplesSinceNote = 0;
            const int note = kNotes[block++ % 8];
            engine.noteOn(note);
            model.noteOn(note);
        }
        for (size_t k = 0; k < static_cast<size_t>(orv::kVoices); ++k)
        {
            ASSERT_EQ(engine.voices[k].active, model.voices[k].active) << "voice " << k << " at " << start;
            ASSERT_EQ(engine.voices[k].note, model.voices[k].note) << "voice " << k << " at " << start;
            ASSERT_EQ(engine.voices[k].level, model.voices[k].level) << "voice " << k << " at " << start;
        }
        for (size_t j = 0; j < 8; ++j)
            ASSERT_EQ(engine.sparkles[j].active, model.grains[j].active) << "grain " << j << " at " << start;
    });
    return Difference::between(made, expected);
}

TEST(LandscapeContract, FollowsItsModelForEverySettingRateAndBlockSize)
{
    Worst worst("voices and sparkles");
    for (const auto& c : kCases)
        for (const auto& pattern : blockPatterns())
        {
            const auto where = describe(c) + ", " + orv::test::describe(pattern);
            SCOPED_TRACE(where);
            const auto d = run(c, pattern);
            worst.note(d, kTolerance, where);
            EXPECT_TRUE(withinContract(d, kTolerance, kGuard));
        }
}

// The tolerance is tight enough to see voices 0.1 % too loud: every case
// fails with such a model.
TEST(LandscapeContract, AModelOffByATenthOfAPercentFailsIt)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(describe(c));
        EXPECT_TRUE(breaksContract(run(c, kBlockPatterns.back(), kOffByATenthOfAPercent), kTolerance, kGuard));
    }
}
} // namespace
