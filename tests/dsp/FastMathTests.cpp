#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <algorithm>

namespace
{
float fromBits(std::uint32_t bits)
{
    float x = 0.0f;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint32_t toBits(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

struct Worst
{
    double error = 0.0;
    float at = 0.0f;

    void take(double e, float x)
    {
        if (e > error)
        {
            error = e;
            at = x;
        }
    }
};

// Every 101st float from the smallest normal up to `limit` (about 11 million
// values up to 12): a prime stride, so every pattern of low mantissa bits
// and every stretch of the fit and of the argument reduction is visited.
template <typename Visit>
void everyHundredAndFirstFloatUpTo(float limit, Visit&& visit)
{
    for (std::uint32_t bits = toBits(std::numeric_limits<float>::min()); bits <= toBits(limit); bits += 101)
        visit(fromBits(bits));
}
} // namespace

TEST(FastExp2, StaysWithinItsStatedErrorOfTheExactValueAndIsExactAtIntegers)
{
    // Every 101st float of either sign up to 100, the whole stated range.
    Worst relative;
    for (const float sign : { 1.0f, -1.0f })
        everyHundredAndFirstFloatUpTo(100.0f, [&](float magnitude) {
            const float x = sign * magnitude;
            const double exact = std::exp2(static_cast<double>(x));
            relative.take(std::fabs(static_cast<double>(orv::fastExp2(x)) - exact) / exact, x);
        });
    EXPECT_LT(relative.error, 3.0e-7) << "at " << relative.at;
    for (int k = -100; k <= 100; ++k)
        EXPECT_EQ(orv::fastExp2(static_cast<float>(k)), std::ldexp(1.0f, k)) << k;
    // The sweep's own range, ±1.7 octaves, on a fine grid.
    for (float x = -1.7f; x <= 1.7f; x += 0.001f)
        EXPECT_NEAR(orv::fastExp2(x), std::exp2(x), 3.0e-7 * std::exp2(x)) << x;
}

TEST(FastTanh, StaysWithinItsStatedErrorOfTheExactValue)
{
    Worst absolute, relative;
    everyHundredAndFirstFloatUpTo(12.0f, [&](float x) {
        const float y = orv::fastTanh(x);
        const double exact = std::tanh(static_cast<double>(x));
        const double e = std::fabs(static_cast<double>(y) - exact);
        absolute.take(e, x);
        relative.take(e / exact, x);
        ASSERT_EQ(orv::fastTanh(-x), -y) << x; // odd, so both saturators' sides match
        ASSERT_LE(y, 1.0f) << x;                // a saturator never amplifies beyond its limit
    });
    EXPECT_LE(absolute.error, 1.0e-7) << "at " << absolute.at;
    EXPECT_LE(relative.error, 1.0e-7) << "at " << relative.at;
}

TEST(FastTanh, SpecialInputs)
{
    const struct
    {
        float x;
        float expected;
    } cases[] = {
        { 0.0f, 0.0f },
        { 1.0e-30f, 1.0e-30f },                                       // small-signal gain exactly 1
        { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min() },
        { 9.0f, 1.0f },
        { 1.0e30f, 1.0f },
        { -std::numeric_limits<float>::infinity(), -1.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::fastTanh(c.x), c.expected) << c.x;
    EXPECT_TRUE(std::isnan(orv::fastTanh(std::numeric_limits<float>::quiet_NaN())));
}

TEST(FastTanh, IsMonotonic)
{
    // A saturator whose curve folds back would turn a louder input into a
    // quieter one; checked on every float step where the curve bends and
    // flattens towards 1.
    float previous = orv::fastTanh(0.5f);
    for (std::uint32_t bits = toBits(0.5f); bits <= toBits(10.0f); ++bits)
    {
        const float y = orv::fastTanh(fromBits(bits));
        ASSERT_GE(y, previous) << fromBits(bits);
        previous = y;
    }
}

TEST(LoopTanh, StaysWithinItsStatedErrorAndStepsBackByAtMostTenStepsOfTheLastPlace)
{
    // Every float from 2^-12 up to 9, beyond which both it and tanh are 1 in
    // single precision, and below which tanh x is x to single precision.
    Worst absolute, relative;
    float highest = 0.0f;
    std::uint32_t largestStepBack = 0;
    for (std::uint32_t bits = toBits(0x1.0p-12f); bits <= toBits(9.0f); ++bits)
    {
        const float x = fromBits(bits);
        const float y = orv::loopTanh(x);
        const double exact = std::tanh(static_cast<double>(x));
        const double e = std::fabs(static_cast<double>(y) - exact);
        absolute.take(e, x);
        relative.take(e / exact, x);
        if (y < highest)
            largestStepBack = std::max(largestStepBack, toBits(highest) - toBits(y));
        highest = std::max(highest, y);
        ASSERT_EQ(orv::loopTanh(-x), -y) << x; // odd, so both sides of a loop match
    }
    EXPECT_LE(absolute.error, 4.0e-7) << "at " << absolute.at;
    EXPECT_LE(relative.error, 4.0e-7) << "at " << relative.at;
    EXPECT_LE(highest, 1.0f); // a loop's saturator never passes its limit
    EXPECT_LE(largestStepBack, 10u);

    const struct
    {
        float x;
        float expected;
    } cases[] = {
        { 0.0f, 0.0f },
        { 1.0e-30f, 1.0e-30f }, // small-signal gain exactly 1: a quiet tail keeps its level
        { 1.0e30f, 1.0f },
        { -std::numeric_limits<float>::infinity(), -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::loopTanh(c.x), c.expected) << c.x;
    EXPECT_TRUE(std::isnan(orv::loopTanh(std::numeric_limits<float>::quiet_NaN())));
}

TEST(FastTan, StaysWithinItsStatedErrorOverTheFilterRange)
{
    // π·fc/fs for cutoffs from 0 to 0.49 of the sample rate, where the pole at
    // π/2 is closest and a fit is most likely to go wrong.
    Worst relative;
    everyHundredAndFirstFloatUpTo(1.54f, [&](float x) {
        const double exact = std::tan(static_cast<double>(x));
        relative.take(std::fabs(static_cast<double>(orv::fastTan(x)) - exact) / exact, x);
        ASSERT_EQ(orv::fastTan(-x), -orv::fastTan(x)) << x;
    });
    EXPECT_LE(relative.error, 1.2e-7) << "at " << relative.at;
    EXPECT_EQ(orv::fastTan(0.0f), 0.0f);
}

TEST(FastSinCos, StayWithinTheirStatedErrorOfTheExactValue)
{
    // Every phase the oscillators and LFOs use lies within a few turns; the
    // stated range is 64π either side.
    Worst sine, cosine;
    const auto limit = static_cast<float>(64.0 * M_PI);
    everyHundredAndFirstFloatUpTo(limit, [&](float x) {
        for (const float s : { x, -x })
        {
            sine.take(std::fabs(static_cast<double>(orv::fastSin(s)) - std::sin(static_cast<double>(s))), s);
            cosine.take(std::fabs(static_cast<double>(orv::fastCos(s)) - std::cos(static_cast<double>(s))), s);
        }
    });
    EXPECT_LE(sine.error, 2.0e-7) << "sin at " << sine.at;
    EXPECT_LE(cosine.error, 2.0e-7) << "cos at " << cosine.at;
}

TEST(FastSinCos, SpecialInputs)
{
    EXPECT_EQ(orv::fastSin(0.0f), 0.0f);
    EXPECT_EQ(orv::fastSin(1.0e-30f), 1.0e-30f);
    // Next to their zeros (multiples of π for sin, the half turns between
    // them for cos) the sign must follow the true value, or an oscillator
    // would click there.
    for (int k = 1; k <= 8; ++k)
    {
        const auto multiple = static_cast<float>(k * M_PI);
        const float below = std::nextafter(multiple, 0.0f);
        const float above = std::nextafter(multiple, 100.0f);
        EXPECT_EQ(std::signbit(orv::fastSin(below)), std::signbit(std::sin(static_cast<double>(below)))) << k;
        EXPECT_EQ(std::signbit(orv::fastSin(above)), std::signbit(std::sin(static_cast<double>(above)))) << k;
        const auto halfTurn = static_cast<float>((k - 0.5) * M_PI);
        for (const float x : { std::nextafter(halfTurn, 0.0f), std::nextafter(halfTurn, 100.0f) })
            EXPECT_EQ(std::signbit(orv::fastCos(x)), std::signbit(std::cos(static_cast<double>(x)))) << k;
    }
    EXPECT_TRUE(std::isfinite(orv::fastSin(1.0e6f)));
    EXPECT_TRUE(std::isnan(orv::fastSin(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(orv::fastSin(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(orv::fastCos(std::numeric_limits<float>::quiet_NaN())));
}
