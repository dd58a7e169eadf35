#include "FftwRealTransform.h"

// Set by the build for this file alone when it found FFTW.
#ifndef ORVANTA_HAS_FFTW
 #define ORVANTA_HAS_FFTW 0
#endif

#if ORVANTA_HAS_FFTW
 #include <fftw3.h>
 #include <mutex>
#endif

#include <algorithm>

namespace orv
{
#if ORVANTA_HAS_FFTW
struct FftwRealTransform::Plans
{
    int size = 0;
    float* samples = nullptr;
    float* spare = nullptr; // allocated alike, so the plan runs on it as planned
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;

    explicit Plans(int order) : size(1 << order)
    {
        // FFTW's planner keeps global state. Made thread safe once, it also
        // serialises the planning of anything else in the process (a host may
        // load other plug-ins that share the library).
        static std::once_flag plannerMadeSafe;
        std::call_once(plannerMadeSafe, [] { fftwf_make_planner_thread_safe(); });

        samples = fftwf_alloc_real(static_cast<size_t>(size));
        spare = fftwf_alloc_real(static_cast<size_t>(size));
        spectrum = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
        if (samples == nullptr || spare == nullptr || spectrum == nullptr)
            return;
        for (int i = 0; i < size; ++i)
            samples[i] = spare[i] = 0.0f;
        for (int k = 0; k <= size / 2; ++k)
            spectrum[k][0] = spectrum[k][1] = 0.0f;

        // Estimated rather than measured plans: the choice depends only on the
        // size, the buffers' alignment and the machine, never on timing, so
        // every run rounds the same way.
        forward = fftwf_plan_dft_r2c_1d(size, samples, spectrum, FFTW_ESTIMATE);
    }

    ~Plans()
    {
        if (forward != nullptr)
            fftwf_destroy_plan(forward);
        fftwf_free(samples);
        fftwf_free(spare);
        fftwf_free(spectrum);
    }

    bool complete() const noexcept { return forward != nullptr; }
};
#else
struct FftwRealTransform::Plans
{
    int size = 0;
};
#endif

FftwRealTransform::FftwRealTransform() = default;
FftwRealTransform::~FftwRealTransform() = default;
FftwRealTransform::FftwRealTransform(FftwRealTransform&&) noexcept = default;
FftwRealTransform& FftwRealTransform::operator=(FftwRealTransform&&) noexcept = default;

bool FftwRealTransform::isAvailable() noexcept
{
    return ORVANTA_HAS_FFTW != 0;
}

void FftwRealTransform::prepare([[maybe_unused]] int order)
{
    plans.reset();
#if ORVANTA_HAS_FFTW
    auto made = std::make_unique<Plans>(order);
    if (made->complete())
        plans = std::move(made);
#endif
}

int FftwRealTransform::size() const noexcept
{
    return plans != nullptr ? plans->size : 0;
}

float* FftwRealTransform::samples() noexcept
{
#if ORVANTA_HAS_FFTW
    return plans->samples;
#else
    return nullptr;
#endif
}

float* FftwRealTransform::spareSamples() noexcept
{
#if ORVANTA_HAS_FFTW
    return plans->spare;
#else
    return nullptr;
#endif
}

float* FftwRealTransform::spectrum() noexcept
{
#if ORVANTA_HAS_FFTW
    return reinterpret_cast<float*>(plans->spectrum);
#else
    return nullptr;
#endif
}

void FftwRealTransform::forward() noexcept
{
#if ORVANTA_HAS_FFTW
    fftwf_execute(plans->forward);
#endif
}

void FftwRealTransform::forwardSpare() noexcept
{
#if ORVANTA_HAS_FFTW
    // FFTW runs a plan on other arrays of the same size and alignment.
    fftwf_execute_dft_r2c(plans->forward, plans->spare, plans->spectrum);
#endif
}
} // namespace orv
