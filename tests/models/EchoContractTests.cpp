// The drum echo against its model over times, synchronisation, sustain,
// heads, tone, sample rates, inputs and block sizes, down to the shortest
// loop delay.
#include "Contract.h"
#include "dsp/SampleRates.h"
#include "EchoModel.h"
#include "dsp/EchoState.h"

#include <gtest/gtest.h>

namespace
{
using namespace orv::test;

// The heads' reads carry the rotary's kind of rounding: the wow's sine can
// tip a read position to the neighbouring float, and positions run up to the
// drum's length (5.2 s), where a float's step is 1/64 of a sample at 48 kHz:
// one such tip moves a head by that share of the input's step between
// neighbouring samples. The feedback loop then passes it round again through
// the tone filter and the saturator (which only narrows it) at up to 0.95 a
// pass. Measured 4.8e-3 for full-scale noise (samples stepping by up to 2)
// at a 60 ms spacing and sustain 0.95. The widest allowance: a long line,
// read at a fractional place, with feedback.
constexpr double kPerStep = 4.0e-3;
constexpr double kFloor = 1.0e-5;
constexpr double kGuard = 0.05;

struct Settings
{
    float time, sync, division, sustain, heads, tone;
    double tempo;
};

using Shown = ScaledModel<orv::model::EchoModel>;

void apply(orv::EchoState& echo, Shown& shown, const Settings& s)
{
    echo.update({ s.time, s.sync, s.division, s.sustain, s.heads, s.tone, s.tempo });
    shown.model.update(s.time, s.sync, s.division, s.sustain, s.heads, s.tone, s.tempo);
}

struct Case
{
    double rate;
    Settings first, later; // the settings change a quarter second in, with repeats in the drum
    double seconds;
};

const Case kCases[] = {
    { 48000.0, { 60.0f, 0.0f, 2.0f, 0.95f, 4.0f, 0.0f, 120.0 }, { 90.0f, 0.0f, 2.0f, 0.95f, 4.0f, 1.0f, 120.0 }, 1.2 },
    { 44100.0, { 310.0f, 0.0f, 2.0f, 0.5f, 1.0f, 1.0f, 120.0 }, { 310.0f, 1.0f, 0.0f, 0.7f, 3.0f, 0.5f, 300.0 }, 1.2 },
    { 96000.0, { 40.0f, 1.0f, 4.0f, 0.0f, 2.0f, 0.3f, 900.0 }, { 40.0f, 1.0f, 1.0f, 0.9f, 4.0f, 0.3f, 10.0 }, 1.0 },
    // The shortest loop delays: 480 samples at 8 kHz, and a drum of only
    // 528 samples at 100 Hz, whose spacing stops at 125.7.
    { 8000.0, { 20.0f, 0.0f, 2.0f, 0.95f, 4.0f, 0.5f, 120.0 }, { 20.0f, 0.0f, 2.0f, 0.95f, 2.0f, 0.0f, 120.0 }, 2.0 },
    { 100.0, { 60.0f, 0.0f, 2.0f, 0.95f, 4.0f, 0.5f, 120.0 }, { 60.0f, 0.0f, 2.0f, 0.95f, 4.0f, 0.5f, 120.0 }, 30.0 },
};

/** One case against the model, whose output is scaled by `modelGain`; with
    the case's tolerance. */
std::pair<Difference, double> run(const Case& c, Input input, const std::vector<int>& pattern, float modelGain = 1.0f)
{
    SectionAndModel<orv::EchoState, orv::model::EchoModel> pair(c.rate, modelGain);
    apply(pair.section, pair.shown, c.first);
    const auto in = makeInput(input, c.rate, static_cast<int>(c.seconds * c.rate));
    const auto d = compareStereo(pair.section, pair.shown, in, pattern, static_cast<int>(0.25 * c.rate),
                                 [&](orv::EchoState& e, Shown& m) { apply(e, m, c.later); });
    return { d, kFloor + kPerStep * steepness(in) };
}

TEST(EchoContract, FollowsItsModelForEverySettingRateInputAndBlockSize)
{
    Worst worst("echo");
    for (const auto& c : kCases)
        forEveryInputAndBlockPattern([&](Input input, const std::vector<int>& pattern) {
            const auto where = caseName(c.rate, " Hz, echoTime ", c.first.time, ", sustain ", c.first.sustain,
                                        ", ", name(input), ", ", describe(pattern));
            SCOPED_TRACE(where);
            const auto [d, tolerance] = run(c, input, pattern);
            worst.note(d, tolerance, where);
            EXPECT_TRUE(withinContract(d, tolerance, kGuard));
        });
}

// The tolerances are tight enough to see an echo 0.1 % too loud: every
// case at an audio rate, played by the chord, fails with such a model. (At
// the 100 Hz drum, there for its shortest spacing alone, the chord is as steep as noise, and a tolerance in
// proportion to the input's steepness is wider than 0.1 % of the sound.)
TEST(EchoContract, AModelOffByATenthOfAPercentFailsIt)
{
    for (const auto& c : kCases)
    {
        if (c.rate < orv::kLowestSampleRate)
            continue;
        SCOPED_TRACE(caseName(c.rate, " Hz, echoTime ", c.first.time, ", sustain ", c.first.sustain));
        const auto [d, tolerance] = run(c, Input::chord, kBlockPatterns.back(), kOffByATenthOfAPercent);
        EXPECT_TRUE(breaksContract(d, tolerance, kGuard));
    }
}
} // namespace
