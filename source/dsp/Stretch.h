#pragma once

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
} // namespace orv
