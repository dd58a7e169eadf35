#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class OrvantaProcessor;

namespace orv::render
{
// Writes the processor's published display state as CSV, one row per block.
// Each row is formatted into a fixed buffer; the stream buffers the writes.
class TraceWriter
{
public:
    explicit TraceWriter(juce::OutputStream& destination);

    void writeHeader();
    // Reads the display state as the editor would, after the block's
    // publication, and appends it as the row for this block.
    void writeRow(int64_t blockIndex, int64_t firstSample, const OrvantaProcessor& processor);

    static const char* header();

private:
    juce::OutputStream& stream;
};
} // namespace orv::render
