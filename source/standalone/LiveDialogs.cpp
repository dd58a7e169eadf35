/*
 * Asks the player's questions in asynchronous boxes and passes the answers to LiveControl.
 * askText() opens the one text box and, on OK, hands the typed text to an Answer function, which
 * applies it or opens a warning. Callbacks run after the opening call has returned, so they hold a
 * weak reference and do nothing once this object is gone. The bindings window is built on first
 * use and then kept.
 */
#include "LiveDialogs.h"

namespace orv
{
LiveDialogs::LiveDialogs(juce::Component& windowToUse, LiveControl& liveToUse) : window(windowToUse), live(liveToUse) {}

LiveDialogs::~LiveDialogs()
{
    bindingsWindow = nullptr;
    textDialog = nullptr;
}

void LiveDialogs::warn(const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync(juce::MessageBoxOptions::makeOptionsOk(juce::MessageBoxIconType::WarningIcon, title,
                                                                        message, {}, &window),
                                 nullptr);
}

void LiveDialogs::askText(const juce::String& title, const juce::String& prompt, const juce::String& initial, Answer answered)
{
    textDialog = std::make_unique<juce::AlertWindow>(title, prompt, juce::MessageBoxIconType::NoIcon, &window);
    textDialog->addTextEditor("text", initial);
    textDialog->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    textDialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    textDialog->enterModalState(true, juce::ModalCallbackFunction::create(
        [safe = juce::WeakReference<LiveDialogs>(this), answered](int button) {
            if (safe == nullptr || safe->textDialog == nullptr)
                return;
            // The text is copied out before the box is deleted. The answer runs last because it
            // may open another box.
            const auto text = safe->textDialog->getTextEditorContents("text");
            safe->textDialog = nullptr; // the manager is done with it once it calls back
            // The keyboard back to the window (T taps), with or without a
            // window manager to hand it over.
            safe->window.toFront(true);
            if (button == 1)
                answered(*safe, text);
        }));
    // Typing goes straight into the field, replacing what it shows.
    if (auto* editor = textDialog->getTextEditor("text"))
    {
        editor->grabKeyboardFocus();
        editor->selectAll();
    }
}

void LiveDialogs::askForPresetName()
{
    // The first attempt never overwrites; savePreset() asks before it replaces a file.
    askText("Save preset as", "The preset's name:", live.presetName(),
            [](LiveDialogs& dialogs, const juce::String& name) { dialogs.savePreset(name, false); });
}

void LiveDialogs::askForTempo()
{
    askText("Tempo", "Beats per minute (" + tempoRangeText() + "):", juce::String(live.tempo(), 1),
            [](LiveDialogs& dialogs, const juce::String& typed) {
                if (! LiveStrip::applyTypedTempo(dialogs.live, typed))
                    dialogs.warn("Tempo not changed", "\"" + typed + "\" is not a tempo from " + tempoRangeText() + " BPM.");
            });
}

void LiveDialogs::askForTunerReference()
{
    askText("Tuner", "The pitch of A4 in Hz (415 to 466):", juce::String(live.tuner().reference(), 1),
            [](LiveDialogs& dialogs, const juce::String& typed) {
                // The form of the number is checked here and its range by setTunerReference(), so
                // "442 hz" passes as 442 while "abc" stops before the tuner is touched.
                const auto hz = readTypedNumber(typed, "hz");
                if (! hz || ! dialogs.live.setTunerReference(*hz))
                    dialogs.warn("Reference not changed", "\"" + typed + "\" is not a pitch from 415 to 466 Hz.");
            });
}

void LiveDialogs::savePreset(const juce::String& name, bool overwrite)
{
    const auto saved = live.savePreset(name, overwrite);
    if (saved.wasOk())
        return;
    const auto file = live.presets().userFileFor(name);
    // The file is looked at only after a save has failed. Replace comes back with overwrite set,
    // so a second failure skips this question and goes to the warning below.
    if (! overwrite && file.existsAsFile())
    {
        const auto options = juce::MessageBoxOptions::makeOptionsOkCancel(
            juce::MessageBoxIconType::QuestionIcon, "Save preset as",
            "A preset named \"" + file.getFileNameWithoutExtension() + "\" exists already. Replace it?", "Replace", "Cancel", &window);
        juce::AlertWindow::showAsync(options, [safe = juce::WeakReference<LiveDialogs>(this), name](int button) {
            if (safe != nullptr && button == 1)
                safe->savePreset(name, true);
        });
        return;
    }
    warn("Preset not saved", saved.getErrorMessage());
}

void LiveDialogs::showBindings()
{
    if (bindingsWindow == nullptr)
    {
        auto list = std::make_unique<MappingList>(live);
        // The raw pointer is kept because release() gives the list to the window. It stays valid
        // as long as bindingsWindow does.
        bindings = list.get();
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "MIDI bindings";
        options.content.setOwned(list.release());
        options.componentToCentreAround = &window;
        options.dialogBackgroundColour = window.findColour(juce::ResizableWindow::backgroundColourId);
        options.escapeKeyTriggersCloseButton = true;
        options.resizable = false;
        bindingsWindow.reset(options.create());
    }
    // The window may have been hidden since its last use, so the list is brought up to date before
    // it shows.
    bindings->refresh();
    bindingsWindow->setVisible(true);
    bindingsWindow->toFront(true);
}

void LiveDialogs::refresh()
{
    // The pointer stays set while the window is hidden, so a hidden list is refreshed too.
    if (bindings != nullptr)
        bindings->refresh();
}
} // namespace orv
