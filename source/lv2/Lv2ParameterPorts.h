#pragma once

#include "processor/PluginProcessor.h"

#include <array>
#include <atomic>

namespace orv::lv2
{
/** The plug-in's control ports, one per parameter, and the way their values
    reach the processor and a saved state.

    A port is applied only when its value differs from what the previous run
    saw (at first, from the parameter's default). The host keeps writing every
    port in every cycle, but only a changed port is a change: after a state
    restore the ports still hold what they held, and applying them would undo
    the restored state; a port the host changes, with the restore or later,
    wins over it. What a port's value plays is the processor's rule
    (OrvantaProcessor::hostValue): NaN and infinity change nothing, other
    values are limited to the range and snapped to the step.

    Threads. apply() runs on the audio thread, inside run(): it hands each
    changed port to the processor's real-time input (no allocation, lock or
    listener), then marks the port seen. latest() runs on the thread a host
    saves on, possibly while run() plays (LV2 allows it): it reads the ports,
    the marks and the processor's values with atomic loads only and writes
    nothing, so a save never undoes a change and never makes run() wait. */
class ParameterPorts
{
public:
    explicit ParameterPorts(OrvantaProcessor& processor);

    /** Hosts may reconnect a port before any run(), even while another
        thread saves: the pointer is swapped atomically. */
    void connect(int index, const float* port) noexcept
    {
        entries[static_cast<size_t>(index)].port.store(port, std::memory_order_relaxed);
    }

    /** Hands every changed port to the processor. Real-time safe. */
    void apply() noexcept;

    /** The values a save must hold now: what plays, and for a port the host
        has changed since run() last looked, what run() will play for it. */
    ParameterValues latest() const noexcept;

private:
    struct Entry
    {
        std::atomic<const float*> port { nullptr };
        std::atomic<float> seen { 0.0f }; // the port's value when run() last looked
    };

    /** The port's value, read as one word even while the host writes it. */
    static float portValue(const float* port) noexcept;

    OrvantaProcessor& processor;
    std::array<Entry, kNumParameters> entries;
};
} // namespace orv::lv2
