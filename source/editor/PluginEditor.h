#pragma once

#include "editor/ParameterControls.h"
#include "processor/DisplayState.h"
#include "processor/ParameterObjects.h"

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

    void timerCallback() override;

    /** The control made for parameter `index` (its row in orv::kParameters). */
    juce::Component& controlFor(int index) const { return controls.controlFor(static_cast<size_t>(index)); }

private:
    // Declaration order is destruction order in reverse: the controls (and
    // their attachments) go first, then the view.
    const orv::DisplayState& shown;
    LandscapeView view;
    orv::ParameterControls controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorPanel)
};

// The plug-in's editor: the panel for the processor's own parameters and
// display state, at the panel's logical size, drawn at a host's scale. It
// knows the processor only through those faces (the processor makes it).
class OrvantaEditor : public juce::AudioProcessorEditor
{
public:
    OrvantaEditor(juce::AudioProcessor& owner, const orv::ParameterObjects& parameters, const orv::DisplayState& shown);
    ~OrvantaEditor() override;

    static constexpr int logicalWidth = EditorPanel::logicalWidth;
    static constexpr int logicalHeight = EditorPanel::logicalHeight;

    EditorPanel& panel() noexcept { return content; }

    void resized() override;

private:
    EditorPanel content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvantaEditor)
};
