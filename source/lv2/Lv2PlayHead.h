#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace orv::lv2
{
/** The host's transport as the processor asks for it: the tempo and whether
    the transport rolls, as the last time:Position the host sent said. Until
    the host sends one there is no position, and the processor falls back to
    its own tempo.

    Written and read on the audio thread only (run() updates it between the
    processor's blocks), so it needs no synchronisation. */
class PlayHead final : public juce::AudioPlayHead
{
public:
    void setTempo(double beatsPerMinute) noexcept
    {
        if (std::isfinite(beatsPerMinute) && beatsPerMinute > 0.0)
            bpm = beatsPerMinute;
    }

    void setSpeed(double transportSpeed) noexcept
    {
        if (std::isfinite(transportSpeed))
            speed = transportSpeed;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (bpm <= 0.0)
            return {};
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(std::abs(speed) > 0.0);
        return info;
    }

private:
    double bpm = 0.0; // 0: the host has sent no tempo
    double speed = 0.0;
};
} // namespace orv::lv2
