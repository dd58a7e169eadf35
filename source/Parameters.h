#pragma once

#include <iterator>
#include <string_view>

namespace orv
{
/** Which JUCE parameter class carries a parameter. */
enum class ParameterKind
{
    Float,  // juce::AudioParameterFloat
    Bool,   // juce::AudioParameterBool: 0 or 1
    Choice, // juce::AudioParameterChoice over kEchoDivisions: the index
    Int,    // juce::AudioParameterInt: a whole number
};

/** One parameter: its ID (as hosts and saved states know it, never changed),
    its display name, kind, raw range, step, skew and default. */
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float start, end, interval, skew, defaultValue;
};

/** The texts of the echo's division choices, in index order. */
inline constexpr const char* kEchoDivisions[] = { "1/8", "1/8.", "1/4", "1/4.", "1/2" };

/** Every parameter, in the index order hosts see: the one place a parameter
    is defined. The layout, the processor's cached values and the render
    tool's list all read this table; adding a parameter is adding a row. */
inline constexpr ParameterSpec kParameters[] = {
    // id            name          kind                        start   end      step    skew  default
    { "bloom",       "Bloom",      ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.6f },
    { "rise",        "Rise",       ParameterKind::Float,       0.3f,   8.0f,    0.01f,  0.5f, 2.0f },
    { "linger",      "Linger",     ParameterKind::Float,       2.0f,   30.0f,   0.1f,   0.5f, 12.0f },
    { "warmth",      "Warmth",     ParameterKind::Float,       800.0f, 12000.0f, 1.0f,  0.4f, 4500.0f },
    { "evolve",      "Evolve",     ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.5f },
    { "spread",      "Spread",     ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.7f },
    { "sparkle",     "Sparkle",    ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.3f },
    { "wind",        "Wind",       ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.25f },
    { "turbulence",  "Turbulence", ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.4f },
    { "rotaryMix",   "Rotary",     ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.3f },
    { "rotarySpeed", "Speed",      ParameterKind::Float,       0.1f,   7.0f,    0.01f,  0.5f, 0.8f },
    { "echoMix",     "Echo",       ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.35f },
    { "echoTime",    "Time",       ParameterKind::Float,       60.0f,  1200.0f, 1.0f,   0.5f, 310.0f },
    { "echoSync",    "Sync",       ParameterKind::Bool,        0.0f,   1.0f,    1.0f,   1.0f, 0.0f },
    { "echoDiv",     "Division",   ParameterKind::Choice,      0.0f,   4.0f,    1.0f,   1.0f, 2.0f },
    { "echoSustain", "Sustain",    ParameterKind::Float,       0.0f,   0.95f,   0.001f, 1.0f, 0.5f },
    { "echoHeads",   "Heads",      ParameterKind::Int,         1.0f,   4.0f,    1.0f,   1.0f, 4.0f },
    { "echoTone",    "Tone",       ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.5f },
    { "revMix",      "Reverb",     ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.4f },
    { "revSize",     "Size",       ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.8f },
    { "revDecay",    "Decay",      ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.8f },
    { "revShimmer",  "Shimmer",    ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.2f },
    { "revFreeze",   "Freeze",     ParameterKind::Bool,        0.0f,   1.0f,    1.0f,   1.0f, 0.0f },
    { "guitarLvl",   "Guitar",     ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 0.9f },
    { "mix",         "Mix",        ParameterKind::Float,       0.0f,   1.0f,    0.001f, 1.0f, 1.0f },
    { "outGain",     "Output",     ParameterKind::Float,       -24.0f, 12.0f,   0.1f,   1.0f, 0.0f },
};

constexpr int kNumParameters = static_cast<int>(std::size(kParameters));

/** A parameter's index in the table, -1 for an unknown ID. Used as a template
    argument it is worked out when the program is compiled. */
constexpr int parameterIndex(std::string_view id)
{
    for (int k = 0; k < kNumParameters; ++k)
        if (id == kParameters[k].id)
            return k;
    return -1;
}
} // namespace orv
