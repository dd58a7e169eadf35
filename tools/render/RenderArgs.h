#pragma once

#include "dsp/TempoRange.h"

#include <string>
#include <vector>

namespace orv::render
{
// What the command line asks for, before any file is opened or any parameter
// is looked up. Parsing checks only the shape of the arguments and the ranges
// of the tool's own options; parameter IDs and values are checked against the
// processor in ParameterSettings.
struct RenderOptions
{
    enum class Mode { render, help, listParams };

    struct Setting
    {
        std::string argument; // as typed, "ID=VALUE", for error messages
        std::string id;
        std::string value;
    };

    Mode mode = Mode::render;
    std::string inputPath;
    std::string outputPath;
    std::vector<Setting> settings; // in the order given
    int blockSize = 512;
    double tailSeconds = 0.0;
    double tempo = 0.0; // 0: no play head, the echo falls back to 120
    std::string tracePath;
    std::string statePath;
    std::string saveStatePath;
};

// The accepted ranges of the tool's own options, also quoted in the messages.
constexpr int kMinBlock = 1;
constexpr int kMaxBlock = 65536;
constexpr double kMaxTailSeconds = 600.0;
// The tempo: orv::kMinTempo to orv::kMaxTempo (dsp/TempoRange.h).

struct ParseResult
{
    RenderOptions options;
    std::string error; // empty when parsing succeeded
    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name.
ParseResult parseArguments(const std::vector<std::string>& arguments);

// The text printed by --help.
std::string usageText();

// Strict number parsing shared by the option and parameter checks: the whole
// text must be a finite decimal number (or an integer), nothing else.
bool parseNumber(const std::string& text, double& value);
bool parseInteger(const std::string& text, long long& value);
} // namespace orv::render
