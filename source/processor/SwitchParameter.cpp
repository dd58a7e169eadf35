/*
 * Stores, prints and parses a switch's value through one threshold, snap(), so a number's text
 * matches what setting it plays.
 */
#include "SwitchParameter.h"

namespace orv
{
SwitchParameter::SwitchParameter(const juce::ParameterID& id, const juce::String& displayName, bool defaultOn)
    : juce::RangedAudioParameter(id, displayName), defaultValue(defaultOn ? 1.0f : 0.0f), value(defaultValue)
{
}

// NaN fails snap()'s comparison, so it is stored as 0.
void SwitchParameter::setValue(float newValue) { value.store(snap(newValue), std::memory_order_relaxed); }

juce::String SwitchParameter::getText(float normalised, int maximumLength) const
{
    const juce::String text(snap(normalised) > 0.5f ? "On" : "Off");
    // Zero or less means no limit; 2 cuts "Off" to "Of".
    return maximumLength > 0 ? text.substring(0, maximumLength) : text;
}

float SwitchParameter::getValueForText(const juce::String& text) const
{
    const auto word = text.trim().toLowerCase();
    if (word == "on" || word == "yes" || word == "true")
        return 1.0f;
    if (word == "off" || word == "no" || word == "false")
        return 0.0f;
    // "0.7" gives 1; text that starts with no number reads as 0, so off.
    return snap(word.getFloatValue());
}
} // namespace orv
