#include "RealtimeWatch.h"
#include "LiveFixture.h"
#include "ProcessorTestUtils.h"
#include "processor/StateBlock.h"
#include "standalone/MidiInbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using orv::test::midi;

juce::NormalisableRange<float> tableRange(const char* id)
{
    const auto& spec = orv::kParameters[orv::parameterIndex(id)];
    return { spec.start, spec.end, spec.interval, spec.skew };
}

TEST(MidiLearn, AControllerSweepsAKnobsWholeRangeWithTheTablesSkew)
{
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    int controller = 1;
    for (const auto* id : { "bloom", "rise", "linger", "warmth", "rotarySpeed", "echoTime", "echoDiv", "echoHeads", "outGain" })
    {
        SCOPED_TRACE(id);
        ++controller;
        live.learn(id, false);
        ASSERT_EQ(live.mapper().learningTarget().value_or(""), id);
        // Learned from wherever the pedal happens to be.
        live.handleMidi(midi({ 0xB3, controller, 5 }), false);
        ASSERT_FALSE(live.mapper().learningTarget().has_value());

        const auto range = tableRange(id);
        for (int value = 0; value <= 127; ++value)
        {
            live.handleMidi(midi({ 0xB3, controller, value }), false);
            const float expected = range.snapToLegalValue(range.convertFrom0to1(static_cast<float>(value) / 127.0f));
            ASSERT_NEAR(fixture.raw(id), expected, 1e-4f * std::max(1.0f, std::abs(expected))) << "CC value " << value;
        }
        live.handleMidi(midi({ 0xB3, controller, 0 }), false);
        EXPECT_FLOAT_EQ(fixture.raw(id), range.start);
        live.handleMidi(midi({ 0xB3, controller, 127 }), false);
        EXPECT_FLOAT_EQ(fixture.raw(id), range.end);
        // Another channel is another pedal.
        live.handleMidi(midi({ 0xB4, controller, 0 }), false);
        EXPECT_FLOAT_EQ(fixture.raw(id), range.end);
    }
    // Halfway on a skewed knob is not halfway through its raw range.
    live.handleMidi(midi({ 0xB3, 3, 64 }), false);
    EXPECT_LT(fixture.raw("rise"), 0.5f * (0.3f + 8.0f) - 1.0f);
    EXPECT_EQ(live.mapper().bindings().size(), 9u);
}

TEST(MidiLearn, SwitchesFollowOrToggleWithThePedal)
{
    enum Source { CC, Note, Program };
    const struct
    {
        const char* what;
        const char* id;
        bool latching;
        Source source;
        std::vector<std::pair<int, float>> steps; // value sent (velocity, CC value), switch afterwards
    } cases[] = {
        { "momentary freeze on a CC", "revFreeze", false, CC, { { 127, 1 }, { 127, 1 }, { 0, 0 }, { 90, 1 }, { 63, 0 } } },
        { "latching freeze on a CC", "revFreeze", true, CC, { { 127, 1 }, { 0, 1 }, { 127, 0 }, { 127, 0 }, { 0, 0 }, { 64, 1 } } },
        { "momentary sync on a note", "echoSync", false, Note, { { 100, 1 }, { 0, 0 }, { 1, 1 }, { 0, 0 } } },
        { "latching sync on a note", "echoSync", true, Note, { { 100, 1 }, { 0, 1 }, { 100, 0 }, { 0, 0 } } },
        { "a program change toggles, even momentary", "revFreeze", false, Program, { { 0, 1 }, { 0, 0 }, { 0, 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        orv::test::LiveFixture fixture;
        auto& live = *fixture.live;
        const auto send = [&](int value) {
            switch (c.source)
            {
                // A note on with velocity 0 is a note off, as senders use it.
                case CC: live.handleMidi(midi({ 0xB0, 64, value }), false); break;
                case Note: live.handleMidi(midi({ 0x99, 36, value }), false); break;
                case Program: live.handleMidi(midi({ 0xC0, 7 }), false); break;
            }
        };
        live.learn(c.id, c.latching);
        // A released pedal does not teach, its press does.
        if (c.source != Program)
        {
            send(0);
            ASSERT_TRUE(live.mapper().learningTarget().has_value());
        }
        send(127);
        ASSERT_EQ(live.mapper().bindings().size(), 1u);
        if (c.source != Program)
            send(0);
        ASSERT_EQ(fixture.raw(c.id), 0.0f) << "learning moved the switch";

        for (size_t k = 0; k < c.steps.size(); ++k)
        {
            send(c.steps[k].first);
            EXPECT_EQ(fixture.raw(c.id), c.steps[k].second) << "step " << k;
        }
    }
}

TEST(MidiLearn, PedalsTapTheTempoAndStepThroughPresets)
{
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    orv::test::bind(live, orv::LiveActionId::tapTempo, false, midi({ 0xB0, 80, 127 }));
    orv::test::bind(live, orv::LiveActionId::nextPreset, false, midi({ 0x90, 60, 100 }));
    orv::test::bind(live, orv::LiveActionId::previousPreset, false, midi({ 0xC0, 99 }));
    ASSERT_EQ(live.mapper().bindings().size(), 3u);

    // Presses half a second apart, each released in between: 120 BPM.
    for (int k = 0; k < 5; ++k)
    {
        live.handleMidi(midi({ 0xB0, 80, 127 }, 50.0 + 0.5 * k), false);
        live.handleMidi(midi({ 0xB0, 80, 0 }, 50.1 + 0.5 * k), false);
    }
    EXPECT_NEAR(live.tempo(), 120.0, 0.01);

    const auto& presets = live.presets().presets();
    ASSERT_GE(presets.size(), 3u);
    live.handleMidi(midi({ 0x90, 60, 100 }), false);
    EXPECT_EQ(live.presetName(), presets[0].name);
    live.handleMidi(midi({ 0x80, 60, 0 }), false);
    live.handleMidi(midi({ 0x90, 60, 100 }), false);
    EXPECT_EQ(live.presetName(), presets[1].name);
    live.handleMidi(midi({ 0xC0, 99 }), false);
    live.handleMidi(midi({ 0xC0, 99 }), false);
    EXPECT_EQ(live.presetName(), presets.back().name) << "previous from the first wraps round";
}

TEST(MidiLearn, AProgramChangeNobodyBoundSelectsThatPreset)
{
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    const auto presets = live.presets().presets();
    ASSERT_GE(presets.size(), 8u);
    for (const int program : { 3, 0, static_cast<int>(presets.size()) - 1 })
    {
        SCOPED_TRACE(program);
        live.handleMidi(midi({ 0xC5, program }), false);
        EXPECT_EQ(live.presetName(), presets[static_cast<size_t>(program)].name);
        orv::test::expectHoldsPreset(fixture.processor, presets[static_cast<size_t>(program)].file);
        live.poll(1.0);
        EXPECT_FALSE(live.presetEdited());
    }
    // Past the last preset: nothing changes.
    const auto before = orv::test::rawValues(fixture.processor);
    live.handleMidi(midi({ 0xC0, 127 }), false);
    EXPECT_EQ(orv::test::rawValues(fixture.processor), before);
    EXPECT_EQ(live.presetName(), presets.back().name);

    // A knob moved by a pedal marks the preset as edited.
    orv::test::bind(live, "echoMix", false, midi({ 0xB0, 11, 3 }));
    live.poll(2.0);
    EXPECT_FALSE(live.presetEdited()) << "learning alone moves nothing";
    live.handleMidi(midi({ 0xB0, 11, 3 }), false);
    live.poll(3.0);
    EXPECT_TRUE(live.presetEdited());
}

TEST(MidiLearn, BindingsSurviveARestartThroughTheSettingsFile)
{
    orv::test::LiveFixture fixture;
    orv::test::bind(*fixture.live, "revFreeze", false, midi({ 0xB0, 64, 127 }));
    orv::test::bind(*fixture.live, "echoSync", true, midi({ 0x92, 36, 127 }));
    orv::test::bind(*fixture.live, "warmth", false, midi({ 0xBF, 7, 0 }));
    orv::test::bind(*fixture.live, orv::LiveActionId::nextPreset, false, midi({ 0xC0, 5 }));
    fixture.live->handleMidi(midi({ 0xB0, 64, 0 }), false);
    const auto before = fixture.live->mapper().toXml()->toString();

    fixture.restart();
    EXPECT_EQ(fixture.live->mapper().toXml()->toString(), before);
    ASSERT_EQ(fixture.live->mapper().bindings().size(), 4u);
    // And they work: momentary freeze, latching sync, the warmth knob.
    fixture.live->handleMidi(midi({ 0xB0, 64, 127 }), false);
    EXPECT_EQ(fixture.raw("revFreeze"), 1.0f);
    fixture.live->handleMidi(midi({ 0xB0, 64, 0 }), false);
    EXPECT_EQ(fixture.raw("revFreeze"), 0.0f);
    fixture.live->handleMidi(midi({ 0x92, 36, 127 }), false);
    EXPECT_EQ(fixture.raw("echoSync"), 1.0f);
    fixture.live->handleMidi(midi({ 0xBF, 7, 127 }), false);
    EXPECT_EQ(fixture.raw("warmth"), 12000.0f);

    // Cleared bindings stay cleared.
    fixture.live->removeBinding(0);
    fixture.restart();
    EXPECT_EQ(fixture.live->mapper().bindings().size(), 3u);
    fixture.live->clearBindings();
    fixture.restart();
    EXPECT_TRUE(fixture.live->mapper().bindings().empty());
}

TEST(MidiLearn, DamagedBindingsInTheSettingsAreSkipped)
{
    orv::test::LiveFixture fixture;
    fixture.stop();
    {
        auto settings = orv::test::openSettings(fixture.settingsFile);
        const auto map = juce::parseXML(R"(<MIDIMAP>
            <BIND kind="cc" channel="1" number="64" target="revFreeze" mode="momentary"/>
            <BIND kind="cc" channel="17" number="1" target="mix"/>
            <BIND kind="cc" channel="1" number="128" target="mix"/>
            <BIND kind="cc" channel="1" number="123" target="mix"/>
            <BIND kind="note" channel="1" number="40" target="mix"/>
            <BIND kind="sysex" channel="1" number="2" target="mix"/>
            <BIND kind="cc" channel="1" number="3" target="volume"/>
            <BIND kind="cc" channel="x" number="4" target="mix"/>
            <NOT_A_BINDING/>
            <BIND kind="program" channel="2" number="9" target="nextPreset"/>
        </MIDIMAP>)");
        settings->setValue(orv::LiveControl::kMidiMapKey, map.get());
        settings->saveIfNeeded();
    }
    fixture.start();
    const auto& bindings = fixture.live->mapper().bindings();
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].target, "revFreeze");
    EXPECT_FALSE(bindings[0].latching);
    EXPECT_EQ(bindings[1].target, "nextPreset");

    // Settings whose map is no XML at all: no bindings, no crash.
    fixture.stop();
    {
        auto settings = orv::test::openSettings(fixture.settingsFile);
        settings->setValue(orv::LiveControl::kMidiMapKey, "<MIDIMAP><BIND kind=");
        settings->saveIfNeeded();
    }
    fixture.start();
    EXPECT_TRUE(fixture.live->mapper().bindings().empty());
}

TEST(MidiLearn, OnlyPlainDecimalNumbersInRangeAreReadFromTheSettings)
{
    const struct
    {
        const char* channel;
        const char* number;
        bool kept;
    } cases[] = {
        { "1", "0", true },
        { "16", "119", true }, // controllers from 120 are channel-mode messages
        { "16", "120", false },
        { "01", "007", true }, // leading zeros are still plain decimal
        { "0", "1", false },
        { "17", "1", false },
        { "4294967297", "1", false }, // 2^32 + 1 wraps to 1 in a 32-bit reading
        { "-1", "1", false },
        { "1", "128", false },
        { "1", "-0", false },
        { "1", "1e10", false },
        { "1", "1.9", false },
        { "1", " 5", false },
        { "1", "5 ", false },
        { "1", "+6", false },
        { "1", "2abc", false },
        { "1", "0x10", false },
        { "1", "", false },
        { "", "1", false },
        { "1", "\u0661", false }, // a digit of another script
        { "1", "00000000000000000001", true },
        { "1", "00000000000000000128", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("channel \"") + c.channel + "\", number \"" + c.number + "\"");
        juce::XmlElement map("MIDIMAP");
        // The binding under test between two good ones, which stay.
        const std::pair<const char*, const char*> entries[] = { { "3", "9" }, { c.channel, c.number }, { "5", "9" } };
        for (const auto& [channel, number] : entries)
        {
            auto* entry = map.createNewChildElement("BIND");
            entry->setAttribute("kind", "cc");
            entry->setAttribute("channel", juce::String::fromUTF8(channel));
            entry->setAttribute("number", juce::String::fromUTF8(number));
            entry->setAttribute("target", "mix");
        }
        orv::MidiMapper mapper;
        mapper.restore(&map);
        ASSERT_EQ(mapper.bindings().size(), c.kept ? 3u : 2u);
        EXPECT_EQ(mapper.bindings().front().source.channel, 3);
        EXPECT_EQ(mapper.bindings().back().source.channel, 5);
        if (c.kept)
        {
            const auto& kept = mapper.bindings()[1].source;
            EXPECT_EQ(kept.channel, juce::String(c.channel).getIntValue());
            EXPECT_EQ(kept.number, juce::String(c.number).getIntValue());
        }
    }
}

TEST(HostileMidi, RunningStatusTruncatedAndUnknownMessagesAreHarmless)
{
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    orv::test::bind(live, "mix", false, midi({ 0xB0, 7, 10 }));
    orv::test::bind(live, "revFreeze", true, midi({ 0xB0, 64, 127 }));
    live.handleMidi(midi({ 0xB0, 64, 0 }), false);
    const auto settled = orv::test::rawValues(fixture.processor);

    // Running status, read by JUCE's own parser as a MIDI port delivers it:
    // one status byte, then three controller values.
    {
        const juce::uint8 stream[] = { 0xB0, 7, 20, 7, 40, 7, 127 };
        int used = 0;
        juce::uint8 status = 0;
        for (int at = 0; at < static_cast<int>(sizeof stream); at += used)
        {
            const juce::MidiMessage message(stream + at, static_cast<int>(sizeof stream) - at, used, status, 0.0);
            status = message.getRawData()[0];
            live.handleMidi(message, false);
        }
        EXPECT_EQ(fixture.raw("mix"), 1.0f);
    }

    // Messages no sender should send; none may change a thing or crash.
    const std::vector<std::vector<int>> hostile = {
        { 0xB0 }, { 0xB0, 7 }, { 0xB0, 64 }, { 0x90, 60 }, { 0xC0 },    // truncated
        { 0xB0, 0x87, 0x7F }, { 0xB0, 7, 0xFF }, { 0xC0, 0x85 },         // data bytes with the top bit set
        { 0xB0, 120, 127 }, { 0xB0, 123, 0 }, { 0xB0, 127, 127 },        // channel-mode controllers
        { 0xF4, 1, 2 }, { 0xF5 }, { 0xFD }, { 0xF9 }, { 0xF1, 3 }, { 0xF2, 1, 2 }, { 0xF3, 1 },
        { 0xFF }, { 0xFE }, { 0xF0, 0x7E, 0xF7 }, { 0x00 }, { 0x7F, 0x7F, 0x7F },
        { 0xA0, 60, 100 }, { 0xD0, 100 }, { 0xE0, 0, 64 },               // aftertouch, pitch bend: not bindable
        { 0xF8 }, { 0xFA }, { 0xFC },                                    // clock from an input not chosen
    };
    for (const auto& bytes : hostile)
    {
        juce::uint8 raw[3] {};
        for (size_t k = 0; k < bytes.size(); ++k)
            raw[k] = static_cast<juce::uint8>(bytes[k]);
        live.handleMidi(juce::MidiMessage(raw, static_cast<int>(bytes.size()), 0.0), false);
    }
    EXPECT_EQ(orv::test::rawValues(fixture.processor), settled);
    EXPECT_DOUBLE_EQ(live.tempo(), 120.0);
    EXPECT_EQ(live.presetName(), "");

    // While learning, hostile messages teach nothing either.
    live.learn("echoMix", false);
    for (const auto& bytes : hostile)
    {
        juce::uint8 raw[3] {};
        for (size_t k = 0; k < bytes.size(); ++k)
            raw[k] = static_cast<juce::uint8>(bytes[k]);
        live.handleMidi(juce::MidiMessage(raw, static_cast<int>(bytes.size()), 0.0), false);
    }
    EXPECT_TRUE(live.mapper().learningTarget().has_value());
    EXPECT_EQ(live.mapper().bindings().size(), 2u);
}

TEST(HostileMidi, AStateChangeUnderABoundPedalIsFollowed)
{
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    orv::test::bind(live, "revFreeze", true, midi({ 0xB0, 64, 127 }));
    live.handleMidi(midi({ 0xB0, 64, 0 }), false);
    orv::test::bind(live, "echoTime", false, midi({ 0xB0, 1, 0 }));

    live.handleMidi(midi({ 0xB0, 64, 127 }), false);
    live.handleMidi(midi({ 0xB0, 64, 0 }), false);
    ASSERT_EQ(fixture.raw("revFreeze"), 1.0f);

    // A restored state (a host's undo, a preset) switches freeze off again and
    // moves the echo time: the pedal's next press toggles from what is playing
    // now, and the knob's pedal takes over from the new value when moved.
    const auto block = orv::test::blockFromText(R"(<PARAMS><PARAM id="revFreeze" value="0"/><PARAM id="echoTime" value="900"/></PARAMS>)");
    fixture.processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_EQ(fixture.raw("revFreeze"), 0.0f);
    ASSERT_EQ(fixture.raw("echoTime"), 900.0f);
    live.handleMidi(midi({ 0xB0, 64, 127 }), false);
    EXPECT_EQ(fixture.raw("revFreeze"), 1.0f);
    live.handleMidi(midi({ 0xB0, 1, 127 }), false);
    EXPECT_EQ(fixture.raw("echoTime"), 1200.0f);
}

TEST(HostileMidi, AFloodOfControllersWhileRenderingNeverStopsTheAudioThread)
{
    // The app's three threads: a MIDI input thread flooding the inbox with
    // controllers, clock and program changes; the message thread handing
    // them to the bindings; the audio thread rendering all the while. The
    // audio thread must never allocate (nor, as it then cannot, wait on a
    // lock that allocates) and keep going.
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    orv::test::bind(live, "mix", false, midi({ 0xB0, 7, 0 }));
    orv::test::bind(live, "revFreeze", false, midi({ 0xB0, 64, 127 }));
    orv::test::bind(live, "warmth", false, midi({ 0xB0, 74, 0 }));
    auto& processor = fixture.processor;
    processor.prepareToPlay(48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<size_t> allocations { 0 }, locks { 0 };
    const bool counting = orv::test::realtimeWatchAvailable();
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midiBuffer;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(c, i, 0.3f * std::sin(0.05f * static_cast<float>(i)));
            if (counting)
            {
                orv::test::ScopedRealtimeWatch watch;
                processor.processBlock(buffer, midiBuffer);
                allocations.fetch_add(watch.heapCalls());
                locks.fetch_add(watch.locks());
            }
            else
            {
                processor.processBlock(buffer, midiBuffer);
            }
            blocks.fetch_add(1);
        }
    });

    orv::MidiInbox inbox;
    constexpr int kMessages = 60000;
    std::atomic<bool> produced { false };
    std::thread midiThread([&] {
        for (int k = 0; k < kMessages; ++k)
        {
            const int cc = k % 3 == 0 ? 7 : (k % 3 == 1 ? 64 : 74);
            inbox.handleIncomingMidiMessage(nullptr, midi({ 0xB0, cc, k % 128 }, k * 1e-4));
            if (k % 100 == 0)
                inbox.handleIncomingMidiMessage(nullptr, midi({ 0xF8 }, k * 1e-4));
            if (k % 5000 == 0)
                inbox.handleIncomingMidiMessage(nullptr, midi({ 0xC0, (k / 5000) % 4 }, k * 1e-4));
        }
        produced.store(true);
    });

    int handled = 0;
    const auto drainOnce = [&] {
        inbox.drain([&](const juce::MidiMessage& m, bool fromClock) {
            ++handled;
            live.handleMidi(m, fromClock);
        });
    };
    while (! produced.load())
    {
        drainOnce();
        std::this_thread::yield();
    }
    midiThread.join();
    drainOnce();
    // A final sweep after the flood lands, each controller at its end.
    for (const int cc : { 7, 64, 74 })
        inbox.handleIncomingMidiMessage(nullptr, midi({ 0xB0, cc, 127 }, 100.0));
    drainOnce();
    const int rendered = blocks.load();
    while (blocks.load() < rendered + 20)
        std::this_thread::yield();
    stop.store(true);
    audio.join();

    EXPECT_GT(blocks.load(), 20);
    EXPECT_EQ(fixture.raw("mix"), 1.0f);
    EXPECT_EQ(fixture.raw("revFreeze"), 1.0f);
    EXPECT_EQ(fixture.raw("warmth"), 12000.0f);
    // Every message sent was either handed over or counted as dropped: the
    // controllers, a clock tick every hundredth, a program change every
    // five thousandth, and the final sweep.
    const int sent = kMessages + kMessages / 100 + kMessages / 5000 + 3;
    EXPECT_GT(handled, 0);
    EXPECT_EQ(handled + inbox.dropped(), sent);
    // The heap and the locks are watched only where the real-time watch is
    // built in; under the sanitizers the flood still runs, for them to watch
    // the threads.
    if (! counting)
        GTEST_SKIP() << "heap calls and locks are owned by the sanitizer in this build: the audio thread was not watched";
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(locks.load(), 0u);
}
} // namespace
