// libFuzzer target: arbitrary bytes as the INPUT file of orvanta-render. The
// first byte sets how many bytes each read hands over (1 to 256), as a pipe
// hands over whatever it holds; the rest is the file. Reading must never
// crash or hang, must give only frames that are in the file, PCM samples
// within full scale, and frames that, written as the tool writes its output
// and read back, come back bit for bit.
#include "render/WavReader.h"
#include "render/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using orv::render::WavReader;

void require(bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf(stderr, "WAV fuzzer: %s\n", what);
        std::abort();
    }
}

orv::render::ReadBytes memorySource(const uint8_t* data, size_t size, size_t piece, size_t& at)
{
    return [=, &at](void* destination, size_t count) -> int64_t
    {
        const size_t n = std::min({ count, piece, size - at });
        if (n > 0)
            std::memcpy(destination, data + at, n);
        at += n;
        return static_cast<int64_t>(n);
    };
}

// Reads every frame, interleaved, in blocks of an awkward size.
std::vector<float> readAll(WavReader& reader)
{
    const int channels = reader.format().channels;
    constexpr int kBlock = 333;
    std::vector<float> left(kBlock), right(kBlock), frames;
    float* pointers[] = { left.data(), right.data() };
    for (;;)
    {
        const int n = reader.read(pointers, kBlock);
        require(n >= 0 && n <= kBlock, "a read gave more frames than asked");
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                frames.push_back(pointers[c][i]);
        if (n < kBlock)
            return frames;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    ++data;
    --size;

    size_t at = 0;
    WavReader reader(memorySource(data, size, piece, at));
    if (! reader.open().empty())
        return 0;
    const auto format = reader.format();
    require(format.channels == 1 || format.channels == 2, "a channel count outside mono and stereo");
    require(format.sampleRate >= orv::render::kMinSampleRate && format.sampleRate <= orv::render::kMaxSampleRate,
            "a sample rate outside the accepted range");
    require(format.bytesPerSample >= 1 && format.bytesPerSample <= 4, "a sample wider than 4 bytes");
    require(format.validBits >= 1 && format.validBits <= 8 * format.bytesPerSample, "more valid bits than the sample has");
    require(format.dataOffset >= 0 && static_cast<size_t>(format.dataOffset) <= size, "samples starting past the end");

    const auto frames = readAll(reader);
    const auto frameCount = static_cast<int64_t>(frames.size()) / format.channels;
    require(frameCount == reader.framesRead(), "the frame count disagrees with the frames given");
    require(frameCount * format.bytesPerFrame() <= static_cast<int64_t>(size) - format.dataOffset,
            "more frames than the file's bytes hold");
    require(format.claimedFrames < 0 || frameCount <= format.claimedFrames, "more frames than the header claims");
    require(reader.endedEarly() == (format.claimedFrames >= 0 && frameCount < format.claimedFrames),
            "a short file not reported as short");
    // The largest 32-bit sample rounds up to 1 as a float.
    if (! format.isFloat)
        for (const float sample : frames)
            require(sample >= -1.0f && sample <= 1.0f, "a PCM sample beyond full scale");

    // The frames as the tool writes them, then read back.
    const auto header = orv::render::floatWavHeader(format.channels, format.sampleRate, frameCount);
    std::vector<uint8_t> written(header.begin(), header.end());
    written.resize(header.size() + frames.size() * sizeof(float));
    if (! frames.empty())
        std::memcpy(written.data() + header.size(), frames.data(), frames.size() * sizeof(float));
    size_t backAt = 0;
    WavReader back(memorySource(written.data(), written.size(), 4096, backAt));
    require(back.open().empty(), "the tool's own output does not read back");
    require(back.format().channels == format.channels && back.format().sampleRate == format.sampleRate
                && back.format().isFloat && back.format().claimedFrames == frameCount,
            "the tool's own output reads back with another format");
    const auto again = readAll(back);
    require(again.size() == frames.size()
                && (frames.empty() || std::memcmp(again.data(), frames.data(), frames.size() * sizeof(float)) == 0),
            "the tool's own output reads back with other samples");
    return 0;
}
