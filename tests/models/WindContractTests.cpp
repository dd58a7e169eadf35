// The wind against its model over wind, turbulence, sample rates, playing
// levels and block sizes.
#include "Contract.h"
#include "WindModel.h"
#include "dsp/Atmosphere.h"
#include "dsp/InputFollower.h"

#include <gtest/gtest.h>

namespace
{
using namespace orv::test;

// The noise and the smoothed level are the same numbers in both; the band
// centres differ by the sweep's sine and the prewarping tangent (a few steps
// of the last place each), and the filters are stable and lightly damped,
// so a coefficient difference changes the output by about as much, relative
// to a band that peaks near 1: linear in the signal, but retuned every
// sample.
// Measured 1.3e-6 (−118 dBFS, at 4 kHz where the sweep reaches the ceiling).
constexpr double kTolerance = 1.0e-5;
constexpr double kGuard = 0.01;

/** The playing level the frame hands to the wind for an input. */
std::vector<float> activityOf(const Stereo& in, double rate)
{
    orv::InputFollower follower;
    follower.prepare(rate);
    std::vector<float> activity(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        follower.process(0.5f * (in.left[i] + in.right[i]));
        activity[i] = follower.activity();
    }
    return activity;
}

struct Case
{
    double rate;
    float wind, turbulence, laterTurbulence;
};

const Case kCases[] = {
    { 48000.0, 0.25f, 0.4f, 0.4f },
    { 44100.0, 1.0f, 1.0f, 0.0f },
    { 96000.0, 0.6f, 0.0f, 1.0f },
    // At 4 kHz the full sweep meets the ceiling of 0.49 of the rate.
    { 4000.0, 1.0f, 1.0f, 1.0f },
};

/** One case against the model, whose output is scaled by `modelGain`. */
Difference run(const Case& c, Input input, const std::vector<int>& pattern, float modelGain = 1.0f)
{
    orv::Atmosphere wind;
    orv::model::WindModel model;
    wind.prepare(c.rate);
    model.prepare(c.rate);
    wind.update(c.wind, c.turbulence);
    model.update(c.wind, c.turbulence);
    // Long enough for the sweep to reach its extremes at full turbulence.
    const auto activity = activityOf(makeInput(input, c.rate, static_cast<int>(2.0 * c.rate)), c.rate);
    Stereo made { std::vector<float>(activity.size()), std::vector<float>(activity.size()) };
    Stereo expected = made;
    bool changed = false;
    forEachBlock(pattern, static_cast<int>(activity.size()), [&](int start, int n) {
        if (! changed && start >= static_cast<int>(c.rate))
        {
            // The level moves too (its glide), as the turbulence does.
            wind.update(1.0f - 0.5f * c.wind, c.laterTurbulence);
            model.update(1.0f - 0.5f * c.wind, c.laterTurbulence);
            changed = true;
        }
        wind.process({ activity.data() + start, n }, { made.left.data() + start, made.right.data() + start, n });
        for (int i = start; i < start + n; ++i)
        {
            const auto y = model.process(activity[size_t(i)]);
            expected.left[size_t(i)] = modelGain * y.left;
            expected.right[size_t(i)] = modelGain * y.right;
        }
    });
    return Difference::between(made, expected);
}

TEST(WindContract, FollowsItsModelForEverySettingRateInputAndBlockSize)
{
    Worst worst("wind");
    for (const auto& c : kCases)
        forEveryInputAndBlockPattern([&](Input input, const std::vector<int>& pattern) {
            const auto where = caseName(c.rate, " Hz, wind ", c.wind, ", turbulence ", c.turbulence, ", ",
                                        name(input), ", ", describe(pattern));
            SCOPED_TRACE(where);
            const auto d = run(c, input, pattern);
            worst.note(d, kTolerance, where);
            EXPECT_TRUE(withinContract(d, kTolerance, kGuard));
        });
}

// The tolerance is tight enough to see a wind 0.1 % too loud: every case,
// played by the chord, fails with such a model.
TEST(WindContract, AModelOffByATenthOfAPercentFailsIt)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(caseName(c.rate, " Hz, wind ", c.wind, ", turbulence ", c.turbulence));
        const auto d = run(c, Input::chord, kBlockPatterns.back(), kOffByATenthOfAPercent);
        EXPECT_TRUE(breaksContract(d, kTolerance, kGuard));
    }
}
} // namespace
