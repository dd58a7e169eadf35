// The input follower, the pitch analysis and the note decision against
// their models.
#include "Contract.h"
#include "ListeningModel.h"
#include "dsp/InputFollower.h"
#include "dsp/NoteDecision.h"
#include "dsp/PitchDetector.h"

#include <gtest/gtest.h>

namespace
{
using namespace orv::test;

// The detector takes its autocorrelation from a pair of single-precision
// transforms, the model sums the products directly in double: the
// normalised values differ by the transforms' rounding, up to about 1e-4
// where the function is near zero (a frame holding only its first few
// hundred samples of sound) and far less at a clear peak. Near a peak the
// function is a parabola whose curvature is about (2π / period)², so the
// fractional period moves by that difference over the curvature: it grows
// with the square of the period, and is 1e-2 of a sample (7e-6 of it, 0.01
// cent) at the longest periods measured. A note is 100 cents wide, so the
// decisions cannot move.
constexpr float kRelativePeriodTolerance = 2.0e-5f;
constexpr float kClarityTolerance = 2.0e-4f;

/** A plucked string: a few harmonics, decaying. */
std::vector<float> pluck(double rate, double frequency, float amplitude, int length)
{
    std::vector<float> out(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        double x = 0.0;
        for (int h = 1; h <= 4; ++h)
            x += std::sin(2.0 * M_PI * h * frequency * t) / h;
        out[size_t(i)] = static_cast<float>(amplitude * std::exp(-1.5 * t) * x);
    }
    return out;
}

TEST(ListeningContract, TheFollowerIsItsModelExactly)
{
    // The same recurrence, step for step: no rounding may differ.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const Input input : kInputs)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << name(input));
            const auto in = makeInput(input, rate, static_cast<int>(0.5 * rate));
            orv::InputFollower follower;
            orv::model::FollowerModel model;
            follower.prepare(rate);
            model.prepare(rate);
            std::vector<float> mono(in.size()), activity(in.size());
            for (size_t i = 0; i < in.size(); ++i)
                mono[i] = 0.5f * (in.left[i] + in.right[i]);
            float peak = 0.0f;
            forEachBlock({ 97, 1, 128 }, static_cast<int>(in.size()), [&](int start, int n) {
                follower.process({ mono.data() + start, n }, { activity.data() + start, n });
                for (int i = start; i < start + n; ++i)
                {
                    model.process(mono[size_t(i)]);
                    ASSERT_EQ(activity[size_t(i)], model.activity()) << "sample " << i;
                    peak = std::max(peak, model.envelope);
                }
                ASSERT_EQ(follower.envelope, model.envelope);
            });
            EXPECT_GT(peak, 0.1f);
        }
}

TEST(ListeningContract, EveryAnalysisFindsTheModelsPeriodAndVoicing)
{
    const struct
    {
        const char* what;
        double frequency;
        float amplitude;
    } signals[] = {
        { "A4", 440.0, 0.8f },
        { "A4 at half level", 440.0, 0.4f },
        { "low E", 82.41, 0.9f },
        { "62 Hz, near the lowest", 62.0, 0.9f },
        { "above the highest", 1200.0, 0.9f },
        { "very quiet", 196.0, 0.002f },
        { "silence", 0.0, 0.0f },
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& s : signals)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << s.what);
            orv::PitchDetector detector;
            orv::model::PitchModel model;
            detector.prepare(rate);
            model.prepare(rate);
            const auto in = pluck(rate, s.frequency, s.amplitude, 12 * 256 + 100);
            int voicedAnalyses = 0;
            forEachBlock({ 97, 300, 1 }, static_cast<int>(in.size()), [&](int start, int n) {
                detector.push({ in.data() + start, n });
                const int before = model.analyses;
                for (int i = start; i < start + n; ++i)
                    model.push(in[size_t(i)]);
                if (model.analyses == before)
                    return;
                ASSERT_EQ(detector.voiced, model.voiced) << "at " << start + n;
                EXPECT_NEAR(detector.period, model.period, kRelativePeriodTolerance * model.period)
                    << "at " << start + n;
                EXPECT_NEAR(detector.clarity, model.clarity, kClarityTolerance) << "at " << start + n;
                voicedAnalyses += model.voiced ? 1 : 0;
            });
            // The guard: a note in the searched range is heard (at any level:
            // the function does not depend on it), silence never.
            const bool inRange = s.frequency > 60.0 && s.frequency < 1000.0 && (rate < 150000.0 || s.frequency > 94.0);
            if (inRange)
            {
                EXPECT_GT(voicedAnalyses, 4);
            }
            else if (! (s.amplitude > 0.0f))
            {
                EXPECT_EQ(voicedAnalyses, 0);
            }
        }
}

TEST(ListeningContract, TheNoteDecisionsAreTheModelsBlockForBlock)
{
    // A phrase of plucked notes, played into both detectors and decided at
    // the end of every block with the follower's envelope.
    const double rate = 48000.0;
    std::vector<float> phrase;
    for (const double f : { 110.0, 110.0, 164.81, 440.0, 98.0, 659.26, 0.0, 220.0 })
    {
        const auto note = pluck(rate, f, 0.6f, static_cast<int>(0.4 * rate));
        phrase.insert(phrase.end(), note.begin(), note.end());
    }
    for (const auto& pattern : blockPatterns())
    {
        SCOPED_TRACE(describe(pattern));
        orv::PitchDetector detector;
        orv::InputFollower follower;
        orv::NoteDecision decision;
        orv::model::PitchModel pitch;
        orv::model::FollowerModel envelope;
        orv::model::DecisionModel model;
        detector.prepare(rate);
        follower.prepare(rate);
        pitch.prepare(rate);
        envelope.prepare(rate);
        std::vector<int> heard;
        forEachBlock(pattern, static_cast<int>(phrase.size()), [&](int start, int n) {
            for (int i = start; i < start + n; ++i)
            {
                detector.pushSample(phrase[size_t(i)]);
                follower.process(phrase[size_t(i)]);
                pitch.push(phrase[size_t(i)]);
                envelope.process(phrase[size_t(i)]);
            }
            const int made = decision.decide(detector.sampleRate, detector.period, detector.voiced, follower.envelope);
            const int expected = model.decide(pitch, envelope.envelope);
            ASSERT_EQ(made, expected) << "block ending at " << start + n;
            ASSERT_EQ(decision.confirmedNote(), model.confirmedNote());
            if (expected >= 0 && (heard.empty() || heard.back() != expected))
                heard.push_back(expected);
        });
        // The guard: every note of the phrase was confirmed, in order.
        EXPECT_EQ(heard, (std::vector<int> { 45, 52, 69, 43, 76, 57 }));
    }
}
} // namespace
