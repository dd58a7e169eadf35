#pragma once

// Builds WAV files byte by byte, including the odd and broken ones that no
// writer would make, for the tests of orvanta-render's reader.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test
{
using Bytes = std::vector<uint8_t>;

inline void appendLe(Bytes& bytes, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes chunk(const char* tag, const Bytes& body, int64_t claimedSize = -1)
{
    Bytes bytes(tag, tag + 4);
    appendLe(bytes, claimedSize >= 0 ? static_cast<uint64_t>(claimedSize) : body.size(), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        bytes.push_back(0);
    return bytes;
}

struct FormatSpec
{
    int tag = 1; // 1 PCM, 3 float, anything else is someone else's format
    int channels = 2;
    uint32_t rate = 48000;
    int bits = 16;       // wBitsPerSample
    int validBits = 0;   // extensible only; 0: same as bits
    bool extensible = false;
    int blockAlign = 0;  // 0: channels times the container
};

inline Bytes fmtChunk(const FormatSpec& f)
{
    const int container = (f.bits + 7) / 8;
    const int blockAlign = f.blockAlign != 0 ? f.blockAlign : f.channels * container;
    Bytes body;
    appendLe(body, f.extensible ? 0xfffe : static_cast<uint64_t>(f.tag), 2);
    appendLe(body, static_cast<uint64_t>(f.channels), 2);
    appendLe(body, f.rate, 4);
    appendLe(body, f.rate * static_cast<uint64_t>(blockAlign), 4);
    appendLe(body, static_cast<uint64_t>(blockAlign), 2);
    appendLe(body, static_cast<uint64_t>(f.bits), 2);
    if (f.extensible)
    {
        appendLe(body, 22, 2);
        appendLe(body, static_cast<uint64_t>(f.validBits != 0 ? f.validBits : f.bits), 2);
        appendLe(body, 0, 4);
        appendLe(body, static_cast<uint64_t>(f.tag), 2);
        const uint8_t tail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        body.insert(body.end(), tail, tail + sizeof(tail));
    }
    return chunk("fmt ", body);
}

// Integer samples, each already in its container's units (20-bit samples
// are shifted up into their 3 bytes by the caller), little-endian.
inline Bytes pcmData(const std::vector<int64_t>& samples, int containerBytes)
{
    Bytes bytes;
    for (const auto sample : samples)
        appendLe(bytes, static_cast<uint64_t>(sample), containerBytes);
    return bytes;
}

inline Bytes riff(const std::vector<Bytes>& chunks)
{
    Bytes body { 'W', 'A', 'V', 'E' };
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes bytes { 'R', 'I', 'F', 'F' };
    appendLe(bytes, body.size(), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A simple file: the format, then a data chunk holding `data` that claims
// `claimedBytes` (-1: exactly what it holds).
inline Bytes wavFile(const FormatSpec& format, const Bytes& data, int64_t claimedBytes = -1)
{
    return riff({ fmtChunk(format), chunk("data", data, claimedBytes) });
}
} // namespace orv::test
