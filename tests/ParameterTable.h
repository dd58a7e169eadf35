#pragma once

#include <vector>

namespace orv::test
{
enum class Kind { Float, Bool, Choice, Int };

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, interval, skew, defaultValue;
};

/** The parameter set as a host must see it, in index order. */
inline const std::vector<ParameterRow>& parameterTable()
{
    static const std::vector<ParameterRow> table {
        { "bloom", "Bloom", Kind::Float, 0, 1, 0.001f, 1, 0.6f },
        { "rise", "Rise", Kind::Float, 0.3f, 8, 0.01f, 0.5f, 2 },
        { "linger", "Linger", Kind::Float, 2, 30, 0.1f, 0.5f, 12 },
        { "warmth", "Warmth", Kind::Float, 800, 12000, 1, 0.4f, 4500 },
        { "evolve", "Evolve", Kind::Float, 0, 1, 0.001f, 1, 0.5f },
        { "spread", "Spread", Kind::Float, 0, 1, 0.001f, 1, 0.7f },
        { "sparkle", "Sparkle", Kind::Float, 0, 1, 0.001f, 1, 0.3f },
        { "wind", "Wind", Kind::Float, 0, 1, 0.001f, 1, 0.25f },
        { "turbulence", "Turbulence", Kind::Float, 0, 1, 0.001f, 1, 0.4f },
        { "rotaryMix", "Rotary", Kind::Float, 0, 1, 0.001f, 1, 0.3f },
        { "rotarySpeed", "Speed", Kind::Float, 0.1f, 7, 0.01f, 0.5f, 0.8f },
        { "echoMix", "Echo", Kind::Float, 0, 1, 0.001f, 1, 0.35f },
        { "echoTime", "Time", Kind::Float, 60, 1200, 1, 0.5f, 310 },
        { "echoSync", "Sync", Kind::Bool, 0, 1, 1, 1, 0 },
        { "echoDiv", "Division", Kind::Choice, 0, 4, 1, 1, 2 },
        { "echoSustain", "Sustain", Kind::Float, 0, 0.95f, 0.001f, 1, 0.5f },
        { "echoHeads", "Heads", Kind::Int, 1, 4, 1, 1, 4 },
        { "echoTone", "Tone", Kind::Float, 0, 1, 0.001f, 1, 0.5f },
        { "revMix", "Reverb", Kind::Float, 0, 1, 0.001f, 1, 0.4f },
        { "revSize", "Size", Kind::Float, 0, 1, 0.001f, 1, 0.8f },
        { "revDecay", "Decay", Kind::Float, 0, 1, 0.001f, 1, 0.8f },
        { "revShimmer", "Shimmer", Kind::Float, 0, 1, 0.001f, 1, 0.2f },
        { "revFreeze", "Freeze", Kind::Bool, 0, 1, 1, 1, 0 },
        { "guitarLvl", "Guitar", Kind::Float, 0, 1, 0.001f, 1, 0.9f },
        { "mix", "Mix", Kind::Float, 0, 1, 0.001f, 1, 1 },
        { "outGain", "Output", Kind::Float, -24, 12, 0.1f, 1, 0 },
    };
    return table;
}
} // namespace orv::test
