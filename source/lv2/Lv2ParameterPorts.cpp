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
    {
        auto& entry = entries[static_cast<size_t>(k)];
        entry.spec = &kParameters[k];
        entry.seen = entry.spec->defaultValue;
        entry.parameter = processor.apvts.getParameter(entry.spec->id);
        entry.raw = processor.apvts.getRawParameterValue(entry.spec->id);
        jassert(entry.parameter != nullptr && entry.raw != nullptr);
    }
}

void ParameterPorts::apply() noexcept
{
    for (auto& entry : entries)
    {
        if (entry.port == nullptr)
            continue;
        const float value = *entry.port;
        if (sameBits(value, entry.seen))
            continue;
        entry.seen = value;
        if (! std::isfinite(value))
            continue;
        const auto& spec = *entry.spec;
        const float safe = finiteClamped(value, spec.start, spec.end, spec.defaultValue);
        // The value takes the path a restored state and a host's automation
        // take: a value within float rounding of the playing one changes
        // nothing, and the parameter snaps any other to its step and the
        // processor plays what the parameter then holds. So a preset applied
        // through the ports plays exactly like the same preset as a state.
        const float playing = entry.raw->load();
        if (juce::approximatelyEqual(safe, playing))
            continue;
        entry.parameter->setValue(entry.parameter->convertTo0to1(safe));
        const float snapped = entry.parameter->convertFrom0to1(entry.parameter->getValue());
        if (! juce::approximatelyEqual(snapped, playing))
            entry.raw->store(snapped);
    }
}

void ParameterPorts::publish()
{
    for (const auto& entry : entries)
    {
        auto node = processor.apvts.state.getChildWithProperty("id", juce::String(entry.spec->id));
        if (node.isValid())
            node.setProperty("value", entry.raw->load(), nullptr);
    }
}
} // namespace orv::lv2
