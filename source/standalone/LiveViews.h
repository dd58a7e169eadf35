#pragma once

#include "LiveControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace orv
{
/** A number the player typed, e.g. "96", "96.5 BPM" or "442 hz" with this
    unit: digits with at most one point, nothing else; nothing otherwise. */
std::optional<double> readTypedNumber(const juce::String& typed, const juce::String& unit);

/** The strip in the window's title bar, beside the Options button: the
    current preset's name (marked with a star once a control has moved), the
    tempo (click to type one) with where it comes from, the Tap button, and
    the buttons that switch the tuner and the stage view on and off.
    The editor below keeps its fixed size. Message thread only. */
class LiveStrip final : public juce::Component
{
public:
    explicit LiveStrip(LiveControl& live);

    /** Shows the tempo and preset as they are now. */
    void refresh();
    /** Lays the strip out in a title bar of this size, around the centred title. */
    void placeIn(juce::Rectangle<int> titleBar, int leftEdge, int titleWidth);
    void resized() override;

    /** The text the tempo shows, e.g. "120.0 BPM" or "121.3 BPM (MIDI clock)". */
    static juce::String tempoText(double bpm, bool fromClock);
    static juce::String presetText(const juce::String& name, bool edited, const juce::String& learning);
    /** Reads a typed tempo ("96", "96.5 BPM") and sets it; false when it is
        no number or out of range, and then nothing changes. */
    static bool applyTypedTempo(LiveControl& live, const juce::String& typed);

private:
    LiveControl& live;
    juce::Label preset;
    juce::Label tempo;
    juce::TextButton tapButton { "Tap" };
    juce::TextButton tunerButton { "Tuner" };
    juce::TextButton stageButton { "Stage" };
    int gapLeft = 0, gapRight = 0; // the title's span, left free
};

/** The list of MIDI bindings, each with a button that clears it, and a
    button that clears them all. */
class MappingList final : public juce::Component, private juce::ListBoxModel
{
public:
    explicit MappingList(LiveControl& live);
    void refresh();
    void resized() override;

    static juce::String describe(const MidiBinding& binding);
    /** The name the player knows a target by. */
    static juce::String targetName(const juce::String& target);

private:
    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    LiveControl& live;
    juce::ListBox list { "MIDI bindings", this };
    juce::TextButton clearAll { "Clear all" };
    juce::Label empty;
};
} // namespace orv
