// Command-line parsing of orvanta-render and the checking of --set values
// against the processor's parameters.

#include "render/ParameterSettings.h"
#include "render/RenderArgs.h"

#include "ProcessorTestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orv::render::parseArguments;
using orv::render::RenderOptions;
using Args = std::vector<std::string>;

TEST(RenderArgs, DefaultsWithOnlyInputAndOutput)
{
    const auto parsed = parseArguments({ "in.wav", "out.wav" });
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ(o.mode, RenderOptions::Mode::render);
    EXPECT_EQ(o.inputPath, "in.wav");
    EXPECT_EQ(o.outputPath, "out.wav");
    EXPECT_EQ(o.blockSize, 512);
    EXPECT_EQ(o.tailSeconds, 0.0);
    // Zero stands for no tempo given: the option itself accepts nothing below 20.
    EXPECT_EQ(o.tempo, 0.0);
    EXPECT_TRUE(o.settings.empty());
    // An empty path means that the option was not given; an empty name typed after --trace is
    // refused instead.
    EXPECT_TRUE(o.tracePath.empty() && o.statePath.empty() && o.saveStatePath.empty());
}

TEST(RenderArgs, EveryOptionIsTakenAndSettingsKeepTheirOrder)
{
    // Options may stand before, between and after the two files, and take their value as the next
    // argument or after an equals sign. In --set=bloom=0.25 the first sign ends the option's name
    // and the second belongs to ID=VALUE.
    const auto parsed = parseArguments({ "--block", "64", "in.wav", "--set", "bloom=0.5", "out.wav",
                                         "--tail", "1.5", "--trace", "t.csv", "--tempo=90",
                                         "--state", "s.bin", "--save-state", "s2.bin",
                                         "--set", "echoDiv=1/4.", "--set=bloom=0.25" });
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ(o.inputPath, "in.wav");
    EXPECT_EQ(o.outputPath, "out.wav");
    EXPECT_EQ(o.blockSize, 64);
    EXPECT_EQ(o.tailSeconds, 1.5);
    EXPECT_EQ(o.tempo, 90.0);
    EXPECT_EQ(o.tracePath, "t.csv");
    EXPECT_EQ(o.statePath, "s.bin");
    EXPECT_EQ(o.saveStatePath, "s2.bin");
    // --set may be repeated, unlike --block, and a repeated ID is not merged: both bloom entries
    // stay in the order given, which lets the later one win when they are applied.
    ASSERT_EQ(o.settings.size(), 3u);
    EXPECT_EQ(o.settings[0].id, "bloom");
    EXPECT_EQ(o.settings[0].value, "0.5");
    EXPECT_EQ(o.settings[1].id, "echoDiv");
    EXPECT_EQ(o.settings[1].value, "1/4.");
    EXPECT_EQ(o.settings[2].id, "bloom");
    EXPECT_EQ(o.settings[2].value, "0.25");
}

TEST(RenderArgs, RangeEndsAndSpecialFormsAreAccepted)
{
    // The fields after `args` are the expected result, so a row that leaves an option out expects
    // its default: 512, 0 and 0. The rows take both ends of each range, where a limit that is off
    // by one would show.
    struct Case { Args args; int block; double tail; double tempo; std::string input; };
    const Case cases[] = {
        { { "a.wav", "b.wav", "--block", "1" }, 1, 0.0, 0.0, "a.wav" },
        { { "a.wav", "b.wav", "--block=65536" }, 65536, 0.0, 0.0, "a.wav" },
        { { "a.wav", "b.wav", "--tail", "600", "--tempo", "20" }, 512, 600.0, 20.0, "a.wav" },
        { { "a.wav", "b.wav", "--tail", "0", "--tempo", "999" }, 512, 0.0, 999.0, "a.wav" },
        // After "--" a name that starts with a dash is a file, not an option.
        { { "--", "-odd.wav", "b.wav" }, 512, 0.0, 0.0, "-odd.wav" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseArguments(c.args);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_EQ(parsed.options.blockSize, c.block);
        EXPECT_EQ(parsed.options.tailSeconds, c.tail);
        EXPECT_EQ(parsed.options.tempo, c.tempo);
        EXPECT_EQ(parsed.options.inputPath, c.input);
    }
}

TEST(RenderArgs, HelpAndListModes)
{
    EXPECT_EQ(parseArguments({ "--help" }).options.mode, RenderOptions::Mode::help);
    // Help wins over the check for files: in.wav alone would be an error for the missing
    // OUTPUT.wav.
    EXPECT_EQ(parseArguments({ "in.wav", "-h" }).options.mode, RenderOptions::Mode::help);
    EXPECT_EQ(parseArguments({ "--list-params" }).options.mode, RenderOptions::Mode::listParams);
    // The fragments are matched letter for letter, and one below spans a line break with the
    // indent after it, so rewrapping the help text can fail this test.
    EXPECT_NE(orv::render::usageText().find("--save-state FILE"), std::string::npos);
    // The rules a user cannot guess: the short file, the dashes, the links.
    for (const char* rule : { "fewer frames\n                     than its header claims renders the frames it holds",
                              "\"-\" is standard input", "\"-\" is standard output", "written through to its",
                              "128 + the signal's number" })
        EXPECT_NE(orv::render::usageText().find(rule), std::string::npos) << rule;
}

TEST(RenderArgs, DashesAreTheStandardStreams)
{
    // A lone dash counts as a file name in both places, although an argument such as -x is refused
    // as an unknown option.
    const auto parsed = parseArguments({ "-", "-", "--tail", "1" });
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.options.inputPath, "-");
    EXPECT_EQ(parsed.options.outputPath, "-");
}

TEST(RenderArgs, BadArgumentsNameTheArgumentAndWhatIsAccepted)
{
    // Each fragment has to occur somewhere in the message. The number rows take values just
    // outside the limits, trailing characters (12x) and, for --tail, nan and inf, which C's strtod
    // reads as numbers. The -1 after --tail is taken as its value and not as an option.
    struct Case { Args args; std::vector<std::string> fragments; };
    const Case cases[] = {
        { {}, { "missing INPUT.wav and OUTPUT.wav" } },
        { { "in.wav" }, { "missing OUTPUT.wav" } },
        { { "a.wav", "b.wav", "c.wav" }, { "unexpected argument 'c.wav'" } },
        { { "a.wav", "b.wav", "--frobnicate" }, { "unknown option '--frobnicate'", "--set", "--tempo" } },
        { { "a.wav", "b.wav", "-x" }, { "unknown option '-x'" } },
        { { "a.wav", "b.wav", "--block" }, { "--block needs a value" } },
        { { "a.wav", "b.wav", "--block", "0" }, { "--block '0'", "an integer from 1 to 65536" } },
        { { "a.wav", "b.wav", "--block", "65537" }, { "--block '65537'", "1 to 65536" } },
        { { "a.wav", "b.wav", "--block", "12x" }, { "--block '12x'", "1 to 65536" } },
        { { "a.wav", "b.wav", "--block", "2.5" }, { "--block '2.5'", "1 to 65536" } },
        { { "a.wav", "b.wav", "--tail", "-1" }, { "--tail '-1'", "seconds from 0 to 600" } },
        { { "a.wav", "b.wav", "--tail", "600.5" }, { "--tail '600.5'", "0 to 600" } },
        { { "a.wav", "b.wav", "--tail", "nan" }, { "--tail 'nan'", "0 to 600" } },
        { { "a.wav", "b.wav", "--tail", "inf" }, { "--tail 'inf'", "0 to 600" } },
        { { "a.wav", "b.wav", "--tempo", "19.9" }, { "--tempo '19.9'", "from 20 to 999" } },
        { { "a.wav", "b.wav", "--tempo", "1000" }, { "--tempo '1000'", "20 to 999" } },
        { { "a.wav", "b.wav", "--tempo", "fast" }, { "--tempo 'fast'", "20 to 999" } },
        { { "a.wav", "b.wav", "--set", "bloom" }, { "--set 'bloom'", "expected ID=VALUE" } },
        { { "a.wav", "b.wav", "--set", "=0.5" }, { "--set '=0.5'", "expected ID=VALUE" } },
        { { "a.wav", "b.wav", "--set", "bloom=" }, { "--set 'bloom='", "expected ID=VALUE" } },
        { { "a.wav", "b.wav", "--block", "64", "--block", "128" }, { "--block is given more than once" } },
        { { "a.wav", "b.wav", "--trace", "" }, { "--trace needs a file name" } },
        { { "--list-params", "a.wav" }, { "--list-params takes no other arguments" } },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseArguments(c.args);
        const auto where = ::testing::PrintToString(c.args);
        ASSERT_FALSE(parsed.ok()) << where;
        // The message has to fit on one line, even where it lists the known options.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << where;
        for (const auto& fragment : c.fragments)
            EXPECT_NE(parsed.error.find(fragment), std::string::npos)
                << where << ": \"" << parsed.error << "\" lacks \"" << fragment << "\"";
    }
}

namespace
{
std::vector<RenderOptions::Setting> settingsFrom(const Args& texts)
{
    // The parser insists on two files, so these names fill the places; nothing here opens them.
    Args args { "a.wav", "b.wav" };
    for (const auto& text : texts)
    {
        args.push_back("--set");
        args.push_back(text);
    }
    const auto parsed = parseArguments(args);
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    return parsed.options.settings;
}
} // namespace

TEST(RenderSettings, ValuesAreReadInEachParameterKindsOwnForms)
{
    // `raw` is the parameter's own value, not one scaled to 0..1: -24 stays -24. A switch gives 1
    // or 0, and OFF reads like off. A choice takes its name or its index: in 1/8, 1/8., 1/4, 1/4.,
    // 1/2, counted from 0, the name 1/4. gives 3. The heads are a plain count that starts at 1.
    struct Case { std::string text; float raw; };
    const Case cases[] = {
        { "bloom=0.25", 0.25f },      { "echoSustain=0.95", 0.95f }, { "outGain=-24", -24.0f },
        { "outGain=12", 12.0f },      { "warmth=800", 800.0f },      { "echoSync=on", 1.0f },
        { "echoSync=1", 1.0f },       { "revFreeze=OFF", 0.0f },     { "revFreeze=0", 0.0f },
        { "echoDiv=1/4.", 3.0f },     { "echoDiv=1/8", 0.0f },       { "echoDiv=4", 4.0f },
        { "echoHeads=1", 1.0f },      { "echoHeads=4", 4.0f },
    };
    for (const auto& c : cases)
    {
        // A new processor for each row, so that no value is left over from the row before. It is
        // declared ahead of `resolved`, whose entries must lead to its parameters, since
        // applySettings() is given nothing else.
        OrvantaProcessor processor;
        std::vector<orv::render::ResolvedSetting> resolved;
        const auto error = orv::render::resolveSettings(processor, settingsFrom({ c.text }), resolved);
        ASSERT_TRUE(error.empty()) << c.text << ": " << error;
        ASSERT_EQ(resolved.size(), 1u);
        // Checked twice: here as read from the text, and below as the processor holds it after
        // applySettings().
        EXPECT_EQ(resolved[0].value, c.raw) << c.text;

        orv::render::applySettings(resolved);
        const auto id = c.text.substr(0, c.text.find('='));
        EXPECT_FLOAT_EQ(orv::test::getRaw(processor, id), c.raw) << c.text;
    }
}

TEST(RenderSettings, ApplyingSnapsToTheStepAndLaterSettingsWin)
{
    OrvantaProcessor processor;
    std::vector<orv::render::ResolvedSetting> resolved;
    // The values lie off the step: 2.004 must end at 2 and 310.4 at 310. Left as they are, they
    // would miss by 0.004 and 0.4, far more than the tolerances below allow. The two bloom entries
    // test the order.
    const auto error = orv::render::resolveSettings(
        processor, settingsFrom({ "rise=2.004", "bloom=0.1", "bloom=0.2", "echoTime=310.4" }), resolved);
    ASSERT_TRUE(error.empty()) << error;
    orv::render::applySettings(resolved);

    // Snapped by the parameter class to its interval, as host automation is.
    EXPECT_NEAR(orv::test::getRaw(processor, "rise"), 2.0f, 1e-5f);
    EXPECT_NEAR(orv::test::getRaw(processor, "echoTime"), 310.0f, 1e-3f);
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "bloom"), 0.2f);
}

TEST(RenderSettings, BadValuesNameTheParameterAndItsAcceptedValues)
{
    // Some rows go just past a limit (0.29 below 0.3, 0.951 above 0.95), others give the wrong
    // kind of value, such as 2.5 for a choice or a count. IDs must match in case: Bloom is unknown
    // where bloom is not.
    struct Case { std::string text; std::vector<std::string> fragments; };
    const Case cases[] = {
        { "nope=1", { "--set nope=1", "unknown parameter ID 'nope'", "--list-params" } },
        { "Bloom=0.5", { "unknown parameter ID 'Bloom'" } },
        { "rise=9", { "--set rise=9", "'9' is not accepted", "Rise (rise) accepts 0.3 to 8" } },
        { "rise=0.29", { "accepts 0.3 to 8" } },
        { "bloom=abc", { "'abc' is not accepted", "Bloom (bloom) accepts 0 to 1" } },
        { "bloom=nan", { "accepts 0 to 1" } },
        { "bloom=1.0001", { "accepts 0 to 1" } },
        { "echoSustain=0.951", { "accepts 0 to 0.95" } },
        { "outGain=12.1", { "Output (outGain) accepts -24 to 12" } },
        { "echoSync=2", { "Sync (echoSync) accepts 0, 1, on or off" } },
        { "revFreeze=yes", { "accepts 0, 1, on or off" } },
        { "echoDiv=5", { "Division (echoDiv) accepts 0 to 4 or one of 1/8, 1/8., 1/4, 1/4., 1/2" } },
        { "echoDiv=1/16", { "accepts 0 to 4 or one of" } },
        { "echoDiv=2.5", { "accepts 0 to 4" } },
        { "echoHeads=0", { "Heads (echoHeads) accepts an integer from 1 to 4" } },
        { "echoHeads=5", { "an integer from 1 to 4" } },
        { "echoHeads=2.5", { "an integer from 1 to 4" } },
    };
    // One processor serves the rows because the settings are resolved here and never applied.
    OrvantaProcessor processor;
    for (const auto& c : cases)
    {
        std::vector<orv::render::ResolvedSetting> resolved;
        // A valid setting goes first, so the error has to come from the second one: a check that
        // stopped after the first setting would fail here.
        const auto error = orv::render::resolveSettings(processor, settingsFrom({ "bloom=0.5", c.text }), resolved);
        ASSERT_FALSE(error.empty()) << c.text;
        for (const auto& fragment : c.fragments)
            EXPECT_NE(error.find(fragment), std::string::npos)
                << c.text << ": \"" << error << "\" lacks \"" << fragment << "\"";
    }
}

TEST(RenderSettings, ParameterListHasOneLinePerParameterWithRangeAndDefault)
{
    OrvantaProcessor processor;
    const juce::String text(orv::render::describeParameters(processor));
    juce::StringArray lines;
    // Trailing white space is trimmed so that it cannot add an empty line to the count.
    lines.addLines(text.trimEnd());
    ASSERT_EQ(lines.size(), processor.getParameters().size());
    // The index counts from 0 in the order of the list, so a parameter added ahead of one of these
    // moves it, and the numbers here have to move too.
    EXPECT_TRUE(lines[1].startsWith("rise") && lines[1].contains("Rise") && lines[1].contains("0.3 to 8")
                && lines[1].endsWith("default 2"))
        << lines[1];
    // For a choice the default is shown as its index with the name behind it: 2 is 1/4, counting
    // 1/8 as 0.
    EXPECT_TRUE(lines[14].startsWith("echoDiv") && lines[14].endsWith("default 2 (1/4)")) << lines[14];
    EXPECT_TRUE(lines[25].startsWith("outGain") && lines[25].contains("-24 to 12")
                && lines[25].endsWith("default 0"))
        << lines[25];
}
