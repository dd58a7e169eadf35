#pragma once

#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace orv::test
{
/** A parameter's table row; an ID not in the table stops the test. */
inline int rowOf(const std::string& id)
{
    const int row = orv::parameterIndex(id);
    if (row < 0)
        throw std::invalid_argument("no parameter " + id);
    return row;
}

/** The parameter object of `id`, as a host sees it. */
inline juce::RangedAudioParameter* parameterObject(OrvantaProcessor& processor, const std::string& id)
{
    return processor.parameterObjects()[static_cast<size_t>(rowOf(id))];
}

/** Sets a parameter's raw value the way a host does: through the parameter
    object, so the value is snapped and limited by the parameter's range. */
inline void setRaw(OrvantaProcessor& processor, const std::string& id, float rawValue)
{
    auto* parameter = parameterObject(processor, id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(rawValue));
}

/** The raw value parameter `id` plays. */
inline float getRaw(OrvantaProcessor& processor, const std::string& id)
{
    return processor.parameterValue(rowOf(id));
}

/** The state block the processor saves now. */
inline juce::MemoryBlock saveState(OrvantaProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

/** A state block in the saved format (magic, text length, text, zero byte)
    around any text, well-formed or not. */
inline juce::MemoryBlock blockFromText(const juce::String& text)
{
    return orv::stateBlockAround(text.toStdString());
}

/** Every parameter's raw value, in index order. */
inline std::vector<float> rawValues(OrvantaProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back(getRaw(processor, dynamic_cast<juce::RangedAudioParameter*>(parameter)->paramID.toRawUTF8()));
    return values;
}

/** Runs a stereo signal through the processor in blocks of blockSize and
    returns the output, left and right. */
struct StereoSignal
{
    std::vector<float> left, right;
};

inline StereoSignal processStereo(OrvantaProcessor& processor, const StereoSignal& input, int blockSize)
{
    StereoSignal output = input;
    juce::MidiBuffer midi;
    const int total = static_cast<int>(input.left.size());
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, input.left.data() + start, n);
        buffer.copyFrom(1, 0, input.right.data() + start, n);
        processor.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, output.left.begin() + start);
        std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, output.right.begin() + start);
    }
    return output;
}

/** The same signal on both channels. */
inline StereoSignal dualMono(const std::vector<float>& samples) { return { samples, samples }; }
} // namespace orv::test
