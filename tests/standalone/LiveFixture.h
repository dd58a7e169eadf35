#pragma once

#include "ProcessorTestUtils.h"
#include "processor/PluginProcessor.h"
#include "standalone/LiveControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace orv::test
{
/** A settings file in a fresh folder, the way the app keeps one. */
inline std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1; // saved when the test says so, as the app does on quitting
    return std::make_unique<juce::PropertiesFile>(file, options);
}

/** A short MIDI message from raw bytes, time-stamped in seconds. */
inline juce::MidiMessage midi(std::initializer_list<int> bytes, double seconds = 0.0)
{
    juce::uint8 raw[3] {};
    int n = 0;
    for (const int b : bytes)
        raw[n++] = static_cast<juce::uint8>(b);
    return juce::MidiMessage(raw, n, seconds);
}

/** MIDI learn: the target, then the pedal's message that binds it. */
inline void bind(LiveControl& live, const juce::String& target, bool latching, const juce::MidiMessage& message)
{
    live.learn(target, latching);
    live.handleMidi(message, false);
}

/** Whether the processor holds the preset's values: those of a processor
    that restored the file directly. A restore leaves a value that is already
    within a float's rounding of the saved one as it was, so the two agree to
    that rounding. */
inline void expectHoldsPreset(OrvantaProcessor& processor, const juce::File& preset)
{
    OrvantaProcessor reference;
    juce::MemoryBlock block;
    ASSERT_TRUE(preset.loadFileAsData(block));
    reference.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    const auto want = orv::test::rawValues(reference);
    const auto got = orv::test::rawValues(processor);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(got[k], want[k], 1e-5f * std::max(1.0f, std::abs(want[k]))) << orv::kParameters[k].id;
}

/** The live controls as the app builds them: the build's own factory presets,
    a user preset folder and settings file of the test's own, a processor. */
struct LiveFixture
{
    juce::TemporaryFile folder;
    juce::File settingsFile = folder.getFile().getChildFile("Orvanta.settings");
    juce::File userPresets = folder.getFile().getChildFile("presets");
    std::unique_ptr<juce::PropertiesFile> settings;
    OrvantaProcessor processor;
    TunerTap tunerTap;
    std::unique_ptr<LiveControl> live;

    LiveFixture() { start(); }
    ~LiveFixture() { stop(); folder.getFile().deleteRecursively(); }

    void start()
    {
        folder.getFile().createDirectory();
        settings = openSettings(settingsFile);
        live = std::make_unique<LiveControl>(*settings, PresetLibrary(juce::File(ORVANTA_PRESET_DIR), userPresets), tunerTap);
        live->attach(&processor);
    }

    /** Quits as the app does: the live controls save, the file is written. */
    void stop()
    {
        live = nullptr;
        if (settings != nullptr)
            settings->saveIfNeeded();
        settings = nullptr;
    }

    void restart() { stop(); start(); }

    float raw(const char* id) { return orv::test::getRaw(processor, id); }
};
} // namespace orv::test
