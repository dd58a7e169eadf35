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
    explicit LandscapeView(const OrvantaProcessor& p);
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
    const OrvantaProcessor& proc;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LandscapeView)
};

class OrvantaEditor : public juce::AudioProcessorEditor,
                      public juce::Timer
{
public:
    explicit OrvantaEditor(OrvantaProcessor& p);

    // An editor whose controls set `parameters` while the landscape and the
    // level bar show what `playing` publishes: a plug-in UI that runs apart
    // from the instance that plays (the LV2 UI) keeps a parameter model of
    // its own and shows the playing instance when the host lets it.
    OrvantaEditor(OrvantaProcessor& parameters, const OrvantaProcessor& playing);
    ~OrvantaEditor() override;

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
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    struct Combo
    {
        juce::ComboBox box { juce::String() };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    };

    void timerCallback() override;

private:
    juce::Label* addHeader(const juce::String& text);
    Knob* addKnob(const orv::ParameterSpec& parameter);
    void addToggle(juce::ToggleButton& button,
                   std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment,
                   const juce::String& parameterId);
    static void layoutRow(juce::Rectangle<int> row, std::initializer_list<Knob*> rowKnobs);

    // Declaration order is destruction order in reverse: the attachments at
    // the end go first, then the controls, then the view.
    OrvantaProcessor& proc;
    const OrvantaProcessor& shown; // publishes the display state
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
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> freezeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvantaEditor)
};
