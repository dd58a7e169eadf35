#pragma once

#include "LiveControl.h"
#include "LiveViews.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
/** The standalone window's dialogs for playing live: the tempo and preset
    name questions, the list of MIDI bindings and the warnings. Each opens
    over the window that owns this and never blocks the message thread.
    Message thread only. */
class LiveDialogs
{
public:
    LiveDialogs(juce::Component& window, LiveControl& live);
    ~LiveDialogs();

    void askForPresetName();
    void askForTempo();
    void askForTunerReference();
    /** Not modal: the player can keep learning with the list open. */
    void showBindings();
    /** Shows the bindings as they are now, if the list is open. */
    void refresh();
    void warn(const juce::String& title, const juce::String& message);

private:
    using Answer = std::function<void(LiveDialogs&, const juce::String&)>;
    /** A one-line question; the answer goes to the function unless cancelled. */
    void askText(const juce::String& title, const juce::String& prompt, const juce::String& initial, Answer answered);
    void savePreset(const juce::String& name, bool overwrite);

    juce::Component& window;
    LiveControl& live;
    std::unique_ptr<juce::AlertWindow> textDialog;
    std::unique_ptr<juce::DialogWindow> bindingsWindow;
    MappingList* bindings = nullptr; // owned by bindingsWindow

    JUCE_DECLARE_WEAK_REFERENCEABLE(LiveDialogs)
};
} // namespace orv
