#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orv
{
/** tanh for the saturators and the soft clip, inlined and several times
    cheaper than the C library's tanhf, which was the costliest call of the
    whole frame.

    A rational minimax fit x·P(x²)/Q(x²) of degree 4 over 4 in x² on
    [0, 9], relative error of the fit 2.4e-8; beyond ±9 tanh is ±1 to single
    precision. Evaluated in double precision and rounded once, so the result
    is within 1e-7 of the exact value, absolute and relative, for every input
    (about one step of the last place; tests/dsp/FastMathTests.cpp) and, like
    tanhf, never decreases as the input grows: evaluated in single precision
    the rounding noise made it step backwards by up to eight steps. It is
    odd, never leaves [-1, 1], returns tiny inputs unchanged (the
    small-signal gain is exactly 1) and passes NaN through. Evaluated the same
    way every time, so renders stay bit-identical run after run.

    The coefficients come from tools/fit_fast_math.py. */
inline float fastTanh(float x) noexcept
{
    const double c = std::clamp(static_cast<double>(x), -9.0, 9.0); // NaN passes through: no comparison holds
    const double t = c * c;
    const double p = 1.0 + t * (0.13383372659095805 + t * (3.4983137144470777e-3 + t * (2.0651624108015552e-5 + t * 1.3409359051155703e-8)));
    const double q = 1.0 + t * (0.4671669304876219 + t * (2.5887507728770267e-2 + t * (3.289991388298256e-4 + t * 7.799842467863547e-7)));
    // The fit's error (2.4e-8) is less than half a step of the last place
    // below 1 (6e-8), so the rounded result never leaves [-1, 1] and needs no
    // second clamp (checked by the tests' sweep, and once for every float).
    return static_cast<float>(c * p / q);
}

/** tanh for the saturators inside the echo's and the reverb's loops: the
    same rational fit as fastTanh, evaluated in single precision, so four
    run in one vector instruction instead of two (about 6 instructions a
    value instead of 13).

    Within 4e-7 of the exact value, absolute and relative, odd, and never
    outside [-1, 1] (the result is clamped). Its rounding noise lets it step
    backwards by up to 10 steps of the last place (6e-7) as the input grows
    (tests/dsp/FastMathTests.cpp sweeps every float). Inside a loop that is
    rounding like any other there: a recorded sample is the input plus the
    saturated, filtered recirculation, and the saturator's curve is never
    heard on its own. The output's soft clip, whose curve is the sound when
    the mix is dry, keeps fastTanh, which never steps back. */
inline float loopTanh(float x) noexcept
{
    const float c = std::clamp(x, -9.0f, 9.0f); // NaN passes through: no comparison holds
    const float t = c * c;
    const float p = 1.0f + t * (0.13383372659095805f + t * (3.4983137144470777e-3f + t * (2.0651624108015552e-5f + t * 1.3409359051155703e-8f)));
    const float q = 1.0f + t * (0.4671669304876219f + t * (2.5887507728770267e-2f + t * (3.289991388298256e-4f + t * 7.799842467863547e-7f)));
    return std::clamp(c * p / q, -1.0f, 1.0f);
}

/** tan for retuning a filter on every sample: the prewarped cutoff
    tan(π·fc/fs) for cutoffs up to 0.49 of the sample rate, i.e. arguments in
    [0, 1.54] (either sign). A rational minimax fit x·P(x²)/Q(x²) of degree 3
    over 2 in x² on that range, whose denominator carries the pole at π/2;
    relative error of the fit 5.6e-10, evaluated in double precision and
    rounded once, so the result is within 1.2e-7 relative of the exact value
    (tests/dsp/FastMathTests.cpp) and a cutoff moves by less than a thousandth of
    a cent. Outside that range it is not an approximation of tan. */
inline float fastTan(float x) noexcept
{
    const double c = x;
    const double t = c * c;
    const double p = 1.0 + t * (-0.11554713599461461 + t * (1.375167323527106e-3 + t * 7.123823800105879e-6));
    const double q = 1.0 + t * (-0.4488804765322593 + t * 1.766868875651949e-2);
    return static_cast<float>(c * p / q);
}

/** 2^x for the wind's sweep, which retunes its band-passes on every sample:
    inlined and without branches, so the sweep runs as vectors instead of a
    library call per sample. x = k + f with k the nearest integer and
    |f| ≤ ½; 2^f = e^(f ln 2) from its Taylor series to degree 7 (truncation
    below 6e-9 for |f| ≤ ½), evaluated in single precision; 2^k then goes
    straight into the exponent. Within 3e-7 relative of the exact value for
    |x| ≤ 100 (tests/dsp/FastMathTests.cpp), which the sweep (at most ±1.7)
    never leaves; beyond ±126 it is not an approximation of 2^x. */
inline float fastExp2(float x) noexcept
{
    // Adding 1.5·2²³ rounds to the nearest integer (the default rounding mode).
    constexpr float roundingShift = 12582912.0f;
    const float k = (x + roundingShift) - roundingShift;
    const float f = x - k;
    const float p = 1.0f + f * (0.69314718f + f * (0.24022651f + f * (0.055504109f + f * (0.0096181291f
                    + f * (0.0013333558f + f * (1.5403530e-4f + f * 1.5252734e-5f))))));
    std::int32_t bits = 0;
    std::memcpy(&bits, &p, sizeof bits);
    bits += static_cast<std::int32_t>(k) * (1 << 23);
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof y);
    return y;
}

namespace detail
{
/** (−1)^(k + flip) · sin(x − (k + shift)·π), with k the integer that leaves
    that argument, r, in [−π/2, π/2]: sin x with shift 0 and flip 0, cos x
    (`cosine`) with shift ½ and flip 1. π is split in two parts; 3.140625 has eight
    significant bits, so h·3.140625 is exact for every h = k + shift with
    |k| < 2¹⁴. sin r comes from an odd minimax polynomial of degree 9
    (relative error of the fit 6.5e-9). */
template <bool cosine>
inline float reducedSine(float x) noexcept
{
    constexpr float shift = cosine ? 0.5f : 0.0f;
    constexpr std::uint32_t flip = cosine ? 1u : 0u;
    // Adding 1.5·2²³ rounds to the nearest integer (the default rounding mode)
    // and leaves that integer's lowest bit in the lowest mantissa bit.
    constexpr float roundingShift = 12582912.0f;
    const float shifted = (x * 0.318309886f - shift) + roundingShift;
    // For the sine the shift is 0, and adding it would change nothing: h is
    // never -0 (a difference of equal values is +0). Left out, as the
    // compiler must keep an addition of 0 for the sake of -0.
    const float whole = shifted - roundingShift;
    const float h = cosine ? whole + shift : whole;

    std::uint32_t parity = 0;
    std::memcpy(&parity, &shifted, sizeof parity);
    parity = ((parity ^ flip) & 1u) << 31;

    float r = (x - h * 3.140625f) - h * 9.67653589793e-4f;
    const float t = r * r;
    r += r * t * (-0.16666659229952674f + t * (8.333059429343844e-3f + t * (-1.9809168808176814e-4f + t * 2.6049229517643055e-6f)));

    // Flip the sign bit when k + flip is odd.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &r, sizeof bits);
    bits ^= parity;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}
} // namespace detail

/** sin for the oscillators and LFOs, inlined and without branches, so a loop
    over partials can run several at once: sin(r + kπ) = (−1)^k sin r. Within
    2e-7 of the exact value for |x| ≤ 64π (tests/dsp/FastMathTests.cpp); phases
    here stay within a few turns. Larger arguments lose accuracy gradually but
    stay finite; NaN and infinity give NaN, as sinf does. */
inline float fastSin(float x) noexcept
{
    return detail::reducedSine<false>(x);
}

/** cos, reduced around the half turns, (k + ½)π, so that no rounding of
    x + π/2 enters: cos(r + (k + ½)π) = (−1)^(k+1) sin r. Same range and
    accuracy as fastSin. */
inline float fastCos(float x) noexcept
{
    return detail::reducedSine<true>(x);
}
} // namespace orv
