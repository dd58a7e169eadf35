// The LV2 UI: OrvantaEditor embedded in the host's window (ui:X11UI).
//
// The UI runs apart from the instance that plays: a host may put the two in
// different threads or, in principle, processes, and talks to the UI only
// through port writes (UI to host) and port events (host to UI). So the UI
// keeps a parameter model of its own, a second OrvantaProcessor that never
// plays: the editor's controls are attached to it as in any other host, and
// a listener on its parameters turns every change the user makes into a
// port write. A port the host changes (automation, its generic controls, a
// preset) arrives as a port event and is set on the model, which moves the
// knob; a flag keeps that change from going back to the host.
//
// The landscape and the level bar draw what a playing processor publishes.
// With the instance-access feature (Ardour and jalv offer it) that is the
// DSP instance's processor; without it the model's, which never plays: the
// sky, the stars and the ground keep moving, with no hills and an empty
// level bar.
//
// JUCE's messages (timers, repaints, X events) are dispatched from the
// host's idle callback, on the host's UI thread: no second message thread.
// Every UI instance holds a reference to JUCE's GUI setup, so several
// instances coexist and the last one closed shuts it down.

#include "Lv2Ports.h"
#include "Lv2Plugin.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace juce::detail
{
// JUCE's Linux run loop: dispatches what is pending (messages, timers, the
// X connection's events) and returns false once nothing is.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace orv::lv2
{
namespace
{
constexpr const char* kUiUri = ORVANTA_LV2_URI "#ui";

// Parameter k of the table is control port k (Lv2Ports.h).
int parameterForPort(uint32_t port)
{
    return port < static_cast<uint32_t>(kNumParameters) ? static_cast<int>(port) : -1;
}

uint32_t portForParameter(int index) { return static_cast<uint32_t>(index); }

/** The data of the host's feature with this URI, or null. */
void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

class EditorUi final : private juce::AudioProcessorParameter::Listener
{
public:
    EditorUi(LV2UI_Write_Function writeToHost, LV2UI_Controller hostController, void* parentWindow,
             const LV2UI_Resize* hostResize, const OrvantaProcessor* playing)
        : write(writeToHost), controller(hostController)
    {
        editor = std::make_unique<OrvantaEditor>(model, playing != nullptr ? *playing : model);
        editor->setOpaque(true);
        editor->addToDesktop(0, parentWindow);
        editor->setVisible(true);
        if (hostResize != nullptr)
            hostResize->ui_resize(hostResize->handle, editor->getWidth(), editor->getHeight());
        for (auto* parameter : model.getParameters())
            parameter->addListener(this);
    }

    ~EditorUi() override
    {
        for (auto* parameter : model.getParameters())
            parameter->removeListener(this);
        editor.reset();
    }

    LV2UI_Widget widget() const { return editor->getWindowHandle(); }

    /** A control port's value from the host, in the parameter's raw units. */
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const int index = parameterForPort(port);
        if (format != 0 || size != sizeof(float) || index < 0)
            return;
        const float raw = *static_cast<const float*>(buffer);
        if (! std::isfinite(raw))
            return;
        auto* parameter = static_cast<juce::RangedAudioParameter*>(model.getParameters()[index]);
        const juce::ScopedValueSetter<bool> fromHost(applyingHostValue, true);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(raw));
    }

    int idle()
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue(true))
        {
        }
        return 0;
    }

private:
    void parameterValueChanged(int index, float normalised) override
    {
        if (applyingHostValue)
            return;
        auto* parameter = static_cast<juce::RangedAudioParameter*>(model.getParameters()[index]);
        const float raw = parameter->convertFrom0to1(normalised);
        write(controller, portForParameter(index), sizeof(float), 0, &raw);
    }

    void parameterGestureChanged(int, bool) override {}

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
    OrvantaProcessor model;
    std::unique_ptr<OrvantaEditor> editor;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    bool applyingHostValue = false;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    void* parent = featureData(features, LV2_UI__parent);
    if (std::strcmp(pluginUri, ORVANTA_LV2_URI) != 0 || parent == nullptr || write == nullptr)
        return nullptr;
    const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    // The feature's data is the DSP instance's handle.
    auto* dsp = featureData(features, LV2_INSTANCE_ACCESS_URI);
    auto* ui = new EditorUi(write, controller, parent, resize, dsp != nullptr ? processorOf(dsp) : nullptr);
    *widget = ui->widget();
    return ui;
}

void cleanup(LV2UI_Handle ui) { delete static_cast<EditorUi*>(ui); }

void portEvent(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<EditorUi*>(ui)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle ui) { return static_cast<EditorUi*>(ui)->idle(); }

const void* extensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}
} // namespace
} // namespace orv::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor descriptor { orv::lv2::kUiUri, orv::lv2::instantiate, orv::lv2::cleanup,
                                               orv::lv2::portEvent, orv::lv2::extensionData };
    return index == 0 ? &descriptor : nullptr;
}
