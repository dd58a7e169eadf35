// End-to-end tests of what orvanta-render reads and writes: WAV files that
// are unusual or broken, pipes and devices, links, file options that name
// one file twice, a disk that fills and a run that is interrupted. Each runs
// the built binary as a child process in a folder of its own.

#include "RenderToolFixture.h"
#include "WavBytes.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace orv::test;

std::string quotedForShell(const juce::String& text) { return "'" + text.replace("'", "'\\''").toStdString() + "'"; }

// Runs a shell command line in which $R is the tool; captures stderr.
Run runShell(const std::string& script)
{
    const std::string line = "R=" + quotedForShell(ORVANTA_RENDER_PATH) + "; " + script;
    juce::ChildProcess process;
    Run run;
    if (! process.start(juce::StringArray { "/bin/sh", "-c", juce::String(line) }, juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

void writeBytes(const juce::File& file, const Bytes& bytes)
{
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

juce::MemoryBlock contents(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// Values of a 20-bit signal, shifted into the 3 bytes they are stored in.
std::vector<int64_t> twentyBitSignal(size_t samples)
{
    std::vector<int64_t> values;
    for (size_t i = 0; i < samples; ++i)
        values.push_back(static_cast<int64_t>(std::lround(300000.0 * std::sin(0.01 * static_cast<double>(i)))) * 16);
    return values;
}

class RenderToolFiles : public RenderTool
{
protected:
    std::string p(const char* name) const { return quotedForShell(path(name)); }
};
} // namespace

TEST_F(RenderToolFiles, TwentyBitSamplesAreReadFromTheirThreeBytes)
{
    // Silence whose header says 20-bit: twice the same, and silent (the dry
    // mix passes the input straight through).
    writeBytes(file("silence20.wav"), wavFile({ 1, 2, 48000, 20 }, Bytes(6 * 4800, 0)));
    for (const char* name : { "a.wav", "b.wav" })
        ASSERT_EQ(runTool({ path("silence20.wav"), path(name), "--set", "mix=0" }).exitCode, 0);
    EXPECT_TRUE(contents(file("a.wav")) == contents(file("b.wav")));
    const auto silence = readWav(file("a.wav"));
    ASSERT_EQ(silence.channels.size(), 2u);
    ASSERT_EQ(silence.channels[0].size(), 4800u);
    for (const auto& channel : silence.channels)
        for (const float sample : channel)
            ASSERT_EQ(sample, 0.0f);

    // A 20-bit signal renders exactly as the same values stored as 24-bit.
    const auto values = twentyBitSignal(2 * 3000);
    writeBytes(file("s20.wav"), wavFile({ 1, 2, 48000, 20 }, pcmData(values, 3)));
    writeBytes(file("s24.wav"), wavFile({ 1, 2, 48000, 24 }, pcmData(values, 3)));
    for (const char* name : { "s20", "s24" })
    {
        const auto run = runTool({ path(name) + ".wav", path(name) + "-out.wav", "--tail", "0.1" });
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    EXPECT_TRUE(contents(file("s20-out.wav")) == contents(file("s24-out.wav")));
    EXPECT_EQ(readWav(file("s20-out.wav")).channels[0].size(), 3000u + 4800u);
}

TEST_F(RenderToolFiles, AFileShorterThanItsHeaderRendersTheFramesItHoldsWithAWarning)
{
    const double rate = 48000.0;
    // Mono 16-bit, 300 frames present; the data chunk claims 1000, or 4 GB.
    const Bytes data = pcmData(std::vector<int64_t>(300, 0x2000), 2);
    writeBytes(file("short.wav"), wavFile({ 1, 1, 48000, 16 }, data, 2000));
    writeBytes(file("huge.wav"), wavFile({ 1, 1, 48000, 16 }, data, 0xfffffff0LL));
    writeBytes(file("whole.wav"), wavFile({ 1, 1, 48000, 16 }, data));
    ASSERT_EQ(runTool({ path("whole.wav"), path("whole-out.wav"), "--tail", "0.01" }).exitCode, 0);

    struct Case { const char* input; const char* command; const char* claim; };
    const Case cases[] = {
        { "short.wav", "$R %in %out --tail 0.01", "claims 1000 frames" },
        { "huge.wav", "$R %in %out --tail 0.01", "claims 2147483640 frames" },
        { "short.wav", "cat %in | $R - %out --tail 0.01", "claims 1000 frames" },
    };
    for (const auto& c : cases)
    {
        file("out.wav").deleteFile();
        const auto script = juce::String(c.command)
                                .replace("%in", quotedForShell(path(c.input)))
                                .replace("%out", quotedForShell(path("out.wav")))
                                .toStdString();
        const auto run = runShell(script);
        ASSERT_EQ(run.exitCode, 0) << script << "\n" << run.output;
        EXPECT_TRUE(isOneLine(run.output)) << run.output;
        EXPECT_TRUE(run.output.contains("warning: its data chunk " + juce::String(c.claim) + " but the file holds 300"))
            << run.output;
        // The frames present and the tail, nothing made up.
        EXPECT_TRUE(contents(file("out.wav")) == contents(file("whole-out.wav"))) << script;
        EXPECT_EQ(readWav(file("out.wav")).channels[0].size(), 300u + static_cast<size_t>(0.01 * rate));
    }
}

TEST_F(RenderToolFiles, PipesAndDashesReadAndWriteLikeFiles)
{
    const double rate = 44100.0;
    writeWav(file("in.wav"), { pluck(220.0, 0.4, rate, 1), pluck(330.0, 0.4, rate, 2) }, rate, 24);
    ASSERT_EQ(runTool({ path("in.wav"), path("direct.wav"), "--tail", "0.2", "--block", "333" }).exitCode, 0);

    const char* commands[] = {
        "cat %in | $R - %out --tail 0.2 --block 333",
        "$R /dev/stdin %out --tail 0.2 --block 333 < %in",
        "$R %in - --tail 0.2 --block 333 > %out",
        "$R %in /dev/stdout --tail 0.2 --block 333 | cat > %out",
        "cat %in | $R - - --tail 0.2 --block 333 | cat > %out",
    };
    for (const char* command : commands)
    {
        file("out.wav").deleteFile();
        const auto script = juce::String(command)
                                .replace("%in", quotedForShell(path("in.wav")))
                                .replace("%out", quotedForShell(path("out.wav")))
                                .toStdString();
        const auto run = runShell(script);
        ASSERT_EQ(run.exitCode, 0) << script << "\n" << run.output;
        EXPECT_TRUE(run.output.isEmpty()) << script << "\n" << run.output;
        EXPECT_TRUE(contents(file("out.wav")) == contents(file("direct.wav"))) << script;
    }

    // A stream's header is written first: when a piped input then ends
    // before its claim, the run says the header is wrong.
    writeBytes(file("short.wav"), wavFile({ 1, 1, 48000, 16 }, Bytes(600, 0), 2000));
    const auto run = runShell("cat " + p("short.wav") + " | $R - - > " + p("out.wav"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(isOneLine(run.output)) << run.output;
    EXPECT_TRUE(run.output.contains("OUTPUT '-': is a stream whose header already claims 1000 frames")) << run.output;
}

TEST_F(RenderToolFiles, InputsThatCannotBeReadExactlyAreRefused)
{
    const Bytes data(400, 0);
    writeBytes(file("data-first.wav"), riff({ chunk("data", data), fmtChunk({}) }));
    writeBytes(file("float64.wav"), wavFile({ 3, 1, 48000, 64 }, data));
    writeBytes(file("packed20.wav"), wavFile({ 1, 2, 48000, 20, 0, false, 5 }, data));
    ASSERT_TRUE(file("folder.wav").createDirectory());
    const auto before = filesInFolder();

    struct Case { juce::String input; const char* fragment; };
    const Case cases[] = {
        { path("data-first.wav"), "its data chunk comes before its fmt chunk" },
        { path("float64.wav"), "64-bit float samples" },
        { path("packed20.wav"), "block size 5 does not fit 2 channel(s) of 20-bit samples" },
        { path("folder.wav"), "is a folder" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool({ c.input, path("out.wav") });
        expectRefused(run, c.fragment, c.input);
        EXPECT_TRUE(run.output.startsWith("orvanta-render: INPUT '" + c.input + "': ")) << run.output;
        EXPECT_EQ(filesInFolder(), before) << c.input;
    }
}

TEST_F(RenderToolFiles, OptionsThatNameOneFileTwiceAreRefusedBeforeAnythingIsWritten)
{
    writeWav(file("in.wav"), { pluck(200.0, 0.1, 48000.0, 3) }, 48000.0, 16);
    file("keep.wav").replaceWithText("previous result");
    file("preset.bin").replaceWithText("a state");
    ASSERT_EQ(symlink("in.wav", path("linked-in.wav").toRawUTF8()), 0);
    ASSERT_TRUE(file("sub").createDirectory());
    const auto inBefore = contents(file("in.wav"));
    const auto before = filesInFolder();

    const juce::String in = path("in.wav"), out = path("out.wav");
    struct Case { juce::StringArray args; const char* fragment; };
    const Case cases[] = {
        { { in, out, "--trace", out }, "--trace '" },
        { { in, out, "--save-state", out }, "--save-state '" },
        { { in, out, "--save-state", in }, "is the same file as INPUT" },
        { { in, out, "--save-state", path("linked-in.wav") }, "is the same file as INPUT" },
        { { in, in }, "OUTPUT '" },
        { { in, path("keep.wav"), "--trace", path("sub") + "/../keep.wav" }, "is the same file as OUTPUT" },
        { { in, out, "--trace", path("t.csv"), "--save-state", path("sub") + "/../t.csv" }, "is the same file as --trace" },
        { { in, out, "--state", path("preset.bin"), "--save-state", path("preset.bin") }, "is the same file as --state" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool(c.args);
        const auto where = c.args.joinIntoString(" ");
        expectRefused(run, "is the same file as", where);
        EXPECT_TRUE(run.output.contains(c.fragment)) << where << "\n" << run.output;
        EXPECT_EQ(filesInFolder(), before) << where;
    }
    EXPECT_TRUE(contents(file("in.wav")) == inBefore);
    EXPECT_EQ(file("keep.wav").loadFileAsString(), "previous result");
    EXPECT_EQ(file("preset.bin").loadFileAsString(), "a state");
}

TEST_F(RenderToolFiles, AFailedWriteLeavesNoOutputAndNamesItsCause)
{
    writeWav(file("in.wav"), { pluck(200.0, 0.05, 48000.0, 4) }, 48000.0, 16);
    file("out.wav").replaceWithText("previous result");
    const auto before = filesInFolder();

    // A file-size limit makes writes past it fail as on a full disk. With one
    // sample per block the trace is far larger than the output: the output
    // is complete when the trace fails, and still must not appear.
    struct Case { int limitBlocks; const char* extra; const char* failing; };
    const Case cases[] = {
        { 4, "", "OUTPUT '" },
        { 64, "--block 1", "--trace '" },
    };
    for (const auto& c : cases)
    {
        const auto script = "ulimit -f " + std::to_string(c.limitBlocks) + "; exec $R " + p("in.wav") + " "
                            + p("out.wav") + " --trace " + p("t.csv") + " --save-state " + p("s.bin") + " " + c.extra;
        const auto run = runShell(script);
        expectRefused(run, "cannot be written: File too large", script);
        EXPECT_TRUE(run.output.contains(c.failing)) << run.output;
        EXPECT_EQ(filesInFolder(), before) << script;
        EXPECT_EQ(file("out.wav").loadFileAsString(), "previous result");
    }
}

TEST_F(RenderToolFiles, AFullDiskIsReportedAndLeavesNothingBehind)
{
    // A real full disk needs a tiny file system of its own.
    const auto disk = file("disk");
    ASSERT_TRUE(disk.createDirectory());
    const auto mounted = runShell("mount -t tmpfs -o size=64k orvanta-test " + quotedForShell(disk.getFullPathName()));
    if (mounted.exitCode != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << mounted.output;

    writeWav(file("in.wav"), { pluck(200.0, 0.5, 48000.0, 5) }, 48000.0, 16);
    const auto run = runTool({ path("in.wav"), disk.getChildFile("out.wav").getFullPathName(), "--trace",
                               disk.getChildFile("t.csv").getFullPathName() });
    const auto leftOver = disk.findChildFiles(juce::File::findFilesAndDirectories, false).size();
    runShell("umount " + quotedForShell(disk.getFullPathName()));
    expectRefused(run, "cannot be written: No space left on device", "a full disk");
    EXPECT_EQ(leftOver, 0);
}

TEST_F(RenderToolFiles, LinksAreWrittenThroughAndDevicesAndPipesInPlace)
{
    const double rate = 8000.0;
    writeWav(file("in.wav"), { pluck(200.0, 0.2, rate, 6) }, rate, 16);
    ASSERT_EQ(runTool({ path("in.wav"), path("direct.wav") }).exitCode, 0);
    const auto expected = contents(file("direct.wav"));

    // A link to an existing file, and one to a file not made yet.
    ASSERT_TRUE(file("real").createDirectory());
    file("real/old.wav").replaceWithText("old take");
    ASSERT_EQ(symlink("real/old.wav", path("old-link.wav").toRawUTF8()), 0);
    ASSERT_EQ(symlink("real/new.wav", path("new-link.wav").toRawUTF8()), 0);
    for (const char* link : { "old-link.wav", "new-link.wav" })
    {
        const auto run = runTool({ path("in.wav"), path(link) });
        ASSERT_EQ(run.exitCode, 0) << run.output;
        struct stat info {};
        ASSERT_EQ(lstat(path(link).toRawUTF8(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link << " must stay a link";
    }
    EXPECT_TRUE(contents(file("real/old.wav")) == expected);
    EXPECT_TRUE(contents(file("real/new.wav")) == expected);

    // A device is written, never replaced.
    auto run = runTool({ path("in.wav"), "/dev/null", "--trace", "/dev/full" });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.output.contains("--trace '/dev/full': cannot be written: No space left on device")) << run.output;
    run = runTool({ path("in.wav"), "/dev/null" });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    // A named pipe as OUTPUT: the test holds its reading end open, and the
    // output (6.5 kB) fits in the pipe's buffer.
    ASSERT_EQ(mkfifo(path("out.fifo").toRawUTF8(), 0600), 0);
    const int reading = open(path("out.fifo").toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reading, 0);
    run = runTool({ path("in.wav"), path("out.fifo") });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    juce::MemoryBlock piped;
    char buffer[4096];
    for (ssize_t n; (n = read(reading, buffer, sizeof(buffer))) > 0;)
        piped.append(buffer, static_cast<size_t>(n));
    close(reading);
    EXPECT_TRUE(piped == expected);
    ASSERT_EQ(lstat(path("out.fifo").toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(RenderToolFiles, AnInterruptedRenderRemovesItsTemporaryFiles)
{
    // The input is a named pipe that the test keeps open: the tool renders
    // what it was sent, then waits for more, with its outputs half written.
    const int frames = 8000;
    const Bytes start = [&]
    {
        auto bytes = wavFile({ 1, 1, 48000, 16 }, pcmData(std::vector<int64_t>(frames, 0x1000), 2), 48000 * 600 * 2);
        return bytes;
    }();
    for (const int signalNumber : { SIGINT, SIGTERM })
    {
        ASSERT_EQ(mkfifo(path("in.fifo").toRawUTF8(), 0600), 0);
        // Read-write, so that neither end waits for the other to open.
        const int feeding = open(path("in.fifo").toRawUTF8(), O_RDWR);
        ASSERT_GE(feeding, 0);
        ASSERT_EQ(write(feeding, start.data(), start.size()), static_cast<ssize_t>(start.size()));
        const auto before = filesInFolder();

        const std::string tool = ORVANTA_RENDER_PATH, in = path("in.fifo").toStdString(),
                          out = path("out.wav").toStdString(), trace = path("t.csv").toStdString();
        std::vector<char*> argv { const_cast<char*>(tool.c_str()), const_cast<char*>(in.c_str()),
                                  const_cast<char*>(out.c_str()), const_cast<char*>("--trace"),
                                  const_cast<char*>(trace.c_str()), nullptr };
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, tool.c_str(), &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);

        // Waits (without a deadline that could fail a slow machine) until the
        // temporary files exist, that is, until the render has begun.
        int status = 0;
        while (filesInFolder().size() < before.size() + 2)
        {
            ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the tool ended before it was interrupted";
            usleep(10000);
        }
        ASSERT_EQ(kill(child, signalNumber), 0);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(feeding);

        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
        EXPECT_EQ(filesInFolder(), before) << "signal " << signalNumber;
        ASSERT_TRUE(file("in.fifo").deleteFile());
    }
}
