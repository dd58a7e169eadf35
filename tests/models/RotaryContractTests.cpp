// The rotary speaker against its model over speeds, sample rates, inputs and
// block sizes.
#include "Contract.h"
#include "RotaryModel.h"
#include "dsp/RotaryState.h"

#include <gtest/gtest.h>

namespace
{
using namespace orv::test;

// The rotary is linear in its input and has no loop: its only rounding
// differences come from the sines of the rotor angle (a step of the last
// place), which can tip a read position to the neighbouring float, a step
// of up to 4.9e-4 of a sample in the 96 kHz line (positions up to 4808).
// The interpolated read moves by that fraction of the input's step between
// two neighbouring samples: the tolerance is that share of the input's
// steepness (measured 9.8e-4 for full-scale noise at 96 kHz, whose samples
// step by up to 2), plus a floor for the gains' own rounding.
constexpr double kPerStep = 6.0e-4;
constexpr double kFloor = 1.0e-6;
constexpr double kGuard = 0.1;

struct Case
{
    double rate;
    float speed, laterSpeed; // the speed changes a quarter second in, while the rotor glides
};

const Case kCases[] = {
    { 48000.0, 0.8f, 7.0f },  // the usual slow-to-fast switch
    { 44100.0, 0.0f, 12.0f }, // below and above the held range
    { 96000.0, 8.0f, 0.05f },
    { 8000.0, 3.0f, 3.0f },
};

/** One case against the model, whose output is scaled by `modelGain`; with
    the case's tolerance. */
std::pair<Difference, double> run(const Case& c, Input input, const std::vector<int>& pattern, float modelGain = 1.0f)
{
    SectionAndModel<orv::RotaryState, orv::model::RotaryModel> pair(c.rate, modelGain);
    pair.section.update(c.speed);
    pair.model.update(c.speed);
    const auto in = makeInput(input, c.rate, static_cast<int>(0.6 * c.rate));
    const auto d = compareStereo(pair.section, pair.shown, in, pattern, static_cast<int>(0.25 * c.rate),
                                 [&](orv::RotaryState& r, ScaledModel<orv::model::RotaryModel>& m) {
                                     r.update(c.laterSpeed);
                                     m.model.update(c.laterSpeed);
                                 });
    return { d, kFloor + kPerStep * steepness(in) };
}

TEST(RotaryContract, FollowsItsModelForEverySpeedRateInputAndBlockSize)
{
    Worst worst("rotary");
    for (const auto& c : kCases)
        forEveryInputAndBlockPattern([&](Input input, const std::vector<int>& pattern) {
            const auto where = caseName(c.rate, " Hz, ", c.speed, " then ", c.laterSpeed, " turns/s, ",
                                        name(input), ", ", describe(pattern));
            SCOPED_TRACE(where);
            const auto [d, tolerance] = run(c, input, pattern);
            worst.note(d, tolerance, where);
            EXPECT_TRUE(withinContract(d, tolerance, kGuard));
        });
}

// The tolerances are tight enough to see a rotary 0.1 % too loud: every
// case with the chord fails with such a model.
TEST(RotaryContract, AModelOffByATenthOfAPercentFailsIt)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(caseName(c.rate, " Hz, ", c.speed, " turns/s"));
        const auto [d, tolerance] = run(c, Input::chord, kBlockPatterns.back(), kOffByATenthOfAPercent);
        EXPECT_TRUE(breaksContract(d, tolerance, kGuard));
    }
}
} // namespace
