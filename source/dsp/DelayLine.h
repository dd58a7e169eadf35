#pragma once

#include "Interpolation.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orv
{
/** A circular line of samples: records at `writeIndex`, reads back at any
    fractional position. The buffer holds one slot more than the line, a copy
    of slot 0 after the last, so that a linear read never has to wrap between
    its two neighbours.

    Real-time contract: prepare allocates, so it runs from prepareToPlay and
    never on the audio thread. Everything else (write, advance, read, clear)
    allocates nothing, takes no lock and makes no system call. Until it is
    prepared the line is empty: write and advance do nothing and reads give 0,
    so a section that plays before its first preparation stays silent.

    The line does not decide the order of a step: a section writes, reads and
    advances in the order its sound needs (the echo reads its heads before it
    records, the rotary records first). */
struct DelayLine
{
    std::vector<float> buffer; // size() slots, then slot 0 again
    int32_t length = 0;
    int32_t writeIndex = 0;

    /** Allocates `slots` silent samples; not on the audio thread. */
    void prepare(int32_t slots)
    {
        length = std::max<int32_t>(slots, 1);
        buffer.assign(static_cast<size_t>(length) + 1, 0.0f);
        writeIndex = 0;
    }

    void clear() noexcept
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    bool empty() const noexcept { return buffer.empty(); }
    int32_t size() const noexcept { return length; }

    /** The write slot as a position, for reads relative to it: reading at
        now() - d returns the sample recorded d samples before this one. */
    float now() const noexcept { return static_cast<float>(writeIndex); }

    /** Records a sample in the write slot (overwriting what was there). */
    void write(float sample) noexcept
    {
        if (buffer.empty())
            return;
        buffer[static_cast<size_t>(writeIndex)] = sample;
        if (writeIndex == 0)
            buffer[static_cast<size_t>(length)] = sample;
    }

    /** Moves the write slot on by one, wrapping at the end. */
    void advance() noexcept
    {
        if (++writeIndex >= size())
            writeIndex = 0;
    }

    /** Records `count` samples one after the other, as write and advance
        would, and leaves the write slot after the last: a copy up to the
        end of the buffer and one from its start. */
    void writeStretch(const float* samples, int count) noexcept
    {
        if (buffer.empty())
            return;
        for (int done = 0; done < count;)
        {
            const int n = std::min(count - done, size() - writeIndex);
            std::copy(samples + done, samples + done + n, buffer.begin() + writeIndex);
            writeIndex += n;
            if (writeIndex >= size())
                writeIndex = 0;
            done += n;
        }
        buffer[static_cast<size_t>(length)] = buffer[0];
    }

    /** The write slot of each of the next `count` samples as a position
        (now() as it will be when that sample is recorded). */
    void upcomingSlots(float* positions, int count) const noexcept
    {
        const int32_t n = size();
        if (writeIndex + count <= 2 * n)
        {
            // At most one wrap: written as a select, so the loop runs as vectors.
            for (int j = 0; j < count; ++j)
            {
                const int32_t slot = writeIndex + j;
                positions[j] = static_cast<float>(slot >= n ? slot - n : slot);
            }
            return;
        }
        int32_t slot = writeIndex;
        for (int j = 0; j < count; ++j)
        {
            positions[j] = static_cast<float>(slot);
            if (++slot >= n)
                slot = 0;
        }
    }

    /** Linear read at a fractional position (any sign, taken modulo the length). */
    float read(float position) const noexcept
    {
        return buffer.empty() ? 0.0f : InterpolationPoint(length, position).read(buffer.data());
    }
};

} // namespace orv
