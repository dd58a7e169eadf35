/*
 * Tests a settings file from the cheapest check to the dearest: what it is, its size, its bytes,
 * its nesting, then a real parse. Nesting is counted in one flat loop over the text, so deep input
 * uses no extra stack. The first check that fails gives a phrase that later completes a sentence
 * in the player's message, and it makes rescueSettings rename the file. No state is kept between
 * calls.
 */
#include "SettingsRescue.h"

#include "processor/Utf8.h"

namespace orv
{
namespace
{
// Has to stay a string literal: its data() is used below as a null-terminated string.
constexpr std::string_view kSettingsRoot = "PROPERTIES";

// Where `closing` ends, from `from` on; npos when the text ends first.
size_t endOf(std::string_view text, size_t from, std::string_view closing)
{
    const auto at = text.find(closing, from);
    // Gives the last character of the closing text, not the one after it: "-->" found at 10 gives
    // 12.
    return at == std::string_view::npos ? at : at + closing.size() - 1;
}

bool startsAt(std::string_view text, size_t at, std::string_view prefix)
{
    return text.substr(at, prefix.size()) == prefix;
}

// The end ('>') of the start tag at `at`, skipping quoted attribute values.
size_t endOfTag(std::string_view text, size_t at)
{
    // The quote character now open, or 0 outside quotes. In <a b="x>y"> the '>' at 7 is skipped
    // and 10 is returned.
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i;
    }
    return std::string_view::npos;
}
} // namespace

int xmlNestingDepth(std::string_view text, int stopAbove)
{
    // In <a><b/><c></c></a> the depth goes 1, 2, 1, 0 and the result is 2. An element closed in
    // its own tag adds no level.
    int depth = 0, deepest = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos && deepest <= stopAbove; i = text.find('<', i + 1))
    {
        size_t end;
        // Comments and CDATA must be tried before the plain "<!" case, which also matches them but
        // would stop at the first '>' inside.
        if (startsAt(text, i, "<!--"))
            end = endOf(text, i, "-->");
        else if (startsAt(text, i, "<![CDATA["))
            end = endOf(text, i, "]]>");
        else if (startsAt(text, i, "<?") || startsAt(text, i, "<!"))
            end = endOf(text, i, ">");
        else if (startsAt(text, i, "</"))
        {
            end = endOf(text, i, ">");
            // Held at zero, so that stray closing tags cannot offset the depth of elements opened
            // later.
            depth = std::max(0, depth - 1);
        }
        else
        {
            end = endOfTag(text, i);
            if (end != std::string_view::npos && text[end - 1] != '/')
                deepest = std::max(deepest, ++depth);
        }
        // Cut short: whatever follows is no element, however it nests.
        if (end == std::string_view::npos)
            break;
        i = end;
    }
    return deepest;
}

std::optional<juce::String> findSettingsProblem(const juce::File& file)
{
    if (! file.exists())
        return std::nullopt;
    if (file.isDirectory())
        return juce::String("there is a folder where the settings file belongs");
    // Asked before loading, so an oversized file is never read into memory. Exactly 1048576 bytes
    // still passes.
    if (file.getSize() > kMaxSettingsBytes)
        return "it is " + juce::File::descriptionOfSizeInBytes(file.getSize()) + ", far more than settings ever take";

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData(bytes))
        return juce::String("it cannot be read");
    const std::string_view text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    // A zero byte is valid UTF-8, so it needs a test of its own.
    if (text.find('\0') != std::string_view::npos || ! isStrictUtf8(text))
        return juce::String("it is not text");
    if (xmlNestingDepth(text, kMaxSettingsNesting) > kMaxSettingsNesting)
        return juce::String("its entries are nested deeper than any settings file's");

    // Now the parser can take it.
    const auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    if (xml == nullptr || ! xml->hasTagName(juce::String(kSettingsRoot.data())))
        return juce::String("it is not a complete settings file (cut short or overwritten)");
    // Values holding XML are parsed again when they are read (the device
    // setup, the MIDI bindings).
    for (const auto* value : xml->getChildIterator())
    {
        // The scan of the whole file skipped quoted values, so XML held in one is first measured
        // here, once the parser has unescaped it.
        const auto inner = value->getStringAttribute("val").toStdString();
        if (xmlNestingDepth(inner, kMaxSettingsNesting) > kMaxSettingsNesting)
            return juce::String("one of its entries is nested deeper than any settings file's");
    }
    return std::nullopt;
}

std::optional<SettingsRescue> rescueSettings(const juce::File& file)
{
    auto problem = findSettingsProblem(file);
    if (! problem)
        return std::nullopt;
    auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    // moveFileTo replaces a file already at the target, so a free name is found first and earlier
    // rescued files survive.
    for (int n = 2; aside.exists(); ++n)
        aside = file.getSiblingFile(file.getFileName() + ".damaged-" + juce::String(n));
    // An empty File makes moved() false, which selects the other message and makes the app keep
    // its settings in memory.
    if (! file.moveFileTo(aside))
        aside = juce::File();
    return SettingsRescue { *problem, aside };
}

juce::String SettingsRescue::message(const juce::File& settingsFile) const
{
    auto text = "Orvanta could not use its settings file " + settingsFile.getFullPathName() + ": " + problem + ".\n\n";
    if (moved())
        return text + "It has started with its default settings and will write a new file. The old file is kept as "
               + movedTo.getFullPathName() + ". Your presets are not affected.";
    return text + "It could not move the file aside, so it has started with its default settings and will not save "
                  "them this time. Your presets are not affected.";
}
} // namespace orv
