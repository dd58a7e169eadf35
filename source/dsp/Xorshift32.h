#pragma once

#include <cstdint>

namespace orv
{
/** Marsaglia's xorshift generator with the 13/17/5 shifts. Cheap, and the
    same seed always gives the same sequence, which keeps renders repeatable. */
struct Xorshift32
{
    uint32_t state = 1;

    uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    /** Uniform in [0, 1) from the top 24 bits of the stepped state. */
    float nextUnit() noexcept { return unit(next()); }

    /** Uniform in [−0.5, 0.5): to the bit 0.5 (2 u − 1) for u = nextUnit(),
        as every step of that is exact for a multiple of 2⁻²⁴ below 1; here
        in two steps instead of five. */
    float nextCentred() noexcept { return centred(next()); }

    static float unit(uint32_t draw) noexcept { return static_cast<float>(draw >> 8) / 16777216.0f; }
    static float centred(uint32_t draw) noexcept
    {
        return static_cast<float>(static_cast<std::int32_t>(draw >> 8) - (1 << 23)) / 16777216.0f;
    }
};
} // namespace orv
