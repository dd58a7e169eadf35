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
    /** The damping of both band-passes, 1 / Q. */
    static constexpr float kBandDamping = 1.335f;
    /** How far the band-passes' settings between grid samples may lie from
        the exact settings of their samples, relative to each coefficient
        (ControlRateTuning in Atmosphere.cpp): a band's centre off by less
        than a hundredth of a cent. */
    static constexpr float kTuningBound = 1.0e-5f;

    double sampleRate = 44100.0;
    Svf filterL;
    Svf filterR;
    float smoothingCoefficient = 0.0f; // one-pole smoother with a 1 Hz corner
    float smoothedActivity = 0.0f;
    Xorshift32 noiseState { 2654435769u };
    LevelGlide wind = LevelGlide::at(0.25f); // the level, 0 to 1
    float turbulence = 0.4f;
    // The sweep's phase step per sample and its depth in octaves either
    // side, from turbulence and the rate: set by prepare and update, as
    // neither changes within a block.
    float lfoIncrement = 0.0f;
    float sweepDepth = 0.0f;

    /** The band-passes' settings at one sample of the sweep. */
    struct SweepPoint
    {
        Svf::Coefficients left, right;
    };

    // The band-passes follow the sweep alone, not the signal. Their settings
    // are worked out exactly on a grid of every `tuningInterval`-th sample
    // and in straight lines between (ControlRateTuning in the .cpp says why
    // that is close enough); a change of turbulence starts a line at the
    // latest sample. `lfoPhase` is the sweep's phase at the line's start
    // (the anchor), `targetPhase` at its end (the next grid sample);
    // `sinceAnchor` of the line's `anchorSpan` samples have been played.
    int tuningInterval = 1;
    float lfoPhase = 0.0f;
    float targetPhase = 0.0f;
    int sinceAnchor = 0;
    int anchorSpan = 1;
    SweepPoint anchor {}, target {};
    // The settings for the stretch being played (tune), one array a coefficient.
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
    /** The sweep's phase at the latest sample played. */
    float sweepPhase() const noexcept;
    /** Advances the sweep over the next `samples` samples (1 to kMaxStretch)
        and works out the band-passes' settings for them. */
    void tune(int samples) noexcept;

private:
    void processStretch(MonoInput activity, StereoOutput out) noexcept;
    void updateSweep() noexcept;
    /** The sweep's phase `samples` steps after `phase`, summed step by step
        as a per-sample sweep sums it. */
    float stepped(float phase, int samples) const noexcept;
    SweepPoint pointAt(float phase) const noexcept;
    /** Starts a line at the latest sample, whose phase is `phase`, and aims
        it `span` samples ahead, at the next grid sample. */
    void startLine(float phase, int span) noexcept;
    /** Aims the line from the anchor `span` samples ahead. */
    void aim(int span) noexcept;
};
} // namespace orv
