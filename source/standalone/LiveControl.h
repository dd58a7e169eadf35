#pragma once

#include "MidiClock.h"
#include "MidiMapper.h"
#include "PresetLibrary.h"
#include "TapTempo.h"
#include "Tempo.h"
#include "Tuner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace orv
{
/** What the standalone app adds around the processor to play it live: the
    tempo it hands the processor (tapped, typed, or from a MIDI clock), MIDI
    bindings to the controls, and presets. The app keeps all of it in its
    settings file.

    Lives on the message thread: every call comes from there (MIDI arrives
    through MidiInbox, which hands the messages over). The audio thread only
    reads the play head's atomic tempo and the parameters' values, which reach
    the parameters the way a host's do (setValueNotifyingHost, finite and in
    range), so it never waits on anything here. */
class LiveControl
{
public:
    // The settings file's keys.
    static constexpr const char* kTempoKey = "liveTempo";
    static constexpr const char* kMidiMapKey = "liveMidiMap";
    static constexpr const char* kPresetKey = "livePreset";
    static constexpr const char* kPresetEditedKey = "livePresetEdited";

    /** The tap is the tuner's place in the audio callback; it must outlive
        this and every callback. */
    LiveControl(juce::PropertySet& settings, PresetLibrary library, TunerTap& tunerTap);
    ~LiveControl();

    /** The processor the tempo, bindings and presets act on; none while the
        app replaces it. Hands the processor the play head (and takes it back
        from the one before), between two audio callbacks: JUCE's
        AudioProcessorPlayer lends a processor without a play head one of its
        own for the length of each callback, under the processor's callback
        lock, and would otherwise take ours away at the end of it. */
    void attach(juce::AudioProcessor* processor);
    LivePlayHead& playHead() { return head; }

    // Tempo ------------------------------------------------------------------
    /** A tap at this time (seconds on any steady clock). */
    void tap(double seconds);
    /** A typed tempo; false (and nothing changes) outside kMinTempo to kMaxTempo. */
    bool setTypedTempo(double bpm);
    double tempo() const { return head.getTempo(); }
    bool followingClock() const { return clockRunning; }

    // MIDI -------------------------------------------------------------------
    /** One MIDI message, time-stamped in seconds on the same clock as poll();
        clock messages count only from the input chosen for the clock. */
    void handleMidi(const juce::MidiMessage& message, bool fromClockInput);
    MidiMapper& mapper() { return midi; }
    void learn(const juce::String& target, bool latching) { midi.learn(target, latching); changed(); }
    void cancelLearn() { midi.cancelLearn(); changed(); }
    void removeBinding(int index);
    void clearBindings();

    // Presets ----------------------------------------------------------------
    PresetLibrary& presets() { return library; }
    juce::Result selectPreset(int index);
    void stepPreset(int delta);
    /** The name of the preset stepPreset(delta) would choose ("" for none). */
    juce::String neighbourPreset(int delta) const;
    juce::Result savePreset(const juce::String& name, bool overwrite);
    const juce::String& presetName() const { return preset; }
    /** Whether a control has moved since the preset was chosen. */
    bool presetEdited() const { return edited; }
    /** The sound is no longer a preset's (the app reset every control). */
    void forgetPreset();

    /** Whether a switch parameter (by ID) is on now. */
    bool isSwitchOn(const char* id) const;

    // Tuner and stage view ---------------------------------------------------
    Tuner& tuner() { return tunerState; }
    void toggleTuner();
    void setTunerMutes(bool mutes);
    /** False (and nothing changes) outside the tuner's range. */
    bool setTunerReference(double hz);
    /** Whether the window shows the stage view instead of the editor. */
    bool stageViewShown() const { return stageView; }
    void toggleStageView();

    /** Time passing: lets go of a MIDI clock that stopped and notices knobs
        moved away from the preset. The app calls it a few times a second. */
    void poll(double now);

    /** Writes tempo, bindings and preset name to the settings. */
    void save();

    /** Called after anything shown changed (tempo, preset, bindings, learning,
        the tuner's state or reading, the view). */
    std::function<void()> onChange;
    /** Called with a message for the player (a preset that could not be read). */
    std::function<void(const juce::String&)> onError;

private:
    juce::AudioProcessorParameter* parameter(int index) const;
    int neighbourIndex(int delta) const;
    void apply(const MidiAction& action, double time);
    void setParameter(int index, float normalised);
    void updateTempo(double now);
    void takeSnapshot();
    void changed();

    juce::PropertySet& settings;
    PresetLibrary library;
    juce::AudioProcessor* processor = nullptr;
    std::vector<juce::AudioProcessorParameter*> byIndex; // in the table's order

    LivePlayHead head;
    TapTempo taps;
    MidiClock clock;
    double manualTempo = kDefaultTempo;
    double lastTime = 0.0; // the latest time heard of, from poll() or a message
    bool clockRunning = false;

    MidiMapper midi;
    Tuner tunerState;
    bool stageView = false;
    juce::String preset;
    bool edited = false;
    std::vector<float> snapshot; // the values the preset set
};
} // namespace orv
