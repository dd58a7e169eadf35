// The LV2 UI: the editor's panel embedded in the host's window (ui:X11UI).
//
// The UI runs apart from the instance that plays: a host may put the two in
// different threads or, in principle, processes, and talks to the UI only
// through port writes (UI to host) and port events (host to UI). So the UI
// keeps a parameter model of its own, parameter objects made from the table
// that belong to no processor (orv::DetachedParameters): the editor's panel
// attaches its controls to them, and every change the user makes becomes a
// port write. A port the host changes (automation, its generic controls, a
// preset) arrives as a port event and is set on the model, which moves the
// knob without going back to the host.
//
// The landscape and the level bar draw a display state. With the
// instance-access feature (Ardour and jalv offer it) that is the DSP
// instance's processor's; without it one of the UI's own that never changes:
// the sky, the stars and the ground keep moving, with no hills and an empty
// level bar.
//
// JUCE's messages (timers, repaints, X events) are dispatched from the
// host's idle callback, on the host's UI thread: no second message thread.
// Every UI instance holds a reference to JUCE's GUI setup, so several
// instances coexist and the last one closed shuts it down.

#include "Lv2Ports.h"
#include "Lv2Plugin.h"

#include "editor/MessagePump.h"
#include "editor/PluginEditor.h"
#include "editor/WindowFit.h"
#include "processor/PluginProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace orv::lv2
{
namespace
{
constexpr const char* kUiUri = ORVANTA_LV2_URI "#ui";

/** The data of the host's feature with this URI, or null. */
void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

/** The scale the host asks the UI to draw at (ui:scaleFactor among its
    options), or 0 when it asks for none or for a scale no screen uses. */
float hostScaleFactor(const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return 0.0f;
    const LV2_URID scaleKey = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->key == scaleKey && option->type == floatType && option->size == sizeof(float)
            && option->value != nullptr)
        {
            const float scale = *static_cast<const float*>(option->value);
            constexpr float kLargestHostScale = 4.0f;
            return std::isfinite(scale) && scale >= kSmallestWindowScale && scale <= kLargestHostScale ? scale : 0.0f;
        }
    return 0.0f;
}

/** What a host's window adds around the UI that the UI cannot see (a menu
    bar, a toolbar, the desktop's frame), kept free when the UI picks a
    scale that fits the screen itself. */
constexpr juce::Point<int> kHostChrome { 24, 96 };

/** The editor as the host's window holds it: the panel keeps its logical
    size and layout and is drawn at a scale inside a plain component of the
    scaled size, the one the host's window takes. */
class ScaledEditor final : public juce::Component
{
public:
    ScaledEditor(const ParameterObjects& parameters, const DisplayState& shown) : panel(parameters, shown)
    {
        setOpaque(true);
        panel.setSize(EditorPanel::logicalWidth, EditorPanel::logicalHeight);
        addAndMakeVisible(panel);
    }

    void setScale(float scale)
    {
        panel.setTransform(juce::AffineTransform::scale(scale));
        const auto shown = scaledBounds(panel.getLocalBounds(), scale);
        setSize(shown.getWidth(), shown.getHeight());
    }

    /** The largest scale at which the panel fits a window of this size. */
    float scaleFor(int width, int height) const
    {
        return scaleToFit(panel.getLocalBounds(), {}, { 0, 0, width + 1, height + 1 });
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

private:
    EditorPanel panel;
};

class EditorUi final
{
public:
    EditorUi(LV2UI_Write_Function writeToHost, LV2UI_Controller hostController, void* parentWindow,
             const LV2UI_Resize* resize, const OrvantaProcessor* playing, float hostScale)
        : write(writeToHost), controller(hostController), hostResize(resize)
    {
        for (int k = 0; k < kNumParameters; ++k)
            exchanged[static_cast<size_t>(k)] = modelValue(k);
        model.onChange = [this](int row, float raw) { userChanged(row, raw); };
        window = std::make_unique<ScaledEditor>(model.objects(),
                                                playing != nullptr ? static_cast<const DisplayState&>(*playing) : quiet);
        // The host's scale when it gives one; otherwise the scale at which
        // the window fits the screen it opens on, as the standalone's does.
        float scale = hostScale;
        if (scale <= 0.0f)
        {
            const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
            scale = display != nullptr ? scaleToFit({ 0, 0, EditorPanel::logicalWidth, EditorPanel::logicalHeight },
                                                    kHostChrome, display->userArea)
                                       : 1.0f;
        }
        window->setScale(scale);
        window->addToDesktop(0, parentWindow);
        window->setVisible(true);
        tellHostSize();
    }

    /** A closing UI sends nothing: controls torn down (a text box losing
        its focus commits its edit) reach no port. */
    ~EditorUi()
    {
        model.onChange = nullptr;
        window.reset();
    }

    LV2UI_Widget widget() const { return window->getWindowHandle(); }

    /** The host resized the UI's window: the editor is drawn at the largest
        scale that fits it (never below the smallest readable one). */
    int resizedByHost(int width, int height)
    {
        if (width <= 0 || height <= 0)
            return 1;
        window->setScale(window->scaleFor(width, height));
        return 0;
    }

    /** A control port's value from the host, in the parameter's raw units. */
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const int index = parameterOfPort(port);
        if (format != 0 || size != sizeof(float) || index < 0 || buffer == nullptr)
            return;
        const float raw = *static_cast<const float*>(buffer);
        if (! std::isfinite(raw))
            return;
        model.setFromHost(index, raw);
        exchanged[static_cast<size_t>(index)] = modelValue(index);
    }

    /** Row `row`'s raw value as the UI's model holds it (snapped to its step). */
    float modelValue(int row) const
    {
        const auto& parameter = *model.objects()[static_cast<size_t>(row)];
        return parameter.convertFrom0to1(parameter.getValue());
    }

    /** The user moved a control: its value goes to the host, unless it is
        the value the port already holds, which would only echo the host
        (JUCE's host, for one, hands a UI's writes to the plug-in after its
        own changes, so an echo of an older value would undo a newer one). */
    void userChanged(int row, float raw)
    {
        auto& last = exchanged[static_cast<size_t>(row)];
        if (juce::exactlyEqual(raw, last))
            return;
        last = raw;
        write(controller, portOfParameter(row), sizeof(float), 0, &raw);
    }

    void tellHostSize()
    {
        if (hostResize != nullptr)
            hostResize->ui_resize(hostResize->handle, window->getWidth(), window->getHeight());
    }

    int idle()
    {
        // Everything pending, however much a busy UI has queued.
        while (dispatchPendingMessages(1024) == 1024)
        {
        }
        return 0;
    }

private:
    /** JUCE's GUI set up (shared by every instance), with the host's UI
        thread, the one that creates, drives and closes the UI, as its message
        thread. */
    struct JuceOnThisThread
    {
        juce::ScopedJuceInitialiser_GUI setup;
        JuceOnThisThread()
        {
            auto* messages = juce::MessageManager::getInstance();
            if (! messages->isThisTheMessageThread())
                messages->setCurrentThreadAsMessageThread();
        }
    } juceOnThisThread;
    DetachedParameters model;
    // Each port's value as last heard from the host or written to it.
    std::array<float, kNumParameters> exchanged {};
    DisplayState quiet; // what the landscape shows without the playing instance
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    std::unique_ptr<ScaledEditor> window;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    void* parent = featureData(features, LV2_UI__parent);
    if (pluginUri == nullptr || std::strcmp(pluginUri, ORVANTA_LV2_URI) != 0 || parent == nullptr || write == nullptr)
        return nullptr;
    const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    // The feature's data is the DSP instance's handle.
    auto* dsp = featureData(features, LV2_INSTANCE_ACCESS_URI);
    auto* ui = new EditorUi(write, controller, parent, resize, dsp != nullptr ? processorOf(dsp) : nullptr,
                            hostScaleFactor(features));
    *widget = ui->widget();
    return ui;
}

void cleanup(LV2UI_Handle ui) { delete static_cast<EditorUi*>(ui); }

void portEvent(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<EditorUi*>(ui)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle ui) { return static_cast<EditorUi*>(ui)->idle(); }

int resizedByHost(LV2UI_Feature_Handle ui, int width, int height)
{
    return static_cast<EditorUi*>(ui)->resizedByHost(width, height);
}

const void* uiExtensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    // The host hands its resize calls the UI's handle.
    static const LV2UI_Resize resizeInterface { nullptr, resizedByHost };
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}
} // namespace
} // namespace orv::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor descriptor { orv::lv2::kUiUri, orv::lv2::instantiate, orv::lv2::cleanup,
                                               orv::lv2::portEvent, orv::lv2::uiExtensionData };
    return index == 0 ? &descriptor : nullptr;
}
