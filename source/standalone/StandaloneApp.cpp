// The standalone application: JUCE's standard wrapper (plug-in holder, window
// with its Options button, settings file), with these additions.
//
// No settings file can stop the app: one that JUCE's parser could not take,
// or that is no settings file at all, is moved aside before anything reads it,
// and the app starts from its defaults and says so (SettingsRescue.h).
//
// The window fits the screen: on a screen too small for it the editor is drawn
// at a smaller scale, and the window always opens wholly on the screen,
// wherever it was left.
//
// The app can be played live (source/standalone/): it hands the processor a
// play head with the player's tempo (tapped, typed or from a MIDI clock), lets
// MIDI pedals drive the controls (MIDI learn in the Options menu) and offers
// the factory presets and the player's own. The title bar shows the preset and
// the tempo. A tuner listens to the input (and mutes the output meanwhile), and
// a stage view shows the preset, tempo and tuner large. The processor itself is
// the plug-in's, unchanged: it still takes no MIDI.

#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include "Parameters.h"
#include "standalone/LiveControl.h"
#include "standalone/LiveDialogs.h"
#include "standalone/LiveViews.h"
#include "standalone/MidiInbox.h"
#include "standalone/OptionsMenu.h"
#include "standalone/SettingsRescue.h"
#include "standalone/StageViews.h"
#include "standalone/WindowFitting.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>


namespace
{
juce::File factoryPresetFolder()
{
    return orv::PresetLibrary::factoryFolderFor(juce::File::getSpecialLocation(juce::File::currentExecutableFile),
                                                juce::File(ORVANTA_BUILD_PRESET_DIR));
}

/** The tuner's tap, in a base class of the holder declared before JUCE's
    holder: it is made before the holder opens the audio device and goes only
    after the holder has closed it, so every audio callback finds it. */
struct TunerTapOwner
{
    orv::TunerTap tunerTap;
};

/** JUCE's plug-in holder (devices, settings, the processor and its player)
    with the live controls around the processor. MIDI comes in on the input
    threads into the inbox; a timer on the message thread hands it to the live
    controls, which set parameters the way a host does. The audio thread reads
    nothing of this but the play head's tempo, and passes through the tuner's
    tap on its way to the processor. */
class OrvantaHolder final : private TunerTapOwner, public juce::StandalonePluginHolder
{
public:
    static constexpr const char* kClockInputKey = "liveClockInput";

    explicit OrvantaHolder(juce::PropertySet& settingsToUse)
        : StandalonePluginHolder(&settingsToUse, false),
          live(settingsToUse, orv::PresetLibrary(factoryPresetFolder(), orv::PresetLibrary::defaultUserFolder()), tunerTap)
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

    // The device's callback, with the tuner around the wrapper's player. The
    // player is called as the wrapper calls it: with "Audio input is muted"
    // on, the processor hears silence (the tuner still hears the guitar).
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                          int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        tunerTap.run(inputs, numInputs, outputs, numOutputs, numSamples, [&] {
            const bool inputMuted = muteInput.load();
            if (inputMuted)
                emptyBuffer.clear();
            player.audioDeviceIOCallbackWithContext(inputMuted ? emptyBuffer.getArrayOfReadPointers() : inputs, numInputs,
                                                    outputs, numOutputs, numSamples, context);
        });
    }

    bool replacing = false; // between deletePlugin() and the next createPlugin()

    juce::TimedCallback poller { [this] {
        inbox.drain([this](const juce::MidiMessage& message, bool fromClockInput) { live.handleMidi(message, fromClockInput); });
        if (auto* device = deviceManager.getCurrentAudioDevice())
            tunerTap.setSampleRate(device->getCurrentSampleRate());
        live.poll(orv::secondsNow());
    } };
};

/** The wrapper's window with the live strip in its title bar. What it shows
    and does is in parts of their own: the Options menu (OptionsMenu), the
    dialogs (LiveDialogs) and the fitting to the screen (WindowFitting). */
class OrvantaWindow final : public juce::StandaloneFilterWindow, private juce::KeyListener
{
public:
    OrvantaWindow(const juce::String& title, juce::Colour background, std::unique_ptr<OrvantaHolder> holderToUse)
        : StandaloneFilterWindow(title, background, std::move(holderToUse)),
          live(holder().live),
          strip(live),
          tunerOverlay(live.tuner()),
          stage(live),
          dialogs(*this, live),
          fitting(*this, [this]() -> juce::AudioProcessorEditor* {
              auto* processor = getAudioProcessor();
              return processor != nullptr ? processor->getActiveEditor() : nullptr;
          })
    {
        Component::addAndMakeVisible(strip);
        Component::addChildComponent(stage);
        Component::addChildComponent(tunerOverlay);
        live.onChange = [this] {
            strip.refresh();
            dialogs.refresh();
            showViews();
        };
        live.onError = [this](const juce::String& message) { dialogs.warn("Preset not loaded", message); };
        addKeyListener(this);
        resized();
        fitting.fitAtOpening(orv::WindowFitting::savedPosition(pluginHolder->settings.get()));
    }

    ~OrvantaWindow() override
    {
        removeKeyListener(this);
        live.onChange = nullptr;
        live.onError = nullptr;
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
        placeViews();
    }

    /** A message for the player, shown over the window. */
    void tell(const juce::String& title, const juce::String& message) { dialogs.warn(title, message); }

    void childBoundsChanged(juce::Component* child) override
    {
        StandaloneFilterWindow::childBoundsChanged(child);
        if (child != nullptr && child == getContentComponent())
        {
            fitting.contentChanged();
            placeViews();
        }
    }

private:
    // Left of the strip: the Options button the wrapper places at 8 to 68.
    static constexpr int kStripLeft = 76;

    OrvantaHolder& holder() { return static_cast<OrvantaHolder&>(*pluginHolder); }

    // The stage view covers the editor, which stays as it is underneath;
    // the tuner shows over the editor, or in the stage view.
    void showViews()
    {
        const bool onStage = live.stageViewShown();
        stage.setVisible(onStage);
        stage.refresh();
        tunerOverlay.setVisible(live.tuner().isOn() && ! onStage);
        tunerOverlay.repaint();
    }

    void placeViews()
    {
        const auto* content = getContentComponent();
        if (content == nullptr)
            return;
        const auto area = content->getBounds();
        stage.setBounds(area);
        tunerOverlay.setBounds(area.withSizeKeepingCentre(area.getWidth() * 3 / 5, area.getHeight() * 3 / 10));
    }

    using StandaloneFilterWindow::keyPressed;
    // Wherever the keyboard focus is in the window: T taps the tempo, U
    // switches the tuner, S the stage view.
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override
    {
        if (key.getModifiers().isAnyModifierKeyDown())
            return false;
        switch (juce::CharacterFunctions::toLowerCase(key.getTextCharacter()))
        {
            case 't': live.tap(orv::secondsNow()); return true;
            case 'u': live.toggleTuner(); return true;
            case 's': live.toggleStageView(); return true;
            default: return false;
        }
    }

    // The Options button: the live items, then the wrapper's own.
    void buttonClicked(juce::Button*) override
    {
        // The menu's actions run after it has closed; the window may be gone.
        const auto onWindow = [safe = juce::Component::SafePointer<OrvantaWindow>(this)](std::function<void(OrvantaWindow&)> act) {
            return [safe, act] {
                if (safe != nullptr)
                    act(*safe);
            };
        };
        orv::WindowActions window;
        window.askPresetName = onWindow([](OrvantaWindow& w) { w.dialogs.askForPresetName(); });
        window.askTempo = onWindow([](OrvantaWindow& w) { w.dialogs.askForTempo(); });
        window.askTunerReference = onWindow([](OrvantaWindow& w) { w.dialogs.askForTunerReference(); });
        window.showBindings = onWindow([](OrvantaWindow& w) { w.dialogs.showBindings(); });
        window.showAudioSettings = onWindow([](OrvantaWindow& w) { w.pluginHolder->showAudioSettingsDialog(); });
        window.saveState = onWindow([](OrvantaWindow& w) { w.pluginHolder->askUserToSaveState(); });
        window.loadState = onWindow([](OrvantaWindow& w) { w.pluginHolder->askUserToLoadState(); });
        window.resetState = onWindow([](OrvantaWindow& w) { w.resetToDefaultState(); });
        const auto menu = orv::buildOptionsMenu({ live, holder().inbox, juce::MidiInput::getAvailableDevices(), window });

        // Under the Options button rather than at the mouse, so that the
        // pointer does not land on (and open) the first submenu.
        const auto button = localAreaToGlobal(juce::Rectangle<int>(8, 6, 60, getTitleBarHeight() - 8));
        orv::toPopupMenu(menu).showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(button));
    }

    orv::LiveControl& live;
    orv::LiveStrip strip;
    orv::TunerView tunerOverlay;
    orv::StageView stage;
    orv::LiveDialogs dialogs;
    orv::WindowFitting fitting;
};

class OrvantaApp final : public juce::JUCEApplication
{
public:
    OrvantaApp()
    {
        // The wrapper's own settings file: ~/.config/Orvanta.settings on Linux.
        settingsOptions.applicationName = juce::CharPointer_UTF8(JucePlugin_Name);
        settingsOptions.filenameSuffix = ".settings";
        settingsOptions.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        settingsOptions.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters(settingsOptions);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8(JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // Before anything reads the settings: a file that would stop the app
        // (or lose the player's settings on the next save) is moved aside.
        const auto settingsFile = settingsOptions.getDefaultFile();
        const auto rescue = orv::rescueSettings(settingsFile);

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            // No screen to show a window on: play without one.
            if (rescue)
                std::cerr << rescue->message(settingsFile) << std::endl;
            pluginHolder = createPluginHolder(rescue);
            return;
        }
        mainWindow = std::make_unique<OrvantaWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            createPluginHolder(rescue));
        mainWindow->setVisible(true);
        if (rescue)
            mainWindow->tell("Settings reset", rescue->message(settingsFile));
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
    std::unique_ptr<OrvantaHolder> createPluginHolder(const std::optional<orv::SettingsRescue>& rescue)
    {
        // A damaged file that could not be moved aside is never read: the
        // app plays from settings it keeps in memory only.
        if (rescue && ! rescue->moved())
            return std::make_unique<OrvantaHolder>(unsavedSettings);
        return std::make_unique<OrvantaHolder>(*appProperties.getUserSettings());
    }

    juce::PropertiesFile::Options settingsOptions;
    juce::ApplicationProperties appProperties;
    juce::PropertySet unsavedSettings;
    std::unique_ptr<OrvantaWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
};
} // namespace

START_JUCE_APPLICATION(OrvantaApp)

#endif
