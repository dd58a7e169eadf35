#pragma once

#include <algorithm>

namespace orv
{
/** The most samples a section works on in one pass. Each section computes
    what does not depend on its own recent output (oscillator phases, sines,
    read positions, gains) for a whole stretch in loops the compiler runs as
    vectors, and keeps only its true recurrences sample by sample. Its
    scratch arrays hold one stretch and live on the stack, so a section
    allocates nothing however long the block; longer blocks are worked in
    pieces of this length. 128 floats are half a kilobyte, so a section's
    scratch stays in the first-level cache. */
constexpr int kMaxStretch = 128;

/** Calls work(offset, length) for the consecutive pieces, none longer than
    `limit`, that make up `count` samples. */
template <typename Work>
void forEachPiece(int count, int limit, Work&& work) noexcept
{
    for (int offset = 0; offset < count;)
    {
        const int length = std::min(limit, count - offset);
        work(offset, length);
        offset += length;
    }
}

/** `count` samples of silence on both channels: what an unprepared section plays. */
inline void silence(float* left, float* right, int count) noexcept
{
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
}
} // namespace orv
