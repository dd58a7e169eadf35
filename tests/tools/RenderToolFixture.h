#pragma once

// What the end-to-end tests of the orvanta-render executable share: WAV
// files written and read with JUCE, the tool run as a child process, and a
// fixture with a fresh folder of its own for each test.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include "TestSignals.h"

#include <cmath>
#include <set>

#ifndef ORVANTA_RENDER_PATH
 #error "ORVANTA_RENDER_PATH must name the built orvanta-render binary"
#endif

namespace orv::test
{
using Channels = std::vector<std::vector<float>>;

struct Run
{
    int exitCode = -1;
    juce::String output; // what the chosen stream printed
};

struct Wav
{
    double sampleRate = 0.0;
    unsigned int bits = 0;
    bool isFloat = false;
    Channels channels;
};

// The tool's errors are one line on stderr, so a script can show them whole.
inline bool isOneLine(const juce::String& text) { return text.indexOfChar('\n') == text.length() - 1; }

// A refused run: exit code 2 and one line, in the tool's name, that holds
// `fragment`; `where` names the case in a failure.
inline void expectRefused(const Run& run, const juce::String& fragment, const juce::String& where)
{
    EXPECT_EQ(run.exitCode, 2) << where;
    EXPECT_TRUE(run.output.startsWith("orvanta-render: ")) << where << "\n" << run.output;
    EXPECT_TRUE(run.output.contains(fragment)) << where << "\n" << run.output;
    EXPECT_TRUE(isOneLine(run.output)) << where << "\n" << run.output;
}

// A plucked-like test signal: a decaying sine with a little noise, so every
// section (pitch, envelope, echo, reverb) has something to work on.
inline std::vector<float> pluck(double frequency, double seconds, double sampleRate, unsigned seed)
{
    auto samples = sine(sampleRate, frequency, 0.6f, static_cast<int>(seconds * sampleRate));
    juce::Random random(static_cast<juce::int64>(seed));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = samples[i] * std::exp(-2.0f * static_cast<float>(i / sampleRate))
                     + 0.02f * (random.nextFloat() - 0.5f);
    return samples;
}

inline void writeWav(const juce::File& file, const Channels& channels, double sampleRate, int bits)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream, sampleRate, static_cast<unsigned int>(channels.size()), bits, {}, 0));
    ASSERT_NE(writer, nullptr);
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back(channel.data());
    ASSERT_TRUE(writer->writeFromFloatArrays(pointers.data(), static_cast<int>(pointers.size()),
                                             static_cast<int>(channels[0].size())));
}

inline Wav readWav(const juce::File& file)
{
    Wav result;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return result;
    result.sampleRate = reader->sampleRate;
    result.bits = reader->bitsPerSample;
    result.isFloat = reader->usesFloatingPointData;
    const int length = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), length);
    reader->read(&buffer, 0, length, 0, true, true);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        result.channels.emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + length);
    return result;
}

// Runs the tool and captures stdout or stderr (the other goes nowhere).
inline Run runTool(const juce::StringArray& arguments, int stream = juce::ChildProcess::wantStdErr)
{
    juce::StringArray command { ORVANTA_RENDER_PATH };
    command.addArray(arguments);
    juce::ChildProcess process;
    Run run;
    if (! process.start(command, stream))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A random name: CTest runs test processes side by side, and two of
        // them must never share (and delete) one folder.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("orvanta-render-test-"
                                   + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        ASSERT_FALSE(folder.exists());
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::String path(const char* name) const { return folder.getChildFile(name).getFullPathName(); }
    juce::File file(const char* name) const { return folder.getChildFile(name); }

    std::set<juce::String> filesInFolder() const
    {
        std::set<juce::String> names;
        for (const auto& entry : folder.findChildFiles(juce::File::findFiles, false))
            names.insert(entry.getFileName());
        return names;
    }

    juce::File folder;
};
} // namespace orv::test
