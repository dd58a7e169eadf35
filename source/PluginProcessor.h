/*
 * Declares the audio processor that the host drives and the editor watches, owning the parameters,
 * the sound-making parts and the display values. The host calls prepareToPlay before it starts
 * calling processBlock. Settings reach the audio thread through the atomics of `apvts`, held as
 * pointers in `params`, and display values travel the other way through the public atomics, so
 * neither direction needs a lock.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/Atmosphere.h"
#include "dsp/EchoState.h"
#include "dsp/InputFollower.h"
#include "dsp/LandscapeEngine.h"
#include "dsp/PitchDetector.h"
#include "dsp/ReverbState.h"
#include "dsp/RotaryState.h"

#include <array>
#include <atomic>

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
    // Frees nothing: whatever the members hold stays allocated until they are prepared again or
    // destroyed.
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    // A fixed figure whatever the echo and reverb settings, so a host that honours it keeps
    // processing for 30 seconds after the input ends.
    double getTailLengthSeconds() const override { return 30.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // One program rather than none, because some hosts cope badly with a count of zero; index 0 is
    // then the only valid one.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Must stay declared before `params`: members are destroyed in reverse order, so the atomics
    // outlive the pointers to them.
    juce::AudioProcessorValueTreeState apvts;

    // Display state, written by the audio thread once per block with release
    // stores and read by the editor with acquire loads, one value at a time.
    std::array<std::atomic<float>, 6> voiceLevels {};
    // Starts at 0 in each slot, unlike detectedNote, which starts at -1.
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

    // Linear ramps can start from or arrive at exactly zero, which multiplicative ones cannot.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed, outGainSmoothed,
        rotaryMixSmoothed, echoMixSmoothed, revMixSmoothed, guitarLvlSmoothed;

    double sampleRate = 44100.0;
    // These three are plain values, not atomics, so they must stay on one thread; anything the
    // editor shows goes through the atomics above.
    int candidateNote = -1;
    int candidateCount = 0;
    float runningPeak = 0.0f;

    // The parameters' raw atomics, looked up once here instead of by ID in
    // every block; the audio thread only loads them.
    struct ParameterValues
    {
        std::atomic<float>* bloom; std::atomic<float>* rise; std::atomic<float>* linger;
        std::atomic<float>* warmth; std::atomic<float>* evolve; std::atomic<float>* spread;
        std::atomic<float>* sparkle; std::atomic<float>* wind; std::atomic<float>* turbulence;
        std::atomic<float>* rotaryMix; std::atomic<float>* rotarySpeed;
        std::atomic<float>* echoMix; std::atomic<float>* echoTime; std::atomic<float>* echoSync;
        std::atomic<float>* echoDiv; std::atomic<float>* echoSustain; std::atomic<float>* echoHeads;
        std::atomic<float>* echoTone;
        std::atomic<float>* revMix; std::atomic<float>* revSize; std::atomic<float>* revDecay;
        std::atomic<float>* revShimmer; std::atomic<float>* revFreeze;
        std::atomic<float>* guitarLvl; std::atomic<float>* mix; std::atomic<float>* outGain;
    };
    // The pointers have no initialisers, so each one must be set before its first load.
    ParameterValues params;

    double hostTempo() const;
    void decideNote();
    void publishDisplayState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvantaProcessor)
};
