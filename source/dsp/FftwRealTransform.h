#pragma once

#include <memory>

namespace orv
{
/** A forward real transform of 2^order points on FFTW's single-precision
    library, for builds that have it.

    The plans are made once, out of place, on aligned buffers that the record
    owns, so running them allocates nothing, takes no lock and follows the same
    plan every time. (juce::dsp::FFT with FFTW as its engine plans its real
    transforms in place, and FFTW then copies them through a scratch buffer
    that it allocates on every call, which the audio thread must not do.)

    Without FFTW, or before prepare, the record is empty and isReady() is
    false; the caller then uses juce::dsp::FFT. */
struct FftwRealTransform
{
    FftwRealTransform();
    ~FftwRealTransform();
    FftwRealTransform(FftwRealTransform&&) noexcept;
    FftwRealTransform& operator=(FftwRealTransform&&) noexcept;

    /** True when this build has FFTW. */
    static bool isAvailable() noexcept;

    /** Makes the buffers and plans for 2^order points, replacing any earlier
        ones. Allocates and takes FFTW's planner lock, so never from the audio
        thread. Does nothing without FFTW. */
    void prepare(int order);

    bool isReady() const noexcept { return plans != nullptr; }

    /** Number of points; 0 when not ready. */
    int size() const noexcept;

    /** size() real values: the transform's input. */
    float* samples() noexcept;

    /** A second input of size() real values, for a sequence that must not
        disturb samples(): a caller that zero-pads samples() once can then
        run other sequences through the same plan and keep the padding. */
    float* spareSamples() noexcept;

    /** size() / 2 + 1 complex bins, real and imaginary parts interleaved:
        the transform's output. */
    float* spectrum() noexcept;

    /** samples() to spectrum(), unscaled; the samples are kept. An inverse
        is not needed: the transform of a real, even sequence is real and
        is its own inverse up to the factor size(), and the forward real
        transform costs about three quarters of FFTW's inverse one. */
    void forward() noexcept;

    /** spareSamples() to spectrum(), the same transform. */
    void forwardSpare() noexcept;

    struct Plans;
    std::unique_ptr<Plans> plans;
};
} // namespace orv
