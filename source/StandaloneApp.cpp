// The standalone application: JUCE's standard wrapper (plug-in holder, window
// with its Options button, settings file), with one change to the window. On a
// screen too small for it the editor is drawn at a smaller scale, and the
// window always opens wholly on the screen, wherever it was left.

#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include "WindowFit.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <optional>

namespace
{
class OrvantaWindow final : public juce::StandaloneFilterWindow
{
public:
    OrvantaWindow(const juce::String& title, juce::Colour background,
                  std::unique_ptr<juce::StandalonePluginHolder> holder)
        : StandaloneFilterWindow(title, background, std::move(holder))
    {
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
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return std::make_unique<juce::StandalonePluginHolder>(appProperties.getUserSettings(), false);
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<OrvantaWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
};
} // namespace

START_JUCE_APPLICATION(OrvantaApp)

#endif
