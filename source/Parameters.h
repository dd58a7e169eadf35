#pragma once

#include <iterator>
#include <string_view>

namespace orv
{
/** Which JUCE parameter class carries a parameter. */
enum class ParameterKind
{
    Float,  // juce::AudioParameterFloat
    Bool,   // orv::SwitchParameter: 0 or 1, whatever a host sets
    Choice, // juce::AudioParameterChoice over kEchoDivisions: the index
    Int,    // juce::AudioParameterInt: a whole number
};

/** The unit a raw value is in, as hosts show it next to the number. */
enum class ParameterUnit
{
    None,
    Seconds,
    Milliseconds,
    Hertz,
    Decibels,
};

/** Whether a host should draw the control on a logarithmic scale: the skewed
    time and frequency controls, whose ranges span decades and which the ear
    hears in ratios. (The skew gives the processor's own knobs the same feel.) */
enum class ParameterScale
{
    Linear,
    Logarithmic,
};

/** The editor's section a parameter's control sits in, in the editor's
    order (top to bottom, left to right); the editor names and places the
    sections. */
enum class ParameterGroup
{
    Landscape,
    Atmosphere,
    Rotary,
    Echo,
    Space,
    Master,
};

/** The control the editor gives a parameter, by its kind: a switch is a
    toggle, the division a box of its choices, anything else a knob. */
enum class ParameterControl
{
    Knob,
    Toggle,
    Choice,
};

constexpr ParameterControl controlFor(ParameterKind kind)
{
    return kind == ParameterKind::Bool ? ParameterControl::Toggle
           : kind == ParameterKind::Choice ? ParameterControl::Choice
                                           : ParameterControl::Knob;
}

/** One parameter: its ID (as hosts and saved states know it, never changed),
    its display name, kind, raw range, step, skew, default, unit and scale,
    and where its control sits in the editor: its section and its column
    there (0 is the section's leftmost). */
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float start, end, interval, skew, defaultValue;
    ParameterUnit unit;
    ParameterScale scale;
    ParameterGroup group;
    int column;
};

/** The texts of the echo's division choices, in index order. */
inline constexpr const char* kEchoDivisions[] = { "1/8", "1/8.", "1/4", "1/4.", "1/2" };

/** The same choices as hosts list them. Some hosts (Ardour) key a control's
    choices by a comparison that reads "1/8" and "1/8." as one number and so
    show only three of five; these labels differ before their numbers. */
inline constexpr const char* kEchoDivisionHostLabels[] = { "1/8", "dotted 1/8", "1/4", "dotted 1/4", "1/2" };
static_assert(std::size(kEchoDivisionHostLabels) == std::size(kEchoDivisions), "a host label for every division");

/** Every parameter, in the index order hosts see: the one place a parameter
    is defined. The layout, the processor's cached values, the editor's
    controls and their places, the render tool's list and the LV2 description
    all read this table; adding a parameter is adding a row (CONTRIBUTING.md
    lists what else a new parameter asks for). */
inline constexpr ParameterSpec kParameters[] = {
    // id             name          kind                   start   end       step    skew  default  unit                         scale                        group                       column
    { "bloom",       "Bloom",      ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.6f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Landscape,  0 },
    { "rise",        "Rise",       ParameterKind::Float,  0.3f,   8.0f,     0.01f,  0.5f, 2.0f,    ParameterUnit::Seconds,      ParameterScale::Logarithmic, ParameterGroup::Landscape,  1 },
    { "linger",      "Linger",     ParameterKind::Float,  2.0f,   30.0f,    0.1f,   0.5f, 12.0f,   ParameterUnit::Seconds,      ParameterScale::Logarithmic, ParameterGroup::Landscape,  2 },
    { "warmth",      "Warmth",     ParameterKind::Float,  800.0f, 12000.0f, 1.0f,   0.4f, 4500.0f, ParameterUnit::Hertz,        ParameterScale::Logarithmic, ParameterGroup::Landscape,  3 },
    { "evolve",      "Evolve",     ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.5f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Landscape,  4 },
    { "spread",      "Spread",     ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.7f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Landscape,  5 },
    { "sparkle",     "Sparkle",    ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.3f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Landscape,  6 },
    { "wind",        "Wind",       ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.25f,   ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Atmosphere, 0 },
    { "turbulence",  "Turbulence", ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.4f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Atmosphere, 1 },
    { "rotaryMix",   "Rotary",     ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.3f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Rotary,     0 },
    { "rotarySpeed", "Speed",      ParameterKind::Float,  0.1f,   7.0f,     0.01f,  0.5f, 0.8f,    ParameterUnit::Hertz,        ParameterScale::Logarithmic, ParameterGroup::Rotary,     1 },
    { "echoMix",     "Echo",       ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.35f,   ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Echo,       0 },
    { "echoTime",    "Time",       ParameterKind::Float,  60.0f,  1200.0f,  1.0f,   0.5f, 310.0f,  ParameterUnit::Milliseconds, ParameterScale::Logarithmic, ParameterGroup::Echo,       1 },
    { "echoSync",    "Sync",       ParameterKind::Bool,   0.0f,   1.0f,     1.0f,   1.0f, 0.0f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Echo,       5 },
    { "echoDiv",     "Division",   ParameterKind::Choice, 0.0f,   4.0f,     1.0f,   1.0f, 2.0f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Echo,       6 },
    { "echoSustain", "Sustain",    ParameterKind::Float,  0.0f,   0.95f,    0.001f, 1.0f, 0.5f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Echo,       2 },
    { "echoHeads",   "Heads",      ParameterKind::Int,    1.0f,   4.0f,     1.0f,   1.0f, 4.0f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Echo,       4 },
    { "echoTone",    "Tone",       ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.5f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Echo,       3 },
    { "revMix",      "Reverb",     ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.4f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Space,      0 },
    { "revSize",     "Size",       ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.8f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Space,      1 },
    { "revDecay",    "Decay",      ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.8f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Space,      2 },
    { "revShimmer",  "Shimmer",    ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.2f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Space,      3 },
    { "revFreeze",   "Freeze",     ParameterKind::Bool,   0.0f,   1.0f,     1.0f,   1.0f, 0.0f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Space,      4 },
    { "guitarLvl",   "Guitar",     ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 0.9f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Master,     0 },
    { "mix",         "Mix",        ParameterKind::Float,  0.0f,   1.0f,     0.001f, 1.0f, 1.0f,    ParameterUnit::None,         ParameterScale::Linear,      ParameterGroup::Master,     1 },
    { "outGain",     "Output",     ParameterKind::Float,  -24.0f, 12.0f,    0.1f,   1.0f, 0.0f,    ParameterUnit::Decibels,     ParameterScale::Linear,      ParameterGroup::Master,     2 },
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

/** The table row at a compile-time index, parameterSpec<parameterIndex("bloom")>():
    an ID that is not in the table fails the build. */
template <int Index>
constexpr const ParameterSpec& parameterSpec()
{
    static_assert(Index >= 0 && Index < kNumParameters, "not a parameter ID");
    return kParameters[Index];
}

/** A row's default raw value, parameterDefault<parameterIndex("bloom")>(): what
    the sections' settings start from, so that each default is written once,
    in the table. */
template <int Index>
constexpr float parameterDefault()
{
    return parameterSpec<Index>().defaultValue;
}
} // namespace orv
