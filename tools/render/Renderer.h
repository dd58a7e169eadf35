#pragma once

#include "RenderArgs.h"

#include <string>

namespace orv::render
{
// Runs one render as the options ask: checks every input first, then
// processes the whole file and writes the outputs. Returns an empty string
// on success, else a one-line message naming the argument at fault; on
// failure or interruption no output file is left behind (a stream keeps what
// it was sent) and every output's temporary file is removed.
std::string render(const RenderOptions& options, bool showProgress);

// The --list-params text for a fresh processor.
std::string listParameters();
} // namespace orv::render
