#pragma once

#include <algorithm>
#include <type_traits>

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

/** `length` samples on each of two channels: a view that owns nothing, what
    a section takes in and gives out. A piece of it is a sub-range. */
template <typename Sample>
struct StereoBlock
{
    Sample* left = nullptr;
    Sample* right = nullptr;
    int length = 0;

    /** The `count` samples from `offset` on. */
    StereoBlock range(int offset, int count) const noexcept { return { left + offset, right + offset, count }; }

    /** A block written by one section is read by the next. */
    template <typename Same = Sample, typename = std::enable_if_t<! std::is_const_v<Same>>>
    operator StereoBlock<const Same>() const noexcept
    {
        return { left, right, length };
    }
};

/** `length` samples of one channel, as StereoBlock. */
template <typename Sample>
struct MonoBlock
{
    Sample* samples = nullptr;
    int length = 0;

    MonoBlock range(int offset, int count) const noexcept { return { samples + offset, count }; }

    template <typename Same = Sample, typename = std::enable_if_t<! std::is_const_v<Same>>>
    operator MonoBlock<const Same>() const noexcept
    {
        return { samples, length };
    }
};

using StereoInput = StereoBlock<const float>;
using StereoOutput = StereoBlock<float>;
using MonoInput = MonoBlock<const float>;
using MonoOutput = MonoBlock<float>;

/** Splits `count` samples into consecutive pieces and calls work(offset,
    length) for each. `longest` is the most a piece may hold: a number, or a
    function of the piece's offset that is asked again before every piece
    (for a section whose pieces end at events of its own, such as an
    analysis or a sparkle attempt). */
template <typename Longest, typename Work>
void forEachPiece(int count, Longest&& longest, Work&& work) noexcept
{
    for (int offset = 0; offset < count;)
    {
        int limit = 0;
        if constexpr (std::is_invocable_v<Longest, int>)
            limit = longest(offset);
        else
            limit = longest;
        const int length = std::min(limit, count - offset);
        work(offset, length);
        offset += length;
    }
}

/** What an unprepared section plays: silence. */
inline void silence(StereoOutput out) noexcept
{
    std::fill(out.left, out.left + out.length, 0.0f);
    std::fill(out.right, out.right + out.length, 0.0f);
}
} // namespace orv
