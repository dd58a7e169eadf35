/*
 * Pins what a newly constructed processor tells a host: its name, MIDI role, tail, editor,
 * programs and buses, and which channel layouts it accepts. Neither test prepares it or plays a
 * block, so these answers must not depend on either.
 */
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

TEST(Processor, AnswersTheHost)
{
    OrvantaProcessor processor;
    EXPECT_EQ(processor.getName(), "Orvanta");
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 30.0);
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_TRUE(processor.getProgramName(0).isEmpty());

    // The counts come first and stop the test on failure, because the lines below follow the
    // pointer to bus 0 on each side.
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ(processor.getBus(false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE(processor.getBus(true, 0)->isEnabled());
}

TEST(Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    // Matching sides are not enough: 5.1 to 5.1 and disabled to disabled match and must still be
    // refused.
    const struct { Set in, out; bool accepted; } cases[] = {
        { Set::stereo(), Set::stereo(), true },    { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },     { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::stereo(), Set::disabled(), false },
    };
    OrvantaProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        // Only asks about the layout without applying it, so one processor serves all cases in any
        // order.
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted);
    }
}
} // namespace
