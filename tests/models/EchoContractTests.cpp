// The drum echo against its model over times, synchronisation, sustain,
// heads, tone, sample rates, inputs and block sizes, down to the shortest
// loop delay.
#include "Contract.h"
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

void apply(orv::EchoState& echo, orv::model::EchoModel& model, const Settings& s)
{
    echo.update({ s.time, s.sync, s.division, s.sustain, s.heads, s.tone, s.tempo });
    model.update(s.time, s.sync, s.division, s.sustain, s.heads, s.tone, s.tempo);
}

TEST(EchoContract, FollowsItsModelForEverySettingRateInputAndBlockSize)
{
    const struct
    {
        double rate;
        Settings first, later; // the settings change a quarter second in, with repeats in the drum
        double seconds;
    } cases[] = {
        { 48000.0, { 60.0f, 0.0f, 2.0f, 0.95f, 4.0f, 0.0f, 120.0 }, { 90.0f, 0.0f, 2.0f, 0.95f, 4.0f, 1.0f, 120.0 }, 1.2 },
        { 44100.0, { 310.0f, 0.0f, 2.0f, 0.5f, 1.0f, 1.0f, 120.0 }, { 310.0f, 1.0f, 0.0f, 0.7f, 3.0f, 0.5f, 300.0 }, 1.2 },
        { 96000.0, { 40.0f, 1.0f, 4.0f, 0.0f, 2.0f, 0.3f, 900.0 }, { 40.0f, 1.0f, 1.0f, 0.9f, 4.0f, 0.3f, 10.0 }, 1.0 },
        // The shortest loop delays: 480 samples at 8 kHz, and a drum of only
        // 528 samples at 100 Hz, whose spacing stops at 125.7.
        { 8000.0, { 20.0f, 0.0f, 2.0f, 0.95f, 4.0f, 0.5f, 120.0 }, { 20.0f, 0.0f, 2.0f, 0.95f, 2.0f, 0.0f, 120.0 }, 2.0 },
        { 100.0, { 60.0f, 0.0f, 2.0f, 0.95f, 4.0f, 0.5f, 120.0 }, { 60.0f, 0.0f, 2.0f, 0.95f, 4.0f, 0.5f, 120.0 }, 30.0 },
    };
    Worst worst("echo");
    for (const auto& c : cases)
        forEveryInputAndBlockPattern([&](Input input, const std::vector<int>& pattern) {
            const auto where = caseName(c.rate, " Hz, echoTime ", c.first.time, ", sustain ", c.first.sustain,
                                        ", ", name(input), ", ", describe(pattern));
            SCOPED_TRACE(where);
            orv::EchoState echo;
            orv::model::EchoModel model;
            echo.prepare(c.rate);
            model.prepare(c.rate);
            apply(echo, model, c.first);
            const auto in = makeInput(input, c.rate, static_cast<int>(c.seconds * c.rate));
            const auto d = compareStereo(echo, model, in, pattern, static_cast<int>(0.25 * c.rate),
                                         [&](orv::EchoState& e, orv::model::EchoModel& m) { apply(e, m, c.later); });
            const double tolerance = kFloor + kPerStep * steepness(in);
            worst.note(d, tolerance, where);
            EXPECT_TRUE(withinContract(d, tolerance, kGuard));
        });
}
} // namespace
