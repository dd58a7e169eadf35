#pragma once

#include "FastMath.h"
#include "MathConstants.h"

#include <cstdint>

namespace orv
{
/** Four floats in one vector register (SSE, NEON): four oscillators that
    step side by side. GCC's and Clang's vector extensions, so the same code
    runs as SSE2 on x86-64 and NEON on aarch64. */
typedef float Float4 __attribute__((vector_size(16)));

/** The same lanes' bits as integers, for masks. */
typedef std::int32_t Int4 __attribute__((vector_size(16)));

inline Float4 splat(float x) noexcept { return Float4 { x, x, x, x }; }

/** Four phases advanced by their increments and wrapped once past 2π: 2π is
    taken off where the comparison's mask is set and 0 elsewhere (x − 0 is x,
    even for −0), one masked value instead of a select between two. */
inline Float4 advance(Float4 phases, Float4 increments) noexcept
{
    const Float4 next = phases + increments;
    return next - reinterpret_cast<Float4>(reinterpret_cast<Int4>(splat(kTwoPi)) & (next >= kTwoPi));
}

/** The same for phases that may rest on 2π and wrap only beyond it. */
inline Float4 advanceBeyond(Float4 phases, Float4 increments) noexcept
{
    const Float4 next = phases + increments;
    return next - reinterpret_cast<Float4>(reinterpret_cast<Int4>(splat(kTwoPi)) & (next > kTwoPi));
}

/** The sum of a vector's four lanes, in pairs: (a + b) + (c + d). */
inline float sumOfLanes(Float4 v) noexcept
{
    v += __builtin_shufflevector(v, v, 1, 0, 3, 2);
    v += __builtin_shufflevector(v, v, 2, 3, 0, 1);
    return v[0];
}

/** sin and cos of each lane (fastSin, fastCos). */
inline Float4 sin4(Float4 x) noexcept
{
    return Float4 { fastSin(x[0]), fastSin(x[1]), fastSin(x[2]), fastSin(x[3]) };
}

inline Float4 cos4(Float4 x) noexcept
{
    return Float4 { fastCos(x[0]), fastCos(x[1]), fastCos(x[2]), fastCos(x[3]) };
}
} // namespace orv
