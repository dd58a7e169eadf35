#pragma once

#include "ModelBasics.h"

namespace orv::model
{
/** The wind: two independent white noises through band-passes (trapezoidal
    state-variable filters, damping 1.335) whose centres sweep together, the
    right a little above the left. Faint while the guitar rests (10 %), it
    swells with the playing, smoothed by a 1 Hz one-pole. */
struct WindModel
{
    struct BandPass
    {
        float ic1eq = 0.0f, ic2eq = 0.0f;

        float process(float x, float fc, float sr)
        {
            const float g = std::tan(kPi * fc / sr);
            const float k = 1.335f;
            const float a1 = 1.0f / (1.0f + g * (g + k));
            const float a2 = g * a1;
            const float a3 = g * a2;
            const float drive = x - ic2eq;
            const float band = a1 * ic1eq + a2 * drive;
            const float low = ic2eq + a2 * ic1eq + a3 * drive;
            ic1eq = 2.0f * band - ic1eq;
            ic2eq = 2.0f * low - ic2eq;
            return band;
        }
    };

    double sampleRate = 44100.0;
    BandPass filterL, filterR;
    float smoothingCoefficient = 0.0f, smoothedActivity = 0.0f;
    Random noise { 2654435769u };
    Glide wind; // the level glides to a new value over 30 ms
    float turbulence = 0.4f, lfoPhase = 0.0f;

    void prepare(double sr)
    {
        sampleRate = sr;
        filterL = filterR = BandPass {};
        smoothingCoefficient = std::exp(-kTwoPi / static_cast<float>(sr));
        smoothedActivity = 0.0f;
        noise.x = 41424u;
        lfoPhase = 0.0f;
        wind.prepare(sr);
        wind.start = wind.end = 0.25f;
    }

    void update(float newWind, float newTurbulence)
    {
        wind.aim(clamp(newWind, 0.0f, 1.0f));
        turbulence = clamp(newTurbulence, 0.0f, 1.0f);
    }

    /** One sample at the playing level `activity` (0 to 1). */
    Pair process(float activity)
    {
        const auto sr = static_cast<float>(sampleRate);
        smoothedActivity = activity * (1.0f - smoothingCoefficient) + smoothingCoefficient * smoothedActivity;

        // The sweep: 0.05 Hz and ±0.5 octave when calm, 0.30 Hz and ±1.7 octaves at full turbulence.
        lfoPhase = advance(lfoPhase, kTwoPi * (0.05f + 0.25f * turbulence) / sr);
        const float centre = 500.0f * std::exp2((0.5f + 1.2f * turbulence) * std::sin(lfoPhase));
        auto limit = [sr](float fc) { return fc < 20.0f ? 20.0f : std::fmin(fc, 0.49f * sr); };

        const float noiseL = 0.5f * (2.0f * noise.unit() - 1.0f);
        const float noiseR = 0.5f * (2.0f * noise.unit() - 1.0f);
        const float bandL = filterL.process(noiseL, limit(centre), sr);
        const float bandR = filterR.process(noiseR, limit(1.31f * centre), sr);

        const float gain = wind.next() * 1.8f * (0.1f + 0.9f * smoothedActivity);
        return { sanitize(bandL * gain), sanitize(bandR * gain) };
    }
};
} // namespace orv::model
