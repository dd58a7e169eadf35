/*
 * Lists preset files from a factory and a user folder, loads one into a processor and saves the
 * processor's state as a new one. rescan() rebuilds the list from disk with the factory presets
 * first, so positions in it hold only until the next scan, and save() itself triggers one. Loading
 * checks everything it can before it touches the processor, and expected failures come back as a
 * juce::Result with a message for the player.
 */
#include "PresetLibrary.h"

#include "processor/StateBlock.h"

#include <algorithm>

namespace orv
{
namespace
{
// A saved state is a few kilobytes at most; the block reader refuses more text
// than this anyway, so a larger file is not read into memory.
constexpr juce::int64 kMaxPresetBytes = kMaxStateTextBytes + 64;

void addFolder(std::vector<PresetEntry>& entries, const juce::File& folder, bool factory)
{
    // A missing folder simply adds nothing, as with a user folder before the first save.
    if (! folder.isDirectory())
        return;
    auto files = folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + PresetLibrary::kSuffix);
    std::vector<PresetEntry> found;
    for (const auto& file : files)
        found.push_back({ file.getFileNameWithoutExtension(), file, factory });
    // Natural order puts "Lead 2" before "Lead 10". Each folder is sorted by itself before it is
    // appended, which keeps the two groups apart.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name.compareNatural(b.name) < 0; });
    entries.insert(entries.end(), found.begin(), found.end());
}
} // namespace

PresetLibrary::PresetLibrary(juce::File factoryFolder, juce::File userFolder)
    : factory(std::move(factoryFolder)), user(std::move(userFolder))
{
    rescan();
}

void PresetLibrary::rescan()
{
    entries.clear();
    addFolder(entries, factory, true);
    addFolder(entries, user, false);
}

// The match is exact, and the first one wins: a factory preset hides a user preset of the same
// name. No match gives -1.
int PresetLibrary::indexOf(const juce::String& name) const
{
    for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k].name == name)
            return static_cast<int>(k);
    return -1;
}

// The processor is changed only at the end, so each failure before that leaves the current sound
// as it was.
juce::Result PresetLibrary::load(const juce::File& file, juce::AudioProcessor& processor)
{
    const auto name = "\"" + file.getFullPathName() + "\"";
    if (! file.existsAsFile())
        return juce::Result::fail("The preset " + name + " does not exist.");
    if (file.getSize() > kMaxPresetBytes)
        return juce::Result::fail("The preset " + name + " is not an Orvanta preset: it is far larger than one.");

    juce::MemoryBlock block;
    if (! file.loadFileAsData(block))
        return juce::Result::fail("The preset " + name + " could not be read.");

    const auto state = readStateBlock(block.getData(), static_cast<int>(block.getSize()));
    if (! state)
        return juce::Result::fail("The preset " + name + " is damaged or not an Orvanta preset; nothing was changed.");
    // One parameter ID known to the processor is enough; entries with unknown IDs do not make the
    // load fail. Parameters without an ID are passed over.
    const bool knowsOne = std::any_of(state->begin(), state->end(), [&](const StateEntry& entry) {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
                if (withId->paramID == entry.id)
                    return true;
        return false;
    });
    if (! knowsOne)
        return juce::Result::fail("The preset " + name + " holds no Orvanta settings; nothing was changed.");

    // The processor gets the file's raw bytes, not the entries parsed above, which served only for
    // the checks.
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    return juce::Result::ok();
}

juce::File PresetLibrary::userFileFor(const juce::String& name) const
{
    return user.getChildFile(juce::File::createLegalFileName(name.trim()) + kSuffix);
}

juce::Result PresetLibrary::save(const juce::String& name, juce::AudioProcessor& processor, bool overwrite)
{
    // Tests the name after cleaning, as one made up only of characters a file name may not hold
    // ends up empty too.
    if (juce::File::createLegalFileName(name.trim()).isEmpty())
        return juce::Result::fail("A preset needs a name.");
    const auto file = userFileFor(name);
    // The clash is judged by file, so two names that clean to the same file name count as one
    // preset.
    if (file.exists() && ! overwrite)
        return juce::Result::fail("A preset named \"" + file.getFileNameWithoutExtension() + "\" exists already.");
    // An existing folder counts as success, so this is harmless on later saves.
    if (const auto made = user.createDirectory(); made.failed())
        return juce::Result::fail("The preset folder \"" + user.getFullPathName() + "\" could not be made: " + made.getErrorMessage());

    juce::MemoryBlock block;
    processor.getStateInformation(block);
    // Written beside the old file and then moved over it, so that a full disk
    // never leaves half a preset.
    juce::TemporaryFile temporary(file);
    if (! temporary.getFile().replaceWithData(block.getData(), block.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail("The preset could not be written to \"" + file.getFullPathName() + "\".");
    // Brings the new preset into the list; entries after it may move, so look indices up again.
    rescan();
    return juce::Result::ok();
}

juce::File PresetLibrary::defaultUserFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    // An unset or relative XDG_DATA_HOME falls back to the usual place in the home folder.
    const auto base = juce::File::isAbsolutePath(xdg) ? juce::File(xdg)
                                                      : juce::File("~/.local/share");
    return base.getChildFile("orvanta").getChildFile("presets");
}

juce::File PresetLibrary::factoryFolderFor(const juce::File& executable, const juce::File& buildFolder)
{
    // For a program in /usr/bin this looks below /usr/share. The build folder is returned if the
    // program's folder is not called "bin" or the installed presets are absent.
    const auto installed = executable.getParentDirectory().getSiblingFile("share").getChildFile("orvanta").getChildFile("presets");
    if (executable.getParentDirectory().getFileName() == "bin" && installed.isDirectory())
        return installed;
    return buildFolder;
}
} // namespace orv
