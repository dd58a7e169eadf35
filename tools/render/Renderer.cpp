#include "Renderer.h"

#include "ParameterSettings.h"
#include "PendingFile.h"
#include "Progress.h"
#include "TraceWriter.h"

#include "PluginProcessor.h"
#include "StateBlock.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace orv::render
{
namespace
{
// A host play head that reports a fixed tempo while playing from the start.
class FixedTempoPlayHead final : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead(double bpmToReport, double rate) : bpm(bpmToReport), sampleRate(rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setTimeSignature(TimeSignature {});
        info.setTimeInSamples(samplePosition);
        info.setTimeInSeconds(static_cast<double>(samplePosition) / sampleRate);
        info.setPpqPosition(static_cast<double>(samplePosition) / sampleRate * bpm / 60.0);
        info.setIsPlaying(true);
        return info;
    }

    int64_t samplePosition = 0;

private:
    double bpm;
    double sampleRate;
};

std::string loadState(const std::string& path, juce::MemoryBlock& state)
{
    const auto file = fileFromArgument(path);
    const std::string accepted = " (accepts a state block as written by --save-state)";
    if (! file.existsAsFile() || ! file.loadFileAsData(state))
        return "--state '" + path + "': cannot be read" + accepted;
    // The processor silently ignores a block that does not decode; a file
    // named on the command line deserves an error instead.
    if (! orv::readStateBlock(state.getData(), static_cast<int>(state.getSize())))
        return "--state '" + path + "': not a valid state block" + accepted;
    return {};
}

std::string openInput(const std::string& path, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    const std::string accepted =
        " (accepts a mono or stereo WAV file, 16/24/32-bit PCM or 32-bit float)";
    const auto file = fileFromArgument(path);
    if (! file.existsAsFile())
        return "INPUT '" + path + "': no such file" + accepted;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return "INPUT '" + path + "': cannot be read" + accepted;

    // The reader asks for one block at a time; buffered, the file is read in
    // large pieces instead of one system call per block.
    juce::WavAudioFormat wav;
    reader.reset(wav.createReaderFor(new juce::BufferedInputStream(stream.release(), 1 << 18, true), true));
    if (reader == nullptr)
        return "INPUT '" + path + "': not a readable WAV file" + accepted;
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "INPUT '" + path + "': has " + std::to_string(reader->numChannels)
               + " channels; only mono or stereo files are accepted";
    if (reader->sampleRate < kMinSampleRate || reader->sampleRate > kMaxSampleRate)
        return "INPUT '" + path + "': sample rate " + std::to_string(static_cast<long long>(reader->sampleRate))
               + " Hz; accepts 1000 to 768000 Hz";
    return {};
}
} // namespace

std::string listParameters()
{
    OrvantaProcessor processor;
    return describeParameters(processor);
}

std::string render(const RenderOptions& options, bool showProgress)
{
    OrvantaProcessor processor;

    // Everything that can be checked is checked before any output exists.
    std::vector<ResolvedSetting> settings;
    if (auto error = resolveSettings(processor, options.settings, settings); ! error.empty())
        return error;

    juce::MemoryBlock state;
    if (! options.statePath.empty())
        if (auto error = loadState(options.statePath, state); ! error.empty())
            return error;

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (auto error = openInput(options.inputPath, reader); ! error.empty())
        return error;

    const double sampleRate = reader->sampleRate;
    const int channels = static_cast<int>(reader->numChannels);
    const int blockSize = options.blockSize;
    const int64_t inputLength = reader->lengthInSamples;
    const int64_t totalLength = inputLength + static_cast<int64_t>(std::llround(options.tailSeconds * sampleRate));

    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add(layout);
    buses.outputBuses.add(layout);
    if (! processor.setBusesLayout(buses))
        return "INPUT '" + options.inputPath + "': the processor refused its channel layout";

    // The outputs, each a temporary file until the run has succeeded. Declared
    // before the writer so that the writer closes its stream first.
    PendingFile output(options.outputPath, "OUTPUT");
    std::unique_ptr<PendingFile> trace, savedState;
    if (auto error = output.open(); ! error.empty())
        return error;
    if (! options.tracePath.empty())
    {
        trace = std::make_unique<PendingFile>(options.tracePath, "--trace");
        if (auto error = trace->open(); ! error.empty())
            return error;
    }
    if (! options.saveStatePath.empty())
    {
        savedState = std::make_unique<PendingFile>(options.saveStatePath, "--save-state");
        if (auto error = savedState->open(); ! error.empty())
            return error;
    }

    juce::WavAudioFormat wav;
    auto* outputStream = output.releaseStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(outputStream, sampleRate, static_cast<unsigned int>(channels), 32, {}, 0));
    if (writer == nullptr)
    {
        delete outputStream;
        return "OUTPUT '" + options.outputPath + "': cannot write a 32-bit float WAV file there";
    }

    // The order a host would follow: restore the state, then the explicit
    // settings on top of it, then prepare.
    if (state.getSize() > 0)
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    applySettings(settings);

    std::unique_ptr<FixedTempoPlayHead> playHead;
    if (options.tempo > 0.0)
    {
        playHead = std::make_unique<FixedTempoPlayHead>(options.tempo, sampleRate);
        processor.setPlayHead(playHead.get());
    }
    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    std::unique_ptr<TraceWriter> traceWriter;
    if (trace != nullptr)
    {
        traceWriter = std::make_unique<TraceWriter>(trace->stream());
        traceWriter->writeHeader();
    }

    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;
    Progress progress(totalLength, showProgress && totalLength > static_cast<int64_t>(10.0 * sampleRate));
    std::string failure;

    int64_t blockIndex = 0;
    for (int64_t start = 0; start < totalLength; start += blockSize, ++blockIndex)
    {
        const int length = static_cast<int>(std::min<int64_t>(blockSize, totalLength - start));
        // A view of the first `length` samples: the last block may be shorter.
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), channels, length);
        const int fromInput = static_cast<int>(juce::jlimit<int64_t>(0, length, inputLength - start));
        // Only the tail past the input's end is silence; the rest is read over.
        if (fromInput < length)
            view.clear(fromInput, length - fromInput);
        if (fromInput > 0 && ! reader->read(&view, 0, fromInput, start, true, channels > 1))
        {
            failure = "INPUT '" + options.inputPath + "': read error at sample " + std::to_string(start);
            break;
        }

        if (playHead != nullptr)
            playHead->samplePosition = start;
        processor.processBlock(view, midi);

        if (traceWriter != nullptr)
            traceWriter->writeRow(blockIndex, start, processor);
        if (! writer->writeFromAudioSampleBuffer(view, 0, length))
        {
            failure = "OUTPUT '" + options.outputPath + "': write error (is the disk full?)";
            break;
        }
        progress.update(start + length);
    }

    processor.releaseResources();
    processor.setPlayHead(nullptr);
    if (! failure.empty())
        return failure;

    writer.reset(); // completes the WAV header and closes the file
    progress.finish();

    if (savedState != nullptr)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        savedState->stream().write(saved.getData(), saved.getSize());
    }

    for (auto* file : { &output, trace.get(), savedState.get() })
        if (file != nullptr)
            if (auto error = file->commit(); ! error.empty())
                return error;
    return {};
}
} // namespace orv::render
