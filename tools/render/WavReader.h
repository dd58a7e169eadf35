#pragma once

#include "dsp/SampleRates.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::render
{
// The accepted input sample rates: those the processor is made for, since
// the tool renders at the file's rate.
constexpr double kMinSampleRate = kLowestSampleRate;
constexpr double kMaxSampleRate = kHighestSampleRate;

// What a WAV file's header says about its samples, once it has been checked.
struct WavFormat
{
    int channels = 0;
    double sampleRate = 0.0;
    int bytesPerSample = 0; // the container: 1 to 4 bytes
    int validBits = 0;      // 20 in a 3-byte container, for instance
    bool isFloat = false;
    // The frames the data chunk claims, or -1 when the header leaves the
    // length open (a stream written before its length was known).
    int64_t claimedFrames = -1;
    // Where the samples start, counted from the first byte of the file.
    int64_t dataOffset = 0;

    int bytesPerFrame() const { return channels * bytesPerSample; }
};

// Fills `destination` with up to `count` bytes and returns how many it gave:
// 0 at the end of the data, -1 on a read error (errno tells which).
using ReadBytes = std::function<int64_t(void* destination, size_t count)>;

// Reads a WAV file front to back, never seeking, so that a pipe reads like a
// file. The samples handed out are exactly the ones in the file: a data chunk
// that ends early just ends the frames, and nothing is made up to fill it.
class WavReader
{
public:
    explicit WavReader(ReadBytes source);

    // Reads the header up to the first sample. Returns an empty string, or
    // the reason the file is refused (without naming the file).
    std::string open();
    const WavFormat& format() const { return wavFormat; }

    // Reads up to `frames` frames, converted to floats, into one array per
    // channel. Returns the frames read; fewer than asked only at the end of
    // the data or on a read error.
    int read(float* const* channels, int frames);

    int64_t framesRead() const { return framesSoFar; }
    // True when the data ended before the frames its chunk claims.
    bool endedEarly() const { return ended && ! failed && wavFormat.claimedFrames >= 0 && framesSoFar < wavFormat.claimedFrames; }
    // The errno of a failed read, or 0.
    int readError() const { return failed ? errorNumber : 0; }

    // Short headers make clear messages: the accepted formats, quoted by
    // every refusal.
    static const char* acceptedText();

private:
    bool readExactly(void* destination, size_t count);
    bool skip(int64_t count);
    std::string readFormatChunk(uint32_t chunkSize);
    void convert(const uint8_t* bytes, float* const* channels, int offset, int frames) const;

    ReadBytes source;
    WavFormat wavFormat;
    int64_t position = 0;
    int64_t framesSoFar = 0;
    bool ended = false;
    bool failed = false;
    bool shortHeader = false;
    int errorNumber = 0;
    std::vector<uint8_t> buffer;
};
} // namespace orv::render
