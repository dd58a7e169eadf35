#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterObjects.h"

#include <array>
#include <atomic>

namespace orv
{
/** Every parameter's raw value as the blocks play it and a save stores it:
    the processor's own storage, kept by listening to the parameter objects.

    A change through a parameter object (a host's automation, an editor's
    knob, a restored state) is heard on whatever thread makes it and stored
    as the parameter's snapped raw value. As JUCE's parameter state kept
    them, a value starts from the parameter's default as the range gives it
    back (not snapped), and a later value within float rounding of the stored
    one leaves it as it is. A host that drives ports of its own sets the
    value directly (set), after setting the parameter object without
    listeners.

    Real time: get and set are one atomic access each, and hearing a change
    is a few atomic accesses with no lock and no allocation, so JUCE's VST3
    wrapper may deliver automation on the audio thread. */
class PlayingValues final : private juce::AudioProcessorParameter::Listener
{
public:
    /** Listens to every parameter in `parameters` (table order, each one's
        index its row); they must outlive this object. */
    explicit PlayingValues(const ParameterObjects& parameters);
    ~PlayingValues() override;

    float get(int row) const noexcept { return values[static_cast<size_t>(row)].load(std::memory_order_acquire); }

    /** Stores a value a host's port handed over; the parameter object is the
        caller's to set. */
    void set(int row, float raw) noexcept { values[static_cast<size_t>(row)].store(raw, std::memory_order_release); }

    /** The atomic the blocks read (through FiniteParameter). */
    const std::atomic<float>& atomic(int row) const noexcept { return values[static_cast<size_t>(row)]; }

    /** A restored value: the parameter moves to it (its listeners, a host
        among them, are told) unless it is within float rounding of what
        plays. Message thread. */
    void restore(int row, float raw);

    /** What a row plays before anything has moved it. */
    float initial(int row) const;

private:
    void parameterValueChanged(int index, float newValue) override;
    void parameterGestureChanged(int, bool) override {}

    const ParameterObjects& parameters;
    std::array<std::atomic<float>, kNumParameters> values;
    // Whether a change has been heard yet: the first is always stored.
    std::array<std::atomic<bool>, kNumParameters> heard {};
};
} // namespace orv
