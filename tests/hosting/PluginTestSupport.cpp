/*
 * Shared helpers that let a hosting test compare a plug-in's output with that of the stand-alone
 * renderer. The usual path makes a repeatable phrase, writes it as a WAV into the test's own
 * folder, has the renderer process that file in a separate process, runs the same phrase through
 * the hosted processor block by block, and compares the two buffers sample by sample. Failures are
 * recorded through GoogleTest, and the functions that return a value then hand back an empty or
 * substitute one, so the calling test keeps running.
 */
#include "PluginTestSupport.h"

#include "Subprocess.h"
#include "editor/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace orv::hosting
{
juce::String hostedLv2Bundle()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".lv2/Orvanta.lv2").getFullPathName();
}

// Messages are dispatched and the thread then sleeps in turn until the time is up, so waiting does
// not keep a core busy. With 0 milliseconds nothing is dispatched.
void pumpMessages(int milliseconds)
{
    const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < until)
    {
        orv::dispatchPendingMessages(1000);
        juce::Thread::sleep(5);
    }
}

juce::File lv2Folder() { return juce::File(lv2Bundle()).getParentDirectory(); }

// LV2_PATH replaces the default search folders, so the LV2 specification bundles must be listed
// beside the plug-in's folder.
std::string lv2SearchPath() { return lv2Folder().getFullPathName().toStdString() + ":" ORVANTA_LV2_SPEC_DIR; }

std::vector<std::string> lv2Environment() { return { "LV2_PATH=" + lv2SearchPath() }; }

// Each call empties the folder, so a test should call this once and keep the result: a second call
// deletes the files written since the first.
juce::File testFolder()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::String name = info != nullptr ? juce::String(info->test_suite_name()) + "." + info->name() : "outside-test";
    // Parameterised tests have slashes in their names, which would otherwise create nested
    // folders. The process id keeps test processes running at the same time apart.
    auto folder = juce::File(ORVANTA_PLUGIN_TEST_WORK)
                      .getChildFile(name.replaceCharacters("/", "_") + "-" + juce::String(getpid()));
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// Maps a raw value to the 0 to 1 scale that hosts use. With a range of -20 to 20 and a skew of 1,
// a raw 0 gives 0.5.
float normalised(const ParameterRow& entry, float raw)
{
    return juce::NormalisableRange<float>(entry.start, entry.end, entry.interval, entry.skew).convertTo0to1(raw);
}


const ParameterRow& row(const std::string& id)
{
    for (const auto& entry : parameterTable())
        if (id == entry.id)
            return entry;
    // An unknown id fails the test but still has to return a valid reference, so the first row
    // stands in; the table must not be empty.
    ADD_FAILURE() << "no parameter " << id << " in the table";
    return parameterTable().front();
}

const std::vector<SettingsCase>& settingsCases()
{
    // The plain defaults must stay first, because callers take front() for an unmodified render. A
    // tempo of 0 means that none is passed to the renderer.
    static const std::vector<SettingsCase> cases {
        { "defaults", {}, 0.0 },
        { "fast rotary into a long four-head echo",
          { { "rotaryMix", 0.85f }, { "rotarySpeed", 6.5f }, { "echoMix", 0.7f }, { "echoTime", 95.0f },
            { "echoSustain", 0.9f }, { "echoHeads", 2.0f }, { "echoTone", 0.15f }, { "revMix", 0.1f },
            { "guitarLvl", 1.0f }, { "outGain", -3.0f } },
          0.0 },
        { "echo synchronised to the host tempo",
          { { "echoSync", 1.0f }, { "echoDiv", 3.0f }, { "echoHeads", 3.0f }, { "echoMix", 0.8f },
            { "echoSustain", 0.6f }, { "rotaryMix", 0.0f } },
          93.0 },
        { "frozen shimmering landscape",
          { { "revMix", 0.95f }, { "revSize", 0.35f }, { "revDecay", 0.97f }, { "revShimmer", 0.9f },
            { "revFreeze", 1.0f }, { "bloom", 1.0f }, { "rise", 0.45f }, { "linger", 3.3f },
            { "warmth", 1234.0f }, { "evolve", 0.9f }, { "spread", 0.1f }, { "sparkle", 0.8f },
            { "wind", 0.8f }, { "turbulence", 0.95f }, { "mix", 0.7f }, { "outGain", 7.5f } },
          0.0 },
    };
    return cases;
}

juce::AudioBuffer<float> guitarPhrase(int channels, double sampleRate, double seconds)
{
    const int length = static_cast<int>(seconds * sampleRate);
    juce::AudioBuffer<float> audio(channels, length);
    audio.clear();

    // Notes (frequency, start in seconds, level): single notes, then a chord
    // that rings out, then a quiet, fast run near the top of the neck.
    struct Note { double hz, start; float level; };
    // Three notes share the start 1.3 and form the chord. A note that starts beyond the requested
    // length is left out.
    const Note notes[] = { { 110.0, 0.05, 0.5f },  { 164.81, 0.45, 0.45f }, { 220.0, 0.85, 0.4f },
                           { 146.83, 1.3, 0.3f },  { 196.0, 1.3, 0.3f },    { 246.94, 1.3, 0.3f },
                           { 659.26, 2.2, 0.15f }, { 783.99, 2.3, 0.15f },  { 987.77, 2.4, 0.15f } };
    for (int channel = 0; channel < channels; ++channel)
    {
        float* out = audio.getWritePointer(channel);
        for (const auto& note : notes)
        {
            const int first = static_cast<int>(note.start * sampleRate);
            // The right channel hears each note a little later and brighter,
            // as from a second microphone.
            const double delay = channel * 0.0007;
            for (int i = first; i < length; ++i)
            {
                // At 48000 Hz the second channel's delay is 33.6 samples, so its first 34 samples
                // of each note have a negative t and are skipped.
                const double t = (i - first) / sampleRate - delay;
                if (t < 0.0)
                    continue;
                double sample = 0.0;
                // Higher harmonics fade faster: the first decays at 2.4 per second, the sixth at
                // 6.9. On the second channel the fundamental drops to 1/1.3 but the sixth only
                // from 1/6 to 1/6.3, which makes it brighter.
                for (int harmonic = 1; harmonic <= 6; ++harmonic)
                    sample += std::sin(juce::MathConstants<double>::twoPi * note.hz * harmonic * t)
                              * std::exp(-t * (1.5 + 0.9 * harmonic)) / (harmonic + channel * 0.3);
                // The gain rises from 0 to 1 over the first 2.5 ms, so a note does not start with
                // a click.
                out[i] += static_cast<float>(note.level * sample * std::min(1.0, t * 400.0));
            }
        }
        // A little string and pickup noise from a fixed-seed generator.
        juce::Random noise(1234 + channel);
        for (int i = 0; i < length; ++i)
            out[i] += 0.002f * (noise.nextFloat() - 0.5f);
    }
    return audio;
}

void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // JUCE opens an existing file for appending, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr) << file.getFullPathName();
    // JUCE writes 32-bit WAV as floating point, so samples reach the renderer without rounding to
    // integers or clipping.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
    // Checked before the release below, so the stream is still freed here if no writer could be
    // made.
    ASSERT_NE(writer, nullptr);
    stream.release(); // the writer owns it now
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return {};
    }
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

juce::AudioBuffer<float> renderReference(const juce::File& input, const SettingsCase& settings, int blockSize,
                                         const juce::File& state)
{
    // The name depends on the input alone, so two renders of one input share the same output and
    // log paths.
    const auto output = input.getSiblingFile(input.getFileNameWithoutExtension() + "-reference.wav");
    std::vector<std::string> command { ORVANTA_RENDER, input.getFullPathName().toStdString(),
                                       output.getFullPathName().toStdString(), "--block", std::to_string(blockSize) };
    for (const auto& setting : settings.settings)
    {
        command.push_back("--set");
        command.push_back(setting.id + "=" + juce::String(setting.raw).toStdString());
    }
    if (state != juce::File())
    {
        command.push_back("--state");
        command.push_back(state.getFullPathName().toStdString());
    }
    if (settings.tempo > 0.0)
    {
        command.push_back("--tempo");
        command.push_back(juce::String(settings.tempo).toStdString());
    }
    const auto result = runProgram(command, output.withFileExtension(".log").getFullPathName().toStdString(), 120.0);
    if (! result.finished || result.exitCode != 0)
    {
        ADD_FAILURE() << "orvanta-render failed (" << result.exitCode << "): " << result.output;
        return {};
    }
    return readWav(output);
}

// The last block may be shorter: 1000 samples in blocks of 512 are played as 512 and 488. The
// block size must be above 0, or the loop would not advance.
juce::AudioBuffer<float> processInBlocks(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                         int blockSize)
{
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = std::min(blockSize, output.getNumSamples() - start);
        // This buffer refers to the output's own memory, so processBlock overwrites the copied
        // input in place.
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock(block, midi);
    }
    return output;
}

Difference compare(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference difference;
    difference.sameShape = a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
    // No samples are compared when the shapes differ, so callers must check sameShape before they
    // rely on the other fields.
    if (! difference.sameShape)
        return difference;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample(channel, i), y = b.getSample(channel, i);
            // NaN anywhere counts as the largest possible difference.
            const float d = (std::isnan(x) || std::isnan(y)) ? INFINITY : std::fabs(x - y);
            // While the channel is negative, a sample is recorded even at zero difference, which
            // gives the result a position. Later ties do not replace the earlier position.
            if (d > difference.largest || difference.channel < 0)
            {
                difference.largest = std::max(difference.largest, d);
                difference.channel = channel;
                difference.sample = i;
            }
        }
    return difference;
}
} // namespace orv::hosting
