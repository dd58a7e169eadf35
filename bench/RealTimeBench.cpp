// The processor's real-time budget at 48 kHz stereo: the whole audio
// callback at rest (default settings, a quiet plucked guitar) and in the worst
// case (six voices, full sparkle, four recirculating echo heads, full shimmer
// and wind), as real-time factors; and how evenly the cost spreads over short
// blocks, since the pitch analysis runs only in every fourth 64-sample block.
#include "BenchSignals.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace orv::bench;


std::unique_ptr<OrvantaProcessor> makeProcessor(bool worst, int blockSize)
{
    auto processor = std::make_unique<OrvantaProcessor>();
    if (worst)
        setWorstCase(*processor);
    processor->prepareToPlay(kRate, blockSize);
    return processor;
}

// Arguments: worst case (0 or 1), block size.
void WholeChain(benchmark::State& state)
{
    const bool worst = state.range(0) != 0;
    const int blockSize = int(state.range(1));
    auto processor = makeProcessor(worst, blockSize);
    const auto input = worst ? sixNoteCycle(kRate) : quietGuitar(kRate);
    Player player(*processor, input, blockSize);

    // Ten seconds first: every note is confirmed, its voice has risen and the
    // echo and reverb are full.
    player.play(10.0, kRate);

    for (auto _ : state)
        player.block();

    state.counters["voices"] = soundingVoices(*processor);
    reportRealTimeFactor(state, blockSize / kRate);
}
BENCHMARK(WholeChain)
    ->ArgNames({ "worst", "block" })
    ->ArgsProduct({ { 0, 1 }, { 256, 64 } })
    ->Unit(benchmark::kMicrosecond);

// Cost of each 64-sample block over four seconds, against the median block.
// The same deterministic run is repeated on fresh processors and every block
// keeps its cheapest time, which strips what the machine's other work (a
// preemption, an interrupt) adds to a single measurement but keeps whatever
// the block itself costs, the analysis included. Argument: worst case.
void BlockSpread(benchmark::State& state)
{
    const bool worst = state.range(0) != 0;
    constexpr int blockSize = 64;
    constexpr int passes = 7;
    const int blocks = int(4.0 * kRate) / blockSize;
    const auto input = worst ? sixNoteCycle(kRate) : quietGuitar(kRate);

    std::vector<double> cheapest(size_t(blocks), 1.0e30);
    for (auto _ : state)
    {
        for (int pass = 0; pass < passes; ++pass)
        {
            auto processor = makeProcessor(worst, blockSize);
            Player player(*processor, input, blockSize);
            player.play(10.0, kRate);
            for (int b = 0; b < blocks; ++b)
            {
                const auto start = std::chrono::steady_clock::now();
                player.block();
                const auto end = std::chrono::steady_clock::now();
                const double seconds = std::chrono::duration<double>(end - start).count();
                cheapest[size_t(b)] = std::min(cheapest[size_t(b)], seconds);
            }
        }
    }

    auto sorted = cheapest;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double longest = sorted.back();
    state.counters["medianUs"] = median * 1.0e6;
    state.counters["maxUs"] = longest * 1.0e6;
    state.counters["p99Us"] = sorted[sorted.size() * 99 / 100] * 1.0e6;
    state.counters["maxOverMedian"] = longest / median;
}
BENCHMARK(BlockSpread)->ArgName("worst")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Calls per second of sin, tanh and tan, from the C library (sinf, tanhf,
// tanf) and inlined (the chain's own fastSin, fastTanh, fastTan): what the
// inlined versions save, and on a shared machine how busy it was while the
// factors above were measured (the library calls do not change).
// Arguments: function (0 sin, 1 tanh, 2 tan), inline (0 or 1).
void MathCallCost(benchmark::State& state)
{
    const auto function = state.range(0);
    const bool inlined = state.range(1) != 0;
    // sin and tanh over ±3, tan over the filters' range 0..1.54.
    std::vector<float> x(4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = function == 2 ? 1.54f * float(i) / float(x.size()) : 6.0f * float(i) / float(x.size()) - 3.0f;

    auto call = [function, inlined](float v) {
        switch (function)
        {
            case 0: return inlined ? orv::fastSin(v) : std::sin(v);
            case 1: return inlined ? orv::fastTanh(v) : std::tanh(v);
            default: return inlined ? orv::fastTan(v) : std::tan(v);
        }
    };
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const float v : x)
            sum += call(v);
        benchmark::DoNotOptimize(sum);
    }
    // Calls per CPU second; 1e9 over it is the time of one call in nanoseconds.
    state.SetItemsProcessed(int64_t(x.size()) * int64_t(state.iterations()));
}
BENCHMARK(MathCallCost)->ArgNames({ "function", "inline" })->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } });
} // namespace
