#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv::render
{
// The output is a 32-bit float WAV file whose header has a fixed size, so
// that it can be written first and rewritten in place once the length is
// known. Its bytes are those JUCE's WAV writer makes for one or two channels
// without metadata: a RIFF header padded with a JUNK chunk, or, past 4 GB,
// an RF64 header whose ds64 chunk takes the JUNK chunk's place.
constexpr size_t kFloatWavHeaderBytes = 104;

// frames < 0: the length is not known yet (a stream), and the header says
// so with the largest sizes, as streaming writers do.
std::array<uint8_t, kFloatWavHeaderBytes> floatWavHeader(int channels, double sampleRate, int64_t frames);
} // namespace orv::render
