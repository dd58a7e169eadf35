/*
 * Runs the plugin's audio path and keeps its parameters, saved state and display values in step.
 * The constructor builds the parameters from one table and caches a pointer to each, prepareToPlay
 * readies the sections for a sample rate, and processBlock then reads the settings once and
 * carries each sample through the chain. A note is decided after the sample loop, so it reaches
 * the landscape from the next block on. Levels and notes for display leave through atomics at the
 * end of each block.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "dsp/FastMath.h"
#include "dsp/NoteDecision.h"
#include "dsp/Sanitize.h"
#include "dsp/Stereo.h"
#include "StateBlock.h"

#include <cmath>

namespace
{
/** A parameter's index in the table, for read<at("id")>(): an ID that is not
    in the table fails the build. */
constexpr int at(std::string_view id) { return orv::parameterIndex(id); }
} // namespace


namespace orv
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : kParameters)
    {
        // The 1 is JUCE's version hint for the parameter, separate from the ID text that saved
        // states are matched by.
        const juce::ParameterID id { spec.id, 1 };
        const juce::String name(spec.name);
        switch (spec.kind)
        {
            case ParameterKind::Float:
                // The skew bends the normalised position, not the raw value: rise at its default 2
                // lies (2 - 0.3) / 7.7 = 0.22 along its range, and 0.22 to the power 0.5 puts the
                // control at about 0.47.
                layout.add(std::make_unique<juce::AudioParameterFloat>(
                    id, name, juce::NormalisableRange<float>(spec.start, spec.end, spec.interval, spec.skew),
                    spec.defaultValue));
                break;
            case ParameterKind::Bool:
                layout.add(std::make_unique<juce::AudioParameterBool>(id, name, spec.defaultValue > 0.5f));
                break;
            case ParameterKind::Choice:
                layout.add(std::make_unique<juce::AudioParameterChoice>(
                    id, name, juce::StringArray(kEchoDivisions, static_cast<int>(std::size(kEchoDivisions))),
                    static_cast<int>(spec.defaultValue)));
                break;
            case ParameterKind::Int:
                layout.add(std::make_unique<juce::AudioParameterInt>(id, name, static_cast<int>(spec.start),
                                                                     static_cast<int>(spec.end),
                                                                     static_cast<int>(spec.defaultValue)));
                break;
        }
    }
    return layout;
}
} // namespace orv

OrvantaProcessor::OrvantaProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMS", orv::createLayout())
{
    for (auto& level : voiceLevels)
        level.store(0.0f);
    for (auto& note : voiceNotes)
        note.store(-1);

    // Looking a parameter up by its ID is a string search, so it is done once here. Slot k matches
    // table row k: "rise" is row 1, so params[1] holds its pointer with 0.3, 8 and 2. The pointers
    // belong to apvts and are valid as long as it lives.
    for (int k = 0; k < orv::kNumParameters; ++k)
    {
        const auto& spec = orv::kParameters[k];
        params[static_cast<size_t>(k)] = { apvts.getRawParameterValue(spec.id), spec.start, spec.end, spec.defaultValue };
    }
}

void OrvantaProcessor::prepareToPlay(double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Sections are prepared here, in signal order: pitch detector, landscape,
    // atmosphere, rotary, echo, reverb.
    pitchDetector.prepare(sampleRate);
    landscape.prepare(sampleRate);
    atmosphere.prepare(sampleRate);
    rotaryState.prepare(sampleRate);
    echoState.prepare(sampleRate);
    reverbState.prepare(sampleRate);
    inputFollower.prepare(sampleRate);
    // Starts the note decision afresh, so nothing decided before a restart carries over into the
    // new run.
    noteDecision.reset();
    for (auto* ramp : { &mixSmoothed, &outGainSmoothed, &rotaryMixSmoothed, &echoMixSmoothed,
                        &revMixSmoothed, &guitarLvlSmoothed })
        ramp->reset(sampleRate, 0.03);
}

// Accepts mono to mono or stereo to stereo. Mono in with stereo out fails the first test, and a
// pair of disabled buses, though equal, fails the second.
bool OrvantaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* OrvantaProcessor::createEditor()
{
    return new OrvantaEditor(*this);
}

// JUCE guarantees the play head only during processBlock, so call this from there. The host may
// supply no play head, no position or no tempo; each case falls through to 120.
double OrvantaProcessor::hostTempo() const
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                return *bpm;
    return 120.0;
}

void OrvantaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples < 1 || numChannels < 1)
        return;

    // Every parameter is read once per block and handed to its section, which
    // interprets it.
    // Braced lists are evaluated left to right, which keeps the reads in order.
    landscape.set({ read<at("bloom")>(), read<at("rise")>(), read<at("linger")>(), read<at("warmth")>(),
                    read<at("evolve")>(), read<at("spread")>(), read<at("sparkle")>() });
    // Kept in a member because publishDisplayState scales the wind's displayed activity by it
    // after the loop.
    windSetting = read<at("wind")>();
    atmosphere.update(windSetting, read<at("turbulence")>());
    atmosphere.beginBlock(numSamples);
    rotaryState.update(read<at("rotarySpeed")>());
    echoState.update({ read<at("echoTime")>(), read<at("echoSync")>(), read<at("echoDiv")>(), read<at("echoSustain")>(),
                       read<at("echoHeads")>(), read<at("echoTone")>(), hostTempo() });
    reverbState.update({ read<at("revSize")>(), read<at("revDecay")>(), read<at("revShimmer")>(), read<at("revFreeze")>() },
                       sampleRate);
    mixSmoothed.setTargetValue(read<at("mix")>());
    // The ramp runs in linear gain, not decibels: -24 dB becomes about 0.063 and +12 dB about
    // 3.98.
    outGainSmoothed.setTargetValue(juce::Decibels::decibelsToGain(read<at("outGain")>()));
    rotaryMixSmoothed.setTargetValue(read<at("rotaryMix")>());
    echoMixSmoothed.setTargetValue(read<at("echoMix")>());
    revMixSmoothed.setTargetValue(read<at("revMix")>());
    guitarLvlSmoothed.setTargetValue(read<at("guitarLvl")>());

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are read before any output is written, because the buffer is processed in
        // place. With one channel inR copies inL, so the mono sum below equals the input.
        const float inL = orv::saneInput(left[i]);
        const float inR = right != nullptr ? orv::saneInput(right[i]) : inL;

        const float mono = 0.5f * (inL + inR);
        pitchDetector.pushSample(mono);
        inputFollower.process(mono);

        // Rotary, crossfaded by its mix.
        const orv::StereoPair rot = rotaryState.process(inL, inR);
        // Each ramp advances once per sample and serves both channels; a second call for the right
        // channel would finish the ramp in half the time and give the sides different gains.
        const float r = rotaryMixSmoothed.getNextValue();
        const float stageL = inL + r * (rot.left - inL);
        const float stageR = inR + r * (rot.right - inR);

        // Echo: the head sum is added on top, not crossfaded.
        const orv::StereoPair echo = echoState.process(stageL, stageR);
        const float e = echoMixSmoothed.getNextValue();
        const float guitarL = stageL + e * echo.left;
        const float guitarR = stageR + e * echo.right;

        const orv::StereoPair land = landscape.process();
        // The activity is read after inputFollower has taken this same sample, so the wind follows
        // the input without a sample's lag.
        const orv::StereoPair wind = atmosphere.process(inputFollower.activity());

        const float g = guitarLvlSmoothed.getNextValue();
        // The guitar level scales only the guitar: at 0 the landscape and wind still sound and
        // still feed the reverb.
        const float preL = (land.left + g * guitarL) + wind.left;
        const float preR = (land.right + g * guitarR) + wind.right;

        const orv::StereoPair rev = reverbState.process(preL, preR);

        const float v = revMixSmoothed.getNextValue();
        const float m = mixSmoothed.getNextValue();
        const float o = outGainSmoothed.getNextValue();

        const float wetL = preL + v * (rev.left - preL);
        // The dry side is the input from before the rotary and echo. At m = 0 the wet path drops
        // out, but output gain and tanh still apply.
        const float outL = orv::fastTanh(o * (inL + m * (wetL - inL)));
        left[i] = outL;
        if (right != nullptr)
        {
            const float wetR = preR + v * (rev.right - preR);
            right[i] = orv::fastTanh(o * (inR + m * (wetR - inR)));
        }

        // A peak meter of the left output: it jumps up at once and falls by 0.1 % per sample,
        // halving in about 693 samples, or 14 ms at 48 kHz.
        runningPeak = std::max(0.999f * runningPeak, std::fabs(outL));
    }

    decideNote();
    publishDisplayState();
}

void OrvantaProcessor::decideNote()
{
    // Works from the detector and envelope as the block's last sample left them. A negative result
    // means no note to start.
    const int note = noteDecision.decide(pitchDetector.sampleRate, pitchDetector.period, pitchDetector.voiced,
                                         inputFollower.envelope);
    if (note >= 0)
        landscape.noteOn(note);
}

void OrvantaProcessor::publishDisplayState()
{
    // Inactive voices publish level 0 and note -1, as the constructor does. Each atomic is stored
    // separately, so a reader can briefly pair a new level with the previous note.
    for (size_t k = 0; k < landscape.voices.size(); ++k)
    {
        const auto& voice = landscape.voices[k];
        voiceLevels[k].store(voice.active ? voice.level : 0.0f, std::memory_order_release);
        voiceNotes[k].store(voice.active ? voice.note : -1, std::memory_order_release);
    }
    detectedNote.store(noteDecision.confirmedNote(), std::memory_order_release);
    const float activity = inputFollower.activity();
    inputActivity.store(activity, std::memory_order_release);
    windActivity.store(activity * windSetting, std::memory_order_release);
    outputPeak.store(runningPeak, std::memory_order_release);
}

void OrvantaProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void OrvantaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto entries = orv::readStateBlock(data, sizeInBytes);
    // An unreadable block leaves the current settings alone, whereas a readable one naming no
    // known parameter still replaces the state and brings the defaults.
    if (! entries)
        return;

    // The tree handed over holds, for each parameter the block names, its id
    // and its value as the number the parameter reads from it, and nothing
    // else: the next save must give back exactly what is playing. When an id
    // comes twice, the last entry counts. A value that reads as NaN or
    // infinity would poison the parameter (and, through it, the audio path);
    // such an entry keeps the current value. A parameter the block does not
    // name takes its default, as the tree replaces the whole state.
    juce::ValueTree clean(apvts.state.getType());
    for (const auto& entry : *entries)
    {
        if (apvts.getParameter(entry.id) == nullptr)
            continue;
        const double read = entry.value.getDoubleValue();
        // The fallback is the value now playing, not an earlier entry's: bloom given as 0.2 and
        // then as NaN ends at its current value.
        const double value = std::isfinite(read) ? read : static_cast<double>(apvts.getRawParameterValue(entry.id)->load());
        auto existing = clean.getChildWithProperty("id", entry.id);
        if (existing.isValid())
            existing.setProperty("value", value, nullptr);
        else
            clean.appendChild(juce::ValueTree("PARAM", { { "id", entry.id }, { "value", value } }), nullptr);
    }
    apvts.replaceState(clean);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvantaProcessor();
}
