// The one UTF-8 rule for text read from outside, and both readers that apply
// it: a saved state and the standalone's settings file.

#include "processor/StateBlock.h"
#include "processor/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Utf8Case
{
    const char* what;
    std::string bytes;
    bool strict;
};

const Utf8Case kCases[] = {
    { "plain ASCII", "bloom", true },
    { "two bytes (e acute)", "\xC3\xA9", true },
    { "three bytes (euro sign)", "\xE2\x82\xAC", true },
    { "four bytes (U+1F3B8)", "\xF0\x9F\x8E\xB8", true },
    { "the highest lead (U+100000)", "\xF4\x80\x80\x80", true },
    { "a lead cut short at the end", "ab\xE2\x82", false },
    { "a lead followed by ASCII", "\xC3\x28", false },
    { "a lone continuation byte", "a\x80", false },
    { "an overlong two-byte '<' (C0)", "\xC0\xBC", false },
    { "an overlong two-byte 'A' (C1)", "\xC1\x81", false },
    { "a lead beyond U+10FFFF (F5)", "\xF5\x80\x80\x80", false },
    { "a byte no UTF-8 holds (FF)", "\xFF", false },
};

TEST(Utf8, TheRuleTakesWholeSequencesAndRefusesEverythingElse)
{
    for (const auto& c : kCases)
        EXPECT_EQ(orv::isStrictUtf8(c.bytes), c.strict) << c.what;
}

// A saved state's value holding each case: read when strict, refused whole
// when not.
TEST(Utf8, ASavedStateIsReadByTheSameRule)
{
    for (const auto& c : kCases)
    {
        const auto text = std::string("<PARAMS><PARAM id=\"bloom\" value=\"") + c.bytes + "\"/></PARAMS>";
        const auto raw = orv::stateBlockAround(text);
        EXPECT_EQ(orv::readStateBlock(raw.getData(), static_cast<int>(raw.getSize())).has_value(), c.strict) << c.what;
    }
}
} // namespace
