// Cost of the landscape sections, as a real-time factor: seconds of 48 kHz
// audio rendered per second of CPU time (the "rtf" counter). Each iteration
// renders one second.
#include "BenchSignals.h"
#include "dsp/Atmosphere.h"
#include "dsp/LandscapeEngine.h"
#include "dsp/PitchDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using namespace orv::bench;

// A plucked-string-like tone: a few harmonics of 110 Hz.
std::vector<float> harmonicsOf110HzSecond()
{
    std::vector<float> out(kSecond);
    for (int i = 0; i < kSecond; ++i)
    {
        const double phase = 2.0 * M_PI * 110.0 * i / kRate;
        out[size_t(i)] = float(0.4 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase));
    }
    return out;
}

void PitchDetectorOneSecond(benchmark::State& state)
{
    orv::PitchDetector detector;
    detector.prepare(kRate);
    const auto input = harmonicsOf110HzSecond();
    for (auto _ : state)
    {
        for (float x : input)
            detector.pushSample(x);
        benchmark::DoNotOptimize(detector.period);
    }
    reportRealTimeFactor(state, 1.0);
}
BENCHMARK(PitchDetectorOneSecond)->Unit(benchmark::kMillisecond);

// state.range(0): number of sounding voices. With voices, sparkle is at full
// density and the notes are refreshed every 256 samples, as a held chord is.
void LandscapeOneSecond(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    orv::LandscapeEngine engine;
    engine.prepare(kRate);
    orv::LandParams params;
    params.sparkle = 1.0f;
    params.rise = 0.3f;
    engine.set(params);

    const int chord[] = { 40, 47, 52, 56, 59, 64 };
    auto renderSecond = [&]
    {
        float sum = 0.0f;
        for (int i = 0; i < kSecond; ++i)
        {
            if (i % 256 == 0)
                for (int k = 0; k < voices; ++k)
                    engine.noteOn(chord[k]);
            const auto s = engine.process();
            sum += s.left + s.right;
        }
        return sum;
    };
    renderSecond(); // let the voices rise and the sparkles start

    int grains = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderSecond());
    for (const auto& s : engine.sparkles)
        grains += s.active ? 1 : 0;
    state.counters["grains"] = grains;
    reportRealTimeFactor(state, 1.0);
}
BENCHMARK(LandscapeOneSecond)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

void AtmosphereOneSecond(benchmark::State& state)
{
    orv::Atmosphere atmosphere;
    atmosphere.prepare(kRate);
    atmosphere.update(1.0f, 0.5f);
    const std::vector<float> activity(kSecond, 0.4f);
    std::vector<float> left(kSecond), right(kSecond);
    for (auto _ : state)
    {
        float sum = 0.0f;
        // A stretch at a time, as in the processor (argument 1), or sample
        // by sample (argument 0).
        if (state.range(0) != 0)
        {
            atmosphere.process({ activity.data(), kSecond }, { left.data(), right.data(), kSecond });
            for (int i = 0; i < kSecond; ++i)
                sum += left[size_t(i)] + right[size_t(i)];
        }
        else
        {
            for (int i = 0; i < kSecond; ++i)
            {
                const auto s = atmosphere.process(0.4f);
                sum += s.left + s.right;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state, 1.0);
}
BENCHMARK(AtmosphereOneSecond)->ArgName("ahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
