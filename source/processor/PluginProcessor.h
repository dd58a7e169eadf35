#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/DisplayState.h"
#include "processor/FiniteParameter.h"
#include "processor/ParameterObjects.h"
#include "processor/PlayingValues.h"
#include "processor/SnapAnnouncer.h"
#include "Parameters.h"
#include "dsp/Atmosphere.h"
#include "dsp/EchoState.h"
#include "dsp/Glide.h"
#include "dsp/InputFollower.h"
#include "dsp/LandscapeEngine.h"
#include "dsp/NoteDecision.h"
#include "dsp/PitchDetector.h"
#include "dsp/ReverbState.h"
#include "dsp/RotaryState.h"

#include <array>
#include <atomic>
#include <vector>

namespace orv
{
/** Every parameter's raw value, in table order. */
using ParameterValues = std::array<float, kNumParameters>;
} // namespace orv

// The processor publishes its display state (voiceLevels, voiceNotes, ...)
// as an orv::DisplayState, which editors draw.
class OrvantaProcessor : public juce::AudioProcessor, public orv::DisplayState
{
public:
    OrvantaProcessor();
    ~OrvantaProcessor() override = default;

    const juce::String getName() const override { return "Orvanta"; }

    void prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    /** Clears every section's sound (lines, filters, voices, the detector's
        input, the note decision) as prepareToPlay leaves it, without
        allocating: hosts call it when the transport jumps. */
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** The host's bypass (a VST3 host's bypass switch, the LV2 "enabled"
        port off): the sound fades to the untouched input over a level's
        glide, and fades back in at the next processBlock. Once faded out,
        the input passes as it is and nothing is worked. */
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 30.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    /** Saves what plays now (parameterSnapshot()); safe while blocks play. */
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The faces a host that drives the processor from ports of its own (the
    // LV2 plug-in) uses instead of reaching into the parameter objects.
    // Parameters are addressed by their row in orv::kParameters.

    /** What parameter `index` plays once a host sets it to `raw`, given that
        it plays `current` now: `current` for NaN or infinity and for a value
        within float rounding of it; otherwise `raw` limited to the range and
        snapped to the parameter's step, as a restored state or automation
        would be. Pure: any thread. */
    float hostValue(int index, float raw, float current) const noexcept;

    /** Parameter `index` as the next block plays it (and a save stores it).
        A lock-free read: any thread. */
    float parameterValue(int index) const noexcept;

    /** All of parameterValue(), one atomic read each. */
    orv::ParameterValues parameterSnapshot() const noexcept;

    /** Sets parameter `index` to hostValue(index, raw, parameterValue(index))
        for a host on the audio thread: two atomic stores, no allocation, lock,
        listener or message. The parameter object and what plays agree at
        once; attachments and editors in this process are not told (a host
        that drives ports shows its own controls). */
    void setParameterFromAudioThread(int index, float raw) noexcept;

    /** The state block for these values, in the format getStateInformation
        writes. Allocates: not for the audio thread. */
    void writeState(const orv::ParameterValues& values, juce::MemoryBlock& destData) const;

    /** The parameter objects in table order: what an editor's controls are
        attached to. */
    const orv::ParameterObjects& parameterObjects() const noexcept { return parameterObjectsInOrder; }

private:
    orv::PitchDetector pitchDetector;
    orv::LandscapeEngine landscape;
    orv::Atmosphere atmosphere;
    orv::RotaryState rotaryState;
    orv::EchoState echoState;
    orv::ReverbState reverbState;
    orv::InputFollower inputFollower;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed, outGainSmoothed,
        rotaryMixSmoothed, echoMixSmoothed, revMixSmoothed, guitarLvlSmoothed;
    // 1 while processing, 0 while bypassed; the first block after a reset
    // starts where the host has put the switch.
    orv::LevelGlide processed;

    double sampleRate = 44100.0;
    orv::NoteDecision noteDecision;
    float runningPeak = 0.0f;
    float windSetting = 0.0f; // this block's wind, for the published wind activity

    // The parameter objects (owned by the processor), in table order.
    orv::ParameterObjects parameterObjectsInOrder {};
    // Their raw values as the blocks play them and a save stores them.
    std::unique_ptr<orv::PlayingValues> playing;
    // The same values as the audio thread reads them: once per block, only
    // through the finite guard.
    std::array<orv::FiniteParameter, orv::kNumParameters> params;
    std::unique_ptr<orv::SnapAnnouncer> snapAnnouncer;
    // The rows in the order a save lists them: table order, or after a
    // restore the order of the restored block (then any row it did not
    // name), so a restored preset saves back byte for byte. Written only by
    // setStateInformation, which no format runs at the same time as a save.
    std::array<int, orv::kNumParameters> saveOrder {};

    template <int Index>
    float read() noexcept
    {
        static_assert(Index >= 0 && Index < orv::kNumParameters, "not a parameter ID");
        return params[static_cast<size_t>(Index)].read();
    }

    // The frame's working buffers: one stretch of each signal between the
    // sections, sized in prepareToPlay. A block is worked a stretch at a time.
    enum Signal
    {
        InL, InR, Mono, Activity, RotaryL, RotaryR, StageL, StageR, GuitarL, GuitarR, LandL, LandR,
        WindL, WindR, ReverbL, ReverbR, RampA, RampB, RampC, DryL, DryR, kNumSignals
    };
    std::vector<float> frame;
    int stretchLength = 0;
    float* signal(Signal s) noexcept { return frame.data() + static_cast<size_t>(s) * static_cast<size_t>(stretchLength); }
    /** The first `n` samples of two signals as one stereo block. */
    orv::StereoOutput pair(Signal left, Signal right, int n) noexcept { return { signal(left), signal(right), n }; }

    void playBlock(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    void processStretch(float* left, float* right, int count) noexcept;
    /** A stretch while the bypass fades: the processed sound crossfaded with the input. */
    void processFadingStretch(float* left, float* right, int count) noexcept;
    double hostTempo() const;
    void decideNote();
    void publishDisplayState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvantaProcessor)
};
