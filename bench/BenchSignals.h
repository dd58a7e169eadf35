// Inputs and drivers shared by the processor benchmarks: the test signals,
// parameter setting as a host does it, a block-by-block player and the
// real-time factor counter (seconds of audio per second of CPU time).
#pragma once

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace orv::bench
{
// The rate every benchmark plays at, and a second of it.
constexpr double kRate = 48000.0;
constexpr int kSecond = 48000;

inline void reportRealTimeFactor(benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["rtf"] = benchmark::Counter(audioSecondsPerIteration * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

/** One plucked string added into `out`: decaying harmonics of `hz`. */
inline void pluck(std::vector<float>& out, size_t start, size_t length, double rate, double hz, double level)
{
    for (size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = double(i) / rate;
        double x = 0.0;
        for (int h = 1; h <= 6; ++h)
            x += std::sin(2.0 * M_PI * hz * h * t) * std::exp(-(1.0 + h) * t) / h;
        out[start + i] += float(level * x);
    }
}

/** The resting input: a quiet pluck of G3 every two seconds. */
inline std::vector<float> quietGuitar(double rate)
{
    std::vector<float> out(size_t(4.0 * rate), 0.0f);
    for (int k = 0; k < 2; ++k)
        pluck(out, size_t(k * 2.0 * rate), size_t(2.0 * rate), rate, 196.0, 0.08);
    return out;
}

/** The busy input: the six strings of an E major chord, one after the other,
    each held half a second, round and round. Every note is confirmed by the
    detector and holds a voice of its own. */
inline std::vector<float> sixNoteCycle(double rate)
{
    const double notes[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
    std::vector<float> out(size_t(3.0 * rate), 0.0f);
    for (int k = 0; k < 6; ++k)
    {
        const size_t start = size_t(k * 0.5 * rate), length = size_t(0.5 * rate);
        for (size_t i = 0; i < length; ++i)
            out[start + i] = float(0.3 * std::sin(2.0 * M_PI * notes[k] * double(i) / rate)
                                   + 0.1 * std::sin(4.0 * M_PI * notes[k] * double(i) / rate));
    }
    return out;
}

inline void setRaw(OrvantaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameterObjects()[static_cast<size_t>(orv::parameterIndex(id))];
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** The most expensive settings: every voice and grain busy, four echo heads
    recirculating, the shifter at full shimmer and the wind at full level. */
inline void setWorstCase(OrvantaProcessor& processor)
{
    setRaw(processor, "sparkle", 1.0f);
    setRaw(processor, "echoHeads", 4.0f);
    setRaw(processor, "echoSustain", 0.8f);
    setRaw(processor, "revShimmer", 1.0f);
    setRaw(processor, "wind", 1.0f);
}

/** Runs the processor over `input` in blocks, looping the input, the same
    sample on both channels. */
struct Player
{
    OrvantaProcessor& processor;
    const std::vector<float>& input;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    size_t position = 0;

    Player(OrvantaProcessor& p, const std::vector<float>& in, int blockSize)
        : processor(p), input(in), buffer(2, blockSize)
    {
    }

    void block()
    {
        const int n = buffer.getNumSamples();
        float* left = buffer.getWritePointer(0);
        float* right = buffer.getWritePointer(1);
        for (int i = 0; i < n; ++i)
        {
            left[i] = right[i] = input[position];
            if (++position == input.size())
                position = 0;
        }
        processor.processBlock(buffer, midi);
    }

    void play(double seconds, double rate)
    {
        for (int done = 0; done < int(seconds * rate); done += buffer.getNumSamples())
            block();
    }
};

inline int soundingVoices(const OrvantaProcessor& processor)
{
    int count = 0;
    for (const auto& level : processor.voiceLevels)
        count += level.load() > 0.003f ? 1 : 0;
    return count;
}
} // namespace orv::bench
