// The price of a long silence after loud playing: every tail fades towards
// the subnormal range, where arithmetic costs many times more on most
// processors. Compares the per-block cost of the first five seconds of a
// minute of silence with that of the last five, at 48 kHz in blocks of 480,
// as real-time factors and as the ratio late/early (about 1 when tails end in
// true zeros; 1.5 and more would point at a tail creeping through subnormals).
// Every block keeps its cheapest time over the repetitions, which strips the
// machine's other work from the comparison.
#include "BenchSignals.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace orv::bench;

constexpr int kBlock = 480;
constexpr int kBlocksPerSecond = 100;
constexpr int kSilentSeconds = 60;
constexpr int kWindowSeconds = 5;

// Argument: wind on (default settings) or off (nothing sounds once the tails end).
void SilenceAfterLoudInput(benchmark::State& state)
{
    const bool wind = state.range(0) != 0;
    const int silentBlocks = kSilentSeconds * kBlocksPerSecond;
    std::vector<double> cheapest(size_t(silentBlocks), 1.0e30);

    for (auto _ : state)
    {
        auto processor = std::make_unique<OrvantaProcessor>();
        if (! wind)
            setRaw(*processor, "wind", 0.0f);
        processor->prepareToPlay(kRate, kBlock);
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;

        // Two seconds loud: full-scale noise, then a held A3 for the landscape.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int block = 0; block < 2 * kBlocksPerSecond; ++block)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const double t = double(block * kBlock + i) / kRate;
                const float x = block < kBlocksPerSecond ? noise(random) : float(0.9 * std::sin(2.0 * M_PI * 220.0 * t));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            processor->processBlock(buffer, midi);
        }

        for (int block = 0; block < silentBlocks; ++block)
        {
            buffer.clear();
            const auto start = std::chrono::steady_clock::now();
            processor->processBlock(buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
            cheapest[size_t(block)] = std::min(cheapest[size_t(block)], std::chrono::duration<double>(end - start).count());
        }
    }

    const int window = kWindowSeconds * kBlocksPerSecond;
    double early = 0.0, late = 0.0;
    for (int b = 0; b < window; ++b)
    {
        early += cheapest[size_t(b)];
        late += cheapest[size_t(silentBlocks - window + b)];
    }
    state.counters["rtf_early"] = double(kWindowSeconds) / early;
    state.counters["rtf_late"] = double(kWindowSeconds) / late;
    state.counters["late_to_early"] = late / early;
}
BENCHMARK(SilenceAfterLoudInput)->ArgName("wind")->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
