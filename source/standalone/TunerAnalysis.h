#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <optional>
#include <vector>

namespace orv
{
/** The tuner's pitch analysis: the frequency of the latest stretch of the
    guitar's signal, precise to a small fraction of a cent for a steady tone.

    It is the app's own, beside the processor's note detection, which only
    needs the nearest note: a tuner needs cents. Two steps:
    1. the normalised square difference of the window (through one forward
       and one inverse FFT) finds the period roughly, choosing the first of
       its peaks that comes near the highest, which keeps octaves right;
    2. the period is measured again over as many periods as the window holds:
       the latest q periods are correlated with the q periods k periods
       before them, at lags around k times the rough period, and the peak of
       that (interpolated) divided by k. Sums over whole periods leave almost
       none of the edge error a window with a few low periods has, and the
       division by k shrinks what is left.

    Message thread: the audio thread only copies samples into TunerTap.
    Allocates in prepare() only. */
class TunerAnalysis
{
public:
    /** The lowest and highest fundamental it looks for, around a guitar's
        range (a low B string down-tuned, the top frets of the high E). */
    static constexpr double kLowestHz = 60.0;
    static constexpr double kHighestHz = 1100.0;
    /** The window: long enough for four periods of the lowest note, short
        enough that a new note fills it within 100 ms of the tuner's reading. */
    static constexpr double kWindowSeconds = 0.064;

    void prepare(double sampleRate);
    double sampleRate() const { return rate; }
    /** Samples analyse() reads. */
    int windowLength() const { return static_cast<int>(window.size()); }

    /** The fundamental of `samples` (windowLength() of them, oldest first) in
        Hz, or nothing for silence, noise or a sound without a clear pitch. */
    std::optional<double> analyse(const float* samples);

private:
    std::optional<double> roughPeriod();
    double refinedPeriod(double rough) const;
    double correlation(int lag, int length) const;

    double rate = 0.0;
    std::vector<float> window;   // the samples without their mean
    std::vector<float> spectrum; // the FFT's work space, twice the window
    std::vector<float> nsdf;
    std::unique_ptr<juce::dsp::FFT> fft;
};

/** What the tuner shows for a frequency: the nearest note (MIDI number and
    name, e.g. "E2"), how far off it is in cents (-50 to +50), and whether
    that is close enough to call in tune. */
struct TunerReading
{
    /** Within this many cents a string is in tune: less than an ear tells. */
    static constexpr double kInTuneCents = 2.0;

    int note = 0;
    double cents = 0.0;
    juce::String name;
    bool inTune() const { return std::abs(cents) <= kInTuneCents; }

    static TunerReading of(double frequency, double referenceA4);
};
} // namespace orv
