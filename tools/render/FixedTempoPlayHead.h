#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orv::render
{
/** A host's transport playing from the start at a fixed tempo, in 4/4: what
    orvanta-render reports with --tempo, and what the hosting tests report to
    the plug-ins they load. The caller moves the position before each block. */
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead(double bpmToReport, double rate) : bpm(bpmToReport), sampleRate(rate) {}

    void setPosition(juce::int64 samples) noexcept { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setTimeSignature(TimeSignature {});
        info.setTimeInSamples(position);
        info.setTimeInSeconds(static_cast<double>(position) / sampleRate);
        info.setPpqPosition(static_cast<double>(position) / sampleRate * bpm / 60.0);
        info.setIsPlaying(true);
        return info;
    }

private:
    double bpm;
    double sampleRate;
    juce::int64 position = 0;
};
} // namespace orv::render
