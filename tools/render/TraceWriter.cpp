/*
 * Turns the processor's atomics into CSV text on a borrowed stream, which must outlive the writer.
 * One call writes the column names, then one call per block adds a row. The two are tied only by
 * column order, so a change to one needs the same change to the other.
 */
#include "TraceWriter.h"

#include "processor/PluginProcessor.h"

#include <cstdio>

namespace orv::render
{
TraceWriter::TraceWriter(juce::OutputStream& destination) : stream(destination) {}

const char* TraceWriter::header()
{
    return "block,start,detectedNote,n0,n1,n2,n3,n4,n5,l0,l1,l2,l3,l4,l5,"
           "inputActivity,windActivity,outputPeak";
}

void TraceWriter::writeHeader()
{
    stream.writeText(header(), false, false, nullptr);
    stream.writeByte('\n');
}

void TraceWriter::writeRow(int64_t blockIndex, int64_t firstSample, const OrvantaProcessor& p)
{
    // Every value is loaded on its own, so a row is consistent only if nothing is published during
    // the call.
    constexpr auto acquire = std::memory_order_acquire;
    // Nine significant digits carry a float exactly, so a trace can be
    // compared bit for bit with values computed elsewhere.
    char row[512];
    const int length = std::snprintf(
        row, sizeof(row),
        "%lld,%lld,%d,%d,%d,%d,%d,%d,%d,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g\n",
        static_cast<long long>(blockIndex), static_cast<long long>(firstSample),
        p.detectedNote.load(acquire),
        p.voiceNotes[0].load(acquire), p.voiceNotes[1].load(acquire), p.voiceNotes[2].load(acquire),
        p.voiceNotes[3].load(acquire), p.voiceNotes[4].load(acquire), p.voiceNotes[5].load(acquire),
        static_cast<double>(p.voiceLevels[0].load(acquire)), static_cast<double>(p.voiceLevels[1].load(acquire)),
        static_cast<double>(p.voiceLevels[2].load(acquire)), static_cast<double>(p.voiceLevels[3].load(acquire)),
        static_cast<double>(p.voiceLevels[4].load(acquire)), static_cast<double>(p.voiceLevels[5].load(acquire)),
        static_cast<double>(p.inputActivity.load(acquire)), static_cast<double>(p.windActivity.load(acquire)),
        static_cast<double>(p.outputPeak.load(acquire)));
    // The longest row, about 270 characters, fits the buffer, so the length snprintf returns is
    // what it wrote, without the closing null.
    stream.write(row, static_cast<size_t>(length));
}
} // namespace orv::render
