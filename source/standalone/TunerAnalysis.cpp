#include "TunerAnalysis.h"

#include <cmath>
#include <numeric>

namespace orv
{
namespace
{
// Quieter than this (RMS) is no string playing: about -60 dBFS.
constexpr float kSilence = 0.001f;
// A peak of the normalised difference below this is no clear pitch.
constexpr float kLeastClarity = 0.6f;
// The first peak at least this share of the highest one is the period; the
// highest alone is often an octave below on a tone rich in harmonics.
constexpr float kNearHighest = 0.9f;
// The refinement runs twice: the second starts from the first's estimate.
constexpr int kRefinements = 2;

// The offset of the top of a parabola through three equally spaced values,
// in steps from the middle one.
double parabolaPeak(double before, double at, double after)
{
    const double curvature = before - 2.0 * at + after;
    return curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
}
} // namespace

void TunerAnalysis::prepare(double sampleRate)
{
    rate = sampleRate;
    const int length = static_cast<int>(std::lround(kWindowSeconds * sampleRate));
    const int order = juce::roundToInt(std::ceil(std::log2(2.0 * length)));
    fft = std::make_unique<juce::dsp::FFT>(order);
    window.assign(static_cast<size_t>(length), 0.0f);
    spectrum.assign(static_cast<size_t>(2 * fft->getSize()), 0.0f);
    nsdf.assign(static_cast<size_t>(length / 2 + 2), 0.0f);
}

std::optional<double> TunerAnalysis::analyse(const float* samples)
{
    if (fft == nullptr)
        return std::nullopt;
    const auto n = window.size();
    const double mean = std::accumulate(samples, samples + n, 0.0) / static_cast<double>(n);
    double energy = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        window[i] = samples[i] - static_cast<float>(mean);
        energy += static_cast<double>(window[i]) * window[i];
    }
    if (! (std::sqrt(energy / static_cast<double>(n)) >= kSilence)) // also false for NaN
        return std::nullopt;

    const auto rough = roughPeriod();
    if (! rough)
        return std::nullopt;
    double period = *rough;
    for (int k = 0; k < kRefinements; ++k)
        period = refinedPeriod(period);
    const double frequency = rate / period;
    if (! std::isfinite(frequency) || frequency < kLowestHz || frequency > kHighestHz)
        return std::nullopt;
    return frequency;
}

std::optional<double> TunerAnalysis::roughPeriod()
{
    const int n = static_cast<int>(window.size());
    const int maxLag = std::min(static_cast<int>(nsdf.size()) - 2, static_cast<int>(std::ceil(rate / kLowestHz)) + 1);
    const int minLag = std::max(2, static_cast<int>(std::floor(rate / kHighestHz)) - 1);

    // The autocorrelation: the power spectrum back through the inverse FFT.
    std::fill(spectrum.begin(), spectrum.end(), 0.0f);
    std::copy(window.begin(), window.end(), spectrum.begin());
    fft->performRealOnlyForwardTransform(spectrum.data(), true);
    for (int bin = 0; bin <= fft->getSize() / 2; ++bin)
    {
        const float re = spectrum[static_cast<size_t>(2 * bin)], im = spectrum[static_cast<size_t>(2 * bin + 1)];
        spectrum[static_cast<size_t>(2 * bin)] = re * re + im * im;
        spectrum[static_cast<size_t>(2 * bin + 1)] = 0.0f;
    }
    fft->performRealOnlyInverseTransform(spectrum.data());

    // The normalised square difference: 2 r(lag) / (the energy of both parts).
    double both = 0.0;
    for (const float x : window)
        both += 2.0 * x * x;
    for (int lag = 0; lag <= maxLag + 1; ++lag)
    {
        if (lag > 0)
        {
            const double leaving = window[static_cast<size_t>(lag - 1)], ending = window[static_cast<size_t>(n - lag)];
            both -= leaving * leaving + ending * ending;
        }
        nsdf[static_cast<size_t>(lag)] = both > 0.0 ? static_cast<float>(2.0 * spectrum[static_cast<size_t>(lag)] / both) : 0.0f;
    }

    // The peaks between the zero crossings, after the first fall below zero.
    std::vector<int> peaks;
    int lag = 1;
    while (lag <= maxLag && nsdf[static_cast<size_t>(lag)] > 0.0f)
        ++lag;
    int best = -1;
    for (; lag <= maxLag; ++lag)
    {
        const float value = nsdf[static_cast<size_t>(lag)];
        if (value > 0.0f && (best < 0 || value > nsdf[static_cast<size_t>(best)]))
            best = lag;
        if ((value <= 0.0f || lag == maxLag) && best >= 0)
        {
            if (best >= minLag)
                peaks.push_back(best);
            best = -1;
        }
    }
    if (peaks.empty())
        return std::nullopt;
    float highest = 0.0f;
    for (const int p : peaks)
        highest = std::max(highest, nsdf[static_cast<size_t>(p)]);
    if (highest < kLeastClarity)
        return std::nullopt;
    for (const int p : peaks)
        if (nsdf[static_cast<size_t>(p)] >= kNearHighest * highest)
        {
            const auto at = static_cast<size_t>(p);
            return p + parabolaPeak(nsdf[at - 1], nsdf[at], nsdf[at + 1]);
        }
    return std::nullopt;
}

double TunerAnalysis::correlation(int lag, int length) const
{
    // The latest `length` samples against those `lag` before them.
    const int n = static_cast<int>(window.size());
    const float* late = window.data() + (n - length);
    const float* early = late - lag;
    double cross = 0.0, earlyEnergy = 0.0, lateEnergy = 0.0;
    for (int i = 0; i < length; ++i)
    {
        cross += static_cast<double>(early[i]) * late[i];
        earlyEnergy += static_cast<double>(early[i]) * early[i];
        lateEnergy += static_cast<double>(late[i]) * late[i];
    }
    const double norm = std::sqrt(earlyEnergy * lateEnergy);
    return norm > 0.0 ? cross / norm : 0.0;
}

double TunerAnalysis::refinedPeriod(double rough) const
{
    // k periods apart, q periods long: the product k q is what shrinks the
    // error, so both take half of what the window holds.
    const double periods = (static_cast<double>(window.size()) - 2.0) / rough;
    const int apart = std::max(1, static_cast<int>(periods / 2.0));
    const int whole = std::max(1, static_cast<int>(periods) - apart);
    const int length = static_cast<int>(std::lround(whole * rough));
    const int centre = static_cast<int>(std::lround(apart * rough));
    if (length < 2 || centre < 1 || centre + 1 + length > static_cast<int>(window.size()))
        return rough;
    const double offset = parabolaPeak(correlation(centre - 1, length), correlation(centre, length), correlation(centre + 1, length));
    return (centre + offset) / apart;
}

TunerReading TunerReading::of(double frequency, double referenceA4)
{
    constexpr int kA4 = 69;
    const double exact = kA4 + 12.0 * std::log2(frequency / referenceA4);
    TunerReading reading;
    reading.note = static_cast<int>(std::lround(exact));
    reading.cents = 100.0 * (exact - reading.note);
    reading.name = juce::MidiMessage::getMidiNoteName(reading.note, true, true, 4);
    return reading;
}
} // namespace orv
