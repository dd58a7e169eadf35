#pragma once

#include "OnePole.h"
#include "Stereo.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orv
{
/** A rotating-drum tape echo: up to four playback heads evenly spaced around
    the drum. Head h plays a sound back h × spacing after it was recorded; a
    tone-filtered, softly saturated share of the head sum is recorded again with
    the new input. Left and right share every setting and the wow, with no
    cross-feed. */
struct EchoState
{
    std::vector<float> bufferL, bufferR; // the drum, one circular recording per channel
    OnePole toneL, toneR;                // tone of the feedback path
    double sampleRate = 44100.0;
    int32_t length = 4;
    int32_t writeIndex = 0;
    int32_t headCount = 4;
    float spacing = 14880.0f; // samples between neighbouring heads
    float sustain = 0.5f;     // feedback amount, 0 to 0.95
    float feedbackNorm = 1.0f; // 1 / the sum of the active heads' gains
    std::array<float, 4> headGains { 1.0f, 0.8f, 0.64f, 0.512f };
    float wowPhase = 0.0f;
    float wowIncrement = 0.0f;

    void prepare(double newSampleRate);

    /** Block settings. With echoSync above 0.5 the spacing follows the tempo and
        the division index echoDiv, otherwise echoTime in milliseconds. */
    void update(float echoTime, float echoSync, float echoDiv, float echoSustain, float echoHeads,
                float echoTone, double tempoBpm) noexcept;

    /** Records the stage signal with its feedback and returns the raw head sums. */
    StereoPair process(float stageL, float stageR) noexcept;
};
} // namespace orv
