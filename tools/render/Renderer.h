#pragma once

#include "RenderArgs.h"

#include <string>

namespace orv::render
{
// The accepted input sample rates. Below 1 kHz the pitch detector's shortest
// lag would be zero; above 768 kHz no audio interface runs.
constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 768000.0;

// Runs one render as the options ask: checks every input first, then
// processes the whole file and writes the outputs. Returns an empty string
// on success, else a one-line message naming the argument at fault; on
// failure no output file is left behind.
std::string render(const RenderOptions& options, bool showProgress);

// The --list-params text for a fresh processor.
std::string listParameters();
} // namespace orv::render
