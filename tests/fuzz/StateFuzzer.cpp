// libFuzzer target: arbitrary bytes as a saved state. Restoring them must
// never crash, hang or leave a parameter outside its range; a block the
// reader refuses must leave every parameter as it was; the processor must then
// play finite, full-scale-bounded blocks; and saving and restoring again must
// give back the very same block.
#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A low rate keeps the sections' buffers small, so that preparing them for
// every input costs little.
constexpr double kRate = 8000.0;
constexpr int kBlock = 256;

struct Fixture
{
    // JUCE's message manager first: it must outlive the processor.
    juce::ScopedJuceInitialiser_GUI juce;
    OrvantaProcessor processor;
    juce::MemoryBlock defaults;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;

    Fixture() { processor.getStateInformation(defaults); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void require(bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf(stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}

std::vector<float> rawValues(OrvantaProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        const float raw = processor.parameterValue(parameter->getParameterIndex());
        const auto& range = ranged->getNormalisableRange();
        require(raw >= range.start && raw <= range.end, "a parameter is outside its range");
        const float normalised = parameter->getValue();
        require(normalised >= 0.0f && normalised <= 1.0f, "a parameter is outside 0..1 for the host");
        values.push_back(raw);
    }
    return values;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& f = fixture();
    auto& processor = f.processor;

    // Every input starts from the same place: default parameters, cleared sections.
    processor.setStateInformation(f.defaults.getData(), static_cast<int>(f.defaults.getSize()));
    processor.prepareToPlay(kRate, kBlock);

    const auto before = rawValues(processor);
    const int length = static_cast<int>(std::min<size_t>(size, INT_MAX));
    processor.setStateInformation(data, length);
    const auto restored = rawValues(processor);
    // A block the strict reader refuses is ignored whole.
    if (! orv::readStateBlock(data, length))
        require(restored == before, "a refused block changed a parameter");

    // A plucked-string-like tone, loud enough to reach every section.
    for (int block = 0; block < 3; ++block)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const float t = static_cast<float>(block * kBlock + i) / static_cast<float>(kRate);
            const float x = 0.8f * std::exp(-3.0f * t) * std::sin(6.2831853f * 220.0f * t);
            f.buffer.setSample(0, i, x);
            f.buffer.setSample(1, i, -x);
        }
        processor.processBlock(f.buffer, f.midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < kBlock; ++i)
            {
                const float y = f.buffer.getSample(channel, i);
                require(std::isfinite(y) && std::fabs(y) <= 1.0f, "an output sample is not finite or beyond full scale");
            }
    }

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    require(rawValues(processor) == restored, "a save and restore changed a parameter");
    juce::MemoryBlock again;
    processor.getStateInformation(again);
    require(again == saved, "a second save differs from the first");
    return 0;
}
