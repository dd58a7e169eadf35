#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace orv
{
/** An on/off parameter whose value is always exactly 0 or 1.

    A host may set a switch to any normalised value; JUCE's own bool parameter
    keeps that value (0.48 reads back as 0.48 while it plays "off"), so the
    host's display, a save and a restore disagree. This one snaps when set:
    below 0.5 is off, anything else on, and that is what every reader sees.
    (SnapAnnouncer tells a host that handed over a value between the two.)
    Lock-free: setValue is two atomic operations on any thread. */
class SwitchParameter final : public juce::RangedAudioParameter
{
public:
    SwitchParameter(const juce::ParameterID& id, const juce::String& displayName, bool defaultOn);

    bool get() const noexcept { return value.load(std::memory_order_relaxed) >= 0.5f; }

    float getValue() const override { return value.load(std::memory_order_relaxed); }
    void setValue(float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText(float normalised, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    /** The value a switch plays for a normalised value. */
    static float snap(float normalised) noexcept { return normalised >= 0.5f ? 1.0f : 0.0f; }

private:
    const float defaultValue;
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    std::atomic<float> value;
};
} // namespace orv
