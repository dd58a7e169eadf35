#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "dsp/FastMath.h"
#include "dsp/NoteDecision.h"
#include "dsp/Stereo.h"

#include <cmath>

namespace
{
inline float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

/** True when every multi-byte sequence in the text is complete: a lead byte
    followed by exactly its number of continuation bytes (10xxxxxx). JUCE's
    own check accepts lead bytes followed by other lead bytes, which its XML
    reader then steps over, past the end of the text. */
bool isStrictUtf8(const char* text, int length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < length; ++i)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
            continue;
        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2 : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
        if (extra < 0 || i + extra >= length)
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += extra;
    }
    return true;
}
} // namespace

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

    auto raw = [this](const char* id) { return apvts.getRawParameterValue(id); };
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
    candidateNote = -1;
    candidateCount = 0;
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

    // Every parameter is read once per block, in this order, and handed to its
    // section as soon as it is read.
    // A braced list is evaluated left to right, which keeps the reads in order.
    landscape.set({ params.bloom->load(), params.rise->load(), params.linger->load(), params.warmth->load(),
                    params.evolve->load(), params.spread->load(), params.sparkle->load() });
    {
        const float windSetting = params.wind->load();
        const float turbulenceSetting = params.turbulence->load();
        atmosphere.update(windSetting, turbulenceSetting);
    }
    rotaryState.update(params.rotarySpeed->load());
    {
        // The tempo is asked for every block, synchronised or not. Only the
        // time control that the sync switch selects is read; the other is 0.
        // Locals fix the order of the reads, which arguments would not.
        const double tempo = hostTempo();
        const float sync = params.echoSync->load();
        const float division = sync > 0.5f ? params.echoDiv->load() : 0.0f;
        const float time = sync > 0.5f ? 0.0f : params.echoTime->load();
        const float sustain = params.echoSustain->load();
        const float heads = params.echoHeads->load();
        const float tone = params.echoTone->load();
        echoState.update(time, sync, division, sustain, heads, tone, tempo);
    }
    {
        const float freeze = params.revFreeze->load();
        const float size = params.revSize->load();
        const float decay = params.revDecay->load();
        const float shimmer = params.revShimmer->load();
        reverbState.update(size, decay, shimmer, freeze, sampleRate);
    }
    mixSmoothed.setTargetValue(params.mix->load());
    outGainSmoothed.setTargetValue(juce::Decibels::decibelsToGain(params.outGain->load()));
    rotaryMixSmoothed.setTargetValue(params.rotaryMix->load());
    echoMixSmoothed.setTargetValue(params.echoMix->load());
    revMixSmoothed.setTargetValue(params.revMix->load());
    guitarLvlSmoothed.setTargetValue(params.guitarLvl->load());

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // The wind's filter settings depend on its sweep alone: worked out
        // ahead, a stretch of the block at a time.
        if (i % orv::Atmosphere::kTuneAhead == 0)
            atmosphere.tune(numSamples - i);

        // A non-finite input sample is taken as silence before anything sees
        // it: one NaN would otherwise stick in the follower and the delay lines.
        const float inL = finiteOrZero(left[i]);
        const float inR = right != nullptr ? finiteOrZero(right[i]) : inL;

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
        const orv::StereoPair wind = atmosphere.process(inputFollower.envelope);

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
    const int note = orv::NoteDecision::decide(candidateNote, candidateCount, pitchDetector.sampleRate,
                                               pitchDetector.period, pitchDetector.voiced, inputFollower.envelope);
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
    detectedNote.store(candidateCount >= 2 ? candidateNote : -1, std::memory_order_release);
    const float activity = juce::jlimit(0.0f, 1.0f, 8.0f * inputFollower.envelope);
    inputActivity.store(activity, std::memory_order_release);
    windActivity.store(activity * params.wind->load(), std::memory_order_release);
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
    // JUCE's XML reader can run past the end of text that is not valid UTF-8,
    // so a block whose text is damaged that way is ignored before parsing.
    if (data != nullptr && sizeInBytes > 8)
    {
        const auto* bytes = static_cast<const char*>(data);
        const auto stored = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
        const int textBytes = juce::jmin(sizeInBytes - 8, stored);
        if (textBytes > 0 && ! isStrictUtf8(bytes + 8, textBytes))
            return;
    }

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml(*xml);
    if (! tree.isValid())
        return;

    // The tree handed over holds, for each entry that names a parameter, its
    // id and its value as the number the parameter reads from it, and nothing
    // else: the next save must give back exactly what is playing. A damaged
    // text can otherwise carry a doubled attribute (the parameter reads the
    // first, a save writes the last) or a malformed byte that reads as one
    // number now and as another once saved and read again. A value that reads
    // as NaN or infinity would poison the parameter (and, through it, the
    // audio path); such an entry keeps the current value. An entry without a
    // value is left out, so the parameter takes its default, as a missing one does.
    juce::ValueTree clean(apvts.state.getType());
    for (const auto& child : tree)
    {
        const auto id = child.getProperty("id").toString();
        if (apvts.getParameter(id) == nullptr || ! child.hasProperty("value"))
            continue;
        const auto read = static_cast<double>(child.getProperty("value"));
        const double value = std::isfinite(read) ? read : static_cast<double>(apvts.getRawParameterValue(id)->load());
        clean.appendChild(juce::ValueTree("PARAM", { { "id", id }, { "value", value } }), nullptr);
    }
    apvts.replaceState(clean);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvantaProcessor();
}
