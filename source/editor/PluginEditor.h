#pragma once

#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>
#include <vector>

// The live picture of the landscape: a night sky over a rolling ground on which
// every sounding voice raises a hill. It keeps nothing between frames; every
// paint reads the processor's published display state afresh.
class LandscapeView : public juce::Component
{
public:
    explicit LandscapeView(const orv::DisplayState& shown);
    ~LandscapeView() override;

    void paint(juce::Graphics& g) override;

    // The text drawn at the top left: the name of the note just detected, or
    // an empty string while no note is being confirmed.
    juce::String noteText() const;

    // The status line at the bottom: how many voices are audible.
    juce::String statusText() const;

    // Seconds on a clock that wraps once an hour; stars twinkle and the wind
    // blows by it. Tests replace it to draw a fixed moment.
    std::function<double()> clock;

private:
    const orv::DisplayState& proc;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LandscapeView)
};

// The editor's surface: the controls, attached to a set of parameter
// objects, and the landscape and level bar, drawn from a display state. It
// needs no processor: the plug-in's editor shows it for its own processor,
// and a UI that runs apart from the instance that plays (the LV2 UI) shows
// it for a parameter model of its own and the playing instance's display
// state, when the host lets it see one.
class EditorPanel : public juce::Component,
                    public juce::Timer
{
public:
    EditorPanel(const orv::ParameterObjects& parameters, const orv::DisplayState& shown);
    ~EditorPanel() override;

    // The editor's size in logical pixels. Every position of the layout is
    // given at this size; a host's scale factor, or the standalone fitting a
    // small screen, draws the same layout through an affine scale
    // (setScaleFactor) and never lays it out again.
    static constexpr int logicalWidth = 940;
    static constexpr int logicalHeight = 810;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Width in pixels of the level bar's fill for a published output peak: the
    // full 110 pixel track is a peak of 1.0 (0 dBFS) or more.
    static float levelFillWidth(float peak) noexcept;

    // One rotary control with its caption. The attachment is declared last so
    // that it is destroyed first, while the slider it listens to still exists.
    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
    };

    struct Combo
    {
        juce::ComboBox box { juce::String() };
        std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;
    };

    void timerCallback() override;

private:
    juce::Label* addHeader(const juce::String& text);
    Knob* addKnob(const orv::ParameterSpec& parameter);
    void addToggle(juce::ToggleButton& button, std::unique_ptr<juce::ButtonParameterAttachment>& attachment,
                   const orv::ParameterSpec& parameter);
    juce::RangedAudioParameter& parameterFor(const orv::ParameterSpec& spec) const;
    static void layoutRow(juce::Rectangle<int> row, std::initializer_list<Knob*> rowKnobs);

    // Declaration order is destruction order in reverse: the attachments at
    // the end go first, then the controls, then the view.
    const orv::ParameterObjects& parameters;
    const orv::DisplayState& shown;
    LandscapeView view;
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<juce::Label>> headers;

    Knob* bloomKnob = nullptr;
    Knob* riseKnob = nullptr;
    Knob* lingerKnob = nullptr;
    Knob* warmthKnob = nullptr;
    Knob* evolveKnob = nullptr;
    Knob* spreadKnob = nullptr;
    Knob* sparkleKnob = nullptr;
    Knob* windKnob = nullptr;
    Knob* turbulenceKnob = nullptr;
    Knob* rotaryMixKnob = nullptr;
    Knob* rotarySpeedKnob = nullptr;
    Knob* echoMixKnob = nullptr;
    Knob* echoTimeKnob = nullptr;
    Knob* echoSustainKnob = nullptr;
    Knob* echoToneKnob = nullptr;
    Knob* echoHeadsKnob = nullptr;
    Knob* revMixKnob = nullptr;
    Knob* revSizeKnob = nullptr;
    Knob* revDecayKnob = nullptr;
    Knob* revShimmerKnob = nullptr;
    Knob* guitarLvlKnob = nullptr;
    Knob* mixKnob = nullptr;
    Knob* outGainKnob = nullptr;

    Combo divCombo;

    juce::Label* landscapeHeader = nullptr;
    juce::Label* atmosphereHeader = nullptr;
    juce::Label* rotaryHeader = nullptr;
    juce::Label* echoHeader = nullptr;
    juce::Label* spaceHeader = nullptr;
    juce::Label* masterHeader = nullptr;

    juce::ToggleButton syncButton { "Sync" };
    juce::ToggleButton freezeButton { "Freeze" };
    std::unique_ptr<juce::ButtonParameterAttachment> syncAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> freezeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorPanel)
};

// The plug-in's editor: the panel for the processor's own parameters and
// display state, at the panel's logical size, drawn at a host's scale.
class OrvantaEditor : public juce::AudioProcessorEditor
{
public:
    explicit OrvantaEditor(OrvantaProcessor& p);
    ~OrvantaEditor() override;

    static constexpr int logicalWidth = EditorPanel::logicalWidth;
    static constexpr int logicalHeight = EditorPanel::logicalHeight;

    EditorPanel& panel() noexcept { return content; }

    void resized() override;

private:
    EditorPanel content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvantaEditor)
};
