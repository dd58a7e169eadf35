#include "processor/PlayingValues.h"

namespace orv
{
PlayingValues::PlayingValues(const ParameterObjects& toWatch) : parameters(toWatch)
{
    for (int k = 0; k < kNumParameters; ++k)
    {
        values[static_cast<size_t>(k)].store(initial(k), std::memory_order_relaxed);
        parameters[static_cast<size_t>(k)]->addListener(this);
    }
}

PlayingValues::~PlayingValues()
{
    for (auto* parameter : parameters)
        parameter->removeListener(this);
}

float PlayingValues::initial(int row) const
{
    // The range's own inverse, without the step's snapping: the value every
    // saved state and render so far began from.
    const auto& parameter = *parameters[static_cast<size_t>(row)];
    return parameter.getNormalisableRange().convertFrom0to1(parameter.getDefaultValue());
}

void PlayingValues::restore(int row, float raw)
{
    auto& parameter = *parameters[static_cast<size_t>(row)];
    if (! juce::approximatelyEqual(raw, get(row)))
        parameter.setValueNotifyingHost(parameter.convertTo0to1(raw));
}

void PlayingValues::parameterValueChanged(int index, float)
{
    if (index < 0 || index >= kNumParameters)
        return;
    const auto row = static_cast<size_t>(index);
    const auto& parameter = *parameters[row];
    const float value = parameter.convertFrom0to1(parameter.getValue());
    // Relaxed: the flag guards only this row's store, which carries its own
    // release for the blocks that read it.
    const bool heardBefore = heard[row].exchange(true, std::memory_order_relaxed);
    if (heardBefore && juce::approximatelyEqual(values[row].load(std::memory_order_relaxed), value))
        return;
    values[row].store(value, std::memory_order_release);
}
} // namespace orv
