#pragma once

#include "Glide.h"
#include "Stereo.h"
#include "Stretch.h"
#include "Svf.h"
#include "Xorshift32.h"

#include <array>

namespace orv
{
/** A soft stereo wind: two independent white noises through band-passes
    whose centres sweep together. Faint while the guitar rests, it swells
    with the playing.

    Its model is tests/models/WindModel.h, held to it by WindContractTests.

    The wind's level glides to a new setting (Glide.h): a band-passed noise
    whose gain stepped would click. Turbulence moves the sweep's speed and
    depth, never its phase, so it is smooth already. */
struct Atmosphere
{
    double sampleRate = 44100.0;
    Svf filterL;
    Svf filterR;
    float smoothingCoefficient = 0.0f; // one-pole smoother with a 1 Hz corner
    float smoothedActivity = 0.0f;
    Xorshift32 noiseState { 2654435769u };
    LevelGlide wind = LevelGlide::at(0.25f); // the level, 0 to 1
    float turbulence = 0.4f;
    float lfoPhase = 0.0f;
    // The sweep's phase step per sample, from turbulence and the rate: set by
    // prepare and update, as neither changes within a block.
    float lfoIncrement = 0.0f;

    // The band-passes' settings follow the sweep alone, not the signal, so
    // process works them out for a whole stretch in one pass (tune), whose
    // loops run as vectors, and then takes them in order.
    SvfTuning tunedL, tunedR;

    void prepare(double newSampleRate) noexcept;
    /** Empties the filters and restarts the noise, the sweep and the
        smoothed activity, as prepare leaves them; the next settings are
        taken at once. */
    void reset() noexcept;
    void update(float newWind, float newTurbulence) noexcept;
    /** Wind into `out`, one sample for each playing level (0 to 1) given. */
    void process(MonoInput activity, StereoOutput out) noexcept;
    /** One sample of wind at the given playing level (0 to 1). */
    StereoPair process(float activity) noexcept;
    void updateLfoIncrement() noexcept;
    /** Advances the sweep over the next `samples` samples (1 to kMaxStretch)
        and works out the band-passes' settings for them. */
    void tune(int samples) noexcept;

private:
    void processStretch(MonoInput activity, StereoOutput out) noexcept;
};
} // namespace orv
