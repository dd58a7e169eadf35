// orvanta-pluck: writes the demo phrase of plucked-string notes as a mono
// 48 kHz float WAV file, so Orvanta can be heard and traced without a guitar.

#include "PluckPhrase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2 || argv[1][0] == '-')
    {
        std::fprintf(stderr, "usage: orvanta-pluck OUT.wav\n");
        return 2;
    }

    constexpr double sampleRate = 48000.0;
    const auto samples = orv::pluck::renderPhrase(orv::pluck::demoPhrase(), sampleRate);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]));
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (stream->failedToOpen())
    {
        std::fprintf(stderr, "orvanta-pluck: cannot write '%s'\n", argv[1]);
        return 2;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), sampleRate, 1, 32, {}, 0));
    if (writer == nullptr)
    {
        std::fprintf(stderr, "orvanta-pluck: cannot write a WAV file to '%s'\n", argv[1]);
        return 2;
    }
    stream.release(); // the writer owns it now

    const float* channels[] = { samples.data() };
    if (! writer->writeFromFloatArrays(channels, 1, static_cast<int>(samples.size())))
    {
        std::fprintf(stderr, "orvanta-pluck: write error on '%s'\n", argv[1]);
        return 2;
    }
    return 0;
}
