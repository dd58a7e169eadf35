// A saved state comes from outside: an old session file, another version, a
// damaged disk, a host that truncates. Whatever arrives, restoring it never
// crashes and never leaves a parameter outside its range, and what is saved
// next is clean again.
#include "ProcessorTestUtils.h"
#include "processor/StateBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
using orv::test::blockFromText;
using orv::test::getRaw;
using orv::test::rawValues;
using orv::test::saveState;
using orv::test::setRaw;

void restore(OrvantaProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

/** The same values up to float rounding: a value that has been through the
    normalised form and back may differ from the original in its last bit. */
bool sameValues(OrvantaProcessor& processor, const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t k = 0; k < a.size(); ++k)
    {
        const auto& range = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[static_cast<int>(k)])
                                ->getNormalisableRange();
        if (! (std::fabs(a[k] - b[k]) <= 1.0e-5f * (range.end - range.start)))
            return false;
    }
    return true;
}

/** Every parameter, as the audio thread reads it and as the host sees it,
    is finite and inside its range, and the block saved next brings a fresh
    instance to exactly the same values. (The saved tree may still carry
    leftovers of a hostile document, such as a duplicate entry that lost to
    a later one; what matters is what it restores to.) */
::testing::AssertionResult everythingInRange(OrvantaProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        const auto& range = parameter->getNormalisableRange();
        const float raw = getRaw(processor, parameter->paramID.toRawUTF8());
        const float normalised = parameter->getValue();
        if (! (raw >= range.start && raw <= range.end))
            return ::testing::AssertionFailure() << parameter->paramID << " reads " << raw;
        if (! (normalised >= 0.0f && normalised <= 1.0f))
            return ::testing::AssertionFailure() << parameter->paramID << " is at " << normalised << " for the host";
    }

    OrvantaProcessor fresh;
    for (auto* parameter : fresh.getParameters())
        parameter->setValueNotifyingHost(0.5f);
    restore(fresh, saveState(processor));
    if (! sameValues(processor, rawValues(fresh), rawValues(processor)))
    {
        auto r = ::testing::AssertionFailure() << "the next saved block restores to other values:";
        const auto a = rawValues(fresh), b = rawValues(processor);
        for (size_t k = 0; k < a.size(); ++k)
            if (std::fabs(a[k] - b[k]) > 1e-6f)
                r << " " << processor.getParameters()[int(k)]->getName(20) << " " << b[k] << " -> " << a[k];
        const auto saved = saveState(processor);
        r << "\n" << juce::String::fromUTF8(static_cast<const char*>(saved.getData()) + 8, int(saved.getSize()) - 9);
        return r;
    }
    return ::testing::AssertionSuccess();
}

/** A processor with every parameter away from its default, so that both
    "kept" and "reset" are visible. */
void moveEverything(OrvantaProcessor& processor, float normalised)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(normalised);
}

TEST(StateRobustness, RandomBytesNeverCrashOrLeaveTheRange)
{
    std::mt19937 random(777);
    OrvantaProcessor processor;
    moveEverything(processor, 0.3f);
    const auto before = rawValues(processor);

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block(std::uniform_int_distribution<size_t>(0, 700)(random));
        auto* bytes = static_cast<uint8_t*>(block.getData());
        for (size_t i = 0; i < block.getSize(); ++i)
            bytes[i] = static_cast<uint8_t>(random());
        // Most rounds get a right header with a random length, so that the
        // bytes reach the text decoder and the XML parser.
        if (round % 4 != 0 && block.getSize() >= 8)
        {
            const uint32_t magic = orv::kStateMagic;
            std::memcpy(bytes, &magic, 4);
            const uint32_t length = round % 3 == 0 ? static_cast<uint32_t>(random())
                                                   : static_cast<uint32_t>(block.getSize() - 8);
            std::memcpy(bytes + 4, &length, 4);
        }
        restore(processor, block);
        ASSERT_EQ(rawValues(processor), before) << "round " << round << ": random bytes changed a parameter";
    }
    EXPECT_TRUE(everythingInRange(processor));
}

TEST(StateRobustness, TruncatedBlocksRestoreAllOrNothing)
{
    OrvantaProcessor source;
    moveEverything(source, 0.8f);
    const auto valid = saveState(source);
    const auto wanted = rawValues(source);

    OrvantaProcessor reference;
    const auto defaults = rawValues(reference);

    // Every cut: the header alone, the middle of a tag, of a value, of the
    // closing tag. Only the whole text (with or without its final zero, or a
    // cut inside the closing tag) restores the saved values. A cut that leaves
    // nothing but the root's opening tag reads as an empty tree, which sets
    // every parameter to its default. No cut ever mixes old and new values.
    int restored = 0;
    for (size_t size = 0; size <= valid.getSize(); ++size)
    {
        OrvantaProcessor processor;
        moveEverything(processor, 0.2f);
        const auto before = rawValues(processor);
        processor.setStateInformation(valid.getData(), static_cast<int>(size));

        const auto after = rawValues(processor);
        const bool kept = sameValues(processor, after, before);
        const bool full = sameValues(processor, after, wanted);
        ASSERT_TRUE(kept || full || sameValues(processor, after, defaults))
            << "a cut after " << size << " of " << valid.getSize() << " bytes restored part of the state";
        restored += full ? 1 : 0;
        ASSERT_TRUE(everythingInRange(processor)) << size;

        // Whatever root a cut text leaves, the next save is a proper block.
        const auto saved = saveState(processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
        ASSERT_NE(xml, nullptr);
        ASSERT_EQ(xml->getTagName(), "PARAMS") << size;
        ASSERT_EQ(xml->getNumChildElements(), 26) << size;
    }
    EXPECT_GE(restored, 2);
    EXPECT_LE(restored, 12) << "cuts well inside the text restored the state";
}

TEST(StateRobustness, FlippedBitsNeverLeaveTheRange)
{
    OrvantaProcessor source;
    moveEverything(source, 0.6f);
    const auto valid = saveState(source);

    std::mt19937 random(4242);
    OrvantaProcessor processor;
    int changedSomething = 0;
    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock block = valid;
        auto* bytes = static_cast<uint8_t*>(block.getData());
        const int flips = std::uniform_int_distribution<int>(1, 8)(random);
        for (int k = 0; k < flips; ++k)
        {
            // Most flips land in the text, where they can still parse.
            const size_t at = std::uniform_int_distribution<size_t>(round % 5 == 0 ? 0 : 8, block.getSize() - 1)(random);
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        moveEverything(processor, 0.1f);
        const auto before = rawValues(processor);
        restore(processor, block);
        changedSomething += rawValues(processor) != before ? 1 : 0;
        ASSERT_TRUE(everythingInRange(processor)) << "round " << round;
    }
    // A flip in a value's digits still parses, so many rounds did restore:
    // the check above ran on restored states, not only on refused ones.
    EXPECT_GT(changedSomething, 200);
}

// Stands for "the value the parameter had before the restore".
const float kKept = std::numeric_limits<float>::quiet_NaN();

struct XmlCase
{
    const char* name;
    const char* params; // the PARAM elements inside the root
    std::vector<std::pair<const char*, float>> expected; // raw values afterwards; others take their defaults
};

juce::String document(const char* params, const char* root = "PARAMS")
{
    return juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?><") + root + ">" + params + "</" + root + ">";
}

TEST(StateRobustness, OddEntriesAreClampedKeptOrIgnored)
{
    const XmlCase cases[] = {
        // The restored tree replaces the whole state: an entry that is not
        // there (a parameter newer than the block) takes its default.
        { "missing entries take their defaults", R"(<PARAM id="bloom" value="0.25"/>)", { { "bloom", 0.25f } } },
        { "an unknown id is ignored", R"(<PARAM id="volume" value="9"/><PARAM id="" value="3"/><PARAM value="0.5"/>)", {} },
        { "an entry without a value takes its default", R"(<PARAM id="echoTime"/>)", {} },
        { "a duplicate: the last one counts",
          R"(<PARAM id="echoTime" value="100"/><PARAM id="echoTime" value="900"/>)", { { "echoTime", 900.0f } } },
        { "above the range clamps to the top",
          R"(<PARAM id="warmth" value="1e9"/><PARAM id="echoSustain" value="2"/><PARAM id="echoHeads" value="99"/>)"
          R"(<PARAM id="echoDiv" value="17"/><PARAM id="revFreeze" value="5"/><PARAM id="outGain" value="1e39"/>)",
          { { "warmth", 12000.0f }, { "echoSustain", 0.95f }, { "echoHeads", 4.0f }, { "echoDiv", 4.0f },
            { "revFreeze", 1.0f }, { "outGain", 12.0f } } },
        { "below the range clamps to the bottom",
          R"(<PARAM id="rise" value="-3"/><PARAM id="echoHeads" value="-1e30"/><PARAM id="outGain" value="-1e39"/>)"
          R"(<PARAM id="echoDiv" value="-2"/><PARAM id="linger" value="1e-50"/>)",
          { { "rise", 0.3f }, { "echoHeads", 1.0f }, { "outGain", -24.0f }, { "echoDiv", 0.0f }, { "linger", 2.0f } } },
        { "text that is no number reads as zero, then clamps",
          R"(<PARAM id="mix" value="loud"/><PARAM id="rotarySpeed" value=""/>)",
          { { "mix", 0.0f }, { "rotarySpeed", 0.1f } } },
        // Non-finite values keep the value the parameter had before the restore.
        { "non-finite values are refused",
          R"(<PARAM id="revSize" value="nan"/><PARAM id="revDecay" value="-inf"/><PARAM id="echoTone" value="1e999"/>)",
          { { "revSize", kKept }, { "revDecay", kKept }, { "echoTone", kKept } } },
        { "a value between the steps snaps to the interval",
          R"(<PARAM id="warmth" value="2780.4"/><PARAM id="echoHeads" value="2.6"/>)",
          { { "warmth", 2780.0f }, { "echoHeads", 3.0f } } },
        { "other attributes, white space and comments are harmless",
          "\n  <!-- a comment -->\n  <PARAM  colour='red'\tid = 'bloom'\r\n value=\"0.5\" ></PARAM>\n<PARAM id=\"wind\" value=\"0.9\" />",
          { { "bloom", 0.5f }, { "wind", 0.9f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OrvantaProcessor processor;
        moveEverything(processor, 0.4f);
        const auto before = rawValues(processor);
        OrvantaProcessor reference;
        auto expected = rawValues(reference);
        for (const auto& [id, value] : c.expected)
        {
            const auto index = static_cast<size_t>(orv::test::parameterObject(processor, id)->getParameterIndex());
            expected[index] = std::isnan(value) ? before[index] : value;
        }

        restore(processor, blockFromText(document(c.params)));

        const auto after = rawValues(processor);
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_NEAR(after[k], expected[k], 1e-4f * std::max(1.0f, std::fabs(expected[k])))
                << processor.getParameters()[static_cast<int>(k)]->getName(20);
        EXPECT_TRUE(everythingInRange(processor));
    }
}

/** The text of a block that is well-formed everywhere except for `inner`,
    placed inside the root after a valid entry. */
juce::String withInside(const juce::String& inner)
{
    return document((R"(<PARAM id="bloom" value="0.25"/>)" + inner + R"(<PARAM id="mix" value="0.5"/>)").toRawUTF8());
}

juce::String repeated(const char* piece, int times)
{
    juce::String text;
    text.preallocateBytes(std::strlen(piece) * static_cast<size_t>(times));
    for (int k = 0; k < times; ++k)
        text << piece;
    return text;
}

juce::MemoryBlock fromBase64(const char* text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE(juce::Base64::convertFromBase64(out, text));
    return out.getMemoryBlock();
}

// A saved state has one shape: an optional declaration, one root, and flat
// entries inside it. Text of any other shape is not a state this program
// wrote, and some shapes make a general XML reader recurse once per level
// (and overflow the stack) or spin for ever. Every such block is refused as
// a whole, however deep, wide or large, and leaves every parameter as it was.
TEST(StateRobustness, BlocksOfAnyOtherShapeAreRefusedWhole)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        // Found in the wild: a second, broken declaration inside an element.
        { "a damaged block with a second declaration",
          fromBase64("VkMyIV8EAAA8P3htbCB2ZXJzaW9uPSIxLjAiIGVuY29kbCB2ZXJzaW9uPSIxLjAiIGVuY29kaW5nPSJVVEYtOCI/PiA8UEFSQU1TPjxQ"
                     "QVJBTSBpZD0iYmxvb20iIHZhbHVlPSIwLjYwMDAwMDAyMzg0MTg1NzkiLz48UEFSQU0gaWQ9ImVjaG9EaXYiIHZhbHVlPSIyLjAi"
                     "Lz48UEFSQU0gaWQ9ImVjaG9IZWFkcyIgdmFsdWU9IjQuMCIvPjxQQVJBTSBpZD0iZWNob01peCIgdmFsdWU9IjAuMzUwMDAwMDIz"
                     "ODQxODU3OSIvPjxQQVJBTSBpZD0iZWNob1N1c3RhaW4iaGltbWVyIiB2PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGwgdmVyc2lv"
                     "bj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4gYWx1ZVJBTSBpZD0idHVyYnVsZW5jZSIgdmFsdWU9IjAuNDAwMDAwMDA1OTYwNDY0"
                     "NSIvPjxQQVJBTSBpZD0id2FybXRoIiB2YWx1ZT0iNDQ5OS4wImx1ZT0iMC4yNSIvPjwvUEFSQU1TPgA=") },
        { "a second declaration between entries", blockFromText(withInside(R"(<?xml version="1.0"?>)")) },
        { "a declaration inside an entry's tag", blockFromText(withInside(R"(<PARAM id="wind" <?xml?> value="1"/>)")) },
        { "a processing instruction", blockFromText(withInside("<?php ?>")) },
        { "an entry nested in an entry", blockFromText(withInside(R"(<PARAM id="wind" value="0.9"><PARAM id="sparkle" value="1"/></PARAM>)")) },
        { "20,000 levels", blockFromText(withInside(repeated("<a>", 20000) + repeated("</a>", 20000))) },
        { "100,000 levels, never closed", blockFromText(withInside(repeated("<a>", 100000))) },
        { "9,000 levels of entries within the size bound",
          blockFromText(document((repeated("<PARAM>", 9000) + repeated("</PARAM>", 9000)).toRawUTF8())) },
        { "text inside the root", blockFromText(withInside("loud")) },
        { "text inside an entry", blockFromText(withInside(R"(<PARAM id="wind" value="1">x</PARAM>)")) },
        { "CDATA", blockFromText(withInside("<![CDATA[<PARAM id=\"wind\" value=\"1\"/>]]>")) },
        { "a document type", blockFromText("<!DOCTYPE PARAMS [<!ENTITY a \"1\">]>" + withInside("")) },
        { "an entity in a value", blockFromText(withInside(R"(<PARAM id="wind" value="&#49;"/>)")) },
        { "a doubled attribute", blockFromText(withInside(R"(<PARAM id="wind" value="0.1" value="0.9"/>)")) },
        { "an unclosed comment", blockFromText(withInside("<!-- no end")) },
        { "an end tag that does not match", blockFromText(withInside(R"(<PARAM id="wind" value="1"></PARAMX>)")) },
        { "a second root", blockFromText(withInside("") + "<PARAMS/>") },
        { "the root left open", blockFromText(R"(<?xml version="1.0"?><PARAMS><PARAM id="wind" value="1"/>)") },
        { "attributes run together", blockFromText(withInside(R"(<PARAM id="wind"value="1"/>)")) },
        { "a very wide block: 100,000 entries",
          blockFromText(document(repeated(R"(<PARAM id="wind" value="0.9"/>)", 100000).toRawUTF8())) },
        { "a very large block: 8 MB of white space",
          blockFromText(document(juce::String::repeatedString(" ", 8 << 20).toRawUTF8())) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OrvantaProcessor processor;
        moveEverything(processor, 0.3f);
        const auto before = rawValues(processor);
        restore(processor, c.block);
        EXPECT_EQ(rawValues(processor), before);
    }
}

// The other side of the bound: a block that is merely long (many comments,
// repeated entries, generous white space) but has the shape is read, and
// the last of repeated entries counts.
TEST(StateRobustness, LongBlocksOfTheRightShapeAreRead)
{
    juce::String params = repeated("<!-- padding -->\n", 1000);
    for (int k = 0; k < 1000; ++k)
        params << R"(<PARAM id="warmth" value=")" << (1000 + k) << R"("/>)";
    const auto text = document(params.toRawUTF8());
    ASSERT_LT(text.getNumBytesAsUTF8(), static_cast<size_t>(orv::kMaxStateTextBytes));

    OrvantaProcessor processor;
    restore(processor, blockFromText(text));
    EXPECT_EQ(getRaw(processor, "warmth"), 1999.0f);
    EXPECT_TRUE(everythingInRange(processor));

    // One byte past the bound is refused, whatever it holds.
    const auto padded = document((params + juce::String::repeatedString(" ", orv::kMaxStateTextBytes)).toRawUTF8());
    setRaw(processor, "warmth", 3000.0f);
    restore(processor, blockFromText(padded));
    EXPECT_EQ(getRaw(processor, "warmth"), 3000.0f);
}

TEST(StateRobustness, RandomDocumentsNeverLeaveTheRange)
{
    const char* ids[] = { "bloom", "rise", "linger", "warmth", "echoTime", "echoSync", "echoDiv", "echoHeads",
                          "revFreeze", "outGain", "mix", "rotarySpeed", "", "unknown", "BLOOM" };
    const char* values[] = { "0", "1", "-1", "0.5", "1e30", "-1e30", "1e39", "nan", "inf", "-inf", "", "x",
                             "12000", "800", "4", "3.999", "-0", "1e-45", "  7 ", "0x20", "1,5", "+2" };
    std::mt19937 random(99);
    auto pickFrom = [&random](const auto& list) {
        return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(random)];
    };

    OrvantaProcessor processor;
    int accepted = 0;
    for (int round = 0; round < 1500; ++round)
    {
        juce::String params;
        const int count = std::uniform_int_distribution<int>(0, 40)(random);
        for (int k = 0; k < count; ++k)
        {
            params << "<PARAM";
            if (random() % 10 != 0)
                params << " id=\"" << pickFrom(ids) << "\"";
            if (random() % 10 != 0)
            {
                const bool number = random() % 2 == 0;
                params << " value=\"";
                if (number)
                    params << juce::String(std::uniform_real_distribution<double>(-2.0e4, 2.0e4)(random));
                else
                    params << pickFrom(values);
                params << "\"";
            }
            params << "/>";
        }
        const auto text = document(params.toRawUTF8(), random() % 5 == 0 ? "SOMETHING" : "PARAMS");
        const auto before = rawValues(processor);
        restore(processor, blockFromText(text));
        accepted += rawValues(processor) != before ? 1 : 0;
        ASSERT_TRUE(everythingInRange(processor)) << text;
    }
    EXPECT_GT(accepted, 500);
}

#ifdef ORVANTA_FUZZ_CORPUS_DIR
// The fuzzer's seeds, and any input it ever crashed on (kept beside them
// once fixed), replay here in every build.
TEST(StateRobustness, FuzzCorpusRestoresCleanly)
{
    const juce::File folder(ORVANTA_FUZZ_CORPUS_DIR);
    const auto files = folder.findChildFiles(juce::File::findFiles, true);
    ASSERT_FALSE(files.isEmpty()) << folder.getFullPathName();
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        juce::MemoryBlock block;
        ASSERT_TRUE(file.loadFileAsData(block));
        OrvantaProcessor processor;
        processor.prepareToPlay(44100.0, 256);
        restore(processor, block);
        EXPECT_TRUE(everythingInRange(processor));
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        buffer.clear();
        processor.processBlock(buffer, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)) && std::fabs(buffer.getSample(0, i)) <= 1.0f);
    }
}
#endif
} // namespace
