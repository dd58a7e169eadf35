#include "WavWriter.h"

#include <cstring>

namespace orv::render
{
namespace
{
struct HeaderBytes
{
    std::array<uint8_t, kFloatWavHeaderBytes> bytes {};
    size_t at = 0;

    void tag(const char* name) { std::memcpy(bytes.data() + at, name, 4), at += 4; }
    void le(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
    }
    void zeros(size_t count) { at += count; }
};

// The IEEE float sub-format GUID of the extensible format, after its format code.
constexpr uint8_t kFloatGuidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
} // namespace

std::array<uint8_t, kFloatWavHeaderBytes> floatWavHeader(int channels, double sampleRate, int64_t frames)
{
    const uint64_t frameBytes = static_cast<uint64_t>(channels) * 4u;
    const bool open = frames < 0;
    const uint64_t dataBytes = open ? 0 : static_cast<uint64_t>(frames) * frameBytes;
    // What follows the RIFF size field: "WAVE", 84 bytes of JUNK and fmt
    // chunks (or of ds64 and extensible fmt chunks) and the data chunk's header.
    const uint64_t riffBytes = 4 + 36 + 48 + 8 + dataBytes;
    const bool isRf64 = ! open && riffBytes >= 0xffffffffu;
    const auto rate = static_cast<uint32_t>(sampleRate);
    const auto bytesPerSecond = static_cast<uint32_t>(static_cast<double>(frameBytes) * sampleRate);

    HeaderBytes h;
    h.tag(isRf64 ? "RF64" : "RIFF");
    h.le(isRf64 || open ? 0xffffffffu : riffBytes, 4);
    h.tag("WAVE");
    if (isRf64)
    {
        h.tag("ds64");
        h.le(28, 4);
        h.le(riffBytes, 8);
        h.le(dataBytes, 8);
        h.zeros(12); // no sample count, no table
        h.tag("fmt ");
        h.le(40, 4);
        h.le(0xfffe, 2); // extensible: the only fmt the RF64 layout has room for
    }
    else
    {
        h.tag("JUNK");
        h.le(52, 4);
        h.zeros(52);
        h.tag("fmt ");
        h.le(16, 4);
        h.le(3, 2); // IEEE float
    }
    h.le(static_cast<uint64_t>(channels), 2);
    h.le(rate, 4);
    h.le(bytesPerSecond, 4);
    h.le(frameBytes, 2);
    h.le(32, 2);
    if (isRf64)
    {
        h.le(22, 2);
        h.le(32, 2);
        h.le(0, 4); // no channel mask: mono or stereo
        h.le(3, 2);
        std::memcpy(h.bytes.data() + h.at, kFloatGuidTail, sizeof(kFloatGuidTail));
        h.at += sizeof(kFloatGuidTail);
    }
    h.tag("data");
    h.le(isRf64 || open ? 0xffffffffu : dataBytes, 4);
    return h.bytes;
}
} // namespace orv::render
