/*
 * Drives the live controls and the preset library against files on disk: saving, listing, loading,
 * and choosing the folder to look in. The preset tests set raw parameters on a LiveFixture's
 * processor, then compare values, names and the list with what was there before. Files written
 * directly into the user folder are followed by rescan() before they are looked up by name. The
 * folder test needs no fixture, but it changes the process environment and puts it back at the
 * end.
 */
#include "LiveFixture.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST(LivePresets, FactoryPresetsComeFirstThenThePlayersOwnEachInNameOrder)
{
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    auto factory = juce::File(ORVANTA_PRESET_DIR).findChildFiles(juce::File::findFiles, false, "*.orvanta");
    // findChildFiles promises no order, and the loop below compares index by index.
    factory.sort();
    // With no factory files, that loop would compare nothing and pass.
    ASSERT_GE(factory.size(), 8);

    // Each save gets its own echoMix, so the load further down can tell which preset came back:
    // 0.123 for this one, while 0.456 is still playing.
    orv::test::setRaw(fixture.processor, "echoMix", 0.123f);
    ASSERT_TRUE(live.savePreset("Zebra pad", false).wasOk());
    orv::test::setRaw(fixture.processor, "echoMix", 0.456f);
    ASSERT_TRUE(live.savePreset("aardvark", false).wasOk());
    EXPECT_EQ(live.presetName(), "aardvark");

    const auto& list = live.presets().presets();
    ASSERT_EQ(list.size(), static_cast<size_t>(factory.size()) + 2);
    for (int k = 0; k < factory.size(); ++k)
    {
        EXPECT_TRUE(list[static_cast<size_t>(k)].factory);
        EXPECT_EQ(list[static_cast<size_t>(k)].file, factory[k]);
    }
    // Saved second yet listed first, so the order is not that of saving. Nor is it plain byte
    // order, where 'Z' (90) would come before 'a' (97): case is ignored.
    EXPECT_EQ(list[list.size() - 2].name, "aardvark");
    EXPECT_EQ(list.back().name, "Zebra pad");
    EXPECT_FALSE(list.back().factory);
    EXPECT_TRUE(fixture.userPresets.getChildFile("Zebra pad.orvanta").existsAsFile());

    // The player's own come back with what was playing when they were saved.
    ASSERT_TRUE(live.selectPreset(static_cast<int>(list.size()) - 1).wasOk());
    EXPECT_FLOAT_EQ(fixture.raw("echoMix"), 0.123f);
    EXPECT_EQ(live.presetName(), "Zebra pad");

    // Saving over one asks first; a name is needed.
    EXPECT_TRUE(live.savePreset("Zebra pad", false).failed());
    EXPECT_TRUE(live.savePreset("Zebra pad", true).wasOk());
    EXPECT_TRUE(live.savePreset("   ", false).failed());

    // The current preset and its edited mark come back after a restart.
    orv::test::setRaw(fixture.processor, "echoMix", 0.9f);
    live.poll(1.0);
    EXPECT_TRUE(live.presetEdited());
    fixture.restart();
    EXPECT_EQ(fixture.live->presetName(), "Zebra pad");
    EXPECT_TRUE(fixture.live->presetEdited());
}

TEST(LivePresets, ADamagedPresetIsReportedAndChangesNothing)
{
    orv::test::LiveFixture fixture;
    ASSERT_TRUE(fixture.userPresets.createDirectory().wasOk());
    const auto good = orv::test::saveState(fixture.processor);
    // The 19 is the length of the text without its terminator; "huge" is 1 << 20 = 1,048,576 zero
    // bytes.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } damaged[] = {
        { "empty", {} },
        { "text", juce::MemoryBlock("not a preset at all", 19) },
        { "truncated", juce::MemoryBlock(good.getData(), good.getSize() / 2) },
        { "nested", orv::test::blockFromText("<PARAMS><PARAM><PARAM/></PARAM></PARAMS>") },
        { "unknown ids only", orv::test::blockFromText(R"(<PARAMS><PARAM id="volume" value="11"/></PARAMS>)") },
        { "huge", juce::MemoryBlock(1 << 20, true) },
    };
    for (const auto& d : damaged)
    {
        const auto file = fixture.userPresets.getChildFile(juce::String(d.name) + ".orvanta");
        // replaceWithData deletes the file when given no bytes, so the empty case has to be made
        // with create().
        ASSERT_TRUE(d.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData(d.bytes.getData(), d.bytes.getSize()));
    }
    // A folder with a preset's name is not a preset either.
    ASSERT_TRUE(fixture.userPresets.getChildFile("folder.orvanta").createDirectory().wasOk());

    auto& live = *fixture.live;
    ASSERT_TRUE(live.selectPreset(0).wasOk());
    const auto name = live.presetName();
    // Moves the sound off the chosen preset, so a failed load that merely fell back to that preset
    // would show up too.
    orv::test::setRaw(fixture.processor, "bloom", 0.01f);
    const auto before = orv::test::rawValues(fixture.processor);

    juce::StringArray errors;
    live.onError = [&](const juce::String& message) { errors.add(message); };
    live.presets().rescan();
    for (const auto& d : damaged)
    {
        SCOPED_TRACE(d.name);
        // Damaged files are still listed; the damage comes out on loading.
        const int index = live.presets().indexOf(d.name);
        ASSERT_GE(index, 0);
        const auto result = live.selectPreset(index);
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(juce::String(d.name) + ".orvanta")) << result.getErrorMessage();
        EXPECT_EQ(orv::test::rawValues(fixture.processor), before);
        EXPECT_EQ(live.presetName(), name);
    }
    // One message for each failed load, and none from the rescan, which ran with onError already
    // set.
    EXPECT_EQ(errors.size(), static_cast<int>(std::size(damaged)));
    EXPECT_EQ(live.presets().indexOf("folder"), -1);

    // A file that went away between listing and loading.
    const auto gone = fixture.userPresets.getChildFile("gone.orvanta");
    ASSERT_TRUE(gone.replaceWithData(good.getData(), good.getSize()));
    live.presets().rescan();
    const int index = live.presets().indexOf("gone");
    // No rescan follows, so the list still holds the entry for the deleted file.
    ASSERT_TRUE(gone.deleteFile());
    EXPECT_TRUE(orv::PresetLibrary::load(live.presets().presets()[static_cast<size_t>(index)].file, fixture.processor).failed());
}

TEST(LivePresets, TheFoldersTheAppLooksIn)
{
    juce::TemporaryFile root;
    const auto prefix = root.getFile();
    const auto exe = prefix.getChildFile("bin").getChildFile("orvanta");
    const auto build = prefix.getChildFile("source").getChildFile("presets");

    // Run from the build: the build's presets, whatever is installed.
    EXPECT_EQ(orv::PresetLibrary::factoryFolderFor(prefix.getChildFile("Standalone").getChildFile("Orvanta"), build), build);
    // Must run before the folder is created below: the same arguments then give the installed
    // presets.
    EXPECT_EQ(orv::PresetLibrary::factoryFolderFor(exe, build), build) << "bin/ without share/orvanta/presets";
    // Installed: its own share/orvanta/presets.
    const auto installed = prefix.getChildFile("share/orvanta/presets");
    ASSERT_TRUE(installed.createDirectory().wasOk());
    EXPECT_EQ(orv::PresetLibrary::factoryFolderFor(exe, build), installed);
    // The TemporaryFile's own clean-up would not remove a folder with contents.
    prefix.deleteRecursively();

    const auto* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards old is only tested
    // for null, which tells an unset variable from an empty one.
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/orvanta-xdg", 1);
    EXPECT_EQ(orv::PresetLibrary::defaultUserFolder(), juce::File("/tmp/orvanta-xdg/orvanta/presets"));
    for (const char* ignored : { "", "relative/path" })
    {
        setenv("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ(orv::PresetLibrary::defaultUserFolder(), juce::File("~/.local/share/orvanta/presets"));
    }
    if (old != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
} // namespace
