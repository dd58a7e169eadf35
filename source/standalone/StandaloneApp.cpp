// The standalone application: JUCE's standard wrapper (plug-in holder, window
// with its Options button, settings file), with two additions.
//
// The window fits the screen: on a screen too small for it the editor is drawn
// at a smaller scale, and the window always opens wholly on the screen,
// wherever it was left.
//
// The app can be played live (source/standalone/): it hands the processor a
// play head with the player's tempo (tapped, typed or from a MIDI clock), lets
// MIDI pedals drive the controls (MIDI learn in the Options menu) and offers
// the factory presets and the player's own. The title bar shows the preset and
// the tempo. The processor itself is the plug-in's, unchanged: it still takes
// no MIDI.

#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include "Parameters.h"
#include "editor/WindowFit.h"
#include "standalone/LiveControl.h"
#include "standalone/LiveViews.h"
#include "standalone/MidiInbox.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <optional>

namespace
{
double secondsNow()
{
    // The clock JUCE stamps incoming MIDI with.
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

juce::File factoryPresetFolder()
{
    return orv::PresetLibrary::factoryFolderFor(juce::File::getSpecialLocation(juce::File::currentExecutableFile),
                                                juce::File(ORVANTA_BUILD_PRESET_DIR));
}

/** JUCE's plug-in holder (devices, settings, the processor and its player)
    with the live controls around the processor. MIDI comes in on the input
    threads into the inbox; a timer on the message thread hands it to the live
    controls, which set parameters the way a host does. The audio thread reads
    nothing of this but the play head's tempo. */
class OrvantaHolder final : public juce::StandalonePluginHolder
{
public:
    static constexpr const char* kClockInputKey = "liveClockInput";

    explicit OrvantaHolder(juce::PropertySet& settingsToUse)
        : StandalonePluginHolder(&settingsToUse, false),
          live(settingsToUse, orv::PresetLibrary(factoryPresetFolder(), orv::PresetLibrary::defaultUserFolder()))
    {
        inbox.setClockInput(settingsToUse.getValue(kClockInputKey));
        connect();
        deviceManager.addMidiInputDeviceCallback({}, &inbox);
        poller.startTimerHz(50);
    }

    ~OrvantaHolder() override
    {
        poller.stopTimer();
        deviceManager.removeMidiInputDeviceCallback({}, &inbox);
        // No audio callback may run with a play head that is about to go.
        stopPlaying();
        live.attach(nullptr);
        if (settings != nullptr)
            settings->setValue(kClockInputKey, inbox.getClockInput());
    }

    // "Reset to default state" replaces the processor (with the audio stopped).
    void createPlugin() override
    {
        StandalonePluginHolder::createPlugin();
        connect();
        // A processor made after one was deleted starts from the defaults: no
        // preset's name belongs in the title any more.
        if (replacing)
            live.forgetPreset();
        replacing = false;
    }

    void deletePlugin() override
    {
        live.attach(nullptr);
        StandalonePluginHolder::deletePlugin();
        replacing = true;
    }

    orv::LiveControl live;
    orv::MidiInbox inbox;

private:
    void connect() { live.attach(processor.get()); }

    bool replacing = false; // between deletePlugin() and the next createPlugin()

    juce::TimedCallback poller { [this] {
        inbox.drain([this](const juce::MidiMessage& message, bool fromClockInput) { live.handleMidi(message, fromClockInput); });
        live.poll(secondsNow());
    } };
};

class OrvantaWindow final : public juce::StandaloneFilterWindow, private juce::KeyListener
{
public:
    OrvantaWindow(const juce::String& title, juce::Colour background, std::unique_ptr<OrvantaHolder> holder)
        : StandaloneFilterWindow(title, background, std::move(holder)),
          live(static_cast<OrvantaHolder&>(*pluginHolder).live),
          strip(live)
    {
        Component::addAndMakeVisible(strip);
        live.onChange = [this] {
            strip.refresh();
            if (mappings != nullptr)
                mappings->refresh();
        };
        live.onError = [](const juce::String& message) {
            juce::AlertWindow::showAsync(juce::MessageBoxOptions::makeOptionsOk(juce::MessageBoxIconType::WarningIcon,
                                                                                "Preset not loaded", message),
                                         nullptr);
        };
        addKeyListener(this);
        resized();

        // The wrapper has placed the window for the editor at full size; fit
        // it to the screen, then place it again for the size it now has.
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        if (displays.displays.isEmpty())
            return;

        const auto saved = savedPosition();
        const auto* display = saved ? displays.getDisplayForRect(getBounds().withPosition(*saved))
                                    : displays.getPrimaryDisplay();
        if (display == nullptr)
            return;

        fitInto(display->userArea);
        const auto area = display->userArea;
        const auto start = saved ? *saved
                                 : area.getCentre() - juce::Point<int>(getWidth() / 2, getHeight() / 2);
        setBounds(orv::placeInside(getBounds().withPosition(start), area));
    }

    ~OrvantaWindow() override
    {
        removeKeyListener(this);
        live.onChange = nullptr;
        live.onError = nullptr;
        mappingsWindow = nullptr;
        textDialog = nullptr;
    }

    void resized() override
    {
        StandaloneFilterWindow::resized();
        const auto bar = getTitleBarArea();
        int right = bar.getRight();
        for (auto* button : { getMinimiseButton(), getCloseButton() })
            if (button != nullptr && button->isVisible())
                right = juce::jmin(right, button->getX());
        const juce::Font font(juce::FontOptions(static_cast<float>(getTitleBarHeight()) * 0.65f, juce::Font::bold));
        const int titleWidth = juce::GlyphArrangement::getStringWidthInt(font, getName()) + 24;
        strip.placeIn(bar.withRight(right - 4), kStripLeft, titleWidth);
    }

    // The content grows or shrinks when the "Audio input is muted" bar comes
    // or goes; the editor's scale follows so that the window still fits.
    void childBoundsChanged(juce::Component* child) override
    {
        StandaloneFilterWindow::childBoundsChanged(child);
        if (child != nullptr && child == getContentComponent() && ! fitting)
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getBounds()))
            {
                fitInto(display->userArea);
                setBounds(orv::placeInside(getBounds(), display->userArea));
            }
    }

private:
    // Left of the strip: the Options button the wrapper places at 8 to 68.
    static constexpr int kStripLeft = 76;

    // Menu item IDs past the wrapper's own (1 to 4).
    enum MenuId
    {
        kNextPreset = 100,
        kPreviousPreset,
        kSavePresetAs,
        kShowBindings,
        kTapTempo,
        kSetTempo,
        kCancelLearn,
        kClockAll,
        kClockNone,
        kClockInputBase = 200,  // + the input's place in the device list
        kPresetBase = 1000,     // + the preset's place in the list
        kLearnBase = 3000,      // + 2 * table index (+ 1 for latching)
        kLearnActionBase = 2900 // + the action's place in kActions
    };

    static constexpr const char* kActions[] = { orv::LiveActionId::tapTempo, orv::LiveActionId::nextPreset,
                                                orv::LiveActionId::previousPreset };

    using StandaloneFilterWindow::keyPressed;
    // T taps the tempo, wherever the keyboard focus is in the window.
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override
    {
        if (key.getModifiers().isAnyModifierKeyDown() || juce::CharacterFunctions::toLowerCase(key.getTextCharacter()) != 't')
            return false;
        live.tap(secondsNow());
        return true;
    }

    // The Options button: the wrapper's items, and the live ones before them.
    void buttonClicked(juce::Button*) override
    {
        live.presets().rescan();
        juce::PopupMenu presets;
        const auto& list = live.presets().presets();
        for (size_t k = 0; k < list.size(); ++k)
        {
            if (k == 0 || list[k].factory != list[k - 1].factory)
                presets.addSectionHeader(list[k].factory ? "Factory" : "Yours");
            presets.addItem(kPresetBase + static_cast<int>(k), list[k].name, true, list[k].name == live.presetName());
        }
        if (list.empty())
            presets.addItem(-1, "No presets found", false);
        presets.addSeparator();
        presets.addItem(kNextPreset, "Next preset");
        presets.addItem(kPreviousPreset, "Previous preset");
        presets.addItem(kSavePresetAs, "Save preset as...");

        juce::PopupMenu learn;
        for (int k = 0; k < orv::kNumParameters; ++k)
        {
            const auto& spec = orv::kParameters[k];
            if (spec.kind == orv::ParameterKind::Bool)
            {
                juce::PopupMenu mode;
                mode.addItem(kLearnBase + 2 * k + 1, "Latching (each press toggles)");
                mode.addItem(kLearnBase + 2 * k, "Momentary (on while held)");
                learn.addSubMenu(spec.name, mode);
            }
            else
            {
                learn.addItem(kLearnBase + 2 * k, spec.name);
            }
        }
        learn.addSeparator();
        for (int k = 0; k < static_cast<int>(std::size(kActions)); ++k)
            learn.addItem(kLearnActionBase + k, orv::MappingList::targetName(kActions[k]));
        if (live.mapper().learningTarget())
        {
            learn.addSeparator();
            learn.addItem(kCancelLearn, "Stop learning");
        }

        juce::PopupMenu clock;
        const auto choice = static_cast<OrvantaHolder&>(*pluginHolder).inbox.getClockInput();
        clock.addItem(kClockAll, "Any MIDI input", true, choice.isEmpty());
        clock.addItem(kClockNone, "None", true, choice == "-");
        clockInputs = juce::MidiInput::getAvailableDevices();
        for (int k = 0; k < clockInputs.size(); ++k)
            clock.addItem(kClockInputBase + k, clockInputs[k].name, true, choice == clockInputs[k].identifier);

        juce::PopupMenu m;
        m.addSubMenu("Presets", presets);
        m.addItem(kTapTempo, "Tap tempo (T)");
        m.addItem(kSetTempo, "Set tempo...");
        m.addSubMenu("Tempo from MIDI clock", clock);
        m.addSubMenu("MIDI learn", learn);
        m.addItem(kShowBindings, "MIDI bindings...");
        m.addSeparator();
        m.addItem(1, TRANS("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem(2, TRANS("Save current state..."));
        m.addItem(3, TRANS("Load a saved state..."));
        m.addSeparator();
        m.addItem(4, TRANS("Reset to default state"));

        // Under the Options button rather than at the mouse, so that the
        // pointer does not land on (and open) the first submenu.
        const auto button = localAreaToGlobal(juce::Rectangle<int>(8, 6, 60, getTitleBarHeight() - 8));
        m.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(button), [safe = juce::Component::SafePointer<OrvantaWindow>(this)](int result) {
            if (safe != nullptr && result != 0)
                safe->chosen(result);
        });
    }

    void chosen(int result)
    {
        auto& inbox = static_cast<OrvantaHolder&>(*pluginHolder).inbox;
        if (result >= kLearnBase)
        {
            const int index = (result - kLearnBase) / 2;
            if (index < orv::kNumParameters)
                live.learn(orv::kParameters[index].id, (result - kLearnBase) % 2 == 1);
        }
        else if (result >= kPresetBase)
            live.selectPreset(result - kPresetBase);
        else if (result >= kLearnActionBase)
            live.learn(kActions[result - kLearnActionBase], false);
        else if (result >= kClockInputBase)
        {
            if (result - kClockInputBase < clockInputs.size())
                inbox.setClockInput(clockInputs[result - kClockInputBase].identifier);
        }
        else
            switch (result)
            {
                case kNextPreset: live.stepPreset(1); break;
                case kPreviousPreset: live.stepPreset(-1); break;
                case kSavePresetAs: askForPresetName(); break;
                case kShowBindings: showBindings(); break;
                case kTapTempo: live.tap(secondsNow()); break;
                case kSetTempo: askForTempo(); break;
                case kCancelLearn: live.mapper().cancelLearn(); strip.refresh(); break;
                case kClockAll: inbox.setClockInput({}); break;
                case kClockNone: inbox.setClockInput("-"); break;
                default: handleMenuResult(result); break;
            }
    }

    // A one-line question; the answer goes to the function unless cancelled.
    void askText(const juce::String& title, const juce::String& prompt, const juce::String& initial,
                 std::function<void(OrvantaWindow&, const juce::String&)> answered)
    {
        textDialog = std::make_unique<juce::AlertWindow>(title, prompt, juce::MessageBoxIconType::NoIcon, this);
        textDialog->addTextEditor("text", initial);
        textDialog->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
        textDialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        textDialog->enterModalState(true, juce::ModalCallbackFunction::create(
            [safe = juce::Component::SafePointer<OrvantaWindow>(this), answered](int button) {
                if (safe == nullptr || safe->textDialog == nullptr)
                    return;
                const auto text = safe->textDialog->getTextEditorContents("text");
                safe->textDialog = nullptr; // the manager is done with it once it calls back
                // The keyboard back to the window (T taps), with or without a
                // window manager to hand it over.
                safe->toFront(true);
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

    void askForPresetName()
    {
        askText("Save preset as", "The preset's name:", live.presetName(),
                [](OrvantaWindow& window, const juce::String& name) { window.savePreset(name, false); });
    }

    void askForTempo()
    {
        askText("Tempo", "Beats per minute (20 to 999):", juce::String(live.tempo(), 1),
                [](OrvantaWindow& window, const juce::String& typed) {
                    if (! orv::LiveStrip::applyTypedTempo(window.live, typed))
                        juce::AlertWindow::showAsync(juce::MessageBoxOptions::makeOptionsOk(
                                                         juce::MessageBoxIconType::WarningIcon, "Tempo not changed",
                                                         "\"" + typed + "\" is not a tempo from 20 to 999 BPM.", {}, &window),
                                                     nullptr);
                });
    }

    void savePreset(const juce::String& name, bool overwrite)
    {
        const auto saved = live.savePreset(name, overwrite);
        if (saved.wasOk())
            return;
        const auto file = live.presets().userFileFor(name);
        if (! overwrite && file.existsAsFile())
        {
            const auto options = juce::MessageBoxOptions::makeOptionsOkCancel(
                juce::MessageBoxIconType::QuestionIcon, "Save preset as",
                "A preset named \"" + file.getFileNameWithoutExtension() + "\" exists already. Replace it?", "Replace", "Cancel", this);
            juce::AlertWindow::showAsync(options, [safe = juce::Component::SafePointer<OrvantaWindow>(this), name](int button) {
                if (safe != nullptr && button == 1)
                    safe->savePreset(name, true);
            });
            return;
        }
        juce::AlertWindow::showAsync(juce::MessageBoxOptions::makeOptionsOk(juce::MessageBoxIconType::WarningIcon,
                                                                            "Preset not saved", saved.getErrorMessage(), {}, this),
                                     nullptr);
    }

    // Not modal: the player can keep learning with the list open.
    void showBindings()
    {
        if (mappingsWindow == nullptr)
        {
            auto list = std::make_unique<orv::MappingList>(live);
            mappings = list.get();
            juce::DialogWindow::LaunchOptions options;
            options.dialogTitle = "MIDI bindings";
            options.content.setOwned(list.release());
            options.componentToCentreAround = this;
            options.dialogBackgroundColour = getBackgroundColour();
            options.escapeKeyTriggersCloseButton = true;
            options.resizable = false;
            mappingsWindow.reset(options.create());
        }
        mappings->refresh();
        mappingsWindow->setVisible(true);
        mappingsWindow->toFront(true);
    }

    std::optional<juce::Point<int>> savedPosition() const
    {
        // Same keys and the same "not saved" marker as the wrapper uses.
        constexpr int notSaved = -100;
        if (auto* props = pluginHolder->settings.get())
        {
            const int x = props->getIntValue("windowX", notSaved);
            const int y = props->getIntValue("windowY", notSaved);
            if (x != notSaved && y != notSaved)
                return juce::Point<int> { x, y };
        }
        return std::nullopt;
    }

    // Scales the editor so that the whole window (title bar, borders, notice
    // bar and editor) fits inside the area. The editor's layout stays at its
    // logical size; JUCE draws it through the same transform a plug-in host's
    // scale factor uses.
    void fitInto(juce::Rectangle<int> area)
    {
        auto* processor = getAudioProcessor();
        auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;
        if (editor == nullptr)
            return;

        const juce::ScopedValueSetter<bool> guard(fitting, true);
        // What surrounds the editor is measured rather than assumed: it
        // depends on the look and feel, the platform and the notice bar.
        const auto shown = editor->getBoundsInParent();
        const juce::Point<int> chrome { getWidth() - shown.getWidth(), getHeight() - shown.getHeight() };
        const float fitted = orv::scaleToFit(editor->getLocalBounds(), chrome, area);
        // The editor's transform is nothing but this scale (or none, for an
        // editor the wrapper has just created).
        if (! juce::exactlyEqual(fitted, editor->getTransform().mat00))
            editor->setScaleFactor(fitted);
    }

    // Set while the window itself rescales the editor, whose resizing calls
    // back into childBoundsChanged.
    bool fitting = false;

    orv::LiveControl& live;
    orv::LiveStrip strip;
    juce::Array<juce::MidiDeviceInfo> clockInputs; // as the menu listed them
    std::unique_ptr<juce::AlertWindow> textDialog;
    std::unique_ptr<juce::DialogWindow> mappingsWindow;
    orv::MappingList* mappings = nullptr;
};

class OrvantaApp final : public juce::JUCEApplication
{
public:
    OrvantaApp()
    {
        // The wrapper's own settings file: ~/.config/Orvanta.settings on Linux.
        juce::PropertiesFile::Options options;
        options.applicationName = juce::CharPointer_UTF8(JucePlugin_Name);
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8(JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            // No screen to show a window on: play without one.
            pluginHolder = createPluginHolder();
            return;
        }
        mainWindow = std::make_unique<OrvantaWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            createPluginHolder());
        mainWindow->setVisible(true);
    }

    void shutdown() override
    {
        pluginHolder = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // A dialog was open: give it time to close, then ask again.
            juce::Timer::callAfterDelay(100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    std::unique_ptr<OrvantaHolder> createPluginHolder()
    {
        return std::make_unique<OrvantaHolder>(*appProperties.getUserSettings());
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<OrvantaWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
};
} // namespace

START_JUCE_APPLICATION(OrvantaApp)

#endif
