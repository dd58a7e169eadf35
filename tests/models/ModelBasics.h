#pragma once

// The small pieces every model shares, written the plain way: one sample at a
// time, with the C library's functions, and nothing done for speed. The
// models in this folder are what each section computes; the sections in
// source/dsp compute the same a stretch at a time, and the contract tests
// hold them to it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace orv::model
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

/** One sample out of each side of a stereo section. */
struct Pair
{
    float left = 0.0f;
    float right = 0.0f;
};

/** Samples indexed by int, as the descriptions count them. */
struct Samples
{
    std::vector<float> values;

    explicit Samples(int count) : values(static_cast<size_t>(count), 0.0f) {}
    float& operator[](int i) { return values[static_cast<size_t>(i)]; }
};

/** A non-finite value, or one too small to matter, becomes exactly 0. */
inline float sanitize(float x)
{
    return (! std::isfinite(x) || std::fabs(x) < 1.0e-20f) ? 0.0f : x;
}

/** An oscillator phase moved on by one step; past 2π it has 2π taken off once. */
inline float advance(float phase, float step)
{
    phase += step;
    return phase > kTwoPi ? phase - kTwoPi : phase;
}

/** The fractional read from a circular buffer at position p (any sign): the
    remainder of p in the buffer's length, made positive, then a straight line
    between the two slots either side of it. */
inline float readInterpolated(const std::vector<float>& b, float p)
{
    const auto n = static_cast<float>(b.size());
    float r = std::fmod(p, n);
    if (r < 0.0f)
        r += n;
    if (! (r < n))
        r = 0.0f;
    const auto i0 = static_cast<size_t>(r);
    const size_t i1 = i0 + 1 == b.size() ? 0 : i0 + 1;
    const float f = r - static_cast<float>(i0);
    return b[i0] + (b[i1] - b[i0]) * f;
}

/** y = x (1 − a) + a y, with a = exp(−2π fc / sr) for a corner fc held
    between 1 Hz and 0.49 sr. */
struct OnePole
{
    float a = 0.0f;
    float y = 0.0f;

    void setCutoff(float fc, double sampleRate)
    {
        const auto sr = static_cast<float>(sampleRate);
        fc = std::fmin(std::fmax(fc, 1.0f), 0.49f * sr);
        a = std::exp(-kTwoPi * fc / sr);
    }

    float process(float x)
    {
        y = x * (1.0f - a) + a * y;
        return y;
    }
};

/** The 13/17/5 xorshift; a uniform in [0, 1) from the top 24 bits. */
struct Random
{
    uint32_t x = 1;

    uint32_t next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }

    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
};

/** Equal-power pan of a place from −1 (left) to +1 (right). */
inline Pair pan(float place)
{
    const float angle = (0.5f * place + 0.5f) * (kPi / 2.0f);
    return { std::cos(angle), std::sin(angle) };
}

inline float clamp(float x, float low, float high)
{
    return x < low ? low : (x > high ? high : x);
}

/** Samples in a move of `seconds`: at least one. A level's move takes 30 ms,
    a crossfade of delay reads 20 ms. */
inline int moveLength(double sr, double seconds)
{
    return std::max(1, static_cast<int>(sr * seconds));
}

/** A setting that moves while sound plays: from where it stands to each new
    value in a straight line of `length` samples; the first value after
    prepare is taken at once, and the same value again changes nothing. */
struct Glide
{
    float start = 0.0f, end = 0.0f;
    int length = 1, step = 0;
    bool started = false;

    void prepare(double sr, double seconds = 0.03)
    {
        length = moveLength(sr, seconds);
        step = length;
        started = false;
    }

    void aim(float value)
    {
        if (started && std::equal_to<float>()(value, end))
            return;
        start = started ? now() : value;
        end = value;
        step = started ? 0 : length;
        started = true;
    }

    bool moving() const { return step < length; }
    float now() const { return step < length ? start + (end - start) * (static_cast<float>(step) / static_cast<float>(length)) : end; }
    /** This sample's value: one step further. */
    float next()
    {
        step += step < length ? 1 : 0;
        return now();
    }
};

/** The weight of the new reads in a crossfade, k samples into n: the
    S-curve 3t² − 2t³, flat at both ends. */
inline float crossfadeWeight(int k, int n)
{
    const float t = static_cast<float>(k) / static_cast<float>(n);
    return t * t * (3.0f - 2.0f * t);
}
} // namespace orv::model
