#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "dsp/FastMath.h"
#include "dsp/NoteDecision.h"
#include "dsp/Sanitize.h"
#include "dsp/Stereo.h"
#include "StateBlock.h"

#include <cmath>


namespace orv
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout](const char* id, const char* name, float start, float end,
                              float interval, float skew, float defaultValue)
    {
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID { id, 1 }, juce::String(name),
            juce::NormalisableRange<float>(start, end, interval, skew), defaultValue));
    };
    auto addBool = [&layout](const char* id, const char* name, bool defaultValue)
    {
        layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { id, 1 },
                                                              juce::String(name), defaultValue));
    };

    // The order here is the parameters' index order as hosts see it.
    addFloat("bloom", "Bloom", 0.0f, 1.0f, 0.001f, 1.0f, 0.6f);
    addFloat("rise", "Rise", 0.3f, 8.0f, 0.01f, 0.5f, 2.0f);
    addFloat("linger", "Linger", 2.0f, 30.0f, 0.1f, 0.5f, 12.0f);
    addFloat("warmth", "Warmth", 800.0f, 12000.0f, 1.0f, 0.4f, 4500.0f);
    addFloat("evolve", "Evolve", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    addFloat("spread", "Spread", 0.0f, 1.0f, 0.001f, 1.0f, 0.7f);
    addFloat("sparkle", "Sparkle", 0.0f, 1.0f, 0.001f, 1.0f, 0.3f);
    addFloat("wind", "Wind", 0.0f, 1.0f, 0.001f, 1.0f, 0.25f);
    addFloat("turbulence", "Turbulence", 0.0f, 1.0f, 0.001f, 1.0f, 0.4f);
    addFloat("rotaryMix", "Rotary", 0.0f, 1.0f, 0.001f, 1.0f, 0.3f);
    addFloat("rotarySpeed", "Speed", 0.1f, 7.0f, 0.01f, 0.5f, 0.8f);
    addFloat("echoMix", "Echo", 0.0f, 1.0f, 0.001f, 1.0f, 0.35f);
    addFloat("echoTime", "Time", 60.0f, 1200.0f, 1.0f, 0.5f, 310.0f);
    addBool("echoSync", "Sync", false);
    layout.add(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID { "echoDiv", 1 }, juce::String("Division"),
        juce::StringArray { "1/8", "1/8.", "1/4", "1/4.", "1/2" }, 2));
    addFloat("echoSustain", "Sustain", 0.0f, 0.95f, 0.001f, 1.0f, 0.5f);
    layout.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID { "echoHeads", 1 },
                                                         juce::String("Heads"), 1, 4, 4));
    addFloat("echoTone", "Tone", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    addFloat("revMix", "Reverb", 0.0f, 1.0f, 0.001f, 1.0f, 0.4f);
    addFloat("revSize", "Size", 0.0f, 1.0f, 0.001f, 1.0f, 0.8f);
    addFloat("revDecay", "Decay", 0.0f, 1.0f, 0.001f, 1.0f, 0.8f);
    addFloat("revShimmer", "Shimmer", 0.0f, 1.0f, 0.001f, 1.0f, 0.2f);
    addBool("revFreeze", "Freeze", false);
    addFloat("guitarLvl", "Guitar", 0.0f, 1.0f, 0.001f, 1.0f, 0.9f);
    addFloat("mix", "Mix", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f);
    addFloat("outGain", "Output", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f);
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

    auto raw = [this](const char* id)
    {
        auto* parameter = apvts.getParameter(id);
        const auto& range = parameter->getNormalisableRange();
        return orv::FiniteParameter { apvts.getRawParameterValue(id), range.start, range.end,
                                      range.convertFrom0to1(parameter->getDefaultValue()) };
    };
    params = { raw("bloom"), raw("rise"), raw("linger"), raw("warmth"), raw("evolve"),
               raw("spread"), raw("sparkle"), raw("wind"), raw("turbulence"),
               raw("rotaryMix"), raw("rotarySpeed"),
               raw("echoMix"), raw("echoTime"), raw("echoSync"), raw("echoDiv"),
               raw("echoSustain"), raw("echoHeads"), raw("echoTone"),
               raw("revMix"), raw("revSize"), raw("revDecay"), raw("revShimmer"), raw("revFreeze"),
               raw("guitarLvl"), raw("mix"), raw("outGain") };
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
    noteDecision.reset();
    for (auto* ramp : { &mixSmoothed, &outGainSmoothed, &rotaryMixSmoothed, &echoMixSmoothed,
                        &revMixSmoothed, &guitarLvlSmoothed })
        ramp->reset(sampleRate, 0.03);
}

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
    landscape.set({ params.bloom.read(), params.rise.read(), params.linger.read(), params.warmth.read(),
                    params.evolve.read(), params.spread.read(), params.sparkle.read() });
    windSetting = params.wind.read();
    atmosphere.update(windSetting, params.turbulence.read());
    atmosphere.beginBlock(numSamples);
    rotaryState.update(params.rotarySpeed.read());
    echoState.update({ params.echoTime.read(), params.echoSync.read(), params.echoDiv.read(), params.echoSustain.read(),
                       params.echoHeads.read(), params.echoTone.read(), hostTempo() });
    reverbState.update({ params.revSize.read(), params.revDecay.read(), params.revShimmer.read(), params.revFreeze.read() },
                       sampleRate);
    mixSmoothed.setTargetValue(params.mix.read());
    outGainSmoothed.setTargetValue(juce::Decibels::decibelsToGain(params.outGain.read()));
    rotaryMixSmoothed.setTargetValue(params.rotaryMix.read());
    echoMixSmoothed.setTargetValue(params.echoMix.read());
    revMixSmoothed.setTargetValue(params.revMix.read());
    guitarLvlSmoothed.setTargetValue(params.guitarLvl.read());

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = orv::saneInput(left[i]);
        const float inR = right != nullptr ? orv::saneInput(right[i]) : inL;

        const float mono = 0.5f * (inL + inR);
        pitchDetector.pushSample(mono);
        inputFollower.process(mono);

        // Rotary, crossfaded by its mix.
        const orv::StereoPair rot = rotaryState.process(inL, inR);
        const float r = rotaryMixSmoothed.getNextValue();
        const float stageL = inL + r * (rot.left - inL);
        const float stageR = inR + r * (rot.right - inR);

        // Echo: the head sum is added on top, not crossfaded.
        const orv::StereoPair echo = echoState.process(stageL, stageR);
        const float e = echoMixSmoothed.getNextValue();
        const float guitarL = stageL + e * echo.left;
        const float guitarR = stageR + e * echo.right;

        const orv::StereoPair land = landscape.process();
        const orv::StereoPair wind = atmosphere.process(inputFollower.activity());

        const float g = guitarLvlSmoothed.getNextValue();
        const float preL = (land.left + g * guitarL) + wind.left;
        const float preR = (land.right + g * guitarR) + wind.right;

        const orv::StereoPair rev = reverbState.process(preL, preR);

        const float v = revMixSmoothed.getNextValue();
        const float m = mixSmoothed.getNextValue();
        const float o = outGainSmoothed.getNextValue();

        const float wetL = preL + v * (rev.left - preL);
        const float outL = orv::fastTanh(o * (inL + m * (wetL - inL)));
        left[i] = outL;
        if (right != nullptr)
        {
            const float wetR = preR + v * (rev.right - preR);
            right[i] = orv::fastTanh(o * (inR + m * (wetR - inR)));
        }

        runningPeak = std::max(0.999f * runningPeak, std::fabs(outL));
    }

    decideNote();
    publishDisplayState();
}

void OrvantaProcessor::decideNote()
{
    const int note = noteDecision.decide(pitchDetector.sampleRate, pitchDetector.period, pitchDetector.voiced,
                                         inputFollower.envelope);
    if (note >= 0)
        landscape.noteOn(note);
}

void OrvantaProcessor::publishDisplayState()
{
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
