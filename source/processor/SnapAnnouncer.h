#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterObjects.h"

#include <array>
#include <atomic>

namespace orv
{
/** Tells a host the value a parameter really took when it snapped what the
    host set: a switch set to 0.48 plays off, an integer set between two
    steps plays one of them. Without this a host keeps showing (and saving,
    and automating from) its own in-between value while the plug-in plays
    another.

    The plug-in format wrappers ignore a change announced while they are
    setting a value, so the snapped value is announced afterwards, once, from
    the message loop. Only changes made on the message thread are followed up:
    a change that arrives on the audio thread (automation while playing, which
    JUCE's VST3 wrapper delivers there) plays snapped and posts nothing.

    Real time: on any thread but the message thread, parameterValueChanged is
    a comparison and two atomic loads; it takes no lock (JUCE's own "is this
    the message thread" does) and posts nothing. The message thread is learnt
    on the message thread itself: at construction when made there, and each
    time the async update runs. */
class SnapAnnouncer final : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    /** Listens to every parameter in `parameters` (table order); they must
        outlive this object. */
    explicit SnapAnnouncer(const ParameterObjects& parameters);
    ~SnapAnnouncer() override;

private:
    void parameterValueChanged(int index, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    void handleAsyncUpdate() override;

    /** Normalised differences below this are float rounding, not a snap. */
    static constexpr float kSnapTolerance = 1.0e-6f;

    const ParameterObjects& parameters;
    std::array<std::atomic<bool>, kNumParameters> pending {};
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
};
} // namespace orv
