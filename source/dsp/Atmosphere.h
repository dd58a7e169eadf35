#pragma once

#include "Stereo.h"
#include "Svf.h"
#include "Xorshift32.h"

#include <array>

namespace orv
{
/** A soft stereo wind: two independent white noises through band-passes
    whose centres sweep together. Faint while the guitar rests, it swells
    with the playing. */
struct Atmosphere
{
    double sampleRate = 44100.0;
    Svf filterL;
    Svf filterR;
    float smoothingCoefficient = 0.0f; // one-pole smoother with a 1 Hz corner
    float smoothedActivity = 0.0f;
    Xorshift32 noiseState { 2654435769u };
    float wind = 0.25f;
    float turbulence = 0.4f;
    float lfoPhase = 0.0f;
    // The sweep's phase step per sample, from turbulence and the rate: set by
    // prepare and update, as neither changes within a block.
    float lfoIncrement = 0.0f;

    // The band-passes' settings follow the sweep alone, not the signal, so
    // process works them out for up to kTuneAhead coming samples of the block
    // in one pass (tune), whose loops run as vectors, and then takes them in
    // order. It never tunes past the block's end, where the next update may
    // change the sweep; without a block length it tunes one sample at a time.
    static constexpr int kTuneAhead = 256;
    std::array<Svf::Coefficients, kTuneAhead> tunedL {};
    std::array<Svf::Coefficients, kTuneAhead> tunedR {};
    int tunedCount = 0;
    int tunedUsed = 0;
    int blockLeft = 0; // samples of the current block not yet processed

    void prepare(double newSampleRate) noexcept;
    void update(float newWind, float newTurbulence) noexcept;
    /** The next `samples` calls of process form one block. */
    void beginBlock(int samples) noexcept { blockLeft = samples; }
    /** One sample of wind at the given playing level (0 to 1). */
    StereoPair process(float activity) noexcept;
    void updateLfoIncrement() noexcept;
    /** Advances the sweep over the next `samples` samples (1 to kTuneAhead)
        and works out the band-passes' settings for them. */
    void tune(int samples) noexcept;
};
} // namespace orv
