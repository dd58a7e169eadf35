#include "Lv2ParameterPorts.h"

#include <cstring>

namespace orv::lv2
{
namespace
{
/** Same bits: a port that stays NaN is unchanged, and -0 differs from 0 only
    as far as the host wrote it so. */
bool sameBits(float a, float b) noexcept { return std::memcmp(&a, &b, sizeof(float)) == 0; }
} // namespace

ParameterPorts::ParameterPorts(OrvantaProcessor& processorToDrive) : processor(processorToDrive)
{
    for (int k = 0; k < kNumParameters; ++k)
        entries[static_cast<size_t>(k)].seen.store(kParameters[k].defaultValue, std::memory_order_relaxed);
}

float ParameterPorts::portValue(const float* port) noexcept
{
    // The host owns the port's memory and may write it from any thread; an
    // atomic load reads one whole float, whatever it wrote last.
    float value;
    __atomic_load(port, &value, __ATOMIC_RELAXED);
    return value;
}

void ParameterPorts::apply() noexcept
{
    for (int k = 0; k < kNumParameters; ++k)
    {
        auto& entry = entries[static_cast<size_t>(k)];
        const float* port = entry.port.load(std::memory_order_relaxed);
        if (port == nullptr)
            continue;
        const float value = portValue(port);
        if (sameBits(value, entry.seen.load(std::memory_order_relaxed)))
            continue;
        processor.setParameterFromAudioThread(k, value);
        // Released after the processor's value: a save that finds the port
        // seen finds its value in the processor too.
        entry.seen.store(value, std::memory_order_release);
    }
}

ParameterValues ParameterPorts::latest() const noexcept
{
    ParameterValues values {};
    for (int k = 0; k < kNumParameters; ++k)
    {
        const auto& entry = entries[static_cast<size_t>(k)];
        const float* connected = entry.port.load(std::memory_order_relaxed);
        const float port = connected != nullptr ? portValue(connected) : 0.0f;
        const bool pending = connected != nullptr && ! sameBits(port, entry.seen.load(std::memory_order_acquire));
        const float playing = processor.parameterValue(k);
        values[static_cast<size_t>(k)] = pending ? processor.hostValue(k, port, playing) : playing;
    }
    return values;
}
} // namespace orv::lv2
