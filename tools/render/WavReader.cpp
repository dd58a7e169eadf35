/*
 * Parses a RIFF or RF64 header chunk by chunk, then turns interleaved PCM or float samples into
 * one float array per channel. The open call must succeed before read: it checks the fmt chunk and
 * stops with the source at the first sample byte. Each read then continues from there, filling a
 * byte buffer in pieces and converting the whole frames in it. Both phases advance the same byte
 * position and set the same error flag and number, which tell a failed read from a plain end of
 * data.
 */
#include "WavReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace orv::render
{
namespace
{
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xfffe;
// A data chunk of this size was written to a stream whose end was not known.
constexpr uint32_t kOpenLength = 0xffffffffu;
// The bytes after the leading format code in the extensible format's
// sub-format GUID (KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT share them).
constexpr uint8_t kSubFormatSuffix[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
// Samples are converted in pieces of this many bytes at most.
constexpr size_t kConversionBytes = 1 << 16;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int. Building the value bytewise also makes it independent of the host's
    // byte order and alignment.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const uint8_t* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }
bool isTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }
} // namespace

const char* WavReader::acceptedText()
{
    return " (accepts a mono or stereo WAV file, 8- to 32-bit PCM or 32-bit float)";
}

WavReader::WavReader(ReadBytes bytes) : source(std::move(bytes)) {}

// The source may give fewer bytes than asked, as a pipe does, so this loops until the count is
// met. False means the data ended or failed first; the bytes that did arrive still count towards
// the position.
bool WavReader::readExactly(void* destination, size_t count)
{
    auto* bytes = static_cast<uint8_t*>(destination);
    size_t got = 0;
    while (got < count)
    {
        const int64_t n = source(bytes + got, count - got);
        if (n <= 0)
        {
            failed = n < 0;
            // errno is copied at once, before another library call can change it.
            errorNumber = n < 0 ? errno : 0;
            position += static_cast<int64_t>(got);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    position += static_cast<int64_t>(count);
    return true;
}

// Moves forward by reading into a scratch buffer and dropping the bytes, which also keeps the
// position right. A count of zero succeeds without touching the source.
bool WavReader::skip(int64_t count)
{
    uint8_t scratch[4096];
    while (count > 0)
    {
        const auto piece = static_cast<size_t>(std::min<int64_t>(count, sizeof(scratch)));
        if (! readExactly(scratch, piece))
            return false;
        count -= static_cast<int64_t>(piece);
    }
    return true;
}

std::string WavReader::readFormatChunk(uint32_t chunkSize)
{
    if (chunkSize < 16)
        return "its fmt chunk is too short";
    // The fields used are all in the first 40 bytes; anything after is skipped.
    uint8_t fmt[40] = {};
    const uint32_t kept = std::min<uint32_t>(chunkSize, sizeof(fmt));
    // RIFF chunks are padded to an even length and the size leaves the pad out: a 17-byte chunk
    // keeps 17 bytes and skips 1.
    if (! readExactly(fmt, kept) || ! skip(static_cast<int64_t>(chunkSize - kept) + (chunkSize & 1)))
        return "it ends inside its fmt chunk";

    uint16_t tag = le16(fmt);
    const int channels = le16(fmt + 2);
    const uint32_t rate = le32(fmt + 4);
    const int blockAlign = le16(fmt + 12);
    const int bits = le16(fmt + 14);
    int validBits = bits;
    if (tag == kFormatExtensible)
    {
        // The extension needs 22 bytes after its own 2-byte size field, and 16 + 2 + 22 gives the
        // 40 checked here.
        if (chunkSize < 40 || le16(fmt + 16) < 22)
            return "its extensible fmt chunk is too short";
        // Zero valid bits means the field is unset, and the container's bit count stands.
        if (le16(fmt + 18) != 0)
            validBits = le16(fmt + 18);
        if (std::memcmp(fmt + 26, kSubFormatSuffix, sizeof(kSubFormatSuffix)) != 0)
            return "its samples are not PCM or float";
        // From here on the sub-format's code replaces the extensible tag, so the checks below
        // treat both kinds of header alike.
        tag = le16(fmt + 24);
    }

    if (channels < 1 || channels > 2)
        return "has " + std::to_string(channels) + " channels; only mono or stereo files are accepted";
    if (rate < kMinSampleRate || rate > kMaxSampleRate)
        return "sample rate " + std::to_string(rate) + " Hz; accepts " + std::to_string(static_cast<int>(kMinSampleRate))
               + " to " + std::to_string(static_cast<int>(kMaxSampleRate)) + " Hz";
    if (tag == kFormatFloat)
    {
        if (bits != 32 || validBits != 32)
            return std::to_string(bits) + "-bit float samples; accepts 32-bit float or 8- to 32-bit PCM";
    }
    else if (tag == kFormatPcm)
    {
        if (bits < 8 || bits > 32 || validBits < 1 || validBits > bits)
            return std::to_string(bits) + "-bit PCM samples; accepts 8- to 32-bit PCM or 32-bit float";
    }
    else
    {
        return "sample format " + std::to_string(tag) + " is not PCM or float" + acceptedText();
    }

    // Samples sit in whole bytes: 20-bit PCM fills 3 bytes, its top 20 bits.
    const int containerBytes = (bits + 7) / 8;
    // For 20-bit stereo the container is (20 + 7) / 8 = 3 bytes, so the block size must be 6. The
    // conversion steps through the buffer by this container size and relies on the match.
    if (blockAlign != channels * containerBytes)
        return "its block size " + std::to_string(blockAlign) + " does not fit " + std::to_string(channels)
               + " channel(s) of " + std::to_string(bits) + "-bit samples";

    // The format is stored only once every check has passed, so a refused fmt chunk leaves the
    // frame size at 0 and read returns nothing.
    wavFormat.channels = channels;
    wavFormat.sampleRate = static_cast<double>(rate);
    wavFormat.bytesPerSample = containerBytes;
    wavFormat.validBits = validBits;
    wavFormat.isFloat = tag == kFormatFloat;
    return {};
}

std::string WavReader::open()
{
    uint8_t header[12];
    if (! readExactly(header, sizeof(header)) || ! (isTag(header, "RIFF") || isTag(header, "RF64"))
        || ! isTag(header + 8, "WAVE"))
        return failed ? "cannot be read: " + std::string(std::strerror(errorNumber))
                      : std::string("not a readable WAV file") + acceptedText();

    // RF64 keeps the real 64-bit data length in a ds64 chunk right after the header.
    uint64_t rf64DataLength = 0;
    const bool isRf64 = isTag(header, "RF64");
    if (isRf64)
    {
        // The chunk's 8-byte header plus its 28 fixed bytes: the RIFF size is at offset 8 and the
        // data size at 16. Anything beyond them, such as a table, is skipped.
        uint8_t ds64[8 + 28];
        if (! readExactly(ds64, sizeof(ds64)) || ! isTag(ds64, "ds64") || le32(ds64 + 4) < 28)
            return "its RF64 header has no ds64 chunk" + std::string(acceptedText());
        rf64DataLength = le64(ds64 + 16);
        const uint32_t size = le32(ds64 + 4);
        if (! skip(static_cast<int64_t>(size - 28) + (size & 1)))
            return "it ends inside its ds64 chunk";
    }

    bool haveFormat = false;
    for (;;)
    {
        uint8_t chunk[8];
        if (! readExactly(chunk, sizeof(chunk)))
        {
            if (failed)
                return "cannot be read: " + std::string(std::strerror(errorNumber));
            // A clean end between chunks is reported by what was still being looked for.
            return haveFormat ? "it has no data chunk" : "it has no fmt chunk";
        }
        const uint32_t size = le32(chunk + 4);
        if (isTag(chunk, "fmt "))
        {
            if (haveFormat)
                return "it has two fmt chunks";
            if (auto error = readFormatChunk(size); ! error.empty())
                return error;
            haveFormat = true;
        }
        else if (isTag(chunk, "data"))
        {
            // Reading front to back, a format that comes later is out of reach.
            if (! haveFormat)
                return "its data chunk comes before its fmt chunk";
            const bool open = size == kOpenLength && ! isRf64;
            const uint64_t bytes = isRf64 && size == kOpenLength ? rf64DataLength : size;
            // A partial last frame is not claimed: 1001 bytes of 4-byte frames give 250. The cap
            // keeps a huge RF64 length from turning negative, which would read as an open length.
            wavFormat.claimedFrames =
                open ? -1 : static_cast<int64_t>(std::min<uint64_t>(bytes / static_cast<uint64_t>(wavFormat.bytesPerFrame()),
                                                                    static_cast<uint64_t>(INT64_MAX)));
            // For a plain file with a 16-byte fmt chunk this is 12 + 24 + 8 = 44.
            wavFormat.dataOffset = position;
            return {};
        }
        else if (! skip(static_cast<int64_t>(size) + (size & 1)))
        {
            if (failed)
                return "cannot be read: " + std::string(std::strerror(errorNumber));
            return haveFormat ? "it has no data chunk" : "it has no fmt chunk";
        }
    }
}

// Splits interleaved frames into the channel arrays, starting at the offset so that successive
// pieces join up. Each array needs room for offset + frames values.
void WavReader::convert(const uint8_t* bytes, float* const* channels, int offset, int frames) const
{
    const int width = wavFormat.bytesPerSample;
    // With 20 valid bits the mask is 0xfffff000; with 32 it keeps every bit. The fmt checks hold
    // valid bits to 1 to 32, so the shift stays below 32.
    const int channelCount = wavFormat.channels;
    // Bits below the valid ones are padding; the file's samples are only its valid bits.
    const uint32_t validMask = ~((uint32_t { 1 } << (32 - wavFormat.validBits)) - 1u);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channelCount; ++c, bytes += width)
        {
            float sample = 0.0f;
            if (wavFormat.isFloat)
            {
                // Float samples keep their exact bit pattern, with no scaling or clipping.
                const uint32_t bits = le32(bytes);
                std::memcpy(&sample, &bits, sizeof(sample));
            }
            else
            {
                // Each sample moves to the top of 32 bits (8-bit PCM is
                // unsigned) and is scaled by 2^-31, as JUCE's reader does, so
                // that ordinary files read the same as they always have.
                uint32_t word = 0;
                switch (width)
                {
                    // Flipping the top bit recentres unsigned samples: 0x80 becomes 0, and 0x00
                    // becomes 0x80000000, which is -1.0.
                    case 1: word = (static_cast<uint32_t>(bytes[0]) << 24) ^ 0x80000000u; break;
                    case 2: word = static_cast<uint32_t>(le16(bytes)) << 16; break;
                    case 3: word = (static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                                    | (static_cast<uint32_t>(bytes[2]) << 16)) << 8; break;
                    default: word = le32(bytes); break;
                }
                word &= validMask;
                int32_t value = 0;
                std::memcpy(&value, &word, sizeof(value));
                // A 16-bit 0x4000 has become 0x40000000 by now, which gives 0.5.
                sample = static_cast<float>(value) * (1.0f / 2147483648.0f);
            }
            channels[c][offset + i] = sample;
        }
}

int WavReader::read(float* const* channels, int frames)
{
    const int frameBytes = wavFormat.bytesPerFrame();
    // The frame size is 0 until a format has been accepted; this also guards the division below.
    if (frameBytes <= 0 || frames <= 0)
        return 0;
    int done = 0;
    while (done < frames && ! ended)
    {
        // A piece holds whole frames only: at 6 bytes each, 65536 / 6 gives 10922 frames.
        int64_t wanted = std::min<int64_t>(frames - done, static_cast<int64_t>(kConversionBytes) / frameBytes);
        if (wavFormat.claimedFrames >= 0)
            wanted = std::min(wanted, wavFormat.claimedFrames - framesSoFar);
        if (wanted <= 0)
        {
            // Reaching the claimed length is a normal end. Bytes after it, such as trailing
            // chunks, are never taken as samples.
            ended = true;
            break;
        }
        buffer.resize(static_cast<size_t>(wanted * frameBytes));
        size_t got = 0;
        while (got < buffer.size())
        {
            const int64_t n = source(buffer.data() + got, buffer.size() - got);
            if (n <= 0)
            {
                failed = n < 0;
                errorNumber = n < 0 ? errno : 0;
                // Once set, later calls return 0 without asking the source again. Whole frames
                // that arrived before the end or error are still converted below.
                ended = true;
                break;
            }
            got += static_cast<size_t>(n);
        }
        // A frame cut off by the end of the file is not a frame.
        const int whole = static_cast<int>(got / static_cast<size_t>(frameBytes));
        convert(buffer.data(), channels, done, whole);
        done += whole;
        framesSoFar += whole;
        position += static_cast<int64_t>(got);
    }
    return done;
}
} // namespace orv::render
