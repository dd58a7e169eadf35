#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace orv::test
{
/** A host's transport as the processor sees it: a tempo that the test moves
    between blocks (or withholds, like a host that knows no tempo). Reading it
    allocates nothing, as a real play head must not on the audio thread. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> hasTempo { true };

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (hasTempo.load())
            info.setBpm(bpm.load());
        info.setIsPlaying(true);
        return info;
    }
};
} // namespace orv::test
