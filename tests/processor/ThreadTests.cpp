// The two threads of a running session at full tilt: an audio thread that
// never stops calling processBlock, and a message thread that opens, paints
// and closes editors, saves and restores the state and turns knobs. Under the
// thread sanitizer this is the test that shows whether they share anything
// they should not.
#include "editor/MessagePump.h"
#include "editor/PluginEditor.h"
#include "ProcessorTestUtils.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
double testSeconds()
{
    if (const char* text = std::getenv("ORVANTA_THREAD_SECONDS"))
        return std::max(0.1, std::atof(text));
    return 3.0;
}

/** Delivers what is waiting on the message queue (the attachments' async
    updates, the editor's timer ticks), as the message loop would. */
void dispatchPendingMessages()
{
    orv::dispatchPendingMessages(1000);
}

TEST(Threads, AudioThreadRunsWhileTheMessageThreadWorksEditorsStateAndParameters)
{
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());

    OrvantaProcessor processor;
    orv::test::TestPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> badSamples { 0 };

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        std::mt19937 random(5);
        std::uniform_int_distribution<int> size(1, 256);
        int64_t position = 0;
        while (! stop.load())
        {
            const int n = size(random);
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i, ++position)
            {
                // A4 with its octave, so notes are detected and voices rise.
                const float t = static_cast<float>(position % 48000) / 48000.0f;
                const float x = 0.4f * std::sin(6.2831853f * 440.0f * t) + 0.1f * std::sin(6.2831853f * 880.0f * t);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            processor.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (! (std::fabs(buffer.getSample(c, i)) <= 1.0f))
                        badSamples.fetch_add(1);
            blocks.fetch_add(1);
        }
    });

    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto& parameters = processor.getParameters();
    juce::Image image(juce::Image::ARGB, 940, 810, true);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    // For the given time, and for at least a few editors where the build is
    // slow (the sanitizers): every kind of work must have overlapped with audio.
    int editorsOpened = 0;
    int restores = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testSeconds());
    while (std::chrono::steady_clock::now() < end || editorsOpened < 3)
    {
        auto* editor = processor.createEditorIfNeeded();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(processor.getActiveEditor(), editor);
        ++editorsOpened;

        for (int step = 0; step < 8; ++step)
        {
            // Knobs: the editor's attachments hear these on this thread.
            for (int k = 0; k < 4; ++k)
                parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))]
                    ->setValueNotifyingHost(unit(random));
            orv::test::setRaw(processor, "revFreeze", static_cast<float>(step % 2));
            playHead.bpm = 40.0 + 200.0 * unit(random);

            {
                juce::Graphics g(image);
                editor->paintEntireComponent(g, false);
            }

            // Save now, restore the previous save: the host's undo of a preset.
            juce::MemoryBlock now;
            processor.getStateInformation(now);
            processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            saved = now;
            ++restores;

            dispatchPendingMessages();
        }

        processor.editorBeingDeleted(editor);
        delete editor;
        ASSERT_EQ(processor.getActiveEditor(), nullptr);
    }

    stop.store(true);
    audio.join();

    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_GT(blocks.load(), 100) << "the audio thread hardly ran";
    EXPECT_EQ(restores, 8 * editorsOpened);
}
} // namespace
