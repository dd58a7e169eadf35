#include "processor/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include "dsp/FastMath.h"
#include "dsp/NoteDecision.h"
#include "dsp/Sanitize.h"
#include "dsp/Stereo.h"
#include "dsp/Stretch.h"
#include "processor/StateBlock.h"

#include <algorithm>
#include <numeric>
#include <cmath>

namespace
{
/** A parameter's index in the table, for read<at("id")>(): an ID that is not
    in the table fails the build. */
constexpr int at(std::string_view id) { return orv::parameterIndex(id); }
} // namespace


OrvantaProcessor::OrvantaProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // Every row's parameter object, owned by the processor, in table order:
    // a parameter's index is its row.
    for (int k = 0; k < orv::kNumParameters; ++k)
    {
        auto parameter = orv::makeParameter(orv::kParameters[k]);
        parameterObjectsInOrder[static_cast<size_t>(k)] = parameter.get();
        addParameter(parameter.release());
        jassert(parameterObjectsInOrder[static_cast<size_t>(k)]->getParameterIndex() == k);
    }
    playing = std::make_unique<orv::PlayingValues>(parameterObjectsInOrder);
    for (int k = 0; k < orv::kNumParameters; ++k)
    {
        const auto& spec = orv::kParameters[k];
        params[static_cast<size_t>(k)] = { &playing->atomic(k), spec.start, spec.end, spec.defaultValue };
    }
    snapAnnouncer = std::make_unique<orv::SnapAnnouncer>(parameterObjectsInOrder);
    std::iota(saveOrder.begin(), saveOrder.end(), 0);
}

void OrvantaProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A stretch as long as the longest block announced, up to the sections'
    // own stretch; larger blocks than announced are worked in pieces.
    stretchLength = std::clamp(maximumExpectedSamplesPerBlock, 1, orv::kMaxStretch);
    frame.assign(static_cast<size_t>(kNumSignals) * static_cast<size_t>(stretchLength), 0.0f);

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
    processed.prepare(sampleRate);
    reset();
}

void OrvantaProcessor::reset()
{
    pitchDetector.reset();
    landscape.reset();
    atmosphere.reset();
    rotaryState.reset();
    echoState.reset();
    reverbState.reset();
    inputFollower.reset();
    noteDecision.reset();
    // Every ramp stands at its latest target.
    for (auto* ramp : { &mixSmoothed, &outGainSmoothed, &rotaryMixSmoothed, &echoMixSmoothed,
                        &revMixSmoothed, &guitarLvlSmoothed })
        ramp->reset(sampleRate, 0.03);
    processed.reset();
    runningPeak = 0.0f;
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
    return new OrvantaEditor(*this, parameterObjectsInOrder, *this);
}

double OrvantaProcessor::hostTempo() const
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            if (const auto bpm = position->getBpm())
                return *bpm;
    return orv::kDefaultTempo;
}

void OrvantaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    playBlock(buffer, false);
}

void OrvantaProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    playBlock(buffer, true);
}

void OrvantaProcessor::playBlock(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples < 1 || numChannels < 1)
        return;
    processed.setTarget(bypassed ? 0.0f : 1.0f);
    if (! processed.moving() && orv::sameSetting(processed.to, 0.0f))
        return; // bypassed: the input passes untouched

    // Every parameter is read once per block and handed to its section, which
    // interprets it. Each setting is filled by its field's name.
    orv::LandParams land;
    land.bloom = read<at("bloom")>();
    land.rise = read<at("rise")>();
    land.linger = read<at("linger")>();
    land.warmth = read<at("warmth")>();
    land.evolve = read<at("evolve")>();
    land.spread = read<at("spread")>();
    land.sparkle = read<at("sparkle")>();
    landscape.set(land);
    windSetting = read<at("wind")>();
    atmosphere.update(windSetting, read<at("turbulence")>());
    rotaryState.update(read<at("rotarySpeed")>());
    orv::EchoSettings echo;
    echo.time = read<at("echoTime")>();
    echo.sync = read<at("echoSync")>();
    echo.division = read<at("echoDiv")>();
    echo.sustain = read<at("echoSustain")>();
    echo.heads = read<at("echoHeads")>();
    echo.tone = read<at("echoTone")>();
    echo.tempo = hostTempo();
    echoState.update(echo);
    orv::ReverbSettings reverb;
    reverb.size = read<at("revSize")>();
    reverb.decay = read<at("revDecay")>();
    reverb.shimmer = read<at("revShimmer")>();
    reverb.freeze = read<at("revFreeze")>();
    reverbState.update(reverb);
    mixSmoothed.setTargetValue(read<at("mix")>());
    outGainSmoothed.setTargetValue(juce::Decibels::decibelsToGain(read<at("outGain")>()));
    rotaryMixSmoothed.setTargetValue(read<at("rotaryMix")>());
    echoMixSmoothed.setTargetValue(read<at("echoMix")>());
    revMixSmoothed.setTargetValue(read<at("revMix")>());
    guitarLvlSmoothed.setTargetValue(read<at("guitarLvl")>());

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;
    if (stretchLength > 0)
        orv::forEachPiece(numSamples, stretchLength, [&](int at, int n) {
            if (processed.moving())
                processFadingStretch(left + at, right != nullptr ? right + at : nullptr, n);
            else
                processStretch(left + at, right != nullptr ? right + at : nullptr, n);
        });

    decideNote();
    publishDisplayState();
}

namespace
{
/** A ramp's next `count` values, exactly as getNextValue gives them one by one. */
template <typename Ramp>
void fillRamp(Ramp& ramp, float* values, int count) noexcept
{
    if (! ramp.isSmoothing())
        std::fill(values, values + count, ramp.getTargetValue());
    else
        for (int i = 0; i < count; ++i)
            values[i] = ramp.getNextValue();
}

// The frame's element-wise steps, one channel at a time (with one output
// and few inputs per loop, the compiler can check cheaply that they do not
// overlap and run the loop as vectors).

/** out = dry + amount (wet - dry), the crossfade of every mix. */
void crossfade(float* out, const float* dry, const float* wet, const float* amount, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = dry[i] + amount[i] * (wet[i] - dry[i]);
}

/** out = base + amount · extra (in place on `extra` allowed). */
void addScaled(float* out, const float* base, const float* extra, const float* amount, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = base[i] + amount[i] * extra[i];
}

/** The soft clip of the output: tanh(gain · x). */
void softClip(float* out, const float* x, const float* gain, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = orv::fastTanh(gain[i] * x[i]);
}
} // namespace

// Each section works the whole stretch before the next one starts. The order
// keeps every sample's data flow: the follower's activity of each sample
// drives the wind, the detector only records (its note is decided once per
// block, after the last stretch), and each mix takes its ramp's value of the
// same sample.
void OrvantaProcessor::processStretch(float* left, float* right, int n) noexcept
{
    const auto input = pair(InL, InR, n);
    float* in[2] = { input.left, input.right };
    for (int i = 0; i < n; ++i)
        in[0][i] = orv::saneInput(left[i]);
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            in[1][i] = orv::saneInput(right[i]);
    else
        std::copy(in[0], in[0] + n, in[1]);

    const orv::MonoOutput mono { signal(Mono), n };
    for (int i = 0; i < n; ++i)
        mono.samples[i] = 0.5f * (in[0][i] + in[1][i]);
    pitchDetector.push(mono);
    const orv::MonoOutput activity { signal(Activity), n };
    inputFollower.process(mono, activity);

    // Rotary, crossfaded by its mix.
    const auto rotary = pair(RotaryL, RotaryR, n);
    rotaryState.process(input, rotary);
    float* rot[2] = { rotary.left, rotary.right };
    float* ramp = signal(RampA);
    fillRamp(rotaryMixSmoothed, ramp, n);
    const auto staged = pair(StageL, StageR, n);
    float* stage[2] = { staged.left, staged.right };
    for (int c = 0; c < 2; ++c)
        crossfade(stage[c], in[c], rot[c], ramp, n);

    // Echo: the head sum is added on top, not crossfaded.
    const auto heads = pair(GuitarL, GuitarR, n);
    echoState.process(staged, heads);
    float* guitar[2] = { heads.left, heads.right };
    fillRamp(echoMixSmoothed, ramp, n);
    for (int c = 0; c < 2; ++c)
        addScaled(guitar[c], stage[c], guitar[c], ramp, n);

    const auto land = pair(LandL, LandR, n);
    landscape.process(land);
    float* pre[2] = { land.left, land.right };
    const auto breeze = pair(WindL, WindR, n);
    atmosphere.process(activity, breeze);
    float* wind[2] = { breeze.left, breeze.right };

    // (land + g · guitar) + wind, in place on the landscape's buffers.
    fillRamp(guitarLvlSmoothed, ramp, n);
    for (int c = 0; c < 2; ++c)
    {
        addScaled(pre[c], pre[c], guitar[c], ramp, n);
        for (int i = 0; i < n; ++i)
            pre[c][i] = pre[c][i] + wind[c][i];
    }

    const auto tail = pair(ReverbL, ReverbR, n);
    reverbState.process(land, tail);
    float* wet[2] = { tail.left, tail.right };

    float* mix = signal(RampB);
    float* gain = signal(RampC);
    fillRamp(revMixSmoothed, ramp, n);
    fillRamp(mixSmoothed, mix, n);
    fillRamp(outGainSmoothed, gain, n);
    float* out[2] = { left, right };
    for (int c = 0; c < (right != nullptr ? 2 : 1); ++c)
    {
        crossfade(wet[c], pre[c], wet[c], ramp, n);
        crossfade(wet[c], in[c], wet[c], mix, n);
        softClip(out[c], wet[c], gain, n);
    }

    for (int i = 0; i < n; ++i)
        runningPeak = std::max(0.999f * runningPeak, std::fabs(left[i]));
}

void OrvantaProcessor::processFadingStretch(float* left, float* right, int n) noexcept
{
    float* dry[2] = { signal(DryL), signal(DryR) };
    float* out[2] = { left, right };
    const int channels = right != nullptr ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        std::copy(out[c], out[c] + n, dry[c]);
    processStretch(left, right, n);
    float* amount = signal(RampA);
    processed.fill(amount, n);
    for (int c = 0; c < channels; ++c)
        crossfade(out[c], dry[c], out[c], amount, n);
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
    static_assert(std::tuple_size_v<decltype(landscape.voices)> == std::tuple_size_v<decltype(voiceLevels)>
                      && std::tuple_size_v<decltype(voiceLevels)> == std::tuple_size_v<decltype(voiceNotes)>,
                  "a display slot for every voice");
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

float OrvantaProcessor::hostValue(int index, float raw, float current) const noexcept
{
    if (! std::isfinite(raw))
        return current;
    const auto& spec = orv::kParameters[index];
    const float safe = orv::finiteClamped(raw, spec.start, spec.end, spec.defaultValue);
    // The value takes the path a restored state and a host's automation take:
    // a value within float rounding of the playing one changes nothing, and
    // any other snaps to the parameter's step. So a preset applied through
    // ports plays exactly like the same preset as a state.
    if (juce::approximatelyEqual(safe, current))
        return current;
    const auto& parameter = *parameterObjectsInOrder[static_cast<size_t>(index)];
    const float snapped = parameter.convertFrom0to1(parameter.convertTo0to1(safe));
    return juce::approximatelyEqual(snapped, current) ? current : snapped;
}

float OrvantaProcessor::parameterValue(int index) const noexcept
{
    return playing->get(index);
}

orv::ParameterValues OrvantaProcessor::parameterSnapshot() const noexcept
{
    orv::ParameterValues values {};
    for (int k = 0; k < orv::kNumParameters; ++k)
        values[static_cast<size_t>(k)] = parameterValue(k);
    return values;
}

void OrvantaProcessor::setParameterFromAudioThread(int index, float raw) noexcept
{
    const float current = parameterValue(index);
    const float value = hostValue(index, raw, current);
    if (juce::exactlyEqual(value, current))
        return;
    auto& parameter = *parameterObjectsInOrder[static_cast<size_t>(index)];
    // setValue alone stores the parameter's own atomic and calls no
    // listener; the raw value is what the block reads and a save stores.
    parameter.setValue(parameter.convertTo0to1(value));
    playing->set(index, value);
}

void OrvantaProcessor::writeState(const orv::ParameterValues& values, juce::MemoryBlock& destData) const
{
    // The saved text: PARAMS holding one PARAM per parameter with its id and
    // its value, in the save order (the format every version has saved).
    juce::ValueTree tree("PARAMS");
    for (const int k : saveOrder)
        tree.appendChild(juce::ValueTree("PARAM", { { "id", orv::kParameters[k].id },
                                                    { "value", static_cast<double>(values[static_cast<size_t>(k)]) } }),
                         nullptr);
    if (const auto xml = tree.createXml())
        destData = orv::stateBlockAround(xml->toString(juce::XmlElement::TextFormat().singleLine()).toStdString());
}

// The save is made from the playing values' atomics: it takes no lock a
// block could wait on and writes nothing back into what plays, so a host may
// save while blocks play.
void OrvantaProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    writeState(parameterSnapshot(), destData);
}

void OrvantaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto entries = orv::readStateBlock(data, sizeInBytes);
    if (! entries)
        return;

    // For each parameter the block names, its value as the number the
    // parameter reads from it; when an id comes twice, the last entry
    // counts. A value that reads as NaN or infinity would poison the
    // parameter (and, through it, the audio path): such an entry keeps the
    // current value. A parameter the block does not name takes its
    // default, as the whole state is replaced. Nothing else is kept: the next
    // save must give back exactly what is playing.
    std::array<double, orv::kNumParameters> restored {};
    std::array<bool, orv::kNumParameters> listed {};
    size_t next = 0;
    for (const auto& entry : *entries)
    {
        const int row = orv::parameterIndex(entry.id.toStdString());
        if (row < 0)
            continue;
        const auto at = static_cast<size_t>(row);
        const double read = entry.value.getDoubleValue();
        restored[at] = std::isfinite(read) ? read : static_cast<double>(parameterValue(row));
        if (! listed[at])
        {
            listed[at] = true;
            saveOrder[next++] = row;
        }
    }
    // The named rows in the block's order, then the others: the order a save
    // lists them in too, so a restored preset saves back byte for byte.
    const size_t named = next;
    for (int row = 0; row < orv::kNumParameters; ++row)
        if (! listed[static_cast<size_t>(row)])
            saveOrder[next++] = row;
    for (size_t k = 0; k < saveOrder.size(); ++k)
    {
        const int row = saveOrder[k];
        const auto& parameter = *parameterObjectsInOrder[static_cast<size_t>(row)];
        // An unnamed row goes back to its default, snapped to its step.
        playing->restore(row, k < named ? static_cast<float>(restored[static_cast<size_t>(row)])
                                        : parameter.convertFrom0to1(parameter.getDefaultValue()));
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvantaProcessor();
}
