#pragma once

#include "DelayLine.h"
#include "FftwRealTransform.h"
#include "Stretch.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace orv
{
/** Finds the period of the mono input with a normalised square difference
    function (NSDF). Every hopSize samples it analyses the latest frameSize
    samples; the autocorrelation comes from the zero-padded frame's power
    spectrum transformed back (on FFTW, by a second forward transform of
    the even power spectrum), and running energy sums give each lag's
    normaliser in constant time. It keeps only the latest estimate.

    The transforms run on FFTW where the build has it (fftw), else on
    juce::dsp::FFT (fft); both give the same estimates up to float rounding.

    Its model is tests/models/ListeningModel.h (PitchModel), held to it by
    ListeningContractTests. */
struct PitchDetector
{
    double sampleRate = 44100.0;
    int frameSize = 2048;
    int fftOrder = 12;
    int fftSize = 4096; // twice the frame, so the circular correlation never wraps onto itself
    int hopSize = 256;
    int hopCounter = 0;
    int minLag = 48;    // 1000 Hz
    int maxLag = 800;   // 60 Hz, but never beyond frameSize - 2
    std::unique_ptr<juce::dsp::FFT> fft;
    FftwRealTransform fftw; // empty without FFTW, and then fft does the work
    DelayLine ring; // the latest frameSize samples; the write slot holds the oldest
    std::vector<float> frame;
    std::vector<float> fftBuffer; // interleaved real/imaginary, 2 × fftSize
    std::vector<float> nsdf;
    std::vector<float> cumulativeEnergy;
    float period = 0.0f;  // lag of the latest accepted peak, in samples
    float clarity = 0.0f; // NSDF value at that peak
    bool voiced = false;

    /** Allocates the buffers and transforms: from prepareToPlay, never on the audio thread. */
    void prepare(double newSampleRate);
    /** Forgets the input and the latest estimate, as prepare leaves them. */
    void reset() noexcept;
    void pushSample(float mono) noexcept;
    /** Records the block, analysing on the hop grid as pushSample does. */
    void push(MonoInput mono) noexcept;
    void analyse() noexcept;

private:
    const float* autocorrelateWithFftw() noexcept;
    const float* autocorrelateWithJuce() noexcept;
};
} // namespace orv
