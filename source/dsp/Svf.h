#pragma once

#include "FastMath.h"
#include "MathConstants.h"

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
        const float g = fastTan(kPi * cutoffHz / sampleRate);
        const float a1 = 1.0f / (1.0f + g * (g + damping));
        const float a2 = g * a1;
        return { g, damping, a1, a2, g * a2 };
    }

    void reset() noexcept { ic1eq = ic2eq = 0.0f; }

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
