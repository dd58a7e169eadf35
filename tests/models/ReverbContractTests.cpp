// The reverb against its model over size, decay, shimmer and freeze, sample
// rates, inputs and block sizes, down to the shortest lines.
#include "Contract.h"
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

TEST(ReverbContract, FollowsItsModelForEverySettingRateInputAndBlockSize)
{
    const struct
    {
        double rate;
        Settings first, later; // the settings change a quarter second in, with the tail in the lines
    } cases[] = {
        { 48000.0, { 1.0f, 1.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 1.0f, 0.0f } },
        { 48000.0, { 0.8f, 0.8f, 0.0f, 0.0f }, { 0.8f, 0.8f, 0.0f, 1.0f } }, // freeze holds the tail
        { 44100.0, { 0.5f, 0.5f, 0.7f, 0.0f }, { 0.0f, 0.5f, 0.7f, 1.0f } }, // frozen shimmer
        { 96000.0, { 0.0f, 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.00005f, 0.0f } },
        { 16000.0, { 0.5f, 0.9f, 0.5f, 0.0f }, { 0.5f, 0.9f, 0.5f, 0.0f } }, // the shifter's shortest buffer
        // The shortest lines: 8 samples, with a modulation of 2.5.
        { 200.0, { 0.0f, 0.9f, 0.0f, 0.0f }, { 0.0f, 0.9f, 0.3f, 0.0f } },
    };
    Worst worst("reverb");
    for (const auto& c : cases)
        forEveryInputAndBlockPattern([&](Input input, const std::vector<int>& pattern) {
            const auto where = caseName(c.rate, " Hz, size ", c.first.size, ", decay ", c.first.decay,
                                        ", shimmer ", c.first.shimmer, " then freeze ", c.later.freeze, ", ",
                                        name(input), ", ", describe(pattern));
            SCOPED_TRACE(where);
            orv::ReverbState reverb;
            orv::model::ReverbModel model;
            reverb.prepare(c.rate);
            model.prepare(c.rate);
            auto apply = [&](orv::ReverbState& r, orv::model::ReverbModel& m, const Settings& s) {
                r.update({ s.size, s.decay, s.shimmer, s.freeze });
                m.update(s.size, s.decay, s.shimmer, s.freeze);
            };
            apply(reverb, model, c.first);
            const double seconds = c.rate < 1000.0 ? 20.0 : 1.0;
            const auto in = makeInput(input, c.rate, static_cast<int>(seconds * c.rate));
            const auto d = compareStereo(reverb, model, in, pattern, static_cast<int>(0.25 * c.rate),
                                         [&](orv::ReverbState& r, orv::model::ReverbModel& m) {
                                             apply(r, m, c.later);
                                         });
            const double tolerance = kFloor + kPerStep * steepness(in);
            worst.note(d, tolerance, where);
            EXPECT_TRUE(withinContract(d, tolerance, kGuard));
        });
}
} // namespace
