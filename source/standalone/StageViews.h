#pragma once

#include "LiveControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <tuple>

namespace orv
{
/** The tuner's display: the note heard, a meter of its deviation from -50
    to +50 cents, and a green sign with "In tune" within TunerReading's
    margin; below, the reference pitch and whether the output is muted.
    Shown over the editor while the tuner is on, and in the stage view.
    Draws everything relative to its size. Message thread only. */
class TunerView final : public juce::Component
{
public:
    explicit TunerView(Tuner& tuner);
    void paint(juce::Graphics& g) override;

    /** "+3 cents", "-12 cents", "0 cents". */
    static juce::String centsText(double cents);
    /** "A4 = 440 Hz, output muted". */
    static juce::String footerText(double reference, bool muted);

private:
    Tuner& tuner;
};

/** The window's view for the stage, readable from a few metres: the preset's
    name across the width (its letters a fifth of the view high), the tempo
    with a light on each beat, the freeze and sync switches, the tuner, and
    the names of the previous and next presets. Everything is laid out
    relative to the view's size, so it scales with the window. The editor
    stays as it is underneath. Message thread only. */
class StageView final : public juce::Component, private juce::Timer
{
public:
    explicit StageView(LiveControl& live);
    ~StageView() override;

    void refresh();
    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    /** The height of the preset name's letters in a view of this height. */
    static float presetTextHeight(int viewHeight);
    /** Whether the beat light is lit at this time, for this tempo. */
    static bool beatLightOn(double seconds, double bpm);

private:
    void timerCallback() override;

    LiveControl& live;
    TunerView tunerView;
    // What the timer watches: the beat light, freeze and sync as drawn.
    std::tuple<bool, bool, bool> drawn {};
};
} // namespace orv
