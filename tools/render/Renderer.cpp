#include "Renderer.h"

#include "InputFile.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "ParameterSettings.h"
#include "Paths.h"
#include "Progress.h"
#include "TraceWriter.h"
#include "WavReader.h"
#include "WavWriter.h"

#include "FixedTempoPlayHead.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace orv::render
{
namespace
{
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

void warn(const std::string& message) { std::fprintf(stderr, "orvanta-render: %s\n", message.c_str()); }

std::string interruptedMessage(int signalNumber)
{
    return "interrupted by signal " + std::to_string(signalNumber) + " (" + strsignal(signalNumber)
           + "); no output file is left behind";
}

// The file options in the order they are named in messages; outputs last,
// so that a clash is reported on the output that would have destroyed a file.
std::vector<NamedFile> namedFiles(const RenderOptions& options)
{
    std::vector<NamedFile> files { { "INPUT", options.inputPath, false } };
    if (! options.statePath.empty())
        files.push_back({ "--state", options.statePath, false });
    files.push_back({ "OUTPUT", options.outputPath, true });
    if (! options.tracePath.empty())
        files.push_back({ "--trace", options.tracePath, true });
    if (! options.saveStatePath.empty())
        files.push_back({ "--save-state", options.saveStatePath, true });
    return files;
}

std::string openOutput(const std::string& path, const char* label, std::unique_ptr<OutputFile>& file)
{
    if (path.empty())
        return {};
    file = std::make_unique<OutputFile>(path, label);
    return file->open();
}

// Samples go out interleaved as little-endian 32-bit floats, the machine's own order.
#if ! JUCE_LITTLE_ENDIAN
 #error "orvanta-render writes its output in the machine's float layout, which must be little-endian"
#endif
bool writeFrames(OutputFile& output, const juce::AudioBuffer<float>& block, int length, std::vector<float>& scratch)
{
    const int channels = block.getNumChannels();
    scratch.resize(static_cast<size_t>(length * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* samples = block.getReadPointer(c);
        for (int i = 0; i < length; ++i)
            scratch[static_cast<size_t>(i * channels + c)] = samples[i];
    }
    return output.write(scratch.data(), scratch.size() * sizeof(float));
}
} // namespace

std::string listParameters()
{
    OrvantaProcessor processor;
    return describeParameters(processor);
}

std::string render(const RenderOptions& options, bool showProgress)
{
    interruption::install();
    // Everything that can be checked is checked before any output exists,
    // and first of all that no output would overwrite another named file.
    if (auto error = findSameFile(namedFiles(options)); ! error.empty())
        return error;

    OrvantaProcessor processor;
    std::vector<ResolvedSetting> settings;
    if (auto error = resolveSettings(processor, options.settings, settings); ! error.empty())
        return error;

    juce::MemoryBlock state;
    if (! options.statePath.empty())
        if (auto error = loadState(options.statePath, state); ! error.empty())
            return error;

    const std::string inputName = "INPUT '" + options.inputPath + "': ";
    InputFile input;
    if (auto error = input.open(options.inputPath); ! error.empty())
        return error;
    WavReader reader([&input](void* destination, size_t count) { return input.read(destination, count); });
    if (auto error = reader.open(); ! error.empty())
        return interruption::requested() != 0 ? interruptedMessage(interruption::requested()) : inputName + error;
    const WavFormat& format = reader.format();

    // A regular file tells how many frames it really holds before they are
    // read; a pipe tells only at its end.
    int64_t inputFrames = format.claimedFrames;
    if (input.isRegular())
    {
        const int64_t present = std::max<int64_t>(0, input.size() - format.dataOffset) / format.bytesPerFrame();
        if (inputFrames < 0 || present < inputFrames)
            inputFrames = present;
    }

    const double sampleRate = format.sampleRate;
    const int channels = format.channels;
    const int blockSize = options.blockSize;
    const int64_t tailFrames = std::llround(options.tailSeconds * sampleRate);
    const int64_t totalFrames = inputFrames >= 0 ? inputFrames + tailFrames : -1;

    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add(layout);
    buses.outputBuses.add(layout);
    if (! processor.setBusesLayout(buses))
        return inputName + "the processor refused its channel layout";

    // Until commit, the outputs are temporary files that their destructors remove.
    std::unique_ptr<OutputFile> output, trace, savedState;
    for (auto [path, label, file] : { std::tuple { &options.outputPath, "OUTPUT", &output },
                                      std::tuple { &options.tracePath, "--trace", &trace },
                                      std::tuple { &options.saveStatePath, "--save-state", &savedState } })
        if (auto error = openOutput(*path, label, *file); ! error.empty())
            return error;

    const auto header = floatWavHeader(channels, sampleRate, totalFrames);
    output->write(header.data(), header.size());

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
        traceWriter = std::make_unique<TraceWriter>(*trace);
        traceWriter->writeHeader();
    }

    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> interleaved;
    Progress progress(std::max<int64_t>(totalFrames, 0),
                      showProgress && totalFrames > static_cast<int64_t>(10.0 * sampleRate));
    std::string failure;

    // Each block is the input's next frames, then, once the input has ended,
    // the tail's silence: the blocks fall where they would for one long file.
    int64_t start = 0;
    int64_t tailLeft = tailFrames;
    for (int64_t blockIndex = 0; interruption::requested() == 0; ++blockIndex)
    {
        const int fromInput = reader.read(block.getArrayOfWritePointers(), blockSize);
        if (reader.readError() != 0)
        {
            if (interruption::requested() == 0)
                failure = inputName + "cannot be read: " + std::strerror(reader.readError());
            break;
        }
        const int fromTail = static_cast<int>(std::min<int64_t>(blockSize - fromInput, tailLeft));
        tailLeft -= fromTail;
        const int length = fromInput + fromTail;
        if (length == 0)
            break;
        // A view of the first `length` samples: the last block may be shorter.
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), channels, length);
        if (fromTail > 0)
            view.clear(fromInput, fromTail);

        if (playHead != nullptr)
            playHead->setPosition(start);
        processor.processBlock(view, midi);

        if (traceWriter != nullptr)
            traceWriter->writeRow(blockIndex, start, processor);
        writeFrames(*output, view, length, interleaved);
        if (output->failed() || (trace != nullptr && trace->failed()))
        {
            if (interruption::requested() == 0)
                failure = output->failed() ? output->error() : trace->error();
            break;
        }
        start += length;
        progress.update(start);
    }

    processor.releaseResources();
    processor.setPlayHead(nullptr);
    if (interruption::requested() != 0)
        return interruptedMessage(interruption::requested());
    if (! failure.empty())
        return failure;
    progress.finish();

    // The header was written for the length expected; an input that ended
    // early makes it wrong, and only a file can have it rewritten.
    if (totalFrames != start)
    {
        if (output->isStream() && totalFrames >= 0)
            return "OUTPUT '" + options.outputPath + "': is a stream whose header already claims "
                   + std::to_string(totalFrames) + " frames, but INPUT '" + options.inputPath + "' ended after "
                   + std::to_string(reader.framesRead()) + " of the frames its header claims";
        const auto actual = floatWavHeader(channels, sampleRate, start);
        if (! output->isStream() && ! output->overwrite(0, actual.data(), actual.size()))
            return output->error();
    }
    if (savedState != nullptr)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        savedState->write(saved.getData(), saved.getSize());
    }

    // Every output complete and on disk before any of them replaces its target.
    for (auto* file : { output.get(), trace.get(), savedState.get() })
        if (file != nullptr)
            if (auto error = file->finish(); ! error.empty())
                return error;
    if (interruption::requested() != 0)
        return interruptedMessage(interruption::requested());
    for (auto* file : { output.get(), trace.get(), savedState.get() })
        if (file != nullptr)
            if (auto error = file->commit(); ! error.empty())
                return error;
    // Said once the run has succeeded, so that a failure stays one line.
    if (reader.endedEarly())
        warn(inputName + "warning: its data chunk claims " + std::to_string(format.claimedFrames)
             + " frames but the file holds " + std::to_string(reader.framesRead()) + "; rendered those");
    return {};
}
} // namespace orv::render
