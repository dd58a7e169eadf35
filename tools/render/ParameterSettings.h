#pragma once

#include "RenderArgs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace orv::render
{
// A --set value checked against its parameter and turned into the raw value
// that the host-style call below hands to the parameter.
struct ResolvedSetting
{
    juce::RangedAudioParameter* parameter = nullptr;
    float value = 0.0f;
};

// Looks up every setting's parameter by ID and checks its value: a number in
// the parameter's range for continuous parameters, 0/1/on/off for switches,
// an index or a choice text for choices, an integer for integer parameters.
// Returns an empty string on success, else the message for the first fault.
std::string resolveSettings(juce::AudioProcessor& processor,
                            const std::vector<RenderOptions::Setting>& settings,
                            std::vector<ResolvedSetting>& resolved);

// Sets each value as a host would, through the normalised value, so the
// parameter class snaps and limits it exactly as it does for automation.
void applySettings(const std::vector<ResolvedSetting>& resolved);

// One line per parameter: ID, display name, accepted values and default.
std::string describeParameters(juce::AudioProcessor& processor);

// The raw value of a parameter as text, with as many decimals as its step.
std::string formatValue(const juce::RangedAudioParameter& parameter, float value);
} // namespace orv::render
