#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/TempoRange.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace orv
{
/** The accepted tempi as the app's texts quote them: "20 to 999". */
inline juce::String tempoRangeText()
{
    return juce::String(static_cast<int>(kMinTempo)) + " to " + juce::String(static_cast<int>(kMaxTempo));
}

/** Seconds on the clock JUCE stamps incoming MIDI with, so that taps from
    the keyboard, the mouse and a pedal count on one clock. */
inline double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

inline bool isPlayableTempo(double bpm) noexcept
{
    return std::isfinite(bpm) && bpm >= kMinTempo && bpm <= kMaxTempo;
}

/** The transport the standalone app hands its processor: a tempo and nothing
    else, as a player with no timeline has none. The message thread stores the
    tempo; the audio thread reads it through getPosition(), which takes no lock
    and allocates nothing (the atomic is lock-free on every target we build). */
class LivePlayHead final : public juce::AudioPlayHead
{
public:
    void setTempo(double bpm) noexcept
    {
        if (isPlayableTempo(bpm))
            tempo.store(bpm, std::memory_order_relaxed);
    }

    double getTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(getTempo());
        return info;
    }

private:
    static_assert(std::atomic<double>::is_always_lock_free, "the audio thread reads the tempo without a lock");
    std::atomic<double> tempo { kDefaultTempo };
};
} // namespace orv
