/*
 * Translates between the text of --set and the raw values of a processor's parameters, and prints
 * the parameter list. resolveSettings() finds each parameter and has readValue() check its text
 * without changing the processor; applySettings() then sends the resulting values. Error messages
 * and the listing both take their ranges from accepted(), and numbers pass through formatValue(),
 * so the two describe a parameter in the same way.
 */
#include "ParameterSettings.h"

#include <cmath>
#include <cstdio>

namespace orv::render
{
namespace
{
// The ID must match exactly, including case. Parameters that are not ranged are passed over, as
// they are in the listing.
juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const std::string& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() == juce::String(id))
                return ranged;
    return nullptr;
}

// Finds the fewest decimals that show the step exactly, by scaling it until it is nearly whole:
// 0.25 becomes 2.5 and then 25, so it needs 2. The tolerance is relative because a step such as
// 0.01f is not exactly 0.01. A step of zero means a continuous range and gets the full 6.
int decimalsOf(float interval)
{
    if (interval <= 0.0f)
        return 6;
    for (int decimals = 0; decimals < 6; ++decimals)
    {
        const double scaled = static_cast<double>(interval) * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-4 * scaled)
            return decimals;
    }
    return 6;
}

std::string trimmed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    std::string result = text;
    // Without a decimal point the zeros are significant: 100 must not become 1. With one, 2.50
    // becomes 2.5 and 2.00 becomes 2.
    if (result.find('.') != std::string::npos)
    {
        result.erase(result.find_last_not_of('0') + 1);
        if (result.back() == '.')
            result.pop_back();
    }
    // A small negative value can round to zero and keep its sign: -0.001 at 2 decimals prints as
    // -0.00, which trims to -0.
    return result == "-0" ? "0" : result;
}

// Must stay in step with readValue(), which decides what is really taken; this text is what the
// user is told.
std::string accepted(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    if (parameter.isBoolean())
        return "0, 1, on or off";
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return "0 to " + std::to_string(choice->choices.size() - 1) + " or one of "
               + choice->choices.joinIntoString(", ").toStdString();
    if (dynamic_cast<const juce::AudioParameterInt*>(&parameter) != nullptr)
        return "an integer from " + formatValue(parameter, range.start) + " to "
               + formatValue(parameter, range.end);
    return formatValue(parameter, range.start) + " to " + formatValue(parameter, range.end);
}

std::string describe(const juce::RangedAudioParameter& parameter)
{
    return parameter.getName(100).toStdString() + " (" + parameter.getParameterID().toStdString()
           + ") accepts " + accepted(parameter);
}

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    return juce::String(a).equalsIgnoreCase(b);
}

// Reads the value text for this parameter; false when it is not one of the
// forms the parameter takes or lies outside its range.
bool readValue(const juce::RangedAudioParameter& parameter, const std::string& text, float& value)
{
    const auto& range = parameter.getNormalisableRange();

    if (parameter.isBoolean())
    {
        if (text == "1" || equalsIgnoringCase(text, "on"))
            value = 1.0f;
        else if (text == "0" || equalsIgnoringCase(text, "off"))
            value = 0.0f;
        else
            return false;
        return true;
    }

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
    {
        // The choice texts are tried before the index, so if a choice is itself labelled with a
        // number, that label wins over the position. The match is case-sensitive, unlike on and
        // off above.
        const int byText = choice->choices.indexOf(juce::String(text));
        if (byText >= 0)
        {
            value = static_cast<float>(byText);
            return true;
        }
    }

    const bool integral = dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr
                          || dynamic_cast<const juce::AudioParameterInt*>(&parameter) != nullptr;
    if (integral)
    {
        long long whole = 0;
        // The range is checked on the whole number before it becomes a float, so a huge input is
        // refused, not rounded. Text such as 1.5 has to pass parseInteger() and gets no second try
        // as a decimal.
        if (! parseInteger(text, whole) || whole < static_cast<long long>(range.start)
            || whole > static_cast<long long>(range.end))
            return false;
        value = static_cast<float>(whole);
        return true;
    }

    double number = 0.0;
    if (! parseNumber(text, number))
        return false;
    // Compared in single precision, the parameter's own: "0.95" must meet an
    // end of 0.95f although the double 0.95 lies just above it.
    const float asFloat = static_cast<float>(number);
    if (asFloat < range.start || asFloat > range.end)
        return false;
    value = asFloat;
    return true;
}
} // namespace

std::string formatValue(const juce::RangedAudioParameter& parameter, float value)
{
    return trimmed(value, decimalsOf(parameter.getNormalisableRange().interval));
}

// Stops at the first fault, when resolved still holds the settings before it, so the list is meant
// for use only after an empty return. The pointers in it belong to the processor, which must
// outlive them. An ID given twice yields two entries.
std::string resolveSettings(juce::AudioProcessor& processor,
                            const std::vector<RenderOptions::Setting>& settings,
                            std::vector<ResolvedSetting>& resolved)
{
    resolved.clear();
    for (const auto& setting : settings)
    {
        auto* parameter = findParameter(processor, setting.id);
        if (parameter == nullptr)
            return "--set " + setting.argument + ": unknown parameter ID '" + setting.id
                   + "' (see --list-params)";

        float value = 0.0f;
        if (! readValue(*parameter, setting.value, value))
            return "--set " + setting.argument + ": '" + setting.value + "' is not accepted; "
                   + describe(*parameter);
        resolved.push_back({ parameter, value });
    }
    return {};
}

void applySettings(const std::vector<ResolvedSetting>& resolved)
{
    // Goes in the order given, so the last of several values for one parameter stands. The host
    // call takes 0 to 1, hence the conversion from the raw value.
    for (const auto& setting : resolved)
        setting.parameter->setValueNotifyingHost(setting.parameter->convertTo0to1(setting.value));
}

std::string describeParameters(juce::AudioProcessor& processor)
{
    std::string lines;
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(base);
        if (parameter == nullptr)
            continue;
        // getDefaultValue() is normalised, while the listing shows raw values as --set takes them.
        const float defaultValue = parameter->convertFrom0to1(parameter->getDefaultValue());
        std::string defaultText = formatValue(*parameter, defaultValue);
        // For switches and choices the number alone says little, so the parameter's own text for
        // it follows in brackets.
        if (parameter->isBoolean()
            || dynamic_cast<juce::AudioParameterChoice*>(parameter) != nullptr)
            defaultText += " (" + parameter->getText(parameter->getDefaultValue(), 100).toStdString() + ")";

        char line[256];
        std::snprintf(line, sizeof(line), "%-12s %-11s %-44s default %s\n",
                      parameter->getParameterID().toRawUTF8(), parameter->getName(100).toRawUTF8(),
                      accepted(*parameter).c_str(), defaultText.c_str());
        lines += line;
    }
    return lines;
}
} // namespace orv::render
