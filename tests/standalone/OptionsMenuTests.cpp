/*
 * Builds the standalone's Options menu without a window, finds items by their path of labels, runs
 * their actions and checks what changed. A table gives each item a way to get the app ready and a
 * check for afterwards, and the table's paths are compared with the menu's own, so an item added
 * to one and not the other fails. Each case runs on a new harness in a fixed order: prepare,
 * choose, check. Effects are read back from the live controls, the processor, the tuner tap, the
 * MIDI inbox or the list of recorded window calls. Two further tests cover the ticks with the
 * popup's order, and a preset folder with nothing in it.
 */
#include "LiveFixture.h"
#include "standalone/OptionsMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
using orv::test::midi;

/** The Options menu as the window builds it, with the window's own actions
    recorded instead of opening dialogs, two MIDI inputs to take the clock
    from, and a clock the test moves. */
struct MenuHarness
{
    orv::test::LiveFixture fixture;
    orv::MidiInbox inbox;
    juce::StringArray windowCalls;
    double now = 100.0;

    orv::LiveControl& live() { return *fixture.live; }

    orv::Menu build()
    {
        // The outer lambda takes a name and returns the action that records it. The action keeps
        // only the pointer, so the names passed must be string literals or live as long as the
        // menu.
        const auto record = [this](const char* what) { return [this, what] { windowCalls.add(what); }; };
        orv::WindowActions window;
        window.askPresetName = record("askPresetName");
        window.askTempo = record("askTempo");
        window.askTunerReference = record("askTunerReference");
        window.showBindings = record("showBindings");
        window.showAudioSettings = record("showAudioSettings");
        window.saveState = record("saveState");
        window.loadState = record("loadState");
        window.resetState = record("resetState");
        juce::Array<juce::MidiDeviceInfo> inputs;
        inputs.add(juce::MidiDeviceInfo("Pedal board", "pedal-id"));
        inputs.add(juce::MidiDeviceInfo("Drum machine", "drums-id"));
        // The clock is read through the harness at the moment of the call, so moving now also
        // reaches a menu that is already built. The menu must not outlive the harness for the same
        // reason.
        return orv::buildOptionsMenu({ live(), inbox, inputs, window, [this] { return now; } });
    }

    /** Opens the item at this path in a freshly built menu and chooses it. */
    void choose(const juce::StringArray& path)
    {
        // Built anew on each call because the items depend on the app's state: "Stop learning",
        // for one, is found only if learning began before this line. The menu stays in a local
        // while the item found in it is used.
        const auto menu = build();
        const auto* item = orv::findEntry(menu, path);
        // A failed assertion leaves only this method, not the test that called it, so the case's
        // check still runs and may report a second failure.
        ASSERT_NE(item, nullptr) << path.joinIntoString(" > ").toStdString();
        ASSERT_EQ(item->kind, orv::MenuEntry::Kind::Item);
        ASSERT_TRUE(item->enabled && item->action != nullptr);
        item->action();
    }
};

/** One menu item: how to get the app ready, and what choosing it must do. */
struct MenuCase
{
    juce::StringArray path;
    // May be null when a new app is already in the right state. The check below is called without
    // a test for null, so each case must have one.
    std::function<void(MenuHarness&)> before;
    std::function<void(MenuHarness&)> check;
};

void expectWindowCall(MenuHarness& h, const char* what)
{
    // Compares the whole list, so a second call, or a call to another of the window's actions,
    // fails as well as a missing one.
    EXPECT_EQ(h.windowCalls, juce::StringArray(what));
}

/** A pedal pressed (CC 20 at 127) and released, at this time. */
void press(MenuHarness& h, double seconds)
{
    h.live().handleMidi(midi({ 0xB0, 20, 127 }, seconds), false);
    // The release matters: a latching binding toggles on going from up to down, so two presses
    // with no release between them would count as one.
    h.live().handleMidi(midi({ 0xB0, 20, 0 }, seconds + 0.05), false);
}

/** The learn item for a target: the next pedal binds it, and then works it. */
MenuCase learnKnob(const orv::ParameterSpec& spec)
{
    return { { "MIDI learn", spec.name }, nullptr, [id = spec.id, start = spec.start, end = spec.end](MenuHarness& h) {
                 EXPECT_EQ(h.live().mapper().learningTarget().value_or(""), id);
                 // The value sent while learning only binds the controller and does not move the
                 // knob. The two ends are then both checked, since a knob deaf to the pedal could
                 // already rest at one of them but not at both.
                 h.live().handleMidi(midi({ 0xB0, 20, 64 }), false); // learns
                 h.live().handleMidi(midi({ 0xB0, 20, 127 }), false);
                 EXPECT_FLOAT_EQ(h.fixture.raw(id), end);
                 h.live().handleMidi(midi({ 0xB0, 20, 0 }), false);
                 EXPECT_FLOAT_EQ(h.fixture.raw(id), start);
             } };
}

MenuCase learnSwitch(const orv::ParameterSpec& spec, bool latching)
{
    const char* mode = latching ? "Latching (each press toggles)" : "Momentary (on while held)";
    return { { "MIDI learn", spec.name, mode }, nullptr, [id = spec.id, latching](MenuHarness& h) {
                 EXPECT_EQ(h.live().mapper().learningTarget().value_or(""), id);
                 // Binds the pedal and lets it go, leaving the switch as it was. The latching case
                 // then toggles to 1, which holds only for a switch that starts off. The release
                 // tells the modes apart: latching stays at 1, momentary falls back to 0.
                 press(h, 1.0); // learns
                 h.live().handleMidi(midi({ 0xB0, 20, 127 }), false);
                 EXPECT_EQ(h.fixture.raw(id), 1.0f);
                 h.live().handleMidi(midi({ 0xB0, 20, 0 }), false);
                 EXPECT_EQ(h.fixture.raw(id), latching ? 1.0f : 0.0f);
             } };
}

// Needs at least three presets, as the stepping cases read index 2; the caller asserts this first.
std::vector<MenuCase> everyItem(const std::vector<orv::PresetEntry>& presets)
{
    std::vector<MenuCase> cases;
    for (const auto& preset : presets)
        cases.push_back({ { "Presets", preset.name }, nullptr, [preset](MenuHarness& h) {
                             EXPECT_EQ(h.live().presetName(), preset.name);
                             orv::test::expectHoldsPreset(h.fixture.processor, preset.file);
                         } });
    // Starting from index 1 gives a neighbour on both sides, so next lands on 2 and previous on 0
    // without wrapping round.
    cases.push_back({ { "Presets", "Next preset" }, [](MenuHarness& h) { h.live().selectPreset(1); },
                      [presets](MenuHarness& h) { EXPECT_EQ(h.live().presetName(), presets[2].name); } });
    cases.push_back({ { "Presets", "Previous preset" }, [](MenuHarness& h) { h.live().selectPreset(1); },
                      [presets](MenuHarness& h) { EXPECT_EQ(h.live().presetName(), presets[0].name); } });
    cases.push_back({ { "Presets", "Save preset as..." }, nullptr, [](MenuHarness& h) { expectWindowCall(h, "askPresetName"); } });

    // Tapped from the menu four more times, half a second apart: 120 BPM.
    cases.push_back({ { "Tap tempo (T)" },
                      [](MenuHarness& h) {
                          // The clock moves on after each tap, so these fall at 100.0, 100.5,
                          // 101.0 and 101.5, and the case's own choice at 102.0. Five taps make
                          // four gaps of 0.5 s, and 60 / 0.5 = 120.
                          for (int k = 0; k < 4; ++k, h.now += 0.5)
                              h.choose({ "Tap tempo (T)" });
                      },
                      [](MenuHarness& h) { EXPECT_NEAR(h.live().tempo(), 120.0, 0.01); } });
    cases.push_back({ { "Set tempo..." }, nullptr, [](MenuHarness& h) { expectWindowCall(h, "askTempo"); } });

    // Each case starts from another input than the one it expects, so an item that did nothing
    // would fail: "Drum machine" starts on pedal-id and must end on drums-id.
    const auto clockFrom = [](const char* label, const char* before, const char* after) {
        return MenuCase { { "Tempo from MIDI clock", label }, [before](MenuHarness& h) { h.inbox.setClockInput(before); },
                          [after](MenuHarness& h) { EXPECT_EQ(h.inbox.getClockInput(), after); } };
    };
    cases.push_back(clockFrom("Any MIDI input", "-", ""));
    cases.push_back(clockFrom("None", "", "-"));
    // The label is the device's name, but the inbox is given its identifier.
    cases.push_back(clockFrom("Pedal board", "", "pedal-id"));
    cases.push_back(clockFrom("Drum machine", "pedal-id", "drums-id"));

    cases.push_back({ { "Tuner", "Tuner on (U)" }, nullptr, [](MenuHarness& h) {
                         EXPECT_TRUE(h.live().tuner().isOn());
                         EXPECT_TRUE(h.fixture.tunerTap.isMuting()) << "muted while tuning by default";
                     } });
    // The tuner is switched on first so that the tap is muting beforehand. Choosing the item must
    // then clear the setting and also lift the mute at once, while the tuner is running.
    cases.push_back({ { "Tuner", "Mute the output while tuning" }, [](MenuHarness& h) { h.live().toggleTuner(); },
                      [](MenuHarness& h) {
                          EXPECT_FALSE(h.live().tuner().mutes());
                          EXPECT_FALSE(h.fixture.tunerTap.isMuting());
                      } });
    cases.push_back({ { "Tuner", "Reference pitch (A4 = 440.0 Hz)..." }, nullptr,
                      [](MenuHarness& h) { expectWindowCall(h, "askTunerReference"); } });
    cases.push_back({ { "Stage view (S)" }, nullptr, [](MenuHarness& h) { EXPECT_TRUE(h.live().stageViewShown()); } });

    // Cases come from the parameter table itself, so a new parameter is covered without an edit
    // here: two cases for a switch, one per pedal mode, and one for anything else.
    for (const auto& spec : orv::kParameters)
        if (spec.kind == orv::ParameterKind::Bool)
        {
            cases.push_back(learnSwitch(spec, true));
            cases.push_back(learnSwitch(spec, false));
        }
        else
        {
            cases.push_back(learnKnob(spec));
        }
    // The app's actions, learned and then worked with the pedal.
    cases.push_back({ { "MIDI learn", "Tap tempo" }, nullptr, [](MenuHarness& h) {
                         // The first press, at 10.0, is the one that teaches. Those from 10.5 to
                         // 12.0 are still 0.5 s apart, which is 120 BPM.
                         for (int k = 0; k < 5; ++k)
                             press(h, 10.0 + 0.5 * k);
                         EXPECT_NEAR(h.live().tempo(), 120.0, 0.01);
                     } });
    cases.push_back({ { "MIDI learn", "Next preset" }, [](MenuHarness& h) { h.live().selectPreset(1); },
                      [presets](MenuHarness& h) {
                          // Teaching must not step as well: from preset 1 the two presses together
                          // move on by one, to index 2, and not by two.
                          press(h, 1.0); // learns
                          press(h, 2.0);
                          EXPECT_EQ(h.live().presetName(), presets[2].name);
                      } });
    cases.push_back({ { "MIDI learn", "Previous preset" }, [](MenuHarness& h) { h.live().selectPreset(1); },
                      [presets](MenuHarness& h) {
                          press(h, 1.0); // learns
                          press(h, 2.0);
                          EXPECT_EQ(h.live().presetName(), presets[0].name);
                      } });
    cases.push_back({ { "MIDI learn", "Tuner on/off" }, nullptr, [](MenuHarness& h) {
                         press(h, 1.0); // learns
                         // This sends the release too, so the tuner must stay on after the pedal
                         // is let go, and only the next press turns it off.
                         press(h, 2.0);
                         EXPECT_TRUE(h.live().tuner().isOn());
                         press(h, 3.0);
                         EXPECT_FALSE(h.live().tuner().isOn());
                     } });
    cases.push_back({ { "MIDI learn", "Stage view on/off" }, nullptr, [](MenuHarness& h) {
                         press(h, 1.0); // learns
                         press(h, 2.0);
                         EXPECT_TRUE(h.live().stageViewShown());
                         press(h, 3.0);
                         EXPECT_FALSE(h.live().stageViewShown());
                     } });
    // Learning has to be under way beforehand, or the item would not be in the menu to choose. The
    // press afterwards shows that a pedal no longer binds anything, beyond the target being gone.
    cases.push_back({ { "MIDI learn", "Stop learning" }, [](MenuHarness& h) { h.live().learn("mix", false); },
                      [](MenuHarness& h) {
                          EXPECT_FALSE(h.live().mapper().learningTarget().has_value());
                          press(h, 1.0);
                          EXPECT_TRUE(h.live().mapper().bindings().empty());
                      } });

    cases.push_back({ { "MIDI bindings..." }, nullptr, [](MenuHarness& h) { expectWindowCall(h, "showBindings"); } });
    cases.push_back({ { "Audio/MIDI Settings..." }, nullptr, [](MenuHarness& h) { expectWindowCall(h, "showAudioSettings"); } });
    cases.push_back({ { "Save current state..." }, nullptr, [](MenuHarness& h) { expectWindowCall(h, "saveState"); } });
    cases.push_back({ { "Load a saved state..." }, nullptr, [](MenuHarness& h) { expectWindowCall(h, "loadState"); } });
    cases.push_back({ { "Reset to default state" }, nullptr, [](MenuHarness& h) { expectWindowCall(h, "resetState"); } });
    return cases;
}

TEST(OptionsMenu, EveryItemDoesWhatItsLabelSays)
{
    MenuHarness listing;
    const auto presets = listing.live().presets().presets();
    ASSERT_GE(presets.size(), 3u);
    const auto cases = everyItem(presets);

    // The table and the menu name the same items: none untested, none gone.
    // ("Stop learning" is there only while the app is learning.)
    listing.live().learn("mix", false);
    // Counts rather than a set of paths, so an item listed twice in the menu but once in the table
    // is noticed too.
    std::map<juce::String, int> inMenu;
    orv::forEachItem(listing.build(), [&](const juce::StringArray& path, const orv::MenuEntry&) {
        ++inMenu[path.joinIntoString(" > ")];
    });
    std::map<juce::String, int> inTable;
    for (const auto& c : cases)
        ++inTable[c.path.joinIntoString(" > ")];
    EXPECT_EQ(inMenu, inTable);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.joinIntoString(" > ").toStdString());
        // A new app for each case, with no bindings, preset or tempo left from the last one. This
        // is what lets the cases share CC 20.
        MenuHarness h;
        if (c.before)
            c.before(h);
        h.choose(c.path);
        c.check(h);
    }
}

TEST(OptionsMenu, TicksShowTheCurrentPresetAndClockInput)
{
    MenuHarness h;
    const auto presets = h.live().presets().presets();
    ASSERT_GE(presets.size(), 2u);
    h.live().selectPreset(1);
    h.inbox.setClockInput("drums-id");
    const auto menu = h.build();
    juce::StringArray ticked;
    orv::forEachItem(menu, [&](const juce::StringArray& path, const orv::MenuEntry& item) {
        if (item.ticked)
            ticked.add(path.joinIntoString(" > "));
    });
    // The third tick was not set here: muting while tuning is on from the start. The list is
    // compared in menu order, so moving a submenu changes what is expected.
    EXPECT_EQ(ticked, juce::StringArray("Presets > " + presets[1].name, "Tempo from MIDI clock > Drum machine",
                                        "Tuner > Mute the output while tuning"));

    // The menu shown has the same items, in the same order.
    const auto popup = orv::toPopupMenu(menu);
    juce::StringArray shown;
    // The iterator does not enter submenus unless asked to, so this compares the top level only.
    // Separators are left out on both sides.
    for (juce::PopupMenu::MenuItemIterator it(popup); it.next();)
        if (! it.getItem().isSeparator)
            shown.add(it.getItem().text);
    juce::StringArray top;
    for (const auto& entry : menu)
        if (entry.kind != orv::MenuEntry::Kind::Separator)
            top.add(entry.label);
    EXPECT_EQ(shown, top);
}

TEST(OptionsMenu, AnEmptyPresetFolderSaysSo)
{
    MenuHarness h;
    // The same folder, which holds no presets, stands for both the factory and the user presets.
    // This second set of controls borrows the fixture's settings and tuner tap, so it has to be
    // destroyed before the harness, as the order of declaration ensures.
    orv::LiveControl bare(*h.fixture.settings, orv::PresetLibrary(h.fixture.userPresets, h.fixture.userPresets), h.fixture.tunerTap);
    orv::MidiInbox inbox;
    const auto menu = orv::buildOptionsMenu({ bare, inbox, {}, {} });
    const auto* none = orv::findEntry(menu, { "Presets", "No presets found" });
    ASSERT_NE(none, nullptr);
    // The placeholder is there to be read, and being disabled it cannot be chosen.
    EXPECT_FALSE(none->enabled);
    // Stepping with no presets does nothing rather than failing.
    orv::findEntry(menu, { "Presets", "Next preset" })->action();
    EXPECT_TRUE(bare.presetName().isEmpty());
}
} // namespace
