// The reverb against its model over size, decay, shimmer and freeze, sample
// rates, inputs and block sizes, down to the shortest lines.
#include "Contract.h"
#include "dsp/SampleRates.h"
#include "ReverbModel.h"
#include "dsp/ReverbState.h"

#include <gtest/gtest.h>

namespace
{
using namespace orv::test;

// Four modulated reads (a sine each, as in the rotary: a tipped read position
// is worth up to 2 × 9.8e-4 in the 96 kHz lines for full-scale noise), a
// saturator per line and a loop whose gain reaches 1 when frozen: there a
// difference is never worn away, only darkened by the damping, and every
// later pass adds its own; the shimmer hears it once more an octave up. The
// outputs average two lines, which halves a single read's share. So the
// tolerance is a share of the input's steepness, as for the rotary, plus a
// floor for the loop's own rounding; measured 8.8e-4 for full-scale noise
// (samples stepping by up to 2) at 96 kHz.
constexpr double kPerStep = 1.0e-3;
constexpr double kFloor = 1.0e-5;
constexpr double kGuard = 0.05;

struct Settings
{
    float size, decay, shimmer, freeze;
};

struct Case
{
    double rate;
    Settings first, later; // the settings change a quarter second in, with the tail in the lines
};

const Case kCases[] = {
    { 48000.0, { 1.0f, 1.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 1.0f, 0.0f } },
    { 48000.0, { 0.8f, 0.8f, 0.0f, 0.0f }, { 0.8f, 0.8f, 0.0f, 1.0f } }, // freeze holds the tail
    { 44100.0, { 0.5f, 0.5f, 0.7f, 0.0f }, { 0.0f, 0.5f, 0.7f, 1.0f } }, // frozen shimmer
    { 96000.0, { 0.0f, 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.00005f, 0.0f } },
    { 16000.0, { 0.5f, 0.9f, 0.5f, 0.0f }, { 0.5f, 0.9f, 0.5f, 0.0f } }, // the shifter's shortest buffer
    // The shortest lines: 8 samples, with a modulation of 2.5.
    { 200.0, { 0.0f, 0.9f, 0.0f, 0.0f }, { 0.0f, 0.9f, 0.3f, 0.0f } },
};

using Shown = ScaledModel<orv::model::ReverbModel>;

/** One case against the model, whose output is scaled by `modelGain`; with
    the case's tolerance. */
std::pair<Difference, double> run(const Case& c, Input input, const std::vector<int>& pattern, float modelGain = 1.0f)
{
    SectionAndModel<orv::ReverbState, orv::model::ReverbModel> pair(c.rate, modelGain);
    auto apply = [&](orv::ReverbState& r, Shown& m, const Settings& s) {
        r.update({ s.size, s.decay, s.shimmer, s.freeze });
        m.model.update(s.size, s.decay, s.shimmer, s.freeze);
    };
    apply(pair.section, pair.shown, c.first);
    const double seconds = c.rate < 1000.0 ? 20.0 : 1.0;
    const auto in = makeInput(input, c.rate, static_cast<int>(seconds * c.rate));
    const auto d = compareStereo(pair.section, pair.shown, in, pattern, static_cast<int>(0.25 * c.rate),
                                 [&](orv::ReverbState& r, Shown& m) { apply(r, m, c.later); });
    return { d, kFloor + kPerStep * steepness(in) };
}

std::string describe(const Case& c)
{
    return caseName(c.rate, " Hz, size ", c.first.size, ", decay ", c.first.decay, ", shimmer ", c.first.shimmer,
                    " then freeze ", c.later.freeze);
}

TEST(ReverbContract, FollowsItsModelForEverySettingRateInputAndBlockSize)
{
    Worst worst("reverb");
    for (const auto& c : kCases)
        forEveryInputAndBlockPattern([&](Input input, const std::vector<int>& pattern) {
            const auto where = describe(c) + ", " + name(input) + ", " + orv::test::describe(pattern);
            SCOPED_TRACE(where);
            const auto [d, tolerance] = run(c, input, pattern);
            worst.note(d, tolerance, where);
            EXPECT_TRUE(withinContract(d, tolerance, kGuard));
        });
}

// The tolerances are tight enough to see a reverb 0.1 % too loud: every
// case at an audio rate, played by the chord, fails with such a model. (At
// the 200 Hz lines, there for their shortest length alone, the chord is as steep as noise, and a tolerance in
// proportion to the input's steepness is wider than 0.1 % of the sound.)
TEST(ReverbContract, AModelOffByATenthOfAPercentFailsIt)
{
    for (const auto& c : kCases)
    {
        if (c.rate < orv::kLowestSampleRate)
            continue;
        SCOPED_TRACE(describe(c));
        const auto [d, tolerance] = run(c, Input::chord, kBlockPatterns.back(), kOffByATenthOfAPercent);
        EXPECT_TRUE(breaksContract(d, tolerance, kGuard));
    }
}
} // namespace
