#pragma once

#include "Parameters.h"
#include "Glide.h"
#include "OnePole.h"
#include "PhasorBank.h"
#include "Stereo.h"
#include "Stretch.h"
#include "VoiceCount.h"
#include "Xorshift32.h"

#include <array>
#include <cstdint>

namespace orv
{
/** The raw values of the seven landscape parameters. */
struct LandParams
{
    float bloom = parameterDefault<parameterIndex("bloom")>();     // output level, 0..1
    float rise = parameterDefault<parameterIndex("rise")>();       // rise time constant, seconds
    float linger = parameterDefault<parameterIndex("linger")>();   // linger time constant, seconds
    float warmth = parameterDefault<parameterIndex("warmth")>();   // voice low-pass cutoff, Hz
    float evolve = parameterDefault<parameterIndex("evolve")>();   // detune and partial drift depth, 0..1
    float spread = parameterDefault<parameterIndex("spread")>();   // stereo width, 0..1
    float sparkle = parameterDefault<parameterIndex("sparkle")>(); // grain density, 0..1
};

/** One synth voice: four partials, each two detuned sines, through a low-pass. */
struct Voice
{
    bool active = false;
    int note = -1;
    float frequency = 220.0f;
    float level = 0.0f;
    float gainL = 0.707f;
    float gainR = 0.707f;
    float phases[4][2] {};
    float driftPhases[4] {};
    float driftIncrements[4] {};
    int64_t birth = 0; // clock at the latest trigger or refresh
    OnePole tone;
    // Derived from frequency, evolve and the sample rate, which change only
    // between blocks, and refreshed by set and noteOn: the per-sample phase
    // steps of each partial's two oscillators (sharp, flat) and the number of
    // partials below the aliasing bound.
    float phaseSteps[4][2] {};
    int partialCount = 0;
    // The sines of the drift, sharp and flat phases of the four partials,
    // turned sample by sample and set back onto the phases on a fixed grid.
    PhasorBank drifts, sharps, flats;
    // Their turns, and the steps (drift, sharp, flat) they were made for:
    // made again only when a step changes.
    std::array<PhasorBank::Turn, 3> turns {};
    std::array<Float4, 3> turnedSteps {};
};

/** One short Hann-windowed sine grain. */
struct Sparkle
{
    bool active = false;
    float frequency = 440.0f;
    float phase = 0.0f;
    float amplitude = 0.2f;
    float gainL = 0.707f;
    float gainR = 0.707f;
    int64_t age = 0;
    int64_t duration = 4800;
    float phaseStep = 0.0f; // per-sample phase step, set with the frequency when the grain starts
};

/** Six voices that rise while their note is heard and linger long after,
    with sparkle grains at the harmonics of the louder ones.

    Its model is tests/models/LandscapeModel.h, held to it by
    LandscapeContractTests.

    Changes glide (Glide.h): bloom (the level), warmth (the voices' filter
    corner) and the depth of evolve's drift move in straight lines; evolve's
    detune changes the oscillators' speeds, never their phases, so it is
    already smooth. */
struct LandscapeEngine
{
    std::array<Voice, kVoices> voices {};
    std::array<Sparkle, 8> sparkles {};
    Xorshift32 rngState { 2654435769u };
    LandParams params {};
    double sampleRate = 44100.0;
    int64_t clock = 0; // samples rendered since prepare
    int64_t holdSamples = 16000;
    int64_t sparkleCountdown = 24000;
    float riseCoefficient = 1.0e-4f;
    float lingerCoefficient = 1.0e-5f;
    LevelGlide bloom;     // output level
    LevelGlide warmth;    // the voices' low-pass corner, Hz
    LevelGlide driftDepth; // how far each partial's weight wavers, 0.35 × evolve

    void prepare(double newSampleRate) noexcept;
    /** Silences every voice and grain and restarts the clock and the random
        draws, as prepare leaves them; the settings stay, and the next ones
        are taken at once. */
    void reset() noexcept;
    void set(const LandParams& p) noexcept;
    void noteOn(int note) noexcept;
    /** Renders as many samples as `out` holds. */
    void process(StereoOutput out) noexcept;
    /** One sample of the above. */
    StereoPair process() noexcept;

private:
    void updatePartials(Voice& voice) const noexcept;
    /** Renders a piece that ends at the next sparkle attempt, if any. */
    void renderPiece(StereoOutput out) noexcept;
    void renderVoices(StereoOutput out) noexcept;
    /** The voice's partials, weighted and summed, for `count` samples from
        the sample numbered `first` into `sum`; advances their phases. The
        drift's depth is `depth`, or while it glides `gliding`, one value a
        sample. */
    static void sumPartials(Voice& voice, int64_t first, float depth, const float* gliding, float* sum, int count) noexcept;
    void trySparkle() noexcept;
    void renderSparkles(StereoOutput out) noexcept;
};
} // namespace orv
