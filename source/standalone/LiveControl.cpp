/*
 * Joins tempo, MIDI bindings, presets and tuner state around one processor and keeps them in the
 * settings. An incoming message is either a one-byte clock message or goes to the mapper, whose
 * action becomes a parameter change, a preset choice, a tap or a toggle. After construction the
 * play head's tempo is set only in updateTempo(), where a running clock wins over the manual
 * tempo. User changes end in changed(), which writes the settings before it calls onChange. Preset
 * edits are found by poll(), which compares the parameters with the snapshot from the last load or
 * save.
 */
#include "LiveControl.h"

#include "Parameters.h"

#include <cmath>

namespace orv
{
LiveControl::LiveControl(juce::PropertySet& settingsToUse, PresetLibrary presetLibrary, TunerTap& tunerTap)
    : settings(settingsToUse), library(std::move(presetLibrary)), tunerState(settingsToUse, tunerTap)
{
    const double saved = settings.getDoubleValue(kTempoKey, kDefaultTempo);
    // A saved value outside the playable range falls back to the default, so a damaged settings
    // file cannot reach the play head.
    manualTempo = isPlayableTempo(saved) ? saved : kDefaultTempo;
    head.setTempo(manualTempo);

    const auto map = settings.getXmlValue(kMidiMapKey);
    midi.restore(map.get());

    preset = settings.getValue(kPresetKey);
    if (library.indexOf(preset) < 0)
        preset = {};
    // If the name was dropped because the library no longer has it, the saved edited flag is
    // ignored too.
    edited = preset.isNotEmpty() && settings.getBoolValue(kPresetEditedKey, false);
}

LiveControl::~LiveControl()
{
    // The processor holds a pointer to head, a member of this object, so it must be taken back
    // before head is destroyed. The attached processor must still exist at this point.
    attach(nullptr);
    save();
}

void LiveControl::save()
{
    // The manual tempo is stored rather than the play head's, so a MIDI clock's tempo does not
    // come back at the next start.
    settings.setValue(kTempoKey, manualTempo);
    const auto map = midi.toXml();
    settings.setValue(kMidiMapKey, map.get());
    settings.setValue(kPresetKey, preset);
    settings.setValue(kPresetEditedKey, edited);
    tunerState.save();
}

void LiveControl::attach(juce::AudioProcessor* newProcessor)
{
    const auto lend = [](juce::AudioProcessor& to, juce::AudioPlayHead* playHead) {
        const juce::ScopedLock lock(to.getCallbackLock());
        to.setPlayHead(playHead);
    };
    // This touches the old processor, so attach() must be called before that processor is deleted.
    if (processor != nullptr)
        lend(*processor, nullptr);
    processor = newProcessor;
    if (processor != nullptr)
        lend(*processor, &head);
    // Drops the pointers into the old processor. A table entry with no parameter of that ID stays
    // null, and parameter() returns null for it just as for an index out of range.
    byIndex.assign(static_cast<size_t>(kNumParameters), nullptr);
    if (processor != nullptr)
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
                if (const int index = parameterIndex(withId->paramID.toStdString()); index >= 0)
                    byIndex[static_cast<size_t>(index)] = p;
    takeSnapshot();
}

juce::AudioProcessorParameter* LiveControl::parameter(int index) const
{
    return index >= 0 && index < static_cast<int>(byIndex.size()) ? byIndex[static_cast<size_t>(index)] : nullptr;
}

void LiveControl::changed()
{
    save();
    if (onChange)
        onChange();
}

// --- Tempo ------------------------------------------------------------------

void LiveControl::tap(double seconds)
{
    // A tap that yields no tempo changes nothing.
    if (const auto bpm = taps.tap(seconds))
    {
        manualTempo = *bpm;
        updateTempo(seconds);
    }
}

bool LiveControl::setTypedTempo(double bpm)
{
    if (! isPlayableTempo(bpm))
        return false;
    manualTempo = bpm;
    taps.reset();
    // A typed tempo carries no time of its own, so the clock is asked about the latest time heard.
    updateTempo(lastTime);
    return true;
}

void LiveControl::updateTempo(double now)
{
    lastTime = now;
    const auto fromClock = clock.tempo(now);
    // The old tempo and clock state are read before the lines below overwrite them. The head takes
    // each new tempo at once; only the notice and the save have a threshold: from 120.0, a move to
    // 120.04 is silent and one to 120.06 calls changed().
    const double before = head.getTempo();
    const bool wasRunning = clockRunning;
    clockRunning = fromClock.has_value();
    head.setTempo(fromClock.value_or(manualTempo));
    // The display shows a tenth of a BPM; a clock's smallest drift is not news.
    if (wasRunning != clockRunning || std::abs(before - head.getTempo()) >= 0.05)
        changed();
}

// --- MIDI -------------------------------------------------------------------

void LiveControl::handleMidi(const juce::MidiMessage& message, bool fromClockInput)
{
    const double time = message.getTimeStamp();
    // Notes, controllers and program changes have two or three bytes, so a single byte is a system
    // message and never reaches the mapper.
    if (message.getRawDataSize() == 1)
    {
        if (! fromClockInput)
            return;
        // The MIDI real-time bytes are F8 tick, FA start, FB continue and FC stop. Others, such as
        // FE active sensing, return before the tempo update.
        switch (message.getRawData()[0])
        {
            case 0xF8: clock.tick(time); break;
            case 0xFA: clock.start(); break;
            case 0xFB: clock.resume(); break;
            case 0xFC: clock.stop(); break;
            default: return;
        }
        updateTempo(time);
        return;
    }

    // Compared with the state after handle(), so that learning which ends without a new binding is
    // still reported.
    const bool wasLearning = midi.learningTarget().has_value();
    const auto result = midi.handle(message);
    if (result.action)
        apply(*result.action, time);
    if (result.learned || wasLearning != midi.learningTarget().has_value())
        changed();
}

void LiveControl::apply(const MidiAction& action, double time)
{
    switch (action.kind)
    {
        case MidiAction::Kind::SetParameter:
            setParameter(action.index, action.value);
            break;
        case MidiAction::Kind::ToggleParameter:
            // Flips around the middle: 0.7 becomes 0.0 and 0.3 becomes 1.0.
            if (auto* p = parameter(action.index))
                setParameter(action.index, p->getValue() >= 0.5f ? 0.0f : 1.0f);
            break;
        case MidiAction::Kind::SelectPreset:
            if (action.index < static_cast<int>(library.presets().size()))
                selectPreset(action.index);
            break;
        case MidiAction::Kind::Trigger:
            if (action.target == LiveActionId::tapTempo)
                tap(time);
            else if (action.target == LiveActionId::nextPreset)
                stepPreset(1);
            else if (action.target == LiveActionId::previousPreset)
                stepPreset(-1);
            else if (action.target == LiveActionId::tuner)
                toggleTuner();
            else if (action.target == LiveActionId::stageView)
                toggleStageView();
            break;
    }
}

void LiveControl::setParameter(int index, float normalised)
{
    auto* p = parameter(index);
    // The finite check must come before jlimit, whose comparisons are all false for NaN and would
    // let it through.
    if (p == nullptr || ! std::isfinite(normalised))
        return;
    const float value = juce::jlimit(0.0f, 1.0f, normalised);
    // A controller that repeats its value stops here, without opening a change gesture.
    if (juce::exactlyEqual(p->getValue(), value))
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost(value);
    p->endChangeGesture();
}

void LiveControl::removeBinding(int index)
{
    midi.remove(index);
    changed();
}

void LiveControl::clearBindings()
{
    midi.clear();
    changed();
}

// --- Presets ----------------------------------------------------------------

juce::Result LiveControl::selectPreset(int index)
{
    // The index is checked against the list as rescanned here, so a number taken from an older
    // scan may name another preset or fail.
    library.rescan();
    const auto& list = library.presets();
    if (processor == nullptr || index < 0 || index >= static_cast<int>(list.size()))
        return juce::Result::fail("There is no preset number " + juce::String(index + 1) + ".");
    const auto entry = list[static_cast<size_t>(index)];
    const auto loaded = PresetLibrary::load(entry.file, *processor);
    if (loaded.failed())
    {
        // A failed load leaves the name, edited flag and snapshot as they were. A bad index is
        // reported only through the result, not through onError.
        if (onError)
            onError(loaded.getErrorMessage());
        return loaded;
    }
    preset = entry.name;
    edited = false;
    takeSnapshot();
    changed();
    return loaded;
}

int LiveControl::neighbourIndex(int delta) const
{
    const int count = static_cast<int>(library.presets().size());
    if (count == 0)
        return -1;
    const int current = library.indexOf(preset);
    // Without a current preset, forward gives the first and backward the last. Otherwise it wraps,
    // and the added count corrects C++'s negative remainder: with 5 presets, 0 - 1 gives -1, then
    // 4, while 4 + 1 gives 0.
    return current < 0 ? (delta > 0 ? 0 : count - 1) : ((current + delta) % count + count) % count;
}

void LiveControl::stepPreset(int delta)
{
    library.rescan();
    if (const int next = neighbourIndex(delta); next >= 0)
        selectPreset(next);
}

juce::String LiveControl::neighbourPreset(int delta) const
{
    const int index = neighbourIndex(delta);
    return index < 0 ? juce::String() : library.presets()[static_cast<size_t>(index)].name;
}

bool LiveControl::isSwitchOn(const char* id) const
{
    // An unknown ID or a missing processor reads as off.
    const auto* p = parameter(parameterIndex(id));
    return p != nullptr && p->getValue() >= 0.5f;
}

juce::Result LiveControl::savePreset(const juce::String& name, bool overwrite)
{
    if (processor == nullptr)
        return juce::Result::fail("There is nothing to save.");
    const auto saved = library.save(name, *processor, overwrite);
    if (saved.wasOk())
    {
        // Takes the name from the library's file for it, so presetName() matches the file even if
        // that differs from what was typed.
        preset = library.userFileFor(name).getFileNameWithoutExtension();
        edited = false;
        takeSnapshot();
        changed();
    }
    return saved;
}

void LiveControl::forgetPreset()
{
    preset = {};
    edited = false;
    snapshot.clear();
    changed();
}

void LiveControl::takeSnapshot()
{
    snapshot.clear();
    // Null slots get a placeholder, which keeps snapshot and byIndex aligned by position; poll()
    // skips those slots.
    for (auto* p : byIndex)
        snapshot.push_back(p != nullptr ? p->getValue() : 0.0f);
}

void LiveControl::toggleTuner()
{
    tunerState.setOn(! tunerState.isOn());
    changed();
}

void LiveControl::setTunerMutes(bool mutes)
{
    tunerState.setMutes(mutes);
    changed();
}

bool LiveControl::setTunerReference(double hz)
{
    if (! tunerState.setReference(hz))
        return false;
    changed();
    return true;
}

void LiveControl::toggleStageView()
{
    // save() does not store this flag, so the app starts with the stage view off.
    stageView = ! stageView;
    changed();
}

void LiveControl::poll(double now)
{
    updateTempo(now);
    // A new tuner reading calls onChange directly, because changed() would write the settings for
    // each reading.
    if (tunerState.poll() && onChange)
        onChange();
    // Once set, edited stays true even if the control is moved back, until a preset is loaded,
    // saved or forgotten.
    if (edited || preset.isEmpty() || snapshot.size() != byIndex.size())
        return;
    for (size_t k = 0; k < byIndex.size(); ++k)
        if (byIndex[k] != nullptr && ! juce::exactlyEqual(byIndex[k]->getValue(), snapshot[k]))
        {
            edited = true;
            changed();
            return;
        }
}
} // namespace orv
