/*
 * Checks the saved-state block from both directions: the bytes a save produces, and what a restore
 * does with intact, damaged and partly unusable blocks. Processors are created inside each test,
 * so no parameter values carry over from one to the next. Where a restore must leave something
 * alone, the parameter is first moved to a known value, so that an unwanted write shows.
 */
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using orv::test::blockFromText;
using orv::test::getRaw;
using orv::test::rawValues;
using orv::test::saveState;
using orv::test::setRaw;


// Combines single bytes with shifts, so the result does not depend on the byte order of the
// machine: 56 43 32 21 in hex reads as 0x21324356. Nothing checks the bounds; the caller must
// ensure that four bytes exist from the offset on.
uint32_t readLittleEndian32(const juce::MemoryBlock& block, size_t offset)
{
    const auto* bytes = static_cast<const uint8_t*>(block.getData()) + offset;
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

TEST(State, BlockCarriesMagicLengthXmlAndTrailingZero)
{
    OrvantaProcessor processor;
    const auto block = saveState(processor);
    // Stops the test here on a short block, because the reads below index the header and the
    // unsigned size - 9 would wrap around.
    ASSERT_GT(block.getSize(), 9u);

    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // The length counts the text alone: 9 is the 8 header bytes plus the final zero.
    EXPECT_EQ(readLittleEndian32(block, 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const juce::String text = juce::String::fromUTF8(reinterpret_cast<const char*>(bytes + 8),
                                                     static_cast<int>(block.getSize() - 9));
    EXPECT_FALSE(text.containsChar('\n'));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getNumChildElements(), 26);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute("id");
        EXPECT_FLOAT_EQ(static_cast<float>(child->getDoubleAttribute("value")), getRaw(processor, id.toRawUTF8()))
            << id;
    }
    // Nothing was set on this processor, so 4500 is the default of warmth.
    EXPECT_FLOAT_EQ(static_cast<float>(xml->getChildByAttribute("id", "warmth")->getDoubleAttribute("value")), 4500.0f);
}

TEST(State, RoundTripsIntoASecondInstance)
{
    OrvantaProcessor source;
    const struct { const char* id; float value; } changes[] = {
        { "bloom", 0.123f }, { "warmth", 7777.0f }, { "echoSync", 1.0f }, { "echoDiv", 4.0f },
        { "echoHeads", 2.0f }, { "revFreeze", 1.0f }, { "outGain", -7.5f }, { "rotarySpeed", 5.55f },
    };
    for (const auto& change : changes)
        setRaw(source, change.id, change.value);

    const auto block = saveState(source);
    OrvantaProcessor target;
    target.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

    EXPECT_EQ(rawValues(target), rawValues(source));
    // Equality of the two instances alone would also hold if the changes had never reached the
    // source; this pins the actual values.
    for (const auto& change : changes)
        EXPECT_FLOAT_EQ(getRaw(target, change.id), change.value) << change.id;
}

TEST(State, CorruptBlocksChangeNothing)
{
    OrvantaProcessor reference;
    setRaw(reference, "bloom", 0.9f);
    const auto valid = saveState(reference);

    juce::MemoryBlock wrongMagic = valid;
    // Inverts all eight bits, so the byte is certain to differ: 0x56 becomes 0xa9.
    static_cast<uint8_t*>(wrongMagic.getData())[0] ^= 0xff;

    // The length field claims the whole text but only half of it arrived.
    juce::MemoryBlock truncated(valid.getData(), valid.getSize() / 2);

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "eight bytes", juce::MemoryBlock(valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "text that is not XML", blockFromText("this is not <xml") },
        { "length larger than the data", truncated },
        { "empty text", blockFromText("") },
    };
    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE(name);
        OrvantaProcessor processor;
        // Differs from the 0.9 in the valid block, so a restore that wrongly went through would be
        // noticed.
        setRaw(processor, "bloom", 0.2f);
        setRaw(processor, "echoHeads", 3.0f);
        const auto before = rawValues(processor);
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(rawValues(processor), before);
    }
}

TEST(State, NonFiniteValuesInASavedTreeLeaveTheirParametersAlone)
{
    for (const char* bad : { "nan", "inf", "-inf", "NaN", "1e999" })
    {
        SCOPED_TRACE(bad);
        OrvantaProcessor processor;
        // Away from the default of 4500, so a reset to the default would fail as well.
        setRaw(processor, "warmth", 3000.0f);
        const auto text = juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS>"
                                       "<PARAM id=\"warmth\" value=\"") + bad + "\"/>"
                        + "<PARAM id=\"bloom\" value=\"0.25\"/></PARAMS>";
        const auto block = blockFromText(text);
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

        EXPECT_FLOAT_EQ(getRaw(processor, "warmth"), 3000.0f);
        // The entry after the bad one must still arrive: one non-finite value does not make the
        // whole block refused.
        EXPECT_FLOAT_EQ(getRaw(processor, "bloom"), 0.25f);
    }
}
} // namespace
