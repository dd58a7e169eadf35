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
    float nextUnit() noexcept { return static_cast<float>(next() >> 8) / 16777216.0f; }
};
} // namespace orv
