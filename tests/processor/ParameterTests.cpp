/*
 * Checks the processor's parameters as a host meets them: their order, types, ranges, defaults and
 * texts, and what they hold after being set. Two scales run through the tests: getValue and
 * setValueNotifyingHost work in normalised 0 to 1, while getRaw and setRaw work in the parameter's
 * own units. Expected values come from parameterTable in the first test and from literal cases in
 * the others. No audio is processed; the last test also listens as a host would and has to run
 * pending messages before it can judge what was announced.
 */
#include "ParameterTable.h"
#include "ProcessorTestUtils.h"
#include "editor/MessagePump.h"
#include "processor/SwitchParameter.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using orv::test::Kind;
using orv::test::parameterTable;

class ParameterSet : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each TEST_F, so every test starts from default values
    // and may change parameters without restoring them.
    OrvantaProcessor processor;
};

// Rows and parameters are paired by index, not looked up by ID, so inserting or moving a parameter
// fails here unless the table changes in the same way.
TEST_F(ParameterSet, HostSeesEveryParameterInOrderWithItsRangeAndDefault)
{
    const auto& parameters = processor.getParameters();
    // Fatal on purpose: the loop below indexes the table with the processor's parameter indices.
    ASSERT_EQ(parameters.size(), static_cast<int>(parameterTable().size()));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = parameterTable()[static_cast<size_t>(index)];
        SCOPED_TRACE(row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getName(100), row.name);
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_FALSE(parameter->isMetaParameter());
        EXPECT_TRUE(parameter->getLabel().isEmpty());

        switch (row.kind)
        {
            case Kind::Float: EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(parameter), nullptr); break;
            case Kind::Bool:
                // A switch of our own that snaps to 0 or 1 (JUCE's bool
                // parameter keeps whatever value it is given).
                EXPECT_NE(dynamic_cast<orv::SwitchParameter*>(parameter), nullptr);
                EXPECT_TRUE(parameter->isBoolean());
                EXPECT_EQ(parameter->getNumSteps(), 2);
                break;
            case Kind::Choice: EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(parameter), nullptr); break;
            case Kind::Int: EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(parameter), nullptr); break;
        }

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.start);
        EXPECT_FLOAT_EQ(range.end, row.end);
        // Step and skew are compared for float parameters only; for the other kinds the table's
        // start and end are checked, but not its interval or skew.
        if (row.kind == Kind::Float)
        {
            EXPECT_FLOAT_EQ(range.interval, row.interval);
            EXPECT_FLOAT_EQ(range.skew, row.skew);
            EXPECT_FALSE(range.symmetricSkew);
        }
        // The default is checked twice: as the value a new processor holds, and as the default the
        // parameter reports to the host, mapped back to its own units.
        EXPECT_FLOAT_EQ(orv::test::getRaw(processor, row.id), row.defaultValue);
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), row.defaultValue);
    }
}

// Skew moves a default away from its linear position. The default rise of 2 in a range of 0.3 to 8
// would sit at 1.7 / 7.7, about 0.22, without skew; here it must sit near 0.47. Bloom's default of
// 0.6 sits at 0.6 exactly.
TEST_F(ParameterSet, SkewedDefaultsSitWhereTheMappingPutsThem)
{
    const struct { const char* id; float normalised; float tolerance; } cases[] = {
        { "rise", 0.47f, 0.01f },      { "linger", 0.60f, 0.01f },  { "warmth", 0.64f, 0.01f },
        { "rotarySpeed", 0.32f, 0.01f }, { "echoTime", 0.47f, 0.01f }, { "outGain", 2.0f / 3.0f, 1.0e-5f },
        { "bloom", 0.6f, 1.0e-6f },    { "revShimmer", 0.2f, 1.0e-6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_NEAR(orv::test::parameterObject(processor, c.id)->getValue(), c.normalised, c.tolerance);
    }
}

// Covers both ends of several ranges and the midpoint of skewed ones: half way along warmth is
// 2780, not the 6400 a linear range from 800 to 12000 would give.
TEST_F(ParameterSet, NormalisedPositionsMapToSnappedRawValues)
{
    const struct { const char* id; float normalised; float raw; } cases[] = {
        { "linger", 0.5f, 9.0f },     { "warmth", 0.5f, 2780.0f },  { "echoTime", 0.5f, 345.0f },
        { "warmth", 0.0f, 800.0f },   { "warmth", 1.0f, 12000.0f }, { "echoSustain", 1.0f, 0.95f },
        { "outGain", 0.0f, -24.0f },  { "outGain", 1.0f, 12.0f },   { "rise", 0.0f, 0.3f },
        { "rise", 1.0f, 8.0f },       { "echoHeads", 0.0f, 1.0f },  { "echoDiv", 1.0f, 4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.normalised));
        auto* parameter = orv::test::parameterObject(processor, c.id);
        parameter->setValueNotifyingHost(c.normalised);
        EXPECT_FLOAT_EQ(orv::test::getRaw(processor, c.id), c.raw);
    }
}

TEST_F(ParameterSet, DiscreteParametersShowTheirTextsAndRawValues)
{
    auto* division = orv::test::parameterObject(processor, "echoDiv");
    EXPECT_EQ(division->getCurrentValueAsText(), "1/4");
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "echoDiv"), 2.0f);
    // The raw value is an index into this list, so 2 means "1/4"; changing the order would change
    // what an existing raw value selects.
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(division)->choices,
              juce::StringArray({ "1/8", "1/8.", "1/4", "1/4.", "1/2" }));
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "echoHeads"), 4.0f);
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "echoSync"), 0.0f);
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "revFreeze"), 0.0f);

    orv::test::setRaw(processor, "revFreeze", 1.0f);
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "revFreeze"), 1.0f);
    EXPECT_EQ(orv::test::parameterObject(processor, "bloom")->getCurrentValueAsText(), "0.600");
    EXPECT_EQ(orv::test::parameterObject(processor, "rise")->getCurrentValueAsText(), "2.00");
}

// The values are in the parameter's own units, and each lands on the nearest end of its range.
TEST_F(ParameterSet, ValuesBeyondTheRangeAreLimited)
{
    orv::test::setRaw(processor, "echoSustain", 2.0f);
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "echoSustain"), 0.95f);
    orv::test::setRaw(processor, "outGain", 40.0f);
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "outGain"), 12.0f);
    orv::test::setRaw(processor, "outGain", -90.0f);
    EXPECT_FLOAT_EQ(orv::test::getRaw(processor, "outGain"), -24.0f);
}
} // namespace

namespace
{
/** Records what a host hears from the processor: the last value announced
    for each parameter. */
struct HeardValues final : juce::AudioProcessorListener
{
    // Keyed by parameter index. A later announcement overwrites an earlier one, so after a set and
    // its follow-up only the final value remains.
    std::map<int, float> last;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override { last[index] = value; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

// A host may hand any normalised value to a parameter with steps. What the
// parameter then reads back is what it plays (a switch 0 or 1, an integer or
// a choice its step), and a host that set it on the message thread is told
// the snapped value afterwards, so its own copy follows.
TEST_F(ParameterSet, SteppedParametersReadBackAndAnnounceWhatTheyPlay)
{
    // The expected values follow from rounding to the nearest step. For echoHeads, 0.40 maps to 1
    // + 0.40 * 3 = 2.2, which snaps to 2 and reads back as 1/3. For echoDiv, 0.55 * 4 = 2.2 snaps
    // to index 2, or 0.5. A switch set to exactly 0.5 turns on.
    const struct
    {
        const char* id;
        float set, plays; // normalised
    } cases[] = {
        { "echoSync", 0.48f, 0.0f },  { "echoSync", 0.52f, 1.0f }, { "revFreeze", 0.5f, 1.0f },
        { "revFreeze", 0.0f, 0.0f },  { "echoHeads", 0.40f, 1.0f / 3.0f }, { "echoHeads", 0.9f, 1.0f },
        { "echoDiv", 0.55f, 0.5f },   { "echoDiv", 0.1f, 0.0f },
    };
    HeardValues host;
    processor.addListener(&host);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " set to " + std::to_string(c.set));
        auto* parameter = orv::test::parameterObject(processor, c.id);
        const int index = parameter->getParameterIndex();
        // Several cases use the same parameter, so an announcement left from the previous case
        // could otherwise pass for this one.
        host.last.clear();
        parameter->setValueNotifyingHost(c.set);
        EXPECT_NEAR(parameter->getValue(), c.plays, 1.0e-6f);
        EXPECT_NEAR(processor.parameterValue(index), parameter->convertFrom0to1(c.plays), 1.0e-6f);
        // Setting 0.48 first announces 0.48 itself; the snapped 0 follows through the message
        // queue, so the listener can only be checked after this call.
        orv::dispatchPendingMessages(100);
        // Checked before reading the map, because operator[] would insert 0 for a missing index
        // and a case that plays 0 would pass unheard.
        ASSERT_EQ(host.last.count(index), 1u);
        EXPECT_NEAR(host.last[index], c.plays, 1.0e-6f) << "the host was left with another value than plays";
    }
    processor.removeListener(&host);

    auto* sync = orv::test::parameterObject(processor, "echoSync");
    // The text for a position must switch at the same point as the value played: 0.48 reads "Off"
    // and 0.52 "On".
    EXPECT_EQ(sync->getText(0.48f, 16), "Off");
    EXPECT_EQ(sync->getText(0.52f, 16), "On");
    // Typed text is matched regardless of case and surrounding spaces, and a number snaps like a
    // set value, so "0.7" gives exactly 1.
    for (const char* on : { "On", "yes", " TRUE ", "0.7" })
        EXPECT_EQ(sync->getValueForText(on), 1.0f) << on;
    for (const char* off : { "off", "No", "false", "0.2" })
        EXPECT_EQ(sync->getValueForText(off), 0.0f) << off;
}
