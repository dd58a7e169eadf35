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

/** The --list line of every port, by index. */
std::map<int, std::string> listedPorts(const std::string& listing)
{
    std::map<int, std::string> ports;
    const std::regex line(R"(port (\d+) ([^\n]*))");
    for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it)
        ports[std::stoi((*it)[1])] = (*it)[2];
    return ports;
}

/** One field (name=..., min=..., props=...) of a --list port line. */
std::string field(const std::string& portLine, const std::string& key)
{
    const std::regex pattern(" " + key + R"re(=("[^"]*"|\S+))re");
    std::smatch match;
    return std::regex_search(portLine, match, pattern) ? match[1].str() : std::string("<no " + key + ">");
}

constexpr const char* kLv2 = "http://lv2plug.in/ns/lv2core#";

std::string expectedUnit(const ParameterRow& entry)
{
    switch (entry.unit)
    {
        case orv::ParameterUnit::Seconds: return "http://lv2plug.in/ns/extensions/units#s";
        case orv::ParameterUnit::Milliseconds: return "http://lv2plug.in/ns/extensions/units#ms";
        case orv::ParameterUnit::Hertz: return "http://lv2plug.in/ns/extensions/units#hz";
        case orv::ParameterUnit::Decibels: return "http://lv2plug.in/ns/extensions/units#db";
        case orv::ParameterUnit::None: break;
    }
    return "-";
}

/** The port properties a row must carry, sorted as --list prints them. */
std::string expectedProperties(const ParameterRow& entry)
{
    const std::string lv2 = kLv2;
    switch (entry.kind)
    {
        case Kind::Bool: return lv2 + "toggled";
        case Kind::Int: return lv2 + "integer";
        case Kind::Choice: return lv2 + "enumeration," + lv2 + "integer";
        case Kind::Float: break;
    }
    return entry.scale == orv::ParameterScale::Logarithmic ? "http://lv2plug.in/ns/ext/port-props#logarithmic" : "-";
}

std::string expectedScalePoints(const ParameterRow& entry)
{
    if (entry.kind != Kind::Choice)
        return "-";
    std::string points;
    for (size_t i = 0; i < std::size(orv::kEchoDivisionHostLabels); ++i)
        points += (i > 0 ? ";" : "") + std::to_string(i) + ":" + orv::kEchoDivisionHostLabels[i];
    // Quoted: the labels hold spaces.
    return "\"" + points + "\"";
}

// Every row of the parameter table is a control input at its own index, as
// lilv reads the bundle's Turtle: symbol, name, range, default, unit,
// properties and, for the division, the choices as scale points. The fixed
// ports follow, with the designations hosts look for.
TEST(IndependentLv2Host, ListsEveryParameterAsAControlPortAsTheTableDescribesIt)
{
    const auto folder = testFolder();
    const auto result = runProgram({ ORVANTA_LV2_OFFLINE_HOST, "--list", lv2Uri() },
                                   folder.getChildFile("list.log").getFullPathName().toStdString(), 60.0,
                                   lv2Environment());
    ASSERT_TRUE(result.finished && result.exitCode == 0) << result.output;
    EXPECT_NE(result.output.find("plugin urn:orvanta:orvanta \"Orvanta\""), std::string::npos) << result.output;
    const auto ports = listedPorts(result.output);

    for (size_t index = 0; index < parameterTable().size(); ++index)
    {
        const auto& entry = parameterTable()[index];
        SCOPED_TRACE(entry.id);
        const auto it = ports.find(static_cast<int>(index));
        ASSERT_NE(it, ports.end());
        const auto& line = it->second;
        EXPECT_EQ(line.substr(0, line.find(" name=")), std::string(entry.id) + " control input");
        EXPECT_EQ(field(line, "name"), "\"" + std::string(entry.name) + "\"");
        EXPECT_EQ(std::stof(field(line, "min")), entry.start);
        EXPECT_EQ(std::stof(field(line, "max")), entry.end);
        EXPECT_EQ(std::stof(field(line, "default")), entry.defaultValue);
        EXPECT_EQ(field(line, "unit"), expectedUnit(entry));
        EXPECT_EQ(field(line, "props"), expectedProperties(entry));
        EXPECT_EQ(field(line, "scale"), expectedScalePoints(entry));
        EXPECT_EQ(field(line, "designation"), "-");
    }

    const std::string lv2 = kLv2, groups = "http://lv2plug.in/ns/ext/port-groups#";
    const std::pair<const char*, std::string> fixed[] = {
        { "in_1 audio input", groups + "left" },        { "in_2 audio input", groups + "right" },
        { "out_1 audio output", groups + "left" },      { "out_2 audio output", groups + "right" },
        { "enabled control input", lv2 + "enabled" },   { "freewheel control input", lv2 + "freeWheeling" },
        { "latency control output", lv2 + "latency" },  { "control atom input", lv2 + "control" },
    };
    ASSERT_EQ(ports.size(), parameterTable().size() + std::size(fixed));
    for (size_t k = 0; k < std::size(fixed); ++k)
    {
        const auto& line = ports.at(static_cast<int>(parameterTable().size() + k));
        EXPECT_EQ(line.substr(0, line.find(" name=")), fixed[k].first);
        EXPECT_EQ(field(line, "designation"), fixed[k].second) << line;
    }
    const auto& enabled = ports.at(static_cast<int>(parameterTable().size()) + 4);
    EXPECT_EQ(field(enabled, "default"), "1");
    EXPECT_EQ(field(enabled, "props"), lv2 + "toggled");
}

/** How the settings reach the LV2 instance that renders. */
enum class Delivery
{
    ports,        // written to the control ports
    session,      // a saved session (ports and state) restored into a second instance
    pluginState,  // only the plug-in's saved state restored; the ports stay at their defaults
};

class IndependentLv2Render : public ::testing::TestWithParam<Delivery>
{
protected:
    /** Renders `input` through the offline host; the extra arguments follow
        the settings. */
    juce::AudioBuffer<float> render(const juce::File& input, const SettingsCase& settings, const std::string& name,
                                    std::vector<std::string> extra = {})
    {
        const auto output = input.getSiblingFile(name + ".wav");
        std::vector<std::string> command { ORVANTA_LV2_OFFLINE_HOST, "--render", lv2Uri(),
                                           input.getFullPathName().toStdString(),
                                           output.getFullPathName().toStdString(), "--block", "512" };
        for (const auto& setting : settings.settings)
        {
            command.push_back("--set");
            command.push_back(setting.id + "=" + juce::String(setting.raw).toStdString());
        }
        if (settings.tempo > 0.0)
        {
            command.push_back("--tempo");
            command.push_back(juce::String(settings.tempo).toStdString());
        }
        if (GetParam() == Delivery::session)
            command.push_back("--via-state");
        if (GetParam() == Delivery::pluginState)
            command.push_back("--via-plugin-state");
        command.insert(command.end(), extra.begin(), extra.end());
        const auto result = runProgram(command, output.withFileExtension(".log").getFullPathName().toStdString(),
                                       120.0, lv2Environment());
        if (! result.finished || result.exitCode != 0)
        {
            ADD_FAILURE() << result.output;
            return {};
        }
        return readWav(output);
    }

    /** The two renders are the same, sample for sample, and not silence. */
    static void expectIdentical(const juce::AudioBuffer<float>& hosted, const juce::AudioBuffer<float>& reference)
    {
        ASSERT_GT(reference.getNumSamples(), 0);
        ASSERT_GT(reference.getMagnitude(0, reference.getNumSamples()), 0.05f);
        const auto difference = compare(hosted, reference);
        ASSERT_TRUE(difference.sameShape);
        EXPECT_EQ(difference.largest, 0.0f) << "channel " << difference.channel << ", sample " << difference.sample;
    }

    juce::File phrase()
    {
        const auto file = testFolder().getChildFile("phrase.wav");
        writeWav(file, guitarPhrase(2, 48000.0, 3.0), 48000.0);
        return file;
    }
};

// The plug-in plays what the processor plays in-process (orvanta-render)
// with the same parameter values, bit for bit, however the values arrive.
// With only the plug-in's state restored, the ports still sit at their
// defaults: an unchanged port must never undo what the restore set.
TEST_P(IndependentLv2Render, MatchesTheInProcessProcessorSampleForSample)
{
    const auto input = phrase();
    int caseIndex = 0;
    for (const auto& settings : settingsCases())
    {
        SCOPED_TRACE(settings.name);
        expectIdentical(render(input, settings, "lv2-" + std::to_string(caseIndex++)),
                        renderReference(input, settings, 512));
    }
}

class IndependentLv2Restore : public IndependentLv2Render
{
};

// A port the host changes after a restore wins over the restored state.
TEST_P(IndependentLv2Restore, APortChangedAfterTheRestoreWins)
{
    const auto input = phrase();
    const auto& restored = settingsCases().back();
    auto expected = restored;
    expected.settings.push_back({ "bloom", 0.2f });
    expected.settings.push_back({ "echoDiv", 0.0f });
    expectIdentical(render(input, restored, "after", { "--after", "bloom=0.2", "--after", "echoDiv=0" }),
                    renderReference(input, expected, 512));
}

INSTANTIATE_TEST_SUITE_P(Settings, IndependentLv2Render,
                         ::testing::Values(Delivery::ports, Delivery::session, Delivery::pluginState),
                         [](const auto& test)
                         {
                             return test.param == Delivery::ports     ? std::string("ViaPorts")
                                    : test.param == Delivery::session ? std::string("ViaSavedSession")
                                                                      : std::string("ViaPluginStateOnly");
                         });

INSTANTIATE_TEST_SUITE_P(Settings, IndependentLv2Restore, ::testing::Values(Delivery::session, Delivery::pluginState),
                         [](const auto& test)
                         { return test.param == Delivery::session ? std::string("ViaSavedSession") : std::string("ViaPluginStateOnly"); });

class IndependentLv2Ports : public IndependentLv2Render
{
};

// A host cycle longer than the maximum the host stated is played in pieces
// of that maximum, exactly as a host running the shorter blocks would. A NaN
// or infinite port value changes nothing and a finite one beyond the range
// is limited to it, as the processor takes any host value.
TEST_P(IndependentLv2Ports, LongCyclesAndHostileValuesPlayAsTheProcessorWould)
{
    const auto input = phrase();
    const auto& settings = settingsCases()[1];
    expectIdentical(render(input, settings, "pieces", { "--block", "2048", "--max-block", "512" }),
                    renderReference(input, settings, 512));

    SettingsCase hostile { "hostile",
                           { { "revSize", NAN }, { "revDecay", INFINITY }, { "echoMix", -INFINITY },
                             { "bloom", 5.0f }, { "outGain", 100.0f }, { "echoHeads", -9.0f } },
                           0.0 };
    SettingsCase limited { "limited", { { "bloom", 1.0f }, { "outGain", 12.0f }, { "echoHeads", 1.0f } }, 0.0 };
    expectIdentical(render(input, hostile, "hostile"), renderReference(input, limited, 512));
}

INSTANTIATE_TEST_SUITE_P(Settings, IndependentLv2Ports, ::testing::Values(Delivery::ports),
                         [](const auto&) { return std::string("ViaPorts"); });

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
    EXPECT_NE(result.output.find("class \"" ORVANTA_LV2_CLASS_LABEL "\"\n"), std::string::npos) << result.output;
}

/** A bundle claiming Orvanta's URI, with a name and a binary of its own, as
    an installed copy (or an older build) would be. */
void writeDecoyBundle(const juce::File& folder)
{
    const auto bundle = folder.getChildFile("Orvanta.lv2");
    bundle.createDirectory();
    bundle.getChildFile("manifest.ttl")
        .replaceWithText("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                         "<" + juce::String(lv2Uri()) + "> a lv2:Plugin ; lv2:binary <Decoy.so> ; "
                         "rdfs:seeAlso <dsp.ttl> .\n");
    bundle.getChildFile("dsp.ttl")
        .replaceWithText("@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                         "<" + juce::String(lv2Uri()) + "> doap:name \"Decoy\" .\n");
}

// The hosts started here find this build's bundle and no other, with a
// bundle of the same URI in the user's ~/.lv2 (which lilv searches when no
// LV2_PATH is set) and in a folder after the build's on the path (where a
// host that also searches the system's folder would meet an installed one).
TEST(IndependentLv2Host, FindsOnlyTheBuildsBundleBesideAnotherOfTheSameUri)
{
    const auto folder = testFolder();
    const auto home = folder.getChildFile("home");
    home.getChildFile(".lv2").createDirectory();
    writeDecoyBundle(home.getChildFile(".lv2"));
    const auto systemLike = folder.getChildFile("usr-lib-lv2");
    systemLike.createDirectory();
    writeDecoyBundle(systemLike);

    for (const auto& path : { lv2SearchPath(), lv2SearchPath() + ":" + systemLike.getFullPathName().toStdString() })
    {
        SCOPED_TRACE(path);
        const std::vector<std::string> environment { "LV2_PATH=" + path, "HOME=" + home.getFullPathName().toStdString() };
        const auto listed = runProgram({ ORVANTA_LV2_OFFLINE_HOST, "--list", lv2Uri() },
                                       folder.getChildFile("list.log").getFullPathName().toStdString(), 60.0, environment);
        ASSERT_TRUE(listed.finished && listed.exitCode == 0) << listed.output;
        EXPECT_NE(listed.output.find("plugin urn:orvanta:orvanta \"Orvanta\""), std::string::npos) << listed.output;
        if (! installed(ORVANTA_LV2INFO, "lilv-utils"))
            continue;
        const auto info = runProgram({ ORVANTA_LV2INFO, lv2Uri() },
                                     folder.getChildFile("lv2info.log").getFullPathName().toStdString(), 60.0, environment);
        ASSERT_TRUE(info.finished && info.exitCode == 0) << info.output;
        const auto binary = juce::URL(juce::File(lv2Binary())).toString(false).toStdString();
        EXPECT_NE(info.output.find("Binary:            " + binary), std::string::npos) << info.output;
        EXPECT_EQ(info.output.find("Decoy"), std::string::npos) << info.output;
    }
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
                                 "http://lv2plug.in/ns/lv2core#hardRTCapable" })
        EXPECT_NE(text.find(feature), std::string::npos) << feature;

    // A port per parameter and the eight fixed ones, by symbol.
    std::regex port(R"(\n\tPort (\d+):)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), port), std::sregex_iterator()),
              static_cast<long>(parameterTable().size()) + 8);
    std::vector<std::string> symbols { "in_1", "in_2", "out_1", "out_2", "enabled", "freewheel", "latency", "control" };
    for (const auto& entry : parameterTable())
        symbols.emplace_back(entry.id);
    for (const auto& symbol : symbols)
        EXPECT_NE(text.find("Symbol:      " + symbol + "\n"), std::string::npos) << symbol;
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

/** Waits until `text` shows in a running program's log after its first
    `from` characters; false after a minute (a hang, not a verdict on speed). */
bool waitForLog(Subprocess& program, const std::string& text, size_t from)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && program.running())
    {
        if (program.log().find(text, from) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return program.log().find(text, from) != std::string::npos;
}

/** The console's `controls` values in the log from `from` on, by symbol. */
std::map<std::string, float> consoleControls(const std::string& log, size_t from)
{
    std::map<std::string, float> values;
    const std::regex line(R"((\w+) = (-?[0-9.]+)\n)");
    for (std::sregex_iterator it(log.begin() + static_cast<long>(from), log.end(), line), end; it != end; ++it)
        values[(*it)[1]] = std::stof((*it)[2]);
    return values;
}

// jalv's console, as a user drives it: `controls` lists every parameter at its
// default, and a control set from the console reaches the plug-in: the
// console lists it, and the sound follows. With the guitar and the wind
// taken out, what comes out is the landscape alone, which `bloom` scales:
// at 0 next to nothing, at 1 the voices the sine raises.
TEST(Jalv, ConsoleShowsEveryDefaultAndSetsBloomAudibly)
{
    for (const auto& [program, package] : { std::pair { ORVANTA_JALV, "jalv" }, std::pair { ORVANTA_JACKD, "jackd2" },
                                            std::pair { ORVANTA_JACK_REC, "jackd2" } })
        if (! installed(program, package))
            return;
    const auto folder = testFolder();
    auto logFile = [&](const char* name) { return folder.getChildFile(name).getFullPathName().toStdString(); };
    DummyJackServer jack(folder);
    ASSERT_TRUE(jack.waitForPorts(folder)) << jack.log();

    // Line-buffered, so that the console's answers reach the log as they come.
    Subprocess jalv({ ORVANTA_STDBUF, "-oL", ORVANTA_JALV, "-n", "orvanta", lv2Uri() }, logFile("jalv.log"),
                    jack.environment());
    ASSERT_TRUE(jalv.started());
    const std::vector<std::string> pluginPorts { "orvanta:in_1", "orvanta:in_2", "orvanta:out_1", "orvanta:out_2" };
    ASSERT_TRUE(jack.waitForPorts(folder, pluginPorts)) << jalv.log();

    // Every control at its default before anything is set.
    const auto before = jalv.log().size();
    jalv.write("controls\n");
    ASSERT_TRUE(waitForLog(jalv, std::string(parameterTable().back().id) + " = ", before)) << jalv.log();
    const auto defaults = consoleControls(jalv.log(), before);
    for (const auto& entry : parameterTable())
    {
        SCOPED_TRACE(entry.id);
        ASSERT_EQ(defaults.count(entry.id), 1u) << jalv.log();
        EXPECT_NEAR(defaults.at(entry.id), entry.defaultValue, 1.0e-6f);
    }

    // A sine from JACK's example client into the plug-in.
    Subprocess sine({ ORVANTA_JACK_SINE }, logFile("sine.log"), jack.environment());
    ASSERT_TRUE(jack.waitForPorts(folder, { "jack_simple_client:output1", "jack_simple_client:output2" })) << sine.log();
    for (const char* channel : { "1", "2" })
    {
        const auto connected = runProgram({ ORVANTA_JACK_CONNECT, std::string("jack_simple_client:output") + channel,
                                            std::string("orvanta:in_") + channel },
                                          logFile("connect.log"), 60.0, jack.environment());
        ASSERT_TRUE(connected.finished && connected.exitCode == 0) << connected.output;
    }
    auto record = [&](const char* name)
    {
        const auto recording = folder.getChildFile(name);
        const auto recorded = runProgram({ ORVANTA_JACK_REC, "-f", recording.getFullPathName().toStdString(), "-d",
                                           "1", "orvanta:out_1", "orvanta:out_2" },
                                         logFile("jack_rec.log"), 60.0, jack.environment());
        EXPECT_TRUE(recorded.finished && recorded.exitCode == 0) << recorded.output;
        return readWav(recording);
    };

    jalv.write("guitarLvl = 0\nwind = 0\nbloom = 0\n");
    // The guitar's echo and reverb tails die away first.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto withoutBloom = record("bloom-0.wav");
    jalv.write("bloom = 1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto withBloom = record("bloom-1.wav");

    const auto listed = jalv.log().size();
    jalv.write("controls\n");
    ASSERT_TRUE(waitForLog(jalv, "bloom = 1.000000", listed)) << jalv.log().substr(listed);

    sine.stop();
    jalv.closeInput();
    ASSERT_TRUE(jalv.waitForExit(60.0)) << jalv.log();
    EXPECT_EQ(jalv.exitCode(), 0) << jalv.log();
    const auto text = jalv.log();
    EXPECT_NE(text.find("Block length: 512 frames"), std::string::npos) << text;
    // jalv reports its own and the plug-in's troubles as "error: ...".
    EXPECT_EQ(text.find("error"), std::string::npos) << text;

    ASSERT_EQ(withoutBloom.getNumChannels(), 2);
    ASSERT_EQ(withBloom.getNumChannels(), 2);
    ASSERT_GE(withBloom.getNumSamples(), 24000);
    const float quiet = withoutBloom.getRMSLevel(0, 0, withoutBloom.getNumSamples());
    const float loud = withBloom.getRMSLevel(0, 0, withBloom.getNumSamples());
    EXPECT_GT(loud, 0.005f) << "the landscape is silent with bloom at 1";
    EXPECT_GT(loud, 4.0f * quiet) << "bloom 0: " << quiet << ", bloom 1: " << loud;
}
} // namespace
} // namespace orv::hosting
