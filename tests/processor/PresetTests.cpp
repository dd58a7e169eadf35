// The factory presets in presets/: each is a state block exactly as the
// processor writes it, sets every parameter to a value its range allows,
// plays the demo phrase cleanly, and is named in the README's table.

#include "ParameterTable.h"
#include "ProcessorTestUtils.h"
#include "pluck/PluckPhrase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
using orv::test::parameterTable;
using orv::test::rawValues;
using orv::test::saveState;

// A preset as it lies on disk: the name labels failures, and the raw bytes stay unparsed so the
// tests can load them, compare them whole, or read the XML inside.
struct Preset
{
    juce::String file; // the file name, e.g. "clean-room.orvanta"
    juce::MemoryBlock block;
};

const std::vector<Preset>& presets()
{
    // The folder is read once, on the first call, and every test shares that list, so the returned
    // reference stays valid for the whole run.
    static const std::vector<Preset> all = []
    {
        std::vector<Preset> found;
        auto files = juce::File(ORVANTA_PRESET_DIR).findChildFiles(juce::File::findFiles, false, "*.orvanta");
        // A directory listing has no promised order; sorting keeps the loops and their failure
        // messages the same on every machine.
        files.sort();
        for (const auto& file : files)
        {
            Preset preset { file.getFileName(), {} };
            file.loadFileAsData(preset.block);
            found.push_back(std::move(preset));
        }
        return found;
    }();
    return all;
}

// Each call loads into a new processor, so nothing carries over from another preset. The result
// follows the order of parameterTable(), which lets callers pair the two by index.
std::vector<float> valuesAfterLoading(const juce::MemoryBlock& block)
{
    OrvantaProcessor processor;
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    return rawValues(processor);
}

/** The "id" to "value" pairs of the block's XML, as written in the file. */
std::map<juce::String, juce::String> storedValues(const juce::MemoryBlock& block)
{
    std::map<juce::String, juce::String> values;
    // The XML starts after 8 bytes and ends one byte before the block does, so a block of 309
    // bytes holds 300 bytes of text. The size is unsigned: below 9, the subtraction would wrap
    // round.
    if (block.getSize() < 9)
        return values;
    const auto* bytes = static_cast<const char*>(block.getData());
    const auto xml = juce::parseXML(juce::String::fromUTF8(bytes + 8, static_cast<int>(block.getSize() - 9)));
    // Text that does not parse gives an empty map, so the caller's size check fails with a message
    // instead of a null pointer being followed.
    if (xml == nullptr)
        return values;
    for (auto* child : xml->getChildIterator())
        values[child->getStringAttribute("id")] = child->getStringAttribute("value");
    return values;
}

/** "dark-windswept-landscape.orvanta" is shown as "Dark Windswept Landscape". */
juce::String displayName(const juce::String& file)
{
    auto words = juce::StringArray::fromTokens(file.upToLastOccurrenceOf(".", false, false), "-", "");
    for (auto& word : words)
        word = word.substring(0, 1).toUpperCase() + word.substring(1);
    return words.joinIntoString(" ");
}
} // namespace

// The lower bound also guards the loops over presets() in the other tests, which would pass
// without checking anything if the folder were empty.
TEST(FactoryPresets, TheFolderHoldsEightToTwelve)
{
    EXPECT_GE(presets().size(), 8u) << ORVANTA_PRESET_DIR;
    EXPECT_LE(presets().size(), 12u) << ORVANTA_PRESET_DIR;
}

TEST(FactoryPresets, EachStoresEveryParameterOnItsRangeAndLoadsAsStored)
{
    OrvantaProcessor fresh;
    const auto defaults = rawValues(fresh);
    for (const auto& preset : presets())
    {
        SCOPED_TRACE(preset.file.toStdString());
        const auto stored = storedValues(preset.block);
        ASSERT_EQ(stored.size(), parameterTable().size()) << "each parameter once, and nothing else";

        const auto loaded = valuesAfterLoading(preset.block);
        ASSERT_EQ(loaded.size(), parameterTable().size());
        EXPECT_NE(loaded, defaults) << "a preset that only restores the defaults";
        for (size_t i = 0; i < parameterTable().size(); ++i)
        {
            const auto& row = parameterTable()[i];
            SCOPED_TRACE(row.id);
            // Stops here when the id is absent, since at() below would throw.
            ASSERT_EQ(stored.count(row.id), 1u);
            // What the file says is what the parameter takes: nothing is
            // clamped or snapped on the way in.
            EXPECT_EQ(stored.at(row.id).getFloatValue(), loaded[i]);
            EXPECT_GE(loaded[i], row.start);
            EXPECT_LE(loaded[i], row.end);
            const juce::NormalisableRange<float> range(row.start, row.end, row.interval, row.skew);
            // Snapping computes the value afresh from the range's start and interval, so this
            // check allows a few units in the last place, while the comparison with the file's own
            // text is exact.
            EXPECT_FLOAT_EQ(range.snapToLegalValue(loaded[i]), loaded[i]) << "off the parameter's interval";
        }
    }
}

// Compares whole blocks, so the order of the parameters and the way each number is written must
// match too, not only the values.
TEST(FactoryPresets, RoundTripBitIdentically)
{
    for (const auto& preset : presets())
    {
        OrvantaProcessor processor;
        processor.setStateInformation(preset.block.getData(), static_cast<int>(preset.block.getSize()));
        EXPECT_EQ(saveState(processor), preset.block) << preset.file;
    }
}

TEST(FactoryPresets, EachSetsTheWholeSoundWhateverWasLoadedBefore)
{
    for (const auto& next : presets())
    {
        const auto expected = valuesAfterLoading(next.block);
        for (const auto& before : presets())
        {
            OrvantaProcessor processor;
            processor.setStateInformation(before.block.getData(), static_cast<int>(before.block.getSize()));
            // Loaded over the earlier preset in the same processor: a parameter this block failed
            // to set would keep the earlier value and differ from the fresh load in expected.
            processor.setStateInformation(next.block.getData(), static_cast<int>(next.block.getSize()));
            // Within float rounding: JUCE sets a restored value through its
            // normalised form, which can land a unit in the last place away
            // when the parameter held another value before.
            const auto values = rawValues(processor);
            // The tolerance scales with the parameter's range: a range 100 wide allows a
            // difference of 0.0001.
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR(values[i], expected[i], 1.0e-6f * (parameterTable()[i].end - parameterTable()[i].start))
                    << parameterTable()[i].id << ": " << next.file << " after " << before.file;
        }
    }
}

// Judges the loaded values, not the bytes, so two files that differ only in how they are written
// still count as the same preset. One differing parameter is enough to pass.
TEST(FactoryPresets, NoTwoAreTheSame)
{
    std::set<std::vector<float>> seen;
    for (const auto& preset : presets())
        EXPECT_TRUE(seen.insert(valuesAfterLoading(preset.block)).second) << preset.file << " repeats another preset";
}

TEST(FactoryPresets, PlayTheDemoPhraseWithinFullScale)
{
    constexpr double rate = 48000.0;
    auto phrase = orv::pluck::renderPhrase(orv::pluck::demoPhrase(), rate);
    phrase.resize(phrase.size() + static_cast<size_t>(3.0 * rate), 0.0f); // echoes and voices ring out
    const auto input = orv::test::dualMono(phrase);

    for (const auto& preset : presets())
    {
        SCOPED_TRACE(preset.file.toStdString());
        OrvantaProcessor processor;
        // Restored before any block plays, so the phrase starts at the preset's settings instead
        // of gliding to them from the defaults.
        processor.setStateInformation(preset.block.getData(), static_cast<int>(preset.block.getSize()));
        processor.prepareToPlay(rate, 512);
        const auto output = orv::test::processStereo(processor, input, 512);

        float peak = 0.0f;
        for (const auto* channel : { &output.left, &output.right })
            for (float sample : *channel)
            {
                // Checked sample by sample because std::max would drop a NaN: the comparison is
                // false, the old peak stays, and the limits below would pass.
                ASSERT_TRUE(std::isfinite(sample));
                peak = std::max(peak, std::abs(sample));
            }
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.05f) << "the phrase is barely heard";
    }
}

TEST(FactoryPresets, TheReadmeTableNamesEachFileOnce)
{
    const auto readme = juce::File(ORVANTA_README).loadFileAsString();
    // Runs to the next second-level heading, or to the end of the file when none follows; a "### "
    // heading inside the section does not end it.
    const auto section = readme.fromFirstOccurrenceOf("\n## Factory presets\n", false, false)
                             .upToFirstOccurrenceOf("\n## ", false, false);
    ASSERT_TRUE(section.isNotEmpty()) << "no \"Factory presets\" section in " << ORVANTA_README;

    // Rows: | Name | `file.orvanta` | what it is for |
    std::map<juce::String, int> listed;
    for (const auto& line : juce::StringArray::fromLines(section))
    {
        // Passes over prose, the heading row and the separator, none of which names a preset file
        // in backticks.
        if (! line.startsWith("| ") || ! line.contains(".orvanta`"))
            continue;
        // The pipes at both ends of a row yield empty cells, removed below, which leaves three. A
        // row with a blank cell comes up short and fails the count.
        auto cells = juce::StringArray::fromTokens(line, "|", "`");
        cells.trim();
        cells.removeEmptyStrings();
        ASSERT_EQ(cells.size(), 3) << line;
        const auto file = cells[1].unquoted().removeCharacters("`");
        ++listed[file];
        EXPECT_EQ(cells[0], displayName(file)) << line;
        EXPECT_GE(cells[2].length(), 20) << "a one-line description: " << line;
    }

    std::map<juce::String, int> present;
    for (const auto& preset : presets())
        present[preset.file] = 1;
    // Equal only when both sides hold the same files with a count of 1, so a missing row, a row
    // without a file and a file listed twice (count 2) all fail.
    EXPECT_EQ(listed, present);
}
