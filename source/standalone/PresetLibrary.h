#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace orv
{
/** One preset file: a saved state block, named after its file. */
struct PresetEntry
{
    juce::String name;
    juce::File file;
    bool factory = false;
};

/** The presets the standalone app offers: the factory presets and the
    player's own, each folder's files (*.orvanta) in name order, factory first.
    A preset is the processor's state block; loading one goes through the
    processor's own restore, after the block has been checked, so that a
    damaged file is reported instead of quietly resetting the knobs. */
class PresetLibrary
{
public:
    static constexpr const char* kSuffix = ".orvanta";

    PresetLibrary(juce::File factoryFolder, juce::File userFolder);

    /** Reads both folders again. */
    void rescan();
    const std::vector<PresetEntry>& presets() const { return entries; }
    int indexOf(const juce::String& name) const;
    const juce::File& userFolder() const { return user; }

    /** Restores the preset into the processor. Fails, leaving the processor as
        it was, for a file that cannot be read or is not a state block. */
    static juce::Result load(const juce::File& file, juce::AudioProcessor& processor);

    /** Writes the processor's state as the player's preset of this name;
        returns the file written or why it was not. */
    juce::Result save(const juce::String& name, juce::AudioProcessor& processor, bool overwrite);
    juce::File userFileFor(const juce::String& name) const;

    /** The player's preset folder: $XDG_DATA_HOME/orvanta/presets, or
        ~/.local/share/orvanta/presets when that is not set to a full path. */
    static juce::File defaultUserFolder();

    /** The factory folder for an app at this path: share/orvanta/presets
        beside the installed program's bin/ when there is one, else the
        folder given for a build that is not installed. */
    static juce::File factoryFolderFor(const juce::File& executable, const juce::File& buildFolder);

private:
    juce::File factory, user;
    std::vector<PresetEntry> entries;
};
} // namespace orv
