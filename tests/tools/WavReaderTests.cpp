// orvanta-render's WAV reader and output header, called directly: which
// formats it reads and to which values, what it refuses, and what it does
// with a file that holds less than its header claims.

#include "WavBytes.h"

#include "render/WavReader.h"
#include "render/WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace orv::test;
using orv::render::WavReader;

namespace
{
// Hands the bytes over `piece` at a time, as a pipe may.
struct Source
{
    Bytes bytes;
    // The default of 1 MiB lets a call deliver all that is asked for and still there, so only
    // tests that pass a small piece exercise split reads.
    size_t piece = 1 << 20;
    // Next byte to hand out. It grows by what was copied and never passes bytes.size(), so the
    // unsigned subtraction below cannot wrap.
    size_t at = 0;

    // The lambda holds a pointer to this Source, which must therefore stay alive and unmoved while
    // a WavReader uses it. It returns the number of bytes copied, and 0 once everything has been
    // handed out.
    orv::render::ReadBytes reader()
    {
        return [this](void* destination, size_t count) -> int64_t
        {
            // The smallest of what is wanted, the piece and what is left: with 4 wanted, a piece
            // of 3 and 2 left, it gives 2. A piece of 0 would look like the end of the file at the
            // first call.
            const size_t n = std::min({ count, piece, bytes.size() - at });
            if (n > 0)
                std::memcpy(destination, bytes.data() + at, n);
            at += n;
            return static_cast<int64_t>(n);
        };
    }
};

struct Read
{
    // Empty when the file opened. Otherwise the other members keep their defaults and channels has
    // no element to index.
    std::string error;
    orv::render::WavFormat format;
    // One vector per channel of the file, each with its frames in file order.
    std::vector<std::vector<float>> channels;
    bool endedEarly = false;
};

// Runs one file through the reader from open to the last frame, so that a test can look at the
// error, format, samples and end state together. An error from open ends it before anything is
// read.
Read readAll(Bytes bytes, size_t piece = 1 << 20)
{
    Source source { std::move(bytes), piece };
    WavReader reader(source.reader());
    Read result;
    result.error = reader.open();
    if (! result.error.empty())
        return result;
    result.format = reader.format();
    result.channels.resize(static_cast<size_t>(result.format.channels));
    // Two blocks are enough because the reader accepts only mono and stereo; accepting more
    // channels would need more blocks here. Both pointers are passed for mono too, but only the
    // first block is then copied out.
    std::vector<float> block[2] = { std::vector<float>(7), std::vector<float>(7) };
    float* pointers[] = { block[0].data(), block[1].data() };
    // A block shorter than 7 frames ends the loop, so a file of 10 frames is read as 7 and 3. This
    // relies on read filling the block while frames remain, however small the source's pieces are.
    for (int n = 7; n == 7;)
    {
        n = reader.read(pointers, 7);
        for (size_t c = 0; c < result.channels.size(); ++c)
            result.channels[c].insert(result.channels[c].end(), pointers[c], pointers[c] + n);
    }
    // Asked after the loop, when the reader has gone through all the data and can know whether it
    // fell short.
    result.endedEarly = reader.endedEarly();
    return result;
}
} // namespace

// The values are multiples of 1/8, so even the 8-bit format holds them exactly and the comparison
// needs no tolerance. +1.0 is left out because integer formats end one step below it.
TEST(WavReader, ReadsEveryAcceptedFormatToTheValuesItHolds)
{
    // Samples as full-scale fractions: each format stores them in its own
    // integer units, and must read back as exactly these floats.
    const std::vector<double> values { 0.0, 0.5, -0.5, -1.0, 0.25, -0.125 };
    struct Case { const char* name; FormatSpec format; };
    const Case cases[] = {
        { "8-bit", { 1, 1, 8000, 8 } },
        { "16-bit stereo", { 1, 2, 44100, 16 } },
        { "20-bit in 3 bytes", { 1, 2, 48000, 20 } },
        { "20 valid bits of 24, extensible", { 1, 1, 48000, 24, 20, true } },
        { "24-bit", { 1, 1, 96000, 24 } },
        { "32-bit", { 1, 2, 192000, 32 } },
        { "32-bit float", { 3, 2, 48000, 32 } },
        { "32-bit float, extensible", { 3, 1, 48000, 32, 0, true } },
    };
    for (const auto& c : cases)
    {
        // Bits rounded up to whole bytes: 20 bits take (20 + 7) / 8 = 3.
        const int container = (c.format.bits + 7) / 8;
        const int valid = c.format.validBits != 0 ? c.format.validBits : c.format.bits;
        // Samples interleaved frame by frame, as units of the container. For 20 valid bits in 3
        // bytes, 0.5 becomes 0.5 * 2^19 = 262144, times 2^4 for the padding = 0x400000.
        std::vector<int64_t> stored;
        for (size_t frame = 0; frame < values.size(); ++frame)
            for (int channel = 0; channel < c.format.channels; ++channel)
            {
                // The second channel runs one value ahead of the first, so frame 0 holds 0.0 and
                // 0.5. Swapped or doubled channels would fail the comparison.
                const double v = values[(frame + static_cast<size_t>(channel)) % values.size()];
                // Floats travel as their bit pattern, which pcmData writes out as 4 little-endian
                // bytes. 8-bit WAV samples are unsigned around 128, so -1.0 is stored as 0 and 0.5
                // as 192.
                if (c.format.tag == 3)
                {
                    const float f = static_cast<float>(v);
                    uint32_t word = 0;
                    std::memcpy(&word, &f, 4);
                    stored.push_back(word);
                }
                else if (c.format.bits == 8)
                    stored.push_back(static_cast<int64_t>(v * 128.0) + 128);
                else
                {
                    // Scaled up into the container's top bits with a multiply:
                    // shifting a negative value left is undefined.
                    stored.push_back(static_cast<int64_t>(v * std::ldexp(1.0, valid - 1))
                                     * (int64_t { 1 } << (8 * container - valid)));
                }
            }
        // Pieces of 5 bytes fit none of the multi-byte frame sizes here (3, 4, 6 and 8), so
        // samples arrive split across reads.
        const auto read = readAll(wavFile(c.format, pcmData(stored, container)), 5);
        ASSERT_EQ(read.error, "") << c.name;
        EXPECT_EQ(read.format.channels, c.format.channels) << c.name;
        EXPECT_EQ(read.format.sampleRate, static_cast<double>(c.format.rate)) << c.name;
        EXPECT_EQ(read.format.validBits, valid) << c.name;
        EXPECT_FALSE(read.endedEarly) << c.name;
        for (int channel = 0; channel < c.format.channels; ++channel)
        {
            // An assertion, since the loop below indexes by frame and would run past a channel
            // that came out short.
            ASSERT_EQ(read.channels[static_cast<size_t>(channel)].size(), values.size()) << c.name;
            for (size_t frame = 0; frame < values.size(); ++frame)
                EXPECT_EQ(read.channels[static_cast<size_t>(channel)][frame],
                          static_cast<float>(values[(frame + static_cast<size_t>(channel)) % values.size()]))
                    << c.name << ", channel " << channel << ", frame " << frame;
        }
    }
}

TEST(WavReader, PaddingBelowTheValidBitsIsNotPartOfTheSample)
{
    // 20-bit samples whose 4 padding bits are set: they must not leak in.
    const auto read = readAll(wavFile({ 1, 1, 48000, 20 }, pcmData({ 0x00000f, 0x80000f, 0x7ffffe }, 3)));
    ASSERT_EQ(read.error, "");
    // The top 20 bits count: 0x00000f gives 0, 0x80000f gives -0x80000 and so -1.0, and 0x7ffffe
    // gives 0x7ffff, the largest positive sample.
    EXPECT_EQ(read.channels[0], (std::vector<float> { 0.0f, -1.0f, static_cast<float>(0x7ffff) / 0x80000 }));
}

TEST(WavReader, RefusesWhatItCannotReadExactly)
{
    const Bytes someData(64, 0);
    // A valid file with the default format, which the last case cuts short. Its first 24 bytes are
    // the 12-byte RIFF header, the 8-byte chunk header and 4 of the 16 bytes of the fmt body.
    const Bytes whole = wavFile({}, someData);
    struct Case { const char* name; Bytes file; const char* fragment; };
    // Each case spoils one thing and names the part of the message that must point to it. In the
    // block size case, two 20-bit samples packed without padding would take 5 bytes, while
    // whole-byte containers take 2 * 3 = 6.
    const Case cases[] = {
        { "not RIFF", Bytes { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!' }, "not a readable WAV file" },
        { "empty", Bytes {}, "not a readable WAV file" },
        { "data before fmt", riff({ chunk("data", someData), fmtChunk({}) }), "data chunk comes before its fmt chunk" },
        { "no fmt", riff({ chunk("LIST", someData) }), "no fmt chunk" },
        { "no data", riff({ fmtChunk({}) }), "no data chunk" },
        { "two fmt", riff({ fmtChunk({}), fmtChunk({}), chunk("data", someData) }), "two fmt chunks" },
        { "three channels", wavFile({ 1, 3, 48000, 16 }, someData), "has 3 channels; only mono or stereo" },
        { "800 Hz", wavFile({ 1, 1, 800, 16 }, someData), "sample rate 800 Hz; accepts 8000 to 768000 Hz" },
        // Below the rates the processor is made for, though a WAV file may carry it.
        { "4 kHz", wavFile({ 1, 1, 4000, 16 }, someData), "sample rate 4000 Hz; accepts 8000 to 768000 Hz" },
        { "above 768 kHz", wavFile({ 1, 1, 800000, 16 }, someData), "sample rate 800000 Hz; accepts 8000 to 768000 Hz" },
        { "64-bit float", wavFile({ 3, 1, 48000, 64 }, someData), "64-bit float samples" },
        { "4-bit PCM", wavFile({ 1, 1, 48000, 4 }, someData), "4-bit PCM samples" },
        { "ADPCM", wavFile({ 2, 1, 48000, 16 }, someData), "sample format 2 is not PCM or float" },
        { "block size of 20-bit packed", wavFile({ 1, 2, 48000, 20, 0, false, 5 }, someData), "block size 5 does not fit" },
        { "valid bits above container", wavFile({ 1, 1, 48000, 16, 20, true }, someData), "16-bit PCM samples" },
        { "cut in the fmt chunk", Bytes(whole.begin(), whole.begin() + 24), "ends inside its fmt chunk" },
    };
    for (const auto& c : cases)
    {
        const auto read = readAll(c.file);
        // This also fails when the file is accepted, as an empty error contains no fragment.
        EXPECT_NE(read.error.find(c.fragment), std::string::npos) << c.name << ": " << read.error;
        EXPECT_EQ(read.error.find('\n'), std::string::npos) << c.name;
    }
}

TEST(WavReader, AShortFileGivesTheFramesItHoldsWhateverThePieceSize)
{
    // Stereo 16-bit: 10 whole frames and half of one more, under a claim of 1000.
    const Bytes data = pcmData(std::vector<int64_t>(21, 0x4000), 2);
    // A piece of 1 splits every sample, 3 cuts frames at shifting places, and 4096 holds the whole
    // file.
    for (const size_t piece : { size_t { 1 }, size_t { 3 }, size_t { 4096 } })
    {
        // The claim of 4000 bytes at 4 bytes per frame makes 1000 frames, while the 21 samples
        // fill only 42 bytes.
        const auto read = readAll(wavFile({}, data, 4000), piece);
        ASSERT_EQ(read.error, "") << piece;
        EXPECT_EQ(read.format.claimedFrames, 1000) << piece;
        // The 2 bytes left after 40 are a left sample without its right one, and must not become
        // an eleventh frame.
        ASSERT_EQ(read.channels[0].size(), 10u) << piece;
        EXPECT_TRUE(read.endedEarly) << piece;
        for (const float sample : read.channels[1])
            EXPECT_EQ(sample, 0.5f) << piece;
    }
    // A data chunk of unknown length (written to a stream) reads to the end, quietly.
    const auto open = readAll(wavFile({}, data, 0xffffffffLL), 3);
    ASSERT_EQ(open.error, "");
    // The largest 32-bit size stands for an unknown length, reported as -1. With no claim to fall
    // short of, the end of the file is not early.
    EXPECT_EQ(open.format.claimedFrames, -1);
    EXPECT_EQ(open.channels[0].size(), 10u);
    EXPECT_FALSE(open.endedEarly);
    // Chunks after the data are not samples.
    const auto trailing = readAll(riff({ fmtChunk({}), chunk("data", data), chunk("LIST", Bytes(40, 0x7f)) }));
    // Here the data chunk claims exactly its 42 bytes. The half frame at its end is dropped
    // without counting as an early end, and the LIST bytes must not complete it.
    EXPECT_EQ(trailing.channels[0].size(), 10u);
    EXPECT_FALSE(trailing.endedEarly);
}

TEST(WavReader, OutputHeaderIsJuceWriterHeaderAndReadsBack)
{
    for (const int channels : { 1, 2 })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            constexpr int frames = 321;
            juce::MemoryBlock juceBytes;
            {
                // The inner scope destroys the writer, and with it the stream it owns, before the
                // comparison. By then JUCE has put the final sizes into the header and the stream
                // has flushed into juceBytes.
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
                    new juce::MemoryOutputStream(juceBytes, false), rate, static_cast<unsigned>(channels), 32, {}, 0));
                ASSERT_NE(writer, nullptr);
                juce::AudioBuffer<float> buffer(channels, frames);
                buffer.clear();
                ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, frames));
            }
            const auto header = orv::render::floatWavHeader(channels, rate, frames);
            // Keeps the memcmp below from reading past JUCE's output.
            ASSERT_GE(juceBytes.getSize(), header.size());
            EXPECT_EQ(std::memcmp(juceBytes.getData(), header.data(), header.size()), 0)
                << channels << " channels at " << rate;

            Bytes file(header.begin(), header.end());
            // Silence of exactly the claimed length, at 4 bytes per float: 321 stereo frames take
            // 2568 bytes.
            file.resize(file.size() + static_cast<size_t>(frames * channels * 4), 0);
            const auto read = readAll(file);
            ASSERT_EQ(read.error, "");
            EXPECT_TRUE(read.format.isFloat);
            EXPECT_EQ(read.format.claimedFrames, frames);
            EXPECT_EQ(read.format.dataOffset, static_cast<int64_t>(orv::render::kFloatWavHeaderBytes));
        }
    // Past 4 GB the header becomes RF64, which the reader takes too.
    const int64_t huge = (int64_t { 1 } << 30) + 5;
    const auto rf64 = orv::render::floatWavHeader(2, 48000.0, huge);
    EXPECT_EQ(std::memcmp(rf64.data(), "RF64", 4), 0);
    // Only the header is passed, so the claim has to come from its 64-bit sizes and the data ends
    // at once.
    const auto read = readAll(Bytes(rf64.begin(), rf64.end()));
    ASSERT_EQ(read.error, "");
    // A size cut to 32 bits would leave 40 bytes and read back as 5 frames.
    EXPECT_EQ(read.format.claimedFrames, huge);
    EXPECT_TRUE(read.endedEarly);
}

TEST(WavReader, FuzzerSeedsReadOrAreRefusedWithAReason)
{
    const juce::File folder(ORVANTA_WAV_CORPUS_DIR);
    const auto seeds = folder.findChildFiles(juce::File::findFiles, false);
    // A wrong or emptied folder fails here, where the loop below would otherwise pass without
    // checking anything.
    ASSERT_GE(seeds.size(), 10);
    int readWhole = 0, refused = 0;
    for (const auto& seed : seeds)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE(seed.loadFileAsData(block));
        // Byte 0 is not part of the WAV file. One is added to it, so it selects pieces of 1 to 256
        // bytes and never the 0 that would look like the end of the file.
        const auto* bytes = static_cast<const uint8_t*>(block.getData());
        // As the fuzzer takes it: the first byte sets the read size.
        const auto read = readAll(Bytes(bytes + 1, bytes + block.getSize()), static_cast<size_t>(bytes[0]) + 1);
        if (! read.error.empty())
        {
            ++refused;
            continue;
        }
        ++readWhole;
        const auto frames = static_cast<int64_t>(read.channels[0].size());
        // The reader may not deliver more frames than the bytes after the header can hold,
        // whatever the header claims.
        EXPECT_LE(frames * read.format.bytesPerFrame(), static_cast<int64_t>(block.getSize()) - read.format.dataOffset)
            << seed.getFileName();
    }
    // The seeds hold files of both kinds, so both paths were taken.
    EXPECT_GT(readWhole, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(readWhole + refused, seeds.size());
}
