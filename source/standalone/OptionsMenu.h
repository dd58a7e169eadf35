#pragma once

#include "LiveControl.h"
#include "Menu.h"
#include "MidiInbox.h"

#include <functional>

namespace orv
{
/** What the Options menu asks of the window around it: its dialogs and the
    wrapper's own four items. */
struct WindowActions
{
    std::function<void()> askPresetName;
    std::function<void()> askTempo;
    std::function<void()> askTunerReference;
    std::function<void()> showBindings;
    std::function<void()> showAudioSettings;
    std::function<void()> saveState;
    std::function<void()> loadState;
    std::function<void()> resetState;
};

/** Everything the Options menu acts on. The references must outlive the menu
    built from it (the app builds one each time the button is pressed). */
struct OptionsMenuTargets
{
    LiveControl& live;
    MidiInbox& inbox;
    /** The MIDI inputs the clock may come from, as the menu lists them. */
    juce::Array<juce::MidiDeviceInfo> clockInputs;
    WindowActions window;
    /** The time of a tap chosen from the menu. */
    std::function<double()> now = secondsNow;
};

/** The Options menu: presets, tempo, MIDI clock, MIDI learn, the bindings,
    then the wrapper's items. Rescans the preset folders first, so that the
    list is as the player's folder is now. */
Menu buildOptionsMenu(const OptionsMenuTargets& targets);
} // namespace orv
