#pragma once

#include "dsp/VoiceCount.h"

#include <array>
#include <atomic>

namespace orv
{
/** What the processor publishes for an editor to draw: the voices' levels
    and notes, the note just detected, the input's and the wind's activity
    and the output's peak.

    Written by the audio thread once per block with release stores and read
    by editors with acquire loads, one value at a time (no snapshot across
    members). An editor that runs apart from any playing processor (an LV2 UI
    without instance-access) draws a DisplayState of its own that never
    changes: a quiet landscape. */
struct DisplayState
{
    DisplayState()
    {
        for (auto& level : voiceLevels)
            level.store(0.0f);
        for (auto& note : voiceNotes)
            note.store(-1);
    }

    std::array<std::atomic<float>, kVoices> voiceLevels {};
    std::array<std::atomic<int>, kVoices> voiceNotes {};
    std::atomic<int> detectedNote { -1 };
    std::atomic<float> inputActivity { 0.0f };
    std::atomic<float> windActivity { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
};
} // namespace orv
