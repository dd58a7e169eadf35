#include "PitchDetector.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv
{
void PitchDetector::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    frameSize = 2048;
    fftOrder = 12;
    fftSize = 1 << fftOrder;
    fft = std::make_unique<juce::dsp::FFT>(fftOrder);
    fftw.prepare(fftOrder);

    ring.prepare(frameSize);
    frame.assign(static_cast<size_t>(frameSize), 0.0f);
    nsdf.assign(static_cast<size_t>(frameSize), 0.0f);
    fftBuffer.assign(static_cast<size_t>(2 * fftSize), 0.0f);
    cumulativeEnergy.assign(static_cast<size_t>(frameSize + 1), 0.0f);

    hopSize = 256;

    // Search 60 Hz to 1000 Hz. The longest lag stops two short of the frame so
    // that the peak test can still read one lag beyond it.
    minLag = static_cast<int>(std::floor(sampleRate / 1000.0));
    maxLag = std::min(static_cast<int>(std::floor(sampleRate / 60.0)), frameSize - 2);
    reset();
}

void PitchDetector::reset() noexcept
{
    ring.clear();
    hopCounter = 0;
    period = 0.0f;
    clarity = 0.0f;
    voiced = false;
}

void PitchDetector::pushSample(float mono) noexcept
{
    push({ &mono, 1 });
}

void PitchDetector::push(MonoInput mono) noexcept
{
    // Analyses fall on a fixed grid of samples, wherever the host's blocks
    // end: a piece ends at the next one.
    forEachPiece(mono.length, [this](int) { return hopSize - hopCounter; }, [&](int at, int n) {
        ring.writeStretch(mono.samples + at, n);
        hopCounter += n;
        if (hopCounter == hopSize)
        {
            hopCounter = 0;
            analyse();
        }
    });
}

namespace
{
// Lags whose two overlapping parts hold less than this share of the frame's
// energy are not compared. There the transforms' rounding (up to about 2e-6
// of the frame's energy in each r(t)) and the cancellation in m(t) would be
// most of 2 r(t) / m(t), and a frame that begins or ends in near silence
// could show a perfect match made of rounding alone. Below 1024 lags the two
// parts cover the whole frame (m(t) >= E), so only rates above 61 kHz, whose
// search reaches further, ever meet such a lag.
constexpr float kLeastOverlapShare = 1.0e-3f;

/** Replaces each bin k = 0..fftSize/2 of an interleaved spectrum by its power,
    re^2 + im^2, with a zero imaginary part. Two bins a step, so that the
    compiler runs the squares and sums as one vector of four. */
void takePower(float* bins, int fftSize) noexcept
{
    const int half = fftSize / 2;
    int k = 0;
    for (; k + 1 <= half; k += 2)
    {
        float* pair = bins + 2 * k;
        const float re0 = pair[0], im0 = pair[1], re1 = pair[2], im1 = pair[3];
        pair[0] = re0 * re0 + im0 * im0;
        pair[1] = 0.0f;
        pair[2] = re1 * re1 + im1 * im1;
        pair[3] = 0.0f;
    }
    for (; k <= half; ++k)
    {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        bins[2 * k] = re * re + im * im;
        bins[2 * k + 1] = 0.0f;
    }
}
} // namespace

// Autocorrelation by Wiener-Khinchin: the inverse transform of the power
// spectrum of the zero-padded frame. Both engines return r(t) for the lags
// 0 to maxLag.
const float* PitchDetector::autocorrelateWithFftw() noexcept
{
    // The samples beyond the frame stay zero from prepare on: nothing else
    // is written there.
    std::copy(frame.begin(), frame.end(), fftw.samples());
    fftw.forward();

    // The power spectrum is real and even, P(N - k) = P(k), so its inverse
    // transform is its forward one divided by N, and real: the whole even
    // sequence goes through the same forward plan.
    const float* bins = fftw.spectrum();
    float* even = fftw.spareSamples();
    const int half = fftSize / 2;
    for (int k = 0; k <= half; ++k)
        even[k] = bins[2 * k] * bins[2 * k] + bins[2 * k + 1] * bins[2 * k + 1];
    for (int k = 1; k < half; ++k)
        even[fftSize - k] = even[k];
    fftw.forwardSpare();

    // N is a power of two, so the scaling is exact.
    const float scale = 1.0f / static_cast<float>(fftSize);
    for (int t = 0; t <= maxLag; ++t)
        nsdf[static_cast<size_t>(t)] = bins[2 * t] * scale;
    return nsdf.data();
}

const float* PitchDetector::autocorrelateWithJuce() noexcept
{
    std::fill(fftBuffer.begin(), fftBuffer.end(), 0.0f);
    std::copy(frame.begin(), frame.end(), fftBuffer.begin());
    fft->performRealOnlyForwardTransform(fftBuffer.data(), false);

    float* bins = fftBuffer.data();
    takePower(bins, fftSize);
    const int half = fftSize / 2;
    for (int k = 1; k < half; ++k)
    {
        bins[2 * (fftSize - k)] = bins[2 * k];
        bins[2 * (fftSize - k) + 1] = 0.0f;
    }
    fft->performRealOnlyInverseTransform(bins);
    return bins;
}

void PitchDetector::analyse() noexcept
{
    // Unroll the ring, oldest sample first.
    const auto n = static_cast<size_t>(frameSize);
    const auto& stored = ring.buffer;
    const auto oldest = static_cast<size_t>(ring.writeIndex);
    std::copy(stored.begin() + static_cast<std::ptrdiff_t>(oldest), stored.begin() + ring.size(), frame.begin());
    std::copy(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(oldest),
              frame.begin() + static_cast<std::ptrdiff_t>(n - oldest));

    // The running energy: the squares side by side, then their sum in order.
    float* cumulative = cumulativeEnergy.data();
    cumulative[0] = 0.0f;
    for (size_t k = 0; k < n; ++k)
        cumulative[k + 1] = frame[k] * frame[k];
    float sum = 0.0f;
#pragma GCC unroll 8
    for (size_t k = 1; k <= n; ++k)
    {
        sum = sum + cumulative[k];
        cumulative[k] = sum;
    }
    const float energy = cumulative[n];

    if (energy < 1.0e-6f)
    {
        voiced = false;
        clarity = 0.0f;
        return; // period keeps its last value; the transforms are not needed
    }

    // r[t] = sum of x[i] x[i + t]
    const float* r = fftw.isReady() ? autocorrelateWithFftw() : autocorrelateWithJuce();

    // NSDF: 2 r(t) over the energy of the two overlapping parts (the first and
    // the last frameSize - t samples); entries above maxLag stay 0. The
    // quotient is taken for every lag and kept where the overlap holds
    // enough of the energy (which is at least 1e-6 here), so the loop runs
    // as vectors.
    const float leastOverlap = kLeastOverlapShare * energy;
    for (int t = 0; t <= maxLag; ++t)
    {
        const auto lag = static_cast<size_t>(t);
        const float m = cumulative[n - lag] + (energy - cumulative[lag]);
        const float quotient = 2.0f * r[t] / m;
        nsdf[lag] = m > leastOverlap ? quotient : 0.0f;
    }

    // The scan reads one lag either side, so it never starts below lag 1.
    const int first = std::max(minLag, 1);
    // The largest value, in four lanes side by side: a maximum is exact in
    // any order.
    std::array<float, 4> lanes {};
    int scanned = first;
    for (; scanned + 4 <= maxLag; scanned += 4)
        for (size_t lane = 0; lane < lanes.size(); ++lane)
            lanes[lane] = std::max(lanes[lane], nsdf[static_cast<size_t>(scanned) + lane]);
    float best = 0.0f;
    for (; scanned < maxLag; ++scanned)
        best = std::max(best, nsdf[static_cast<size_t>(scanned)]);
    for (const float lane : lanes)
        best = std::max(best, lane);

    if (best < 0.3f)
    {
        voiced = false;
        clarity = best;
        return;
    }

    // The shortest lag whose peak comes within 10 % of the best wins, which
    // keeps a strong subharmonic peak from pulling the estimate an octave down.
    const float threshold = 0.9f * best;
    int peak = -1;
    for (int t = first; t < maxLag; ++t)
    {
        const float value = nsdf[static_cast<size_t>(t)];
        if (value > nsdf[static_cast<size_t>(t - 1)] && value >= nsdf[static_cast<size_t>(t + 1)] && value > threshold)
        {
            peak = t;
            break;
        }
    }
    if (peak < 0)
    {
        voiced = false;
        return; // clarity and period keep their last values
    }

    // Parabola through the peak and its neighbours for a fractional lag.
    const float a = nsdf[static_cast<size_t>(peak - 1)];
    const float b = nsdf[static_cast<size_t>(peak)];
    const float c = nsdf[static_cast<size_t>(peak + 1)];
    const float d = a - 2.0f * b + c;
    const float shift = std::fabs(d) > 1.0e-9f ? std::clamp(0.5f * (a - c) / d, -1.0f, 1.0f) : 0.0f;

    period = static_cast<float>(peak) + shift;
    clarity = b;
    voiced = b > 0.6f;
}
} // namespace orv
