#pragma once

#include <cstdint>
#include <cstdio>

namespace orv::render
{
// A one-line progress bar on stderr, redrawn only when the percentage moves.
// Disabled it prints nothing at all, so scripted runs see only errors.
class Progress
{
public:
    Progress(int64_t totalSamples, bool enabled, std::FILE* stream = stderr);
    ~Progress();

    void update(int64_t doneSamples);
    // Draws 100 % and ends the line.
    void finish();

    // True when stderr is a terminal: the only case where a bar helps.
    static bool stderrIsTerminal();

private:
    void draw(int percent);

    int64_t total;
    bool enabled;
    std::FILE* stream;
    int lastPercent = -1;
    bool lineOpen = false;

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
};
} // namespace orv::render
