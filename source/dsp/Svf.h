#pragma once

#include "FastMath.h"
#include "MathConstants.h"
#include "Stretch.h"

#include <array>
#include <cstddef>

namespace orv
{
/** State-variable filter in the trapezoidal (topology-preserving) form, used
    here for its band-pass output. Cheap enough to retune on every sample. */
struct Svf
{
    float g = 0.0f;
    float k = 1.0f; // damping, 1 / Q
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;

    /** The coefficients for one cutoff, apart from the filter state, so that
        many can be worked out ahead in one loop. */
    struct Coefficients
    {
        float g, k, a1, a2, a3;
    };

    /** cutoffHz up to 0.49 × sampleRate, the range fastTan covers. */
    static Coefficients design(float cutoffHz, float sampleRate, float damping) noexcept
    {
        const float g = prewarp(cutoffHz, sampleRate);
        return fromParts(g, damping, firstCoefficient(g, damping));
    }

    void reset() noexcept { ic1eq = ic2eq = 0.0f; }

    // The steps of design, each used alike by the one-cutoff and the stretch
    // form: the prewarped gain g, then a1 from it, then the rest.
    static float prewarp(float cutoffHz, float sampleRate) noexcept { return fastTan(cutoffHz * (kPi / sampleRate)); }
    static float firstCoefficient(float g, float damping) noexcept { return 1.0f / (1.0f + g * (g + damping)); }
    static Coefficients fromParts(float g, float damping, float a1) noexcept
    {
        const float a2 = g * a1;
        return { g, damping, a1, a2, g * a2 };
    }

    void setCoefficients(const Coefficients& c) noexcept
    {
        g = c.g;
        k = c.k;
        a1 = c.a1;
        a2 = c.a2;
        a3 = c.a3;
    }

    void setCoefficients(float cutoffHz, float sampleRate, float damping) noexcept
    {
        setCoefficients(design(cutoffHz, sampleRate, damping));
    }

    /** Filters one sample and returns the band-pass output; the low-pass
        value only feeds the second integrator. */
    float processBand(float x) noexcept { return processBand(x, a1, a2, a3); }

    /** The same with coefficients worked out ahead (SvfTuning). */
    float processBand(float x, float c1, float c2, float c3) noexcept
    {
        const float drive = x - ic2eq;
        const float band = c1 * ic1eq + c2 * drive;
        const float low = ic2eq + c2 * ic1eq + c3 * drive;
        ic1eq = 2.0f * band - ic1eq;
        ic2eq = 2.0f * low - ic2eq;
        return band;
    }
};

/** The band-pass coefficients for a stretch of samples, one array for each
    coefficient the filter reads, worked out ahead of the filter's
    recurrence. */
struct SvfTuning
{
    std::array<float, kMaxStretch> a1 {}, a2 {}, a3 {};
};

/** Band-passes `count` samples of two channels in place, each through its
    own filter with its own coefficients worked out ahead. The recurrences
    run on local copies of the states (the samples could otherwise overlap
    them, and the states would go through memory on every sample), and the
    two share a loop, so their independent chains overlap. */
inline void processBandPair(Svf& leftFilter, const SvfTuning& leftTuning, float* left, Svf& rightFilter,
                            const SvfTuning& rightTuning, float* right, int count) noexcept
{
    Svf l = leftFilter, r = rightFilter;
    for (int j = 0; j < count; ++j)
    {
        const auto i = static_cast<size_t>(j);
        left[j] = l.processBand(left[j], leftTuning.a1[i], leftTuning.a2[i], leftTuning.a3[i]);
        right[j] = r.processBand(right[j], rightTuning.a1[i], rightTuning.a2[i], rightTuning.a3[i]);
    }
    leftFilter = l;
    rightFilter = r;
}
} // namespace orv
