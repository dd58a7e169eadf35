// End-to-end tests of the orvanta-render executable: they write their input
// files with JUCE, run the built binary and read back what it wrote.

#include "ProcessorTestUtils.h"
#include "RenderToolFixture.h"

#include "processor/PluginProcessor.h"

namespace
{
using namespace orv::test;

// The reference: the same processor run in this process, as the tool should.
Channels processInProcess(const Channels& input, double sampleRate, int blockSize, double tailSeconds,
                          const std::vector<std::pair<const char*, float>>& settings)
{
    // Bus layout, settings and prepareToPlay come before the first block, so even sample 0 is
    // processed with the requested values at the right rate and channel count.
    OrvantaProcessor processor;
    // One input channel selects mono buses and any other count stereo, so callers must pass one or
    // two channels. They must also be equally long, because input[0] sets the length for both.
    const auto layout = input.size() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add(layout);
    buses.outputBuses.add(layout);
    // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns samples.
    EXPECT_TRUE(processor.setBusesLayout(buses));
    for (const auto& [id, value] : settings)
        orv::test::setRaw(processor, id, value);
    processor.prepareToPlay(sampleRate, blockSize);

    const int channels = static_cast<int>(input.size());
    // Input plus tail in samples: 28800 samples with a tail of 0.25 s at 48000 Hz give 28800 +
    // 12000 = 40800.
    const auto total = input[0].size() + static_cast<size_t>(std::llround(tailSeconds * sampleRate));
    Channels output(input.size(), std::vector<float>(total, 0.0f));
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    // The block boundaries must fall where the tool puts them, or the exact comparisons could
    // fail. A total of 22050 in blocks of 1000 makes 22 full blocks and a last one of 50.
    for (size_t start = 0; start < total; start += static_cast<size_t>(blockSize))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(blockSize), total - start));
        // A short last block shrinks the buffer to n, so the processor sees just the samples that
        // belong to the render and not a padded block. The last argument keeps the memory already
        // allocated.
        buffer.setSize(channels, n, false, true, true);
        // processBlock works in place, so the buffer still holds the previous block's output.
        // Without the clear, that output would be fed back as input wherever the input has run
        // out.
        buffer.clear();
        // Copying stops at the end of the input: a block that straddles it gets the remaining
        // samples and then zeros, and a block wholly in the tail is all zeros.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n && start + static_cast<size_t>(i) < input[0].size(); ++i)
                buffer.setSample(c, i, input[static_cast<size_t>(c)][start + static_cast<size_t>(i)]);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::copy(buffer.getReadPointer(c), buffer.getReadPointer(c) + n,
                      output[static_cast<size_t>(c)].begin() + static_cast<long>(start));
    }
    return output;
}

} // namespace

// Renders the same signal through the binary and through processInProcess, then compares every
// sample without a tolerance. A difference in block size, tail or settings between the two calls
// is enough to break the match.
TEST_F(RenderTool, StereoRenderMatchesTheProcessorRunInProcess)
{
    const double rate = 48000.0;
    const Channels input { pluck(196.0, 0.6, rate, 1), pluck(247.0, 0.6, rate, 2) };
    // JUCE stores 32-bit WAV as float, so the tool reads exactly the samples the reference is
    // given. A 16-bit file would round them first.
    writeWav(file("in.wav"), input, rate, 32);

    const auto run = runTool({ path("in.wav"), path("out.wav"), "--block", "300", "--tail", "0.25",
                               "--set", "bloom=0.9", "--set", "echoMix=0.6", "--set", "echoHeads=2" });
    // Fatal, because the checks below need the output file; runTool reports -1 when the process
    // could not be started at all.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.isEmpty()) << "a run that succeeds prints nothing: " << run.output;

    const auto output = readWav(file("out.wav"));
    EXPECT_EQ(output.sampleRate, rate);
    EXPECT_EQ(output.bits, 32u);
    EXPECT_TRUE(output.isFloat);
    ASSERT_EQ(output.channels.size(), 2u);
    // 12000 is the 0.25 s tail at 48000 Hz.
    ASSERT_EQ(output.channels[0].size(), input[0].size() + 12000);

    // Block size, tail and settings repeat the command line above and have to be changed together
    // with it.
    const auto expected = processInProcess(input, rate, 300, 0.25,
                                           { { "bloom", 0.9f }, { "echoMix", 0.6f }, { "echoHeads", 2.0f } });
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < expected[c].size(); ++i)
            ASSERT_EQ(output.channels[c][i], expected[c][i]) << "channel " << c << ", sample " << i;

    // The tail is where only the effects ring on; it must not be silent.
    float tailPeak = 0.0f;
    // Scans the first channel from the first sample after the input. Without this check, a tail
    // that is silent in both renders would still pass the comparison above.
    for (size_t i = input[0].size(); i < output.channels[0].size(); ++i)
        tailPeak = std::max(tailPeak, std::abs(output.channels[0][i]));
    EXPECT_GT(tailPeak, 1e-4f);
}

TEST_F(RenderTool, MonoPcmInputGivesAOneChannelFloatOutput)
{
    const double rate = 44100.0;
    const Channels input { pluck(330.0, 0.5, rate, 3) };
    writeWav(file("mono.wav"), input, rate, 16);

    // With no --tail the output must be exactly as long as the input. The 22050 samples do not
    // divide by 1000, so this run also covers a short last block of 50.
    const auto run = runTool({ path("mono.wav"), path("out.wav"), "--block", "1000" });
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const auto output = readWav(file("out.wav"));
    EXPECT_EQ(output.sampleRate, rate);
    EXPECT_TRUE(output.isFloat);
    ASSERT_EQ(output.channels.size(), 1u);
    ASSERT_EQ(output.channels[0].size(), input[0].size());

    // The reference reads the same 16-bit file, so both see the same samples.
    const auto expected = processInProcess(readWav(file("mono.wav")).channels, rate, 1000, 0.0, {});
    for (size_t i = 0; i < expected[0].size(); ++i)
        ASSERT_EQ(output.channels[0][i], expected[0][i]) << "sample " << i;
}

// The two renders are separate processes with the same arguments apart from their output names, so
// a result that depended on the time, an unseeded random source or leftover memory could show up
// as a difference.
TEST_F(RenderTool, SameInputAndSettingsGiveBitIdenticalFiles)
{
    const double rate = 48000.0;
    writeWav(file("in.wav"), { pluck(220.0, 0.8, rate, 4), pluck(220.0, 0.8, rate, 5) }, rate, 24);

    for (const char* name : { "a", "b" })
    {
        const juce::String out = path(name) + ".wav", trace = path(name) + ".csv";
        const auto run = runTool({ path("in.wav"), out, "--trace", trace, "--tail", "0.5", "--set",
                                   "revShimmer=0.7", "--set", "sparkle=1" });
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    juce::MemoryBlock a, b;
    ASSERT_TRUE(file("a.wav").loadFileAsData(a));
    ASSERT_TRUE(file("b.wav").loadFileAsData(b));
    // 44 bytes is the size of a plain PCM WAV header. Requiring more keeps two files without audio
    // from passing as identical.
    EXPECT_GT(a.getSize(), 44u);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(file("a.csv").loadFileAsString(), file("b.csv").loadFileAsString());
}

TEST_F(RenderTool, TraceOfASteadyToneShowsItsNoteFromTheThirdBlock)
{
    const double rate = 48000.0;
    writeWav(file("a4.wav"), { sine(rate, 440.0, 0.5f, static_cast<int>(rate)) }, rate, 32);

    const auto run = runTool({ path("a4.wav"), path("out.wav"), "--trace", path("trace.csv") });
    ASSERT_EQ(run.exitCode, 0) << run.output;

    juce::StringArray lines;
    // trimEnd drops the final line break, which addLines would turn into an extra empty line and
    // so upset the count below.
    lines.addLines(file("trace.csv").loadFileAsString().trimEnd());
    // The field numbers used below follow this header: 2 is the detected note, 3 to 8 are n0 to
    // n5, 9 to 14 are l0 to l5, and 15 is the input activity.
    ASSERT_EQ(lines[0], "block,start,detectedNote,n0,n1,n2,n3,n4,n5,l0,l1,l2,l3,l4,l5,"
                        "inputActivity,windActivity,outputPeak");
    // Rounds up, and relies on 512 being the tool's block size when --block is absent: 48511 / 512
    // gives 94. The first 93 blocks cover 47616 samples and the last holds the remaining 384.
    const int blocks = (48000 + 511) / 512;
    ASSERT_EQ(lines.size(), blocks + 1);

    float previousLevel = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        juce::StringArray fields;
        fields.addTokens(lines[b + 1], ",", "");
        ASSERT_EQ(fields.size(), 18) << lines[b + 1];
        EXPECT_EQ(fields[0].getIntValue(), b);
        EXPECT_EQ(fields[1].getLargeIntValue(), b * 512);
        EXPECT_GT(fields[15].getFloatValue(), 0.0f) << "input activity, block " << b;
        // -1 stands for no note. Blocks 0 and 1 must still report none; the note is due in block
        // 2, which starts at sample 1024.
        if (b < 2)
        {
            EXPECT_EQ(fields[2], "-1") << "block " << b;
            EXPECT_EQ(fields[3], "-1") << "block " << b;
            continue;
        }
        // 69 is the MIDI number of A4, the 440 Hz tone in the input.
        EXPECT_EQ(fields[2], "69") << "block " << b;
        EXPECT_EQ(fields[3], "69") << "the first voice carries the note, block " << b;
        for (int k = 4; k < 9; ++k)
            EXPECT_EQ(fields[k], "-1") << "only one voice sounds, block " << b;
        // The voice starts after the block's samples, so its level first
        // moves in the block after the one that confirmed the note.
        const float level = fields[9].getFloatValue();
        // Block 2 just supplies the starting level. From block 3 on the rise must be strict, so a
        // voice that levelled off within the one-second tone would fail here.
        if (b > 2)
        {
            EXPECT_GT(level, previousLevel) << "a held note keeps its voice rising, block " << b;
        }
        previousLevel = level;
    }
}

TEST_F(RenderTool, SavedStateRestoresAndSettingsApplyOnTopOfIt)
{
    const double rate = 48000.0;
    writeWav(file("in.wav"), { pluck(110.0, 0.2, rate, 6) }, rate, 32);

    // The first run sets all three values and saves them. The second gets them from the state
    // alone, and the third overrides bloom, so each later run tests one part of the restore.
    auto run = runTool({ path("in.wav"), path("o1.wav"), "--set", "bloom=0.2", "--set", "echoDiv=1/4.",
                         "--set", "revFreeze=on", "--save-state", path("s1.bin") });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = runTool({ path("in.wav"), path("o2.wav"), "--state", path("s1.bin"), "--save-state", path("s2.bin") });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = runTool({ path("in.wav"), path("o3.wav"), "--state", path("s1.bin"), "--set", "bloom=0.5",
                    "--save-state", path("s3.bin") });
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // Restoring and saving again gives the same block, byte for byte.
    juce::MemoryBlock s1, s2, s3;
    ASSERT_TRUE(file("s1.bin").loadFileAsData(s1));
    ASSERT_TRUE(file("s2.bin").loadFileAsData(s2));
    ASSERT_TRUE(file("s3.bin").loadFileAsData(s3));
    EXPECT_TRUE(s1 == s2);

    // The settings carried by the state, and --set applied after --state.
    auto rawValues = [](const juce::MemoryBlock& block)
    {
        // A new processor for each block, so a value the block failed to restore shows up as the
        // default and not as a leftover from the previous call.
        OrvantaProcessor processor;
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        return std::array<float, 3> { orv::test::getRaw(processor, "bloom"), orv::test::getRaw(processor, "echoDiv"),
                                      orv::test::getRaw(processor, "revFreeze") };
    };
    // The choice given as "1/4." comes back as raw value 3, and "on" as 1.
    EXPECT_EQ(rawValues(s1), (std::array<float, 3> { 0.2f, 3.0f, 1.0f }));
    // Bloom would still be 0.2 here if --state were applied after --set; the other two values must
    // come through from s1 untouched.
    EXPECT_EQ(rawValues(s3), (std::array<float, 3> { 0.5f, 3.0f, 1.0f }));

    // The restored run sounds like the run that saved the state.
    juce::MemoryBlock o1, o2;
    ASSERT_TRUE(file("o1.wav").loadFileAsData(o1));
    ASSERT_TRUE(file("o2.wav").loadFileAsData(o2));
    EXPECT_TRUE(o1 == o2);
}

TEST_F(RenderTool, TempoReachesTheSynchronisedEchoThroughAPlayHead)
{
    const double rate = 48000.0;
    writeWav(file("in.wav"), { pluck(150.0, 0.1, rate, 7) }, rate, 32);
    // A beat lasts 0.5 s at 120 beats per minute and about 0.67 s at 90, so the 1.5 s tail spans
    // at least two beats at either tempo after the 0.1 s input.
    const juce::StringArray common { "--set", "echoSync=1", "--set", "echoMix=1", "--tail", "1.5" };

    // Returns the whole output file as bytes. The exit code is checked with EXPECT because the
    // lambda returns a value; a failed run still fails the test, even if two empty blocks then
    // compare equal.
    auto render = [&](const char* name, juce::StringArray extra)
    {
        juce::StringArray args { path("in.wav"), path(name) };
        args.addArray(common);
        args.addArray(extra);
        const auto run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        juce::MemoryBlock data;
        file(name).loadFileAsData(data);
        return data;
    };
    const auto noPlayHead = render("none.wav", {});
    const auto at120 = render("120.wav", { "--tempo", "120" });
    const auto at90 = render("90.wav", { "--tempo", "90" });
    // Without a play head the echo assumes 120 beats per minute.
    EXPECT_TRUE(noPlayHead == at120);
    // Guards the equality above, which would also hold if the tool ignored --tempo altogether.
    EXPECT_FALSE(at90 == at120);
}

TEST_F(RenderTool, ListParamsPrintsEveryParameterAndHelpPrintsUsage)
{
    // The listing goes to stdout, while runTool captures stderr unless told otherwise.
    auto run = runTool({ "--list-params" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ(run.exitCode, 0);
    juce::StringArray lines;
    lines.addLines(run.output.trimEnd());
    OrvantaProcessor processor;
    ASSERT_EQ(lines.size(), processor.getParameters().size());
    for (int i = 0; i < lines.size(); ++i)
    {
        // getParameters yields base-class pointers that offer no parameter ID, hence the cast.
        // Line i must describe parameter i, so the listing has to keep the processor's own order.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[i]);
        ASSERT_NE(parameter, nullptr);
        // The space after the ID keeps a longer ID that merely begins with this one from matching.
        EXPECT_TRUE(lines[i].startsWith(parameter->getParameterID() + " ")) << lines[i];
        EXPECT_TRUE(lines[i].contains(" " + parameter->getName(100) + " ")) << lines[i];
        EXPECT_TRUE(lines[i].contains(" default ")) << lines[i];
    }

    run = runTool({ "--help" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("orvanta-render INPUT.wav OUTPUT.wav")) << run.output;
}

TEST_F(RenderTool, ErrorsExitWithCodeTwoOneLineAndNoOutputFile)
{
    const double rate = 48000.0;
    writeWav(file("in.wav"), { pluck(200.0, 0.3, rate, 8) }, rate, 32);
    writeWav(file("three.wav"), { pluck(200.0, 0.1, rate, 9), pluck(200.0, 0.1, rate, 10),
                                  pluck(200.0, 0.1, rate, 11) }, rate, 16);
    // Below the rates the processor is made for.
    writeWav(file("slow.wav"), { sine(800.0, 50.0, 0.5f, 400) }, 800.0, 16);
    file("text.wav").replaceWithText("this is not a RIFF file\n");
    // The state's header, then text that is no state.
    const auto notAState = orv::stateBlockAround("no state here");
    file("bad.state").replaceWithData(notAState.getData(), notAState.getSize());
    // An existing output must survive a failed run unchanged.
    file("keep.wav").replaceWithText("previous result");
    // Taken after all the inputs are written, so an output or a temporary file left behind by a
    // refused run shows up as an extra name. It records names and not contents, which is why
    // keep.wav is read again at the end.
    const auto before = filesInFolder();

    struct Case { juce::StringArray args; const char* fragment; };
    // The parent folders of this path do not exist, so a file below it cannot be created. The
    // cases append the extension they need.
    const juce::String in = path("in.wav"), out = path("out.wav"), missing = path("no/such/dir/x");
    // Each case has one fault and the part of the message that must name it. The last one aims at
    // the existing keep.wav, to show that a refused setting leaves an earlier result alone.
    const Case cases[] = {
        { { in, out, "--bogus" }, "unknown option '--bogus'" },
        { { in, out, "--set", "nope=1" }, "unknown parameter ID 'nope'" },
        { { in, out, "--set", "bloom=lots" }, "Bloom (bloom) accepts 0 to 1" },
        { { in, out, "--set", "rise=9" }, "Rise (rise) accepts 0.3 to 8" },
        { { in, out, "--block", "0" }, "--block '0': accepts an integer from 1 to 65536" },
        { { in, out, "--block", "70000" }, "1 to 65536" },
        { { in, out, "--tail", "-2" }, "--tail '-2'" },
        { { in, out, "--tempo", "5" }, "--tempo '5'" },
        { { path("absent.wav"), out }, "no such file" },
        { { path("text.wav"), out }, "not a readable WAV file" },
        { { path("three.wav"), out }, "has 3 channels; only mono or stereo" },
        { { path("slow.wav"), out }, "sample rate 800 Hz; accepts 8000 to 768000 Hz" },
        { { in, out, "--state", path("bad.state") }, "--state" },
        { { in, out, "--state", path("absent.state") }, "cannot be read" },
        { { in, missing + ".wav" }, "OUTPUT" },
        { { in, out, "--trace", missing + ".csv" }, "--trace" },
        { { in, out, "--save-state", missing + ".bin" }, "--save-state" },
        { { in, path("keep.wav"), "--set", "echoHeads=9" }, "an integer from 1 to 4" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool(c.args);
        const auto where = c.args.joinIntoString(" ");
        expectRefused(run, c.fragment, where);
        // Compared after every case, so a leftover file is reported with the arguments that first
        // produced it.
        EXPECT_EQ(filesInFolder(), before) << where;
    }
    EXPECT_EQ(file("keep.wav").loadFileAsString(), "previous result");
}
