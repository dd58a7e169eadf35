// The LV2 plug-in with its UI open in JUCE's LV2 hosting, as a validator
// drives it: the host automates while the UI shows, closes the UI, then saves,
// scrambles and restores. The UI must have written nothing the user did not
// do, so the restored values are the ones that play afterwards.
//
// The UI is a real X11 window embedded in JUCE's host window, on the test
// program's own X server (HostingMain.cpp).

#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace orv::hosting
{
namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kBlockSize = 32; // a validator's block, so many blocks pass in little time

std::unique_ptr<juce::AudioPluginInstance> loadLv2(juce::AudioPluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, hostedLv2Bundle());
    if (types.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in in " << hostedLv2Bundle() << ", found " << types.size();
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], kSampleRate, kBlockSize, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

void playBlocks(juce::AudioPluginInstance& instance, int blocks)
{
    juce::AudioBuffer<float> audio(2, kBlockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        audio.clear();
        audio.setSample(0, 0, 0.5f);
        instance.processBlock(audio, midi);
    }
}

std::vector<float> valuesOf(juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : instance.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

void scramble(juce::AudioPluginInstance& instance, std::mt19937& random)
{
    std::uniform_real_distribution<float> anywhere(0.0f, 1.0f);
    for (auto* parameter : instance.getParameters())
        parameter->setValue(anywhere(random));
}

/** Every parameter's host value, read as a host reads it. */
void expectValues(juce::AudioPluginInstance& instance, const std::vector<float>& expected, const char* when)
{
    const auto parameters = instance.getParameters();
    ASSERT_EQ(static_cast<size_t>(parameters.size()), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(parameters[static_cast<int>(k)]->getValue(), expected[k], 1.0e-5f)
            << parameters[static_cast<int>(k)]->getName(64) << ", " << when;
}

// A host moves every parameter while the UI shows, and again once the UI has
// heard the first values; the newest values play and read back: the UI
// wrote back nothing it heard (JUCE's host hands what a UI writes to the
// plug-in at the next block, after the host's own changes, so an echo would
// undo them). Then, as a validator's state test runs after its editor test,
// the UI closes and the host saves, moves every parameter elsewhere and
// restores: every parameter reads what the save holds at once, and still
// does once blocks have played and the message loop has run, so nothing of
// the closed UI's arrives late.
TEST(HostedLv2Ui, AUiWritesBackNothingItHeardFromTheHostNorAnythingOnceClosed)
{
    juce::LV2PluginFormat format;
    auto instance = loadLv2(format);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());
    instance->prepareToPlay(kSampleRate, kBlockSize);
    std::mt19937 random(0xa7d690);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditor());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        pumpMessages(300);
        // The UI reports its own size to the host's window: it is there.
        ASSERT_GT(editor->getWidth(), 100);

        for (int round = 0; round < 5; ++round)
        {
            scramble(*instance, random);
            playBlocks(*instance, 2);
            pumpMessages(150); // the UI hears every value
            scramble(*instance, random);
            const auto newest = valuesOf(*instance);
            playBlocks(*instance, 4);
            pumpMessages(50);
            playBlocks(*instance, 4);
            expectValues(*instance, newest, "the host's newest values, with the UI open");
            if (::testing::Test::HasFailure())
                return;
        }
        editor.reset();
    }

    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    const auto expected = valuesOf(*instance);
    scramble(*instance, random);
    instance->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    expectValues(*instance, expected, "right after the restore");
    playBlocks(*instance, 16);
    pumpMessages(200);
    playBlocks(*instance, 16);
    expectValues(*instance, expected, "after playing");

    // And what plays is the save: a fresh instance restored from a second
    // save of this one holds the same values.
    juce::MemoryBlock again;
    instance->getStateInformation(again);
    auto fresh = loadLv2(format);
    ASSERT_NE(fresh, nullptr);
    fresh->prepareToPlay(kSampleRate, kBlockSize);
    fresh->setStateInformation(again.getData(), static_cast<int>(again.getSize()));
    playBlocks(*fresh, 4);
    pumpMessages(100);
    expectValues(*fresh, expected, "in a fresh instance");
}
} // namespace
} // namespace orv::hosting
