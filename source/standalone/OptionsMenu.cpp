/*
 * Assembles the Options menu as plain entries whose actions call back into the live control, the
 * MIDI inbox or the window. Each helper builds one submenu, and buildOptionsMenu() joins them in
 * display order. Ticks and labels are read once, while the menu is built, whereas actions run
 * later, so they capture the long-lived objects by reference and copy small values such as indices
 * and identifiers. A changed state shows only in a newly built menu.
 */
#include "OptionsMenu.h"

#include "Parameters.h"

namespace orv
{
namespace
{
Menu presetsMenu(LiveControl& live)
{
    Menu menu;
    // Must come before the list is read, as the indices captured below are positions in the list
    // this scan makes.
    live.presets().rescan();
    const auto& list = live.presets().presets();
    for (size_t k = 0; k < list.size(); ++k)
    {
        // A header goes in where the factory flag differs from the entry before. This gives one
        // header per group because the library lists factory presets first and the user's after
        // them.
        if (k == 0 || list[k].factory != list[k - 1].factory)
            menu.push_back(MenuEntry::header(list[k].factory ? "Factory" : "Yours"));
        const int index = static_cast<int>(k);
        menu.push_back(MenuEntry::item(list[k].name, [&live, index] { live.selectPreset(index); }, list[k].name == live.presetName()));
    }
    if (list.empty())
        menu.push_back(MenuEntry::note("No presets found"));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::item("Next preset", [&live] { live.stepPreset(1); }));
    menu.push_back(MenuEntry::item("Previous preset", [&live] { live.stepPreset(-1); }));
    return menu;
}

Menu clockMenu(const OptionsMenuTargets& targets)
{
    // A lambda that captures this reference by reference binds to the inbox itself, not to the
    // local name, so the actions stay valid after this function returns.
    auto& inbox = targets.inbox;
    const auto choice = inbox.getClockInput();
    Menu menu { MenuEntry::item("Any MIDI input", [&inbox] { inbox.setClockInput({}); }, choice.isEmpty()),
                MenuEntry::item("None", [&inbox] { inbox.setClockInput(MidiInbox::kNoClockInput); }, choice == MidiInbox::kNoClockInput) };
    for (const auto& input : targets.clockInputs)
        menu.push_back(MenuEntry::item(input.name, [&inbox, id = input.identifier] { inbox.setClockInput(id); },
                                       choice == input.identifier));
    return menu;
}

Menu tunerMenu(LiveControl& live, const WindowActions& window)
{
    auto& tuner = live.tuner();
    return { MenuEntry::item("Tuner on (U)", [&live] { live.toggleTuner(); }, tuner.isOn()),
             MenuEntry::item("Mute the output while tuning", [&live] { live.setTunerMutes(! live.tuner().mutes()); }, tuner.mutes()),
             MenuEntry::item("Reference pitch (A4 = " + juce::String(tuner.reference(), 1) + " Hz)...", window.askTunerReference) };
}

Menu learnMenu(LiveControl& live)
{
    Menu menu;
    for (const auto& spec : kParameters)
    {
        const juce::String id = spec.id;
        // Only on/off parameters offer a choice of mode. For the others the mapper follows the
        // controller's value and never looks at the latching flag, so false is just a filler.
        if (spec.kind == ParameterKind::Bool)
            menu.push_back(MenuEntry::submenu(spec.name, {
                MenuEntry::item("Latching (each press toggles)", [&live, id] { live.learn(id, true); }),
                MenuEntry::item("Momentary (on while held)", [&live, id] { live.learn(id, false); }),
            }));
        else
            menu.push_back(MenuEntry::item(spec.name, [&live, id] { live.learn(id, false); }));
    }
    menu.push_back(MenuEntry::separator());
    for (const auto& action : kLiveActions)
        menu.push_back(MenuEntry::item(action.name, [&live, id = juce::String(action.id)] { live.learn(id, false); }));
    // The item to stop exists only if a learn was pending when the menu was built.
    if (live.mapper().learningTarget())
    {
        menu.push_back(MenuEntry::separator());
        menu.push_back(MenuEntry::item("Stop learning", [&live] { live.cancelLearn(); }));
    }
    return menu;
}
} // namespace

Menu buildOptionsMenu(const OptionsMenuTargets& targets)
{
    auto& live = targets.live;
    const auto& window = targets.window;
    auto presets = presetsMenu(live);
    // Added here since presetsMenu() is not given the window's actions.
    presets.push_back(MenuEntry::item("Save preset as...", window.askPresetName));
    // Window functions are copied into their entries, so `targets` itself need not outlive the
    // menu, though the live control and the inbox must. One left empty gives an item that
    // toPopupMenu() greys out.
    return {
        MenuEntry::submenu("Presets", std::move(presets)),
        MenuEntry::item("Tap tempo (T)", [&live, now = targets.now] { live.tap(now()); }),
        MenuEntry::item("Set tempo...", window.askTempo),
        MenuEntry::submenu("Tempo from MIDI clock", clockMenu(targets)),
        MenuEntry::submenu("Tuner", tunerMenu(live, window)),
        MenuEntry::item("Stage view (S)", [&live] { live.toggleStageView(); }, live.stageViewShown()),
        MenuEntry::submenu("MIDI learn", learnMenu(live)),
        MenuEntry::item("MIDI bindings...", window.showBindings),
        MenuEntry::separator(),
        MenuEntry::item(TRANS("Audio/MIDI Settings..."), window.showAudioSettings),
        MenuEntry::separator(),
        MenuEntry::item(TRANS("Save current state..."), window.saveState),
        MenuEntry::item(TRANS("Load a saved state..."), window.loadState),
        MenuEntry::separator(),
        MenuEntry::item(TRANS("Reset to default state"), window.resetState),
    };
}
} // namespace orv
