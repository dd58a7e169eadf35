#include "dsp/InputFollower.h"
#include "TestSignals.h"
#include "dsp/NoteDecision.h"
#include "dsp/FftwRealTransform.h"
#include "dsp/PitchDetector.h"
#include "dsp/Xorshift32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using orv::NoteDecision;
using orv::PitchDetector;

/** A steady tone: harmonic h (from 1) at amplitudes[h - 1], scaled so the
    harmonic amplitudes sum to `peak`. Computed in double so the test signal
    itself adds no drift. */
std::vector<float> tone(double rate, double fundamental, std::vector<double> amplitudes, float peak, double seconds)
{
    double sum = 0.0;
    for (double a : amplitudes)
        sum += a;
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    for (size_t n = 0; n < out.size(); ++n)
    {
        double x = 0.0;
        for (size_t h = 0; h < amplitudes.size(); ++h)
            x += amplitudes[h] * std::sin(2.0 * M_PI * double(h + 1) * fundamental * double(n) / rate + 0.7 * double(h));
        out[n] = static_cast<float>(peak * x / sum);
    }
    return out;
}

using orv::test::sine;

const std::vector<double> kPlucked { 1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7, 1.0 / 8 };

/** The detector and the note decision driven block by block as the
    processor drives them, recording each block's outcome. */
struct Listener
{
    PitchDetector detector;
    orv::InputFollower follower;
    NoteDecision decision;
    std::vector<int> triggers;   // note handed to noteOn in each block, -1 for none
    std::vector<int> candidates; // candidateNote after each block

    explicit Listener(double rate)
    {
        detector.prepare(rate);
        follower.prepare(rate);
    }

    void run(const std::vector<float>& signal, int blockSize)
    {
        for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(blockSize))
        {
            const size_t end = std::min(signal.size(), start + static_cast<size_t>(blockSize));
            for (size_t i = start; i < end; ++i)
            {
                detector.pushSample(signal[i]);
                follower.process(signal[i]);
            }
            triggers.push_back(decision.decide(detector.sampleRate, detector.period, detector.voiced, follower.envelope));
            candidates.push_back(decision.candidateNote);
        }
    }

    int firstBlockWithCandidate(int note) const
    {
        for (size_t b = 0; b < candidates.size(); ++b)
            if (candidates[b] == note)
                return static_cast<int>(b);
        return -1;
    }
};

TEST(PitchDetector, PrepareSizesForTheRateAndForgetsThePast)
{
    struct Case { double rate; int minLag, maxLag; };
    PitchDetector detector;
    detector.prepare(48000.0);
    for (float x : sine(48000.0, 440.0, 0.5f, 4800))
        detector.pushSample(x);
    ASSERT_GT(detector.period, 0.0f);

    // The longest lag is capped two short of the frame at the highest rates.
    for (const auto& c : { Case { 44100.0, 44, 735 }, Case { 48000.0, 48, 800 }, Case { 96000.0, 96, 1600 },
                           Case { 176400.0, 176, 2046 }, Case { 192000.0, 192, 2046 } })
    {
        SCOPED_TRACE(c.rate);
        detector.prepare(c.rate);
        EXPECT_EQ(detector.minLag, c.minLag);
        EXPECT_EQ(detector.maxLag, c.maxLag);
        EXPECT_EQ(detector.period, 0.0f);
        EXPECT_EQ(detector.clarity, 0.0f);
        EXPECT_FALSE(detector.voiced);
        EXPECT_EQ(detector.ring.writeIndex, 0);
        EXPECT_EQ(detector.hopCounter, 0);
        ASSERT_NE(detector.fft, nullptr);
        EXPECT_EQ(detector.fft->getSize(), 4096);
        EXPECT_EQ(detector.ring.size(), 2048);
        EXPECT_EQ(detector.fftBuffer.size(), 8192u);
        EXPECT_EQ(detector.cumulativeEnergy.size(), 2049u);
        for (float x : detector.ring.buffer)
            ASSERT_EQ(x, 0.0f);
    }
}

TEST(PitchDetector, AnalysesEvery256SamplesAndIgnoresLevel)
{
    constexpr double rate = 48000.0;
    std::vector<float> periods;
    for (const float amplitude : { 0.8f, 0.4f, 0.01f })
    {
        SCOPED_TRACE(amplitude);
        PitchDetector detector;
        detector.prepare(rate);
        const auto signal = sine(rate, 440.0, amplitude, int(0.25 * rate));

        // Nothing is analysed before the first hop is full; the first analysis
        // already finds the tone in a frame that is mostly zeros.
        for (int i = 0; i < 255; ++i)
            detector.pushSample(signal[static_cast<size_t>(i)]);
        EXPECT_EQ(detector.period, 0.0f);
        detector.pushSample(signal[255]);
        EXPECT_NEAR(detector.period, rate / 440.0, 1.0);

        for (size_t i = 256; i < signal.size(); ++i)
            detector.pushSample(signal[i]);
        EXPECT_NEAR(detector.period, rate / 440.0, 0.05);
        EXPECT_GT(detector.clarity, 0.98f);
        EXPECT_TRUE(detector.voiced);
        EXPECT_EQ(NoteDecision::noteForFrequency(float(rate) / detector.period), 69);
        periods.push_back(detector.period);
    }
    // The NSDF is normalised: the level changes the estimate by rounding only.
    EXPECT_NEAR(periods[0], periods[1], 1e-3f);
    EXPECT_NEAR(periods[0], periods[2], 1e-3f);
}

TEST(NoteDetection, SteadyNoteTriggersFromItsThirdBlockOn)
{
    for (const int blockSize : { 256, 1024, 64, 100 })
    {
        for (const float amplitude : { 0.8f, 0.4f })
        {
            SCOPED_TRACE(testing::Message() << "block " << blockSize << ", amplitude " << amplitude);
            Listener listener(48000.0);
            listener.run(sine(48000.0, 440.0, amplitude, 48000), blockSize);

            const int first = listener.firstBlockWithCandidate(69);
            ASSERT_GE(first, 0);
            EXPECT_LT(first * blockSize, 2048) << "the note shows within the first frame";
            for (size_t b = 0; b < listener.triggers.size(); ++b)
                ASSERT_EQ(listener.triggers[b], int(b) >= first + 2 ? 69 : -1) << "block " << b;

            if (blockSize == 64)
            {
                // Four short blocks read the same analysis: the first block that
                // shows the note is the one in which an analysis ran, and the
                // trigger comes two blocks (128 samples) later.
                EXPECT_EQ(((first + 1) * blockSize) % 256, 0);
            }
        }
    }
}

TEST(NoteDetection, NotesAcrossTheGuitarRange)
{
    struct Case
    {
        const char* name;
        double rate;
        double frequency;
        std::vector<double> harmonics;
        int note;
    };
    const std::vector<Case> cases {
        { "E2", 48000.0, 82.41, kPlucked, 40 },
        { "A2", 44100.0, 110.0, kPlucked, 45 },
        { "D3", 48000.0, 146.83, kPlucked, 50 },
        { "G3", 44100.0, 196.0, kPlucked, 55 },
        { "B3", 48000.0, 246.94, kPlucked, 59 },
        { "E4", 96000.0, 329.63, kPlucked, 64 },
        { "E5", 48000.0, 659.26, kPlucked, 76 },
        // E6's period (36 samples) is shorter than the 1000 Hz limit allows;
        // its first qualifying peak is at twice the period, one octave down.
        { "E6", 48000.0, 1318.51, kPlucked, 76 },
        { "E6 sine", 44100.0, 1318.51, { 1.0 }, 76 },
        { "1500 Hz sine", 48000.0, 1500.0, { 1.0 }, 78 },
        // Octave ambiguity: with a weak fundamental the half-period peak comes
        // within 10 % of the full one and, being shorter, wins.
        { "weak fundamental", 48000.0, 220.0, { 0.1, 1.0 }, 69 },
        { "strong fundamental", 48000.0, 220.0, { 1.0, 0.5 }, 57 },
        { "70 Hz sine", 48000.0, 70.0, { 1.0 }, 37 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Listener listener(c.rate);
        listener.run(tone(c.rate, c.frequency, c.harmonics, 0.5f, 1.0), 512);

        const int first = listener.firstBlockWithCandidate(c.note);
        ASSERT_GE(first, 0);
        for (size_t b = static_cast<size_t>(first) + 2; b < listener.triggers.size(); ++b)
            ASSERT_EQ(listener.triggers[b], c.note) << "block " << b;
        for (int trigger : listener.triggers)
            ASSERT_TRUE(trigger == -1 || trigger == c.note) << "stray note " << trigger;
        EXPECT_GE(listener.detector.period, float(listener.detector.minLag));
    }
}

TEST(NoteDetection, PitchBeyondTheLongestLagIsMissed)
{
    // 70 Hz is a lag of 2743 samples at 192 kHz, past the cap of 2046.
    Listener listener(192000.0);
    listener.run(sine(192000.0, 70.0, 0.5f, 192000), 1024);
    for (int trigger : listener.triggers)
        ASSERT_EQ(trigger, -1);
    EXPECT_FALSE(listener.detector.voiced);
}

TEST(NoteDetection, QuietOrSilentInputClearsTheCandidate)
{
    constexpr double rate = 48000.0;
    {
        // Clearly periodic but under the envelope gate: voiced, yet no note.
        Listener listener(rate);
        listener.run(sine(rate, 440.0, 0.003f, int(0.5 * rate)), 256);
        EXPECT_TRUE(listener.detector.voiced);
        for (size_t b = 0; b < listener.candidates.size(); ++b)
            ASSERT_EQ(listener.candidates[b], -1) << b;
    }

    Listener listener(rate);
    listener.run(sine(rate, 440.0, 0.5f, int(0.5 * rate)), 256);
    ASSERT_EQ(listener.candidates.back(), 69);

    // Digital silence: once the whole frame is zero, every analysis is
    // unvoiced with clarity 0 and the last period is simply kept.
    const size_t firstSilentBlock = listener.triggers.size();
    listener.run(std::vector<float>(2048 + 256, 0.0f), 256);
    const float lastPeriod = listener.detector.period;
    EXPECT_GT(lastPeriod, 0.0f);
    listener.run(std::vector<float>(static_cast<size_t>(rate), 0.0f), 256);
    EXPECT_EQ(listener.detector.period, lastPeriod);
    EXPECT_EQ(listener.detector.clarity, 0.0f);
    EXPECT_FALSE(listener.detector.voiced);
    for (size_t b = firstSilentBlock + 9; b < listener.candidates.size(); ++b)
    {
        ASSERT_EQ(listener.candidates[b], -1) << b;
        ASSERT_EQ(listener.triggers[b], -1) << b;
    }
}

/** The NSDF of a frame and the detector's peak choice on it, computed
    directly in double precision: the autocorrelation as a plain sum over the
    overlapping samples, no transform. It shows what the detector computes
    whatever FFT engine juce::dsp::FFT runs on (FFTW or JUCE's own). */
struct DirectAnalysis
{
    std::vector<double> nsdf;
    std::vector<double> overlapEnergy; // m(t): energy of the first and the last n - t samples
    double energy = 0.0;
    bool voiced = false;
    double period = 0.0;

    DirectAnalysis(const std::vector<float>& frame, int minLag, int maxLag)
        : nsdf(frame.size(), 0.0), overlapEnergy(frame.size(), 0.0)
    {
        const size_t n = frame.size();
        for (const float x : frame)
            energy += double(x) * double(x);
        for (size_t t = 0; t <= static_cast<size_t>(maxLag); ++t)
        {
            double r = 0.0, m = 0.0;
            for (size_t i = 0; i + t < n; ++i)
            {
                r += double(frame[i]) * double(frame[i + t]);
                m += double(frame[i]) * double(frame[i]) + double(frame[i + t]) * double(frame[i + t]);
            }
            overlapEnergy[t] = m;
            // Lags whose overlap holds under a thousandth of the energy are
            // not compared, as in the detector.
            nsdf[t] = m > 1.0e-3 * energy ? 2.0 * r / m : 0.0;
        }

        double best = 0.0;
        for (int t = std::max(minLag, 1); t < maxLag; ++t)
            best = std::max(best, nsdf[size_t(t)]);
        if (best < 0.3)
            return;
        for (int t = std::max(minLag, 1); t < maxLag; ++t)
        {
            const double a = nsdf[size_t(t - 1)], b = nsdf[size_t(t)], c = nsdf[size_t(t + 1)];
            if (b > a && b >= c && b > 0.9 * best)
            {
                const double d = a - 2.0 * b + c;
                period = t + (std::fabs(d) > 1.0e-9 ? std::clamp(0.5 * (a - c) / d, -1.0, 1.0) : 0.0);
                voiced = b > 0.6;
                return;
            }
        }
    }
};

TEST(PitchDetector, NsdfAndDecisionMatchADirectAutocorrelation)
{
    struct Case
    {
        const char* name;
        double rate;
        std::vector<float> signal; // analysed after its last sample, a multiple of 256
    };
    auto withNoise = [](std::vector<float> signal, float level)
    {
        orv::Xorshift32 noise { 12345u };
        for (auto& x : signal)
            x += level * (2.0f * noise.nextUnit() - 1.0f);
        return signal;
    };
    auto firstSamples = [](std::vector<float> signal, size_t count)
    {
        signal.resize(count);
        return signal;
    };
    const std::vector<Case> cases {
        { "A4 in a frame still mostly empty", 48000.0, firstSamples(sine(48000.0, 440.0, 0.5f, 4800), 256) },
        { "A4", 48000.0, firstSamples(sine(48000.0, 440.0, 0.5f, 24000), 23808) },
        { "plucked E2", 48000.0, firstSamples(tone(48000.0, 82.41, kPlucked, 0.5f, 1.0), 47872) },
        { "plucked G3 in noise", 44100.0,
          withNoise(firstSamples(tone(44100.0, 196.0, kPlucked, 0.3f, 1.0), 44032), 0.05f) },
        { "weak fundamental", 48000.0, firstSamples(tone(48000.0, 220.0, { 0.1, 1.0 }, 0.5f, 0.5), 23808) },
        { "very quiet E4", 96000.0, firstSamples(tone(96000.0, 329.63, kPlucked, 0.002f, 0.5), 47872) },
        { "70 Hz beyond the longest lag", 192000.0, firstSamples(sine(192000.0, 70.0, 0.5f, 96000), 95744) },
    };

    // Both the transforms and the running energy sums are single precision:
    // each autocorrelation value comes out rounded by up to about 2e-6 of the
    // frame's energy E (FFTW and JUCE's own engine alike), and the NSDF
    // divides it by the energy m(t) of the overlapping parts, so each lag is
    // held to 2e-5 × E / m(t), ten times that rounding. A real fault (a wrong
    // scaling, a wrapped or shifted correlation, a wrong normaliser) shows as
    // errors of order 0.1 to 1. The refined period moves with that rounding
    // by a few 1e-4 samples, a thousandth of a cent at these lags.
    constexpr double kTolerance = 2.0e-5;

    // Every case runs on FFTW (where this build has it) and on juce::dsp::FFT,
    // which a detector falls back to when its FFTW record is empty.
    const bool withFftw = orv::FftwRealTransform::isAvailable();
    for (const auto& c : cases)
    {
        ASSERT_EQ(c.signal.size() % 256, 0u);
        for (const bool useFftw : { true, false })
        {
            if (useFftw && ! withFftw)
                continue;
            SCOPED_TRACE(testing::Message() << c.name << (useFftw ? ", FFTW" : ", juce::dsp::FFT"));
            PitchDetector detector;
            detector.prepare(c.rate);
            ASSERT_EQ(detector.fftw.isReady(), withFftw);
            if (! useFftw)
                detector.fftw = {};
            for (float x : c.signal)
                detector.pushSample(x);

            const DirectAnalysis direct(detector.frame, detector.minLag, detector.maxLag);
            double worst = 0.0; // the largest error times m(t) / E
            for (int t = 0; t <= detector.maxLag; ++t)
            {
                const double error = std::fabs(double(detector.nsdf[size_t(t)]) - direct.nsdf[size_t(t)]);
                worst = std::max(worst, error * direct.overlapEnergy[size_t(t)] / direct.energy);
            }
            EXPECT_LT(worst, kTolerance);
            for (size_t t = size_t(detector.maxLag) + 1; t < detector.nsdf.size(); ++t)
                ASSERT_EQ(detector.nsdf[t], 0.0f) << "lag " << t;

            EXPECT_EQ(detector.voiced, direct.voiced);
            if (direct.voiced)
            {
                EXPECT_NEAR(detector.period, direct.period, 2.0e-3);
                EXPECT_EQ(NoteDecision::noteForFrequency(float(c.rate) / detector.period),
                          NoteDecision::noteForFrequency(float(c.rate / direct.period)));
            }
        }
    }
}

// The decision alone, block by block, from hand-made detector states.
// At 192 kHz the search reaches lags whose overlapping parts are a few
// samples at the frame's ends. While a note starts after silence, those ends
// are silent or nearly so: the exact NSDF there is 0, and what the single-
// precision sums give is rounding, which once made a tone below the range
// come out voiced with a clarity of 1. Every analysis of such onsets must
// stay unvoiced, for both engines.
TEST(PitchDetector, SilentFrameEndsNeverMakeAMatchOutOfRounding)
{
    const double rate = 192000.0;
    for (const bool useFftw : { true, false })
        for (const double frequency : { 50.0, 55.0, 58.0, 62.0 })
            for (const float amplitude : { 0.05f, 0.3f, 0.9f, 1.0f })
            {
                SCOPED_TRACE(testing::Message() << frequency << " Hz at " << amplitude
                                                << (useFftw ? ", FFTW" : ", juce::dsp::FFT"));
                orv::PitchDetector detector;
                detector.prepare(rate);
                if (! useFftw)
                    detector.fftw = {};
                int analyses = 0;
                for (int i = 0; i < 2048; ++i)
                {
                    const double t = i / rate;
                    double x = 0.0;
                    for (int h = 1; h <= 4; ++h)
                        x += std::sin(2.0 * M_PI * h * frequency * t) / h;
                    detector.pushSample(static_cast<float>(amplitude * std::exp(-1.5 * t) * x));
                    if (detector.hopCounter != 0)
                        continue;
                    ++analyses;
                    ASSERT_FALSE(detector.voiced) << "analysis after sample " << i << ", period " << detector.period
                                                  << ", clarity " << detector.clarity;
                }
                ASSERT_EQ(analyses, 8);
            }
}

TEST(NoteDecision, CountsOnlyUnbrokenRunsOfOneNote)
{
    constexpr double rate = 48000.0;
    constexpr float loud = 0.1f;
    auto periodOf = [](double frequency) { return static_cast<float>(rate / frequency); };
    struct Block { float period; bool voiced; float envelope; int trigger; int candidate; };
    struct Case { const char* name; std::vector<Block> blocks; };

    const Block a4 { periodOf(440.0), true, loud, -1, 69 };
    const Block bb4 { periodOf(466.16), true, loud, -1, 70 };
    auto triggering = [](Block b, int note) { b.trigger = note; return b; };

    const std::vector<Case> cases {
        { "third block triggers, and every one after",
          { a4, a4, triggering(a4, 69), triggering(a4, 69), triggering(a4, 69) } },
        { "alternating notes never trigger", { a4, bb4, a4, bb4, a4, bb4, a4, bb4 } },
        { "a change restarts the count", { a4, a4, bb4, bb4, triggering(bb4, 70) } },
        { "unvoiced block breaks the run",
          { a4, a4, { periodOf(440.0), false, loud, -1, -1 }, a4, a4, triggering(a4, 69) } },
        { "envelope at the gate is silence, just above it is not",
          { a4, { periodOf(440.0), true, 0.004f, -1, -1 }, { periodOf(440.0), true, 0.00401f, -1, 69 } } },
        { "30 Hz and below is no note",
          { { periodOf(30.0), true, loud, -1, -1 }, { periodOf(30.5), true, loud, -1, 23 } } },
        { "no period yet is no note", { { 0.0f, true, loud, -1, -1 } } },
        { "high notes reach the engine limited to 96",
          { { periodOf(2637.0), true, loud, -1, 100 }, { periodOf(2637.0), true, loud, -1, 100 },
            { periodOf(2637.0), true, loud, 96, 100 } } },
        { "low notes reach the engine limited to 24",
          { { periodOf(30.87), true, loud, -1, 23 }, { periodOf(30.87), true, loud, -1, 23 },
            { periodOf(30.87), true, loud, 24, 23 } } },
        { "notes that limit to the same value still count apart",
          { { periodOf(2637.0), true, loud, -1, 100 }, { periodOf(2793.8), true, loud, -1, 101 },
            { periodOf(2637.0), true, loud, -1, 100 }, { periodOf(2793.8), true, loud, -1, 101 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteDecision decision;
        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            const auto& block = c.blocks[b];
            EXPECT_EQ(decision.decide(rate, block.period, block.voiced, block.envelope), block.trigger) << "block " << b;
            EXPECT_EQ(decision.candidateNote, block.candidate) << "block " << b;
            EXPECT_EQ(decision.confirmedNote(), block.trigger >= 0 ? decision.candidateNote : -1) << "block " << b;
        }
    }
}
} // namespace
