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

    /** design for `count` cutoffs (at most kMaxStretch) into `out`. The
        divisions run in loops of their own, as vectors; written as one loop
        over design, g++ leaves them scalar. */
    static void design(const float* cutoffHz, int count, float sampleRate, float damping, Coefficients* out) noexcept
    {
        std::array<float, kMaxStretch> gains, firsts;
        for (int j = 0; j < count; ++j)
            gains[static_cast<size_t>(j)] = prewarp(cutoffHz[j], sampleRate);
        for (int j = 0; j < count; ++j)
            firsts[static_cast<size_t>(j)] = firstCoefficient(gains[static_cast<size_t>(j)], damping);
        for (int j = 0; j < count; ++j)
            out[j] = fromParts(gains[static_cast<size_t>(j)], damping, firsts[static_cast<size_t>(j)]);
    }

    void reset() noexcept { ic1eq = ic2eq = 0.0f; }

    // The steps of design, each used alike by the one-cutoff and the stretch
    // form: the prewarped gain g, then a1 from it, then the rest.
    static float prewarp(float cutoffHz, float sampleRate) noexcept { return fastTan(kPi * cutoffHz / sampleRate); }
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
    float processBand(float x) noexcept
    {
        const float drive = x - ic2eq;
        const float band = a1 * ic1eq + a2 * drive;
        const float low = ic2eq + a2 * ic1eq + a3 * drive;
        ic1eq = 2.0f * band - ic1eq;
        ic2eq = 2.0f * low - ic2eq;
        return band;
    }
};
} // namespace orv
