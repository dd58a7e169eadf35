#include "LiveFixture.h"
#include "RealtimeWatch.h"
#include "ProcessorTestUtils.h"
#include "standalone/MidiClock.h"
#include "standalone/TapTempo.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <optional>
#include <random>
#include <vector>

namespace
{
using orv::test::midi;

std::optional<double> tapAll(const std::vector<double>& times)
{
    orv::TapTempo taps;
    std::optional<double> tempo;
    for (const double t : times)
        if (const auto bpm = taps.tap(t))
            tempo = bpm;
    return tempo;
}

std::vector<double> steady(double bpm, int count, double from = 0.0)
{
    std::vector<double> times;
    for (int k = 0; k < count; ++k)
        times.push_back(from + k * 60.0 / bpm);
    return times;
}

TEST(TapTempo, TapSequencesGiveTheAverageOfTheLastTaps)
{
    const auto joined = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct
    {
        const char* what;
        std::vector<double> taps;
        std::optional<double> bpm; // none: no tempo from these taps
    } cases[] = {
        { "one tap is no tempo", { 1.0 }, std::nullopt },
        { "two taps half a second apart", { 1.0, 1.5 }, 120.0 },
        { "steady 96", steady(96.0, 8), 96.0 },
        { "steady 300", steady(300.0, 6), 300.0 },
        // Slowing from 0.5 s to 0.66 s a beat: the average of the last four
        // intervals (0.6, 0.62, 0.64, 0.66), not of all of them.
        { "drifting slower", { 0.0, 0.5, 1.02, 1.56, 2.12, 2.7, 3.3, 3.92, 4.56, 5.22 }, 60.0 / 0.63 },
        { "one stray tap between two beats", { 0.0, 0.5, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0 }, 120.0 },
        { "a pause of over two seconds starts a new count",
          joined(steady(60.0, 4), steady(150.0, 3, 3.0 + 2.5)), 150.0 },
        { "a pause on its own keeps no tempo", { 0.0, 2.5 }, std::nullopt },
        { "a double trigger (faster than 999 BPM) is ignored", { 0.0, 0.5, 0.52, 1.0, 1.5 }, 120.0 },
        { "only double triggers: no tempo", { 0.0, 0.01, 0.02, 0.03 }, std::nullopt },
        { "time running backwards starts again", { 5.0, 5.5, 1.0, 1.4 }, 150.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto bpm = tapAll(c.taps);
        ASSERT_EQ(bpm.has_value(), c.bpm.has_value());
        if (c.bpm)
        {
            EXPECT_NEAR(*bpm, *c.bpm, 0.01);
        }
    }
}

/** A MIDI clock stream: tick times at a tempo, with jitter in seconds. */
std::vector<double> clockTicks(double bpm, double from, double seconds, double jitter, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-jitter, jitter);
    std::vector<double> times;
    const double spacing = 60.0 / (bpm * 24.0);
    for (double t = from; t < from + seconds; t += spacing)
        times.push_back(t + noise(random));
    return times;
}

TEST(MidiClock, ClockStreamsGiveTheirTempoWhileTheyRun)
{
    const struct
    {
        const char* what;
        double bpm, jitter;
        double tolerance;
    } cases[] = {
        { "steady 120", 120.0, 0.0, 0.01 },
        { "steady 33.3", 33.3, 0.0, 0.01 },
        { "steady 240", 240.0, 0.0, 0.01 },
        // A USB port's millisecond of jitter on each tick.
        { "120 with 1 ms of jitter", 120.0, 0.001, 0.5 },
        { "174 with 2 ms of jitter", 174.0, 0.002, 1.2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        orv::MidiClock clock;
        const auto ticks = clockTicks(c.bpm, 10.0, 4.0, c.jitter);
        for (const double t : ticks)
            clock.tick(t);
        const auto tempo = clock.tempo(ticks.back());
        ASSERT_TRUE(tempo.has_value());
        EXPECT_NEAR(*tempo, c.bpm, c.tolerance);
        // The clock lets go once its ticks stop coming.
        EXPECT_TRUE(clock.tempo(ticks.back() + 0.4).has_value());
        EXPECT_FALSE(clock.tempo(ticks.back() + 0.6).has_value());
    }
}

TEST(MidiClock, StartStopAndContinue)
{
    orv::MidiClock clock;
    // A few ticks are not yet a tempo.
    for (const double t : clockTicks(100.0, 0.0, 0.1, 0.0))
        clock.tick(t);
    EXPECT_FALSE(clock.tempo(0.1).has_value());

    // Started at 100, then stopped: ticks that keep coming do not hold the tempo.
    clock.start();
    auto ticks = clockTicks(100.0, 1.0, 2.0, 0.0);
    for (const double t : ticks)
        clock.tick(t);
    ASSERT_TRUE(clock.tempo(ticks.back()).has_value());
    EXPECT_NEAR(*clock.tempo(ticks.back()), 100.0, 0.01);
    clock.stop();
    for (const double t : clockTicks(100.0, 3.0, 1.0, 0.0))
        clock.tick(t);
    EXPECT_FALSE(clock.tempo(3.99).has_value());

    // Continued at a new tempo: measured afresh, not averaged with the old one.
    clock.resume();
    ticks = clockTicks(140.0, 4.0, 0.5, 0.0);
    for (const double t : ticks)
        clock.tick(t);
    ASSERT_TRUE(clock.tempo(ticks.back()).has_value());
    EXPECT_NEAR(*clock.tempo(ticks.back()), 140.0, 0.01);
}

TEST(LiveTempo, ClockWinsWhileItRunsThenTheTappedTempoReturns)
{
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    for (const double t : steady(90.0, 5, 100.0))
        live.tap(t);
    EXPECT_NEAR(live.tempo(), 90.0, 0.01);

    // Clock from an input not chosen for it changes nothing.
    for (const double t : clockTicks(130.0, 102.0, 1.0, 0.0))
        live.handleMidi(midi({ 0xF8 }, t), false);
    EXPECT_NEAR(live.tempo(), 90.0, 0.01);

    const auto ticks = clockTicks(130.0, 104.0, 1.0, 0.0);
    for (const double t : ticks)
        live.handleMidi(midi({ 0xF8 }, t), true);
    EXPECT_NEAR(live.tempo(), 130.0, 0.01);
    EXPECT_TRUE(live.followingClock());
    EXPECT_NEAR(fixture.live->playHead().getPosition()->getBpm().orFallback(0.0), 130.0, 0.01);

    // Typing a tempo while the clock runs keeps the clock's ...
    EXPECT_TRUE(live.setTypedTempo(75.0));
    live.poll(ticks.back() + 0.1);
    EXPECT_NEAR(live.tempo(), 130.0, 0.01);
    // ... until the clock stops: then the typed one is back.
    live.poll(ticks.back() + 1.0);
    EXPECT_FALSE(live.followingClock());
    EXPECT_NEAR(live.tempo(), 75.0, 0.01);

    // A Stop message lets go at once.
    const auto more = clockTicks(160.0, 110.0, 1.0, 0.0);
    for (const double t : more)
        live.handleMidi(midi({ 0xF8 }, t), true);
    EXPECT_NEAR(live.tempo(), 160.0, 0.01);
    live.handleMidi(midi({ 0xFC }, more.back()), true);
    EXPECT_NEAR(live.tempo(), 75.0, 0.01);

    // Typed tempi outside 20 to 999 BPM (or not numbers) are refused.
    for (const double bad : { 19.9, 1000.0, 0.0, -120.0, std::nan(""), HUGE_VAL })
        EXPECT_FALSE(live.setTypedTempo(bad)) << bad;
    EXPECT_NEAR(live.tempo(), 75.0, 0.01);
}

TEST(LiveTempo, TheTempoComesBackAfterARestartAndADamagedOneIsIgnored)
{
    orv::test::LiveFixture fixture;
    EXPECT_DOUBLE_EQ(fixture.live->tempo(), 120.0);
    ASSERT_TRUE(fixture.live->setTypedTempo(87.5));
    fixture.restart();
    EXPECT_DOUBLE_EQ(fixture.live->tempo(), 87.5);

    for (const auto* bad : { "fast", "5000", "-3", "nan" })
    {
        SCOPED_TRACE(bad);
        fixture.stop();
        auto settings = orv::test::openSettings(fixture.settingsFile);
        settings->setValue(orv::LiveControl::kTempoKey, bad);
        settings->saveIfNeeded();
        settings = nullptr;
        fixture.start();
        EXPECT_DOUBLE_EQ(fixture.live->tempo(), 120.0);
    }
}

/** A sound card for JUCE's player: it reports a rate and a block size, and
    the test calls the player's audio callback itself. */
class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice() : AudioIODevice("fake", "fake") {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { kBlock }; }
    int getDefaultBufferSize() override { return kBlock; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return kBlock; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    static constexpr int kBlock = 480;
};

/** Where the first echo of a click lands, in samples, with the processor
    played by JUCE's AudioProcessorPlayer (as in the app) at this tempo. */
int echoDelayThroughThePlayer(orv::test::LiveFixture& fixture, double bpm, float division)
{
    auto& processor = fixture.processor;
    for (const auto* id : { "bloom", "wind", "rotaryMix", "revMix", "echoSustain" })
        orv::test::setRaw(processor, id, 0.0f);
    for (const auto* id : { "mix", "guitarLvl", "echoMix", "echoHeads", "echoSync" })
        orv::test::setRaw(processor, id, 1.0f);
    orv::test::setRaw(processor, "echoDiv", division);
    EXPECT_TRUE(fixture.live->setTypedTempo(bpm));

    juce::AudioProcessorPlayer player;
    FakeDevice device;
    fixture.live->attach(nullptr);
    player.audioDeviceAboutToStart(&device);
    player.setProcessor(&processor);

    const int total = 3 * 48000;
    std::vector<float> in(FakeDevice::kBlock), outL(FakeDevice::kBlock), outR(FakeDevice::kBlock);
    const float* inputs[] = { in.data(), in.data() };
    float* outputs[] = { outL.data(), outR.data() };

    // The app hands its play head over while the player is already running,
    // and the player lends the processor its own during each callback.
    player.audioDeviceIOCallbackWithContext(inputs, 2, outputs, 2, FakeDevice::kBlock, {});
    EXPECT_EQ(processor.getPlayHead(), nullptr);
    fixture.live->attach(&processor);
    int found = -1;
    for (int start = 0; start < total && found < 0; start += FakeDevice::kBlock)
    {
        std::fill(in.begin(), in.end(), 0.0f);
        if (start == 24000)
            in[0] = 0.01f; // the click, after the ramps have settled
        player.audioDeviceIOCallbackWithContext(inputs, 2, outputs, 2, FakeDevice::kBlock, {});
        EXPECT_EQ(processor.getPlayHead(), &fixture.live->playHead()) << "the player replaced the app's play head";
        for (int i = 0; i < FakeDevice::kBlock; ++i)
            if (start + i > 24000 + 10 && std::fabs(outL[static_cast<size_t>(i)]) > 1e-4f)
            {
                found = start + i - 24000;
                break;
            }
    }
    player.setProcessor(nullptr);
    player.audioDeviceStopped();
    return found;
}

TEST(LiveTempo, TheEchoInARenderThroughTheAppsPlayHeadFollowsTheTempo)
{
    const struct
    {
        double bpm;
        float division; // index into 1/8, 1/8., 1/4, 1/4., 1/2
        double beats;
    } cases[] = {
        { 120.0, 2.0f, 1.0 },
        { 87.5, 2.0f, 1.0 },
        { 150.0, 4.0f, 2.0 },
        { 200.0, 0.0f, 0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bpm);
        orv::test::LiveFixture fixture;
        const double expected = c.beats * 60.0 / c.bpm * 48000.0;
        EXPECT_NEAR(echoDelayThroughThePlayer(fixture, c.bpm, c.division), expected, 0.0025 * expected + 2.0);
    }
}

TEST(LiveTempo, ThePlayHeadIsReadWithoutAllocating)
{
    ORV_REQUIRE_REALTIME_WATCH();
    orv::LivePlayHead head;
    head.setTempo(133.0);
    double sum = 0.0;
    orv::test::ScopedRealtimeWatch watch;
    for (int k = 0; k < 1000; ++k)
        sum += head.getPosition()->getBpm().orFallback(0.0);
    EXPECT_EQ(watch.heapCalls(), 0u);
    EXPECT_EQ(watch.locks(), 0u);
    EXPECT_DOUBLE_EQ(sum, 133000.0);
}
} // namespace
