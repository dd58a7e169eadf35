// The built LV2 bundle in hosts that share no code with JUCE: our lilv-based
// offline host, lilv's lv2info, and jalv running under a JACK server with the
// dummy driver. Every one of them finds the plug-in through LV2_PATH, which
// holds only this build's LV2 folder.

#include "PluginTestSupport.h"
#include "Subprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>

namespace orv::hosting
{
namespace
{
/** Fails the test with a hint when a host program is not installed. */
bool installed(const char* path, const char* package)
{
    if (juce::File(path).existsAsFile())
        return true;
    ADD_FAILURE() << "the " << package << " package is missing (scripts/setup.sh installs it)";
    return false;
}

TEST(IndependentLv2Host, ListsThePortsJuceAddsAndTheTwentySixParametersWithRanges)
{
    const auto folder = testFolder();
    const auto result = runProgram({ ORVANTA_LV2_OFFLINE_HOST, "--list", lv2Uri() },
                                   folder.getChildFile("list.log").getFullPathName().toStdString(), 60.0,
                                   lv2Environment());
    ASSERT_TRUE(result.finished && result.exitCode == 0) << result.output;
    EXPECT_NE(result.output.find("plugin urn:orvanta:orvanta \"Orvanta\""), std::string::npos) << result.output;

    // JUCE's LV2 wrapper has no port per parameter: four audio ports, the
    // atom ports that carry parameter changes and time, and three controls.
    const std::string expectedPorts = "port 0 audio_in_1 audio input\n"
                                      "port 1 audio_in_2 audio input\n"
                                      "port 2 audio_out_1 audio output\n"
                                      "port 3 audio_out_2 audio output\n"
                                      "port 4 in atom input\n"
                                      "port 5 out atom output\n"
                                      "port 6 latency control output\n"
                                      "port 7 freeWheeling control input\n"
                                      "port 8 enabled control input\n";
    EXPECT_NE(result.output.find(expectedPorts), std::string::npos) << result.output;

    // The parameters are LV2 parameters (patch:writable), in raw units.
    const std::regex line(R"re(parameter (\S+) "([^"]*)" (\S+) (\S+) (\S+))re");
    std::map<std::string, std::vector<std::string>> parameters;
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), line), end; it != end; ++it)
        parameters[(*it)[1]] = { (*it)[2], (*it)[3], (*it)[4], (*it)[5] };
    EXPECT_EQ(parameters.size(), parameterTable().size());
    for (const auto& entry : parameterTable())
    {
        SCOPED_TRACE(entry.id);
        const auto it = parameters.find(std::string(lv2Uri()) + ":" + entry.id);
        ASSERT_NE(it, parameters.end());
        EXPECT_EQ(it->second[0], entry.name);
        EXPECT_FLOAT_EQ(std::stof(it->second[1]), entry.start);
        EXPECT_FLOAT_EQ(std::stof(it->second[2]), entry.end);
        EXPECT_FLOAT_EQ(std::stof(it->second[3]), entry.defaultValue);
    }
}

class IndependentLv2Render : public ::testing::TestWithParam<bool>
{
};

// Parameter values sent as patch:Set messages, or restored from a state the
// plug-in saved through the LV2 state interface in a first instance.
TEST_P(IndependentLv2Render, MatchesTheInProcessProcessorSampleForSample)
{
    const bool viaState = GetParam();
    const auto folder = testFolder();
    const auto inputFile = folder.getChildFile("phrase.wav");
    writeWav(inputFile, guitarPhrase(2, 48000.0, 3.0), 48000.0);

    int caseIndex = 0;
    for (const auto& settings : settingsCases())
    {
        // This host has no transport: tempo-following cases run elsewhere.
        if (settings.tempo > 0.0)
            continue;
        SCOPED_TRACE(settings.name);
        const auto reference = renderReference(inputFile, settings, 512);
        ASSERT_GT(reference.getNumSamples(), 0);
        // Sound to compare, not silence that would match anything silent.
        ASSERT_GT(reference.getMagnitude(0, reference.getNumSamples()), 0.05f);

        const auto outputFile = folder.getChildFile("lv2-" + juce::String(caseIndex++) + ".wav");
        std::vector<std::string> command { ORVANTA_LV2_OFFLINE_HOST, "--render", lv2Uri(),
                                           inputFile.getFullPathName().toStdString(),
                                           outputFile.getFullPathName().toStdString(), "--block", "512" };
        for (const auto& setting : settings.settings)
        {
            command.push_back("--set");
            command.push_back(setting.id + "=" + juce::String(setting.raw).toStdString());
        }
        if (viaState)
            command.push_back("--via-state");
        const auto result = runProgram(command, outputFile.withFileExtension(".log").getFullPathName().toStdString(),
                                       120.0, lv2Environment());
        ASSERT_TRUE(result.finished && result.exitCode == 0) << result.output;

        const auto difference = compare(readWav(outputFile), reference);
        ASSERT_TRUE(difference.sameShape);
        EXPECT_LE(difference.largest, kTolerance)
            << "channel " << difference.channel << ", sample " << difference.sample;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, IndependentLv2Render, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "ViaSavedState" : "ViaPatchSet"; });

TEST(IndependentLv2Host, ReadsTheVersionVendorAndClassThePackageStates)
{
    const auto folder = testFolder();
    const auto result = runProgram({ ORVANTA_LV2_OFFLINE_HOST, "--list", lv2Uri() },
                                   folder.getChildFile("list.log").getFullPathName().toStdString(), 60.0,
                                   lv2Environment());
    ASSERT_TRUE(result.finished && result.exitCode == 0) << result.output;
    // Read as an LV2 host reads them: lv2core's version numbers and
    // doap:release, and the author lilv takes from doap:maintainer.
    const auto version = "version " + std::to_string(ORVANTA_LV2_MINOR_VERSION) + " "
                         + std::to_string(ORVANTA_LV2_MICRO_VERSION) + " \"" ORVANTA_VERSION "\"\n";
    EXPECT_NE(result.output.find(version), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("author \"" ORVANTA_VENDOR "\"\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("class \"" ORVANTA_LV2_CLASS "\"\n"), std::string::npos) << result.output;
}

TEST(Lv2Info, DescribesTheBundleFromTheBuildFolder)
{
    if (! installed(ORVANTA_LV2INFO, "lilv-utils"))
        return;
    const auto folder = testFolder();
    const auto result = runProgram({ ORVANTA_LV2INFO, lv2Uri() },
                                   folder.getChildFile("lv2info.log").getFullPathName().toStdString(), 60.0,
                                   lv2Environment());
    ASSERT_TRUE(result.finished && result.exitCode == 0) << result.output;
    const auto& text = result.output;
    const auto bundle = juce::URL(juce::File(lv2Bundle())).toString(false).toStdString();
    EXPECT_NE(text.find("Name:              Orvanta"), std::string::npos) << text;
    EXPECT_NE(text.find("Binary:            " + bundle), std::string::npos) << "not loaded from " << bundle << "\n" << text;
    EXPECT_NE(text.find("http://lv2plug.in/ns/ext/state#interface"), std::string::npos);
    for (const char* feature : { "http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/ext/options#options",
                                 "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" })
        EXPECT_NE(text.find(feature), std::string::npos) << feature;

    // Nine ports, and the two audio pairs carry the stereo designations.
    std::regex port(R"(\n\tPort (\d+):)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), port), std::sregex_iterator()), 9);
    for (const char* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency",
                                "freeWheeling", "enabled" })
        EXPECT_NE(text.find(std::string("Symbol:      ") + symbol + "\n"), std::string::npos) << symbol;
    EXPECT_NE(text.find("port-groups#left"), std::string::npos);
    EXPECT_NE(text.find("port-groups#right"), std::string::npos);
}

/** A private JACK server on the dummy driver, named after this process so
    parallel test runs never meet; stopped when the test ends. */
class DummyJackServer
{
public:
    explicit DummyJackServer(const juce::File& folder)
        : name("orvanta-test-" + std::to_string(getpid())),
          server({ ORVANTA_JACKD, "--no-realtime", "--name", name, "-d", "dummy", "-r", "48000", "-p", "512" },
                 folder.getChildFile("jackd.log").getFullPathName().toStdString(), environment())
    {
    }

    std::vector<std::string> environment() const
    {
        auto entries = lv2Environment();
        entries.push_back("JACK_DEFAULT_SERVER=" + name);
        entries.push_back("JACK_NO_AUDIO_RESERVATION=1");
        entries.push_back("JACK_NO_START_SERVER=1");
        return entries;
    }

    /** The server's port list (jack_lsp), empty while it cannot answer. */
    std::string ports(const juce::File& folder) const
    {
        const auto result = runProgram({ ORVANTA_JACK_LSP }, folder.getChildFile("jack_lsp.log").getFullPathName().toStdString(),
                                       10.0, environment());
        return result.finished && result.exitCode == 0 ? result.output : std::string();
    }

    /** Waits for every one of `names` to appear among the ports (none: for
        the server to answer at all). The bound is for a hang, not a verdict on
        speed: a client loading the plug-in on a busy machine takes seconds. */
    bool waitForPorts(const juce::File& folder, const std::vector<std::string>& names = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && server.running())
        {
            const auto list = ports(folder);
            bool all = ! list.empty();
            for (const auto& port : names)
                all = all && list.find(port) != std::string::npos;
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string log() const { return server.log(); }

private:
    std::string name;
    Subprocess server;
};

TEST(Jalv, RunsThePlugInUnderJackWithSoundGoingThrough)
{
    for (const auto& [program, package] : { std::pair { ORVANTA_JALV, "jalv" }, std::pair { ORVANTA_JACKD, "jackd2" },
                                            std::pair { ORVANTA_JACK_REC, "jackd2" } })
        if (! installed(program, package))
            return;
    const auto folder = testFolder();
    auto logFile = [&](const char* name) { return folder.getChildFile(name).getFullPathName().toStdString(); };
    DummyJackServer jack(folder);
    ASSERT_TRUE(jack.waitForPorts(folder)) << jack.log();

    Subprocess jalv({ ORVANTA_JALV, "-n", "orvanta", lv2Uri() }, logFile("jalv.log"), jack.environment());
    ASSERT_TRUE(jalv.started());
    const std::vector<std::string> pluginPorts { "orvanta:audio_in_1", "orvanta:audio_in_2", "orvanta:audio_out_1",
                                                 "orvanta:audio_out_2" };
    ASSERT_TRUE(jack.waitForPorts(folder, pluginPorts)) << jalv.log();

    // A sine from JACK's example client into the plug-in, and a second of
    // what comes out recorded to a file.
    Subprocess sine({ ORVANTA_JACK_SINE }, logFile("sine.log"), jack.environment());
    ASSERT_TRUE(jack.waitForPorts(folder, { "jack_simple_client:output1", "jack_simple_client:output2" })) << sine.log();
    for (const char* channel : { "1", "2" })
    {
        const auto connected = runProgram({ ORVANTA_JACK_CONNECT, std::string("jack_simple_client:output") + channel,
                                            std::string("orvanta:audio_in_") + channel },
                                          logFile("connect.log"), 60.0, jack.environment());
        ASSERT_TRUE(connected.finished && connected.exitCode == 0) << connected.output;
    }
    const auto recording = folder.getChildFile("recorded.wav");
    const auto recorded = runProgram({ ORVANTA_JACK_REC, "-f", recording.getFullPathName().toStdString(), "-d", "1",
                                       "orvanta:audio_out_1", "orvanta:audio_out_2" },
                                     logFile("jack_rec.log"), 60.0, jack.environment());
    ASSERT_TRUE(recorded.finished && recorded.exitCode == 0) << recorded.output;
    const auto sound = readWav(recording);
    ASSERT_EQ(sound.getNumChannels(), 2);
    ASSERT_GE(sound.getNumSamples(), 24000);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_GT(sound.getMagnitude(channel, 0, sound.getNumSamples()), 0.02f) << "channel " << channel;

    // jalv lists the parameters among its controls (its console sets only
    // port controls, so the values are not changed from here).
    jalv.write("controls\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(jalv.running()) << jalv.log();

    // End of input ends jalv's console, and jalv with it.
    sine.stop();
    jalv.closeInput();
    ASSERT_TRUE(jalv.waitForExit(60.0)) << jalv.log();
    EXPECT_EQ(jalv.exitCode(), 0) << jalv.log();

    const auto text = jalv.log();
    EXPECT_NE(text.find("Block length: 512 frames"), std::string::npos) << text;
    // jalv reports its own and the plug-in's troubles as "error: ...".
    EXPECT_EQ(text.find("error"), std::string::npos) << text;
    std::regex control(R"(orvanta_orvanta_(\w+) = )");
    std::set<std::string> listed;
    for (std::sregex_iterator it(text.begin(), text.end(), control), end; it != end; ++it)
        listed.insert((*it)[1]);
    EXPECT_EQ(listed.size(), parameterTable().size()) << text;
}
} // namespace
} // namespace orv::hosting
