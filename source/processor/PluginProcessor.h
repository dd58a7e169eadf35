#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/FiniteParameter.h"
#include "Parameters.h"
#include "dsp/Atmosphere.h"
#include "dsp/EchoState.h"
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
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
}

class OrvantaProcessor : public juce::AudioProcessor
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

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState apvts;

    // Display state, written by the audio thread once per block with release
    // stores and read by the editor with acquire loads, one value at a time.
    std::array<std::atomic<float>, 6> voiceLevels {};
    std::array<std::atomic<int>, 6> voiceNotes {};
    std::atomic<int> detectedNote { -1 };
    std::atomic<float> inputActivity { 0.0f };
    std::atomic<float> windActivity { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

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

    double sampleRate = 44100.0;
    orv::NoteDecision noteDecision;
    float runningPeak = 0.0f;
    float windSetting = 0.0f; // this block's wind, for the published wind activity

    // The parameters' raw atomics, in table order, looked up once here
    // instead of by ID in every block; the audio thread reads them only
    // through the finite guard.
    std::array<orv::FiniteParameter, orv::kNumParameters> params;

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
        WindL, WindR, ReverbL, ReverbR, RampA, RampB, RampC, kNumSignals
    };
    std::vector<float> frame;
    int stretchLength = 0;
    float* signal(Signal s) noexcept { return frame.data() + static_cast<size_t>(s) * static_cast<size_t>(stretchLength); }

    void processStretch(float* left, float* right, int count) noexcept;
    double hostTempo() const;
    void decideNote();
    void publishDisplayState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvantaProcessor)
};
