#pragma once

#include "Float4.h"
#include "Stretch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace orv
{
/** Four sine oscillators by recurrence: each sample turns the unit vector
    (cos φ, sin φ) of every lane by its step, a complex multiply (four
    multiplies and two additions for all four) instead of four sines.

    Why it is set back: the turn follows each step exactly, while the phase
    it stands for is summed in single precision, as the oscillators' model
    sums it, and that sum rounds at every step (by up to half a step of the
    last place of 2π, 2.4e-7 a sample, often the same way every sample). The
    turn's own rounding also lets its length wander. So the bank is set back
    onto the summed phases every kResyncInterval samples of a fixed grid,
    which keeps it within kBound of the sine of the summed phase
    (tests/dsp/PhasorBankTests.cpp) and makes it independent of how a block
    is split.

    Real-time safe: plain values, no calls. */
struct PhasorBank
{
    /** Samples between two settings from the summed phases; a power of two. */
    static constexpr int kResyncInterval = 16;
    /** The largest distance of `im` from the sine of the summed phase, and of
        `re` from its cosine, at any step count up to 2 × 10⁶ and any step
        up to 0.45 of a turn. */
    static constexpr float kBound = 4.0e-6f;

    /** One step's turn for each lane, made unit length. fastCos and fastSin
        are each within 2e-7, so their pair is 1 ± 4e-7 long, and a turn
        that long would stretch the vector by that much a sample; one step
        of Newton's iteration for 1/√ from 1 takes that to the rounding. */
    struct Turn
    {
        Float4 c = splat(1.0f), s = splat(0.0f); // no turn: a step of 0

        static Turn of(Float4 steps) noexcept
        {
            const Float4 c = cos4(steps);
            const Float4 s = sin4(steps);
            const Float4 scale = splat(1.5f) - splat(0.5f) * (c * c + s * s);
            return { c * scale, s * scale };
        }
    };

    Float4 re = splat(1.0f); // cos of each lane's phase
    Float4 im = splat(0.0f); // sin of each lane's phase

    void set(Float4 cosines, Float4 sines) noexcept
    {
        re = cosines;
        im = sines;
    }

    void turn(const Turn& t) noexcept
    {
        const Float4 nextRe = re * t.c - im * t.s;
        im = re * t.s + im * t.c;
        re = nextRe;
    }
};

/** Plays `n` samples (at most kMaxStretch) of N banks of four oscillators.
    `step(phases)` advances the N vectors of phases by one sample exactly as
    the oscillators' model sums them; the banks are set back onto them on
    the grid of sample numbers (`first` is the number of the stretch's first
    sample), and turned by `turns` between. `use(j, banks)` then takes
    sample j's sines (and cosines) from the banks. The phases' sines on the
    grid are worked out together, as vectors, before the banks turn. */
template <size_t N, typename Step, typename Use>
void playPhasors(std::array<Float4, N>& phasesKept, std::array<PhasorBank, N>& banksKept,
                 const std::array<PhasorBank::Turn, N>& turnsKept, std::int64_t first, int n, Step&& step,
                 Use&& use) noexcept
{
    const std::array<PhasorBank::Turn, N> turns = turnsKept;
    // Local copies: `use` writes through pointers the compiler cannot tell
    // apart from the states, which would otherwise go through memory on
    // every sample.
    std::array<Float4, N> phases = phasesKept;
    std::array<PhasorBank, N> banks = banksKept;
    constexpr int kGrid = PhasorBank::kResyncInterval;
    constexpr int kMostGridSamples = kMaxStretch / kGrid + 1;
    constexpr size_t kLanes = 4 * N;
    const int firstGrid = static_cast<int>((kGrid - (first & (kGrid - 1))) & (kGrid - 1));

    std::array<float, kLanes * kMostGridSamples> kept, sines, cosines;
    // First the phases, in runs that end on a grid sample, then the sines of
    // those kept on the grid, all together.
    int grids = 0;
    for (int j = 0, nextGrid = firstGrid; j < n; nextGrid += kGrid)
    {
        const int end = std::min(n, nextGrid + 1);
        for (; j < end; ++j)
            step(phases);
        if (end == nextGrid + 1)
            std::memcpy(kept.data() + kLanes * static_cast<size_t>(grids++), phases.data(), sizeof phases);
    }
    for (size_t i = 0; i < kLanes * static_cast<size_t>(grids); ++i)
    {
        sines[i] = fastSin(kept[i]);
        cosines[i] = fastCos(kept[i]);
    }

    const auto load = [](const float* from) {
        Float4 v;
        std::memcpy(&v, from, sizeof v);
        return v;
    };
    // Then the banks: set on a grid sample, turned up to the next one.
    for (int j = 0, g = 0, nextGrid = firstGrid; j < n; nextGrid += kGrid)
    {
        for (; j < std::min(n, nextGrid); ++j)
        {
            for (size_t b = 0; b < N; ++b)
                banks[b].turn(turns[b]);
            use(j, static_cast<const std::array<PhasorBank, N>&>(banks));
        }
        if (j < n)
        {
            const size_t at = kLanes * static_cast<size_t>(g++);
            for (size_t b = 0; b < N; ++b)
                banks[b].set(load(cosines.data() + at + 4 * b), load(sines.data() + at + 4 * b));
            use(j, static_cast<const std::array<PhasorBank, N>&>(banks));
            ++j;
        }
    }
    phasesKept = phases;
    banksKept = banks;
}
} // namespace orv
