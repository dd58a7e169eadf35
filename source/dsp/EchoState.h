#pragma once

#include "Parameters.h"
#include "DelayLine.h"
#include "TempoRange.h"
#include "Glide.h"
#include "OnePole.h"
#include "Stereo.h"
#include "Stretch.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orv
{
/** The echo's block settings, the raw values of its parameters. The echo
    itself decides which time control counts: the division at the host tempo
    when synchronised, the free time otherwise. */
struct EchoSettings
{
    float time = parameterDefault<parameterIndex("echoTime")>();        // milliseconds
    float sync = parameterDefault<parameterIndex("echoSync")>();        // on above 0.5
    float division = parameterDefault<parameterIndex("echoDiv")>();     // index of "1/8", "1/8.", "1/4", "1/4.", "1/2"
    float sustain = parameterDefault<parameterIndex("echoSustain")>();
    float heads = parameterDefault<parameterIndex("echoHeads")>();
    float tone = parameterDefault<parameterIndex("echoTone")>();
    double tempo = kDefaultTempo; // host tempo, beats per minute
};

/** Where the heads read: their spacing on the drum and how many play. */
struct HeadLayout
{
    float spacing = 14880.0f; // samples between neighbouring heads
    int32_t count = 4;

    bool operator==(const HeadLayout& other) const noexcept
    {
        return sameSetting(spacing, other.spacing) && count == other.count;
    }
};

/** A rotating-drum tape echo: up to four playback heads evenly spaced around
    the drum. Head h plays a sound back h × spacing after it was recorded; a
    tone-filtered, softly saturated share of the head sum is recorded again with
    the new input. Left and right share every setting and the wow, with no
    cross-feed.

    Its model is tests/models/EchoModel.h, held to it by EchoContractTests.

    Changes glide (Glide.h): a new spacing or head count (free time,
    synchronisation, division, tempo, heads) crossfades from the old heads'
    reads to the new ones, as a player hears a drum echo's heads switched,
    without the pitch sweep a moving head would make; sustain and tone glide
    as levels. */
struct EchoState
{
    DelayLine drumL, drumR; // the drum, one circular recording per channel
    OnePole toneL, toneR;   // tone of the feedback path
    double sampleRate = 44100.0;
    ReadCrossfade<HeadLayout> layout;
    LevelGlide sustain; // feedback amount, 0 to 0.95
    LevelGlide tone;    // corner of the feedback's tone filters, Hz
    // Head h's gain, and 1 / the sum of the first n heads' gains at index n:
    // normalised, the head sum has unit gain at low frequencies, so the
    // small-signal loop gain is the sustain itself whatever the head count.
    std::array<float, 4> headGains { 1.0f, 0.8f, 0.64f, 0.512f };
    std::array<float, 5> feedbackNorms { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float wowPhase = 0.0f;
    float wowIncrement = 0.0f;

    /** Allocates the drum: from prepareToPlay, never on the audio thread. */
    void prepare(double newSampleRate);

    /** Silences the drum and the tone filters and restarts the wow, as
        prepare leaves them; the next settings are taken at once. Allocates
        nothing. */
    void reset() noexcept;

    /** Block settings. Synchronised, the spacing follows the tempo and the
        division; otherwise the free time in milliseconds. */
    void update(const EchoSettings& settings) noexcept;

    /** Records the stage signal with its feedback and writes the raw head
        sums to `heads`, as long as the stage block. */
    void process(StereoInput stage, StereoOutput heads) noexcept;

    /** One sample of the above. */
    StereoPair process(float stageL, float stageR) noexcept;

    /** The most samples whose heads can all be read before any of them is
        recorded: every head reads further back than that, so no read of the
        stretch can meet a sample recorded within it. */
    int stretchLimit() const noexcept;

private:
    void processStretch(StereoInput stage, StereoOutput heads) noexcept;
    /** The weighted sum of one layout's heads for the stretch: `wow` holds
        the wow's sine for each sample, `now` the write slots. */
    void sumHeads(const HeadLayout& heads, const float* wow, const float* now, float* sumL, float* sumR,
                  int n) const noexcept;
};
} // namespace orv
