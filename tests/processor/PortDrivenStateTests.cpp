// The processor driven as the LV2 plug-in drives it: control ports read on
// the audio thread, which applies every change through the processor's
// real-time parameter input while another thread saves. Built into the unit
// tests so the thread sanitizer watches the same code the plug-in runs.
#include "lv2/Lv2ParameterPorts.h"
#include "lv2/Lv2Ports.h"
#include "processor/StateBlock.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

namespace
{
/** A port as a host's thread writes it: one whole float. */
void setPort(float& port, float value) { __atomic_store(&port, &value, __ATOMIC_RELAXED); }

std::map<juce::String, double> valuesIn(const juce::MemoryBlock& block)
{
    std::map<juce::String, double> values;
    const auto entries = orv::readStateBlock(block.getData(), static_cast<int>(block.getSize()));
    if (entries)
        for (const auto& entry : *entries)
            values[entry.id] = entry.value.getDoubleValue();
    return values;
}

TEST(PortDrivenState, SavesWhileBlocksPlayHoldEveryPortsLastValueAndNeverUndoIt)
{
    OrvantaProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    orv::lv2::ParameterPorts ports(processor);
    std::array<float, orv::kNumParameters> values {};
    for (int k = 0; k < orv::kNumParameters; ++k)
    {
        values[static_cast<size_t>(k)] = orv::kParameters[k].defaultValue;
        ports.connect(k, &values[static_cast<size_t>(k)]);
    }

    std::atomic<bool> playing { true };
    std::atomic<int> saves { 0 };
    std::thread saver([&] {
        while (playing.load())
        {
            juce::MemoryBlock block;
            processor.writeState(ports.latest(), block);
            processor.getStateInformation(block); // the other formats' save, alongside
            saves.fetch_add(1);
        }
    });

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int block = 0; block < 2000 || saves.load() < 100; ++block)
    {
        const int k = static_cast<int>(random() % orv::kNumParameters);
        const auto& spec = orv::kParameters[k];
        // On the parameter's step, so what plays is exactly the port's value.
        const float steps = std::round(unit(random) * (spec.end - spec.start) / spec.interval);
        setPort(values[static_cast<size_t>(k)], spec.start + steps * spec.interval);
        ports.apply();
        buffer.clear();
        processor.processBlock(buffer, midi);
        ASSERT_LT(block, 400000) << "the saver made only " << saves.load() << " saves";
    }
    playing.store(false);
    saver.join();

    juce::MemoryBlock saved, portsSaved;
    processor.getStateInformation(saved);
    processor.writeState(ports.latest(), portsSaved);
    const auto held = valuesIn(saved);
    for (int k = 0; k < orv::kNumParameters; ++k)
    {
        const auto& spec = orv::kParameters[k];
        const float port = values[static_cast<size_t>(k)];
        const float tolerance = std::max(1e-6f * (spec.end - spec.start), 1e-6f);
        EXPECT_NEAR(processor.parameterValue(k), port, tolerance) << spec.id << " plays another value";
        EXPECT_NEAR(held.at(spec.id), port, tolerance) << spec.id << " saved another value";
    }
    EXPECT_EQ(portsSaved, saved);
}
} // namespace
