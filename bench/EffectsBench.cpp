// Cost of the guitar effects and of the whole audio callback, as real-time
// factors: seconds of audio rendered per second of CPU time (the "rtf"
// counter). Also the memory that preparation takes, at 48 and 192 kHz.
#include "BenchSignals.h"
#include "processor/PluginProcessor.h"
#include "dsp/EchoState.h"
#include "dsp/ReverbState.h"
#include "dsp/RotaryState.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace orv::bench;

// Arguments: sample rate, block size, worst case (0 or 1).
void ProcessBlock(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const int blockSize = int(state.range(1));
    const bool worst = state.range(2) != 0;

    auto processor = std::make_unique<OrvantaProcessor>();
    if (worst)
    {
        setRaw(*processor, "sparkle", 1.0f);
        setRaw(*processor, "rise", 0.3f);
        setRaw(*processor, "linger", 30.0f);
        setRaw(*processor, "echoHeads", 4.0f);
        setRaw(*processor, "revShimmer", 0.6f);
    }
    processor->prepareToPlay(rate, blockSize);
    const auto input = worst ? sixNoteCycle(rate) : quietGuitar(rate);
    Player player(*processor, input, blockSize);

    // Ten seconds first: every note is confirmed and its voice has risen.
    for (int done = 0; done < int(10.0 * rate); done += blockSize)
        player.block();

    for (auto _ : state)
        player.block();

    state.counters["voices"] = soundingVoices(*processor);
    reportRealTimeFactor(state, blockSize / rate);
}
BENCHMARK(ProcessBlock)
    ->ArgNames({ "rate", "block", "worst" })
    ->ArgsProduct({ { 44100, 48000, 96000 }, { 64, 256, 1024 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);

// Each effect alone, one second of 48 kHz audio per iteration.
std::vector<float> guitarSecond()
{
    std::vector<float> out(kSecond, 0.0f);
    pluck(out, 0, kSecond, kRate, 196.0, 0.3);
    return out;
}

/** A plucked note through one prepared stereo section, a second per iteration. */
template <typename Section>
void playOneSecond(benchmark::State& state, Section& section)
{
    const auto input = guitarSecond();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const float x : input)
        {
            const auto y = section.process(x, x);
            sum += y.left + y.right;
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state, 1.0);
}

void RotaryOneSecond(benchmark::State& state)
{
    orv::RotaryState rotary;
    rotary.prepare(kRate);
    rotary.update(7.0f);
    playOneSecond(state, rotary);
}
BENCHMARK(RotaryOneSecond)->Unit(benchmark::kMillisecond);

// Argument: head count.
void EchoOneSecond(benchmark::State& state)
{
    orv::EchoState echo;
    echo.prepare(kRate);
    echo.update({ 310.0f, 0.0f, 2.0f, 0.8f, float(state.range(0)), 0.5f, 120.0 });
    playOneSecond(state, echo);
}
BENCHMARK(EchoOneSecond)->ArgName("heads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Argument: shimmer on (1) or off (0).
void ReverbOneSecond(benchmark::State& state)
{
    orv::ReverbState reverb;
    reverb.prepare(kRate);
    reverb.update({ 0.8f, 0.8f, state.range(0) != 0 ? 0.2f : 0.0f, 0.0f });
    playOneSecond(state, reverb);
}
BENCHMARK(ReverbOneSecond)->ArgName("shimmer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/** Heap bytes in use, small blocks and mapped ones alike. */
double heapInUse()
{
    const auto info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

double bufferBytes(const orv::RotaryState& s) { return 4.0 * double(s.lineL.size() + s.lineR.size()); }

double bufferBytes(const orv::EchoState& s) { return 4.0 * double(s.drumL.size() + s.drumR.size()); }

double bufferBytes(const orv::ReverbState& s)
{
    double floats = double(s.shifter.line.size());
    for (const auto& line : s.lines)
        floats += double(line.size());
    return 4.0 * floats;
}

// Memory taken by prepareToPlay on a fresh processor (measured on the heap,
// in bytes), and the buffer bytes of each effect at that rate.
void PrepareMemory(benchmark::State& state)
{
    const double rate = double(state.range(0));
    double processorBytes = 0.0;
    for (auto _ : state)
    {
        auto processor = std::make_unique<OrvantaProcessor>();
        const double before = heapInUse();
        processor->prepareToPlay(rate, 512);
        processorBytes = heapInUse() - before;
    }
    orv::RotaryState rotary;
    orv::EchoState echo;
    orv::ReverbState reverb;
    rotary.prepare(rate);
    echo.prepare(rate);
    reverb.prepare(rate);
    state.counters["prepareBytes"] = processorBytes;
    state.counters["rotaryBytes"] = bufferBytes(rotary);
    state.counters["echoBytes"] = bufferBytes(echo);
    state.counters["reverbBytes"] = bufferBytes(reverb);
}
BENCHMARK(PrepareMemory)->ArgName("rate")->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);
} // namespace
