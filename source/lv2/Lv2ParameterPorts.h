#pragma once

#include "processor/PluginProcessor.h"

#include <array>
#include <atomic>

namespace orv::lv2
{
/** The plug-in's control ports, one per parameter, and the way their values
    reach the processor.

    A port is applied only when its value differs from what the previous run
    saw (at first, from the parameter's default). The host keeps writing every
    port in every cycle, but only a changed port is a change: after a state
    restore the ports still hold what they held, and applying them would undo
    the restored state; a port the host changes, with the restore or later,
    wins over it. A NaN or infinite port value changes nothing; a finite one is
    limited to the parameter's range, as the processor treats any host value.

    apply() runs on the audio thread: it writes the parameter object's value
    and the processor's raw value directly, with no notification, so nothing
    allocates, locks or calls a listener. The processor's value tree is
    brought up to date by publish(), off the audio thread, before a save. */
class ParameterPorts
{
public:
    explicit ParameterPorts(OrvantaProcessor& processor);

    void connect(int index, const float* port) noexcept { entries[static_cast<size_t>(index)].port = port; }

    /** Hands every changed port to the processor. Real-time safe. */
    void apply() noexcept;

    /** Copies the parameters' current values into the processor's value
        tree, which its saved state is made from. Not for the audio thread. */
    void publish();

private:
    struct Entry
    {
        const float* port = nullptr;
        float seen = 0.0f; // the port's value at the last run
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr;
        const ParameterSpec* spec = nullptr;
    };

    OrvantaProcessor& processor;
    std::array<Entry, kNumParameters> entries;
};
} // namespace orv::lv2
