#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace orv
{
/** What was done with a settings file that could not be read. */
struct SettingsRescue
{
    juce::String problem;   // what is wrong with it, in plain words
    juce::File movedTo;     // where it is now; a nonexistent file if it could not be moved
    bool moved() const { return movedTo.exists(); }
    /** The message for the player, said once at the start. */
    juce::String message(const juce::File& settingsFile) const;
};

/** The largest settings file the app reads. The app's own is a few
    kilobytes (the device setup, the state block, the bindings); JUCE's
    parser takes seconds over an attribute of a few megabytes. */
constexpr juce::int64 kMaxSettingsBytes = 1024 * 1024;
/** The deepest nesting of elements the app reads. Its own file nests four
    deep; JUCE's XML parser recurses once per level and runs out of stack in
    the tens of thousands. */
constexpr int kMaxSettingsNesting = 64;

/** The deepest nesting of elements in XML text, counted without parsing it
    (comments, CDATA, declarations and quoted attribute values skipped);
    counting stops once it passes `stopAbove`. */
int xmlNestingDepth(std::string_view text, int stopAbove);

/** Why this file cannot be the app's settings (a folder, too large, not
    text, nested too deep, not complete XML with the settings' root element,
    or a value inside nested too deep), or nothing if it can. Never hands the
    file to JUCE's parser before it has passed the checks that keep the
    parser safe. A missing file is fine: the app starts from its defaults. */
std::optional<juce::String> findSettingsProblem(const juce::File& file);

/** Run before anything reads the settings file: a file with a problem is
    moved aside (beside it, as <name>.damaged, or <name>.damaged-2 and so on
    when that exists already), so that the app starts with its defaults and
    writes a fresh file, and nothing of the old one is lost. Returns what was
    done, or nothing for a file that can be read. */
std::optional<SettingsRescue> rescueSettings(const juce::File& file);
} // namespace orv
