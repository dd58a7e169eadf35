#pragma once

#include "Float4.h"
#include "Stretch.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orv
{
/** Four sines of slowly turning phases, for modulators under a few hertz:
    exact on a grid of every `interval`-th sample and in straight lines
    between, so a lane costs a sine every `interval` samples instead of one
    every sample.

    The phases are summed step by step exactly as the modulators' model sums
    them (wrapped once beyond 2π), running one grid interval ahead of the
    samples played, so the grid samples are the model's values to the
    sine's own rounding. A straight line between two points of a sine a turn
    of θ apart misses it by at most θ²/8; `prepare` picks the longest
    interval, a power of two up to kLongestInterval, whose turn stays within
    kLargestTurn, so a line misses by at most kBound of the sine's height
    (tests/dsp/ControlRateSinesTests.cpp). At low rates, where a modulator
    turns faster a sample, the interval shrinks, down to every sample.

    The increments are fixed from prepare on: the phases run ahead with
    them. Real-time safe: plain values, no calls. */
struct ControlRateSines
{
    static constexpr int kLongestInterval = 32;
    static constexpr float kLargestTurn = 4.0e-3f;
    /** θ²/8 for the largest turn, plus the sine's own error (2e-7). */
    static constexpr float kBound = kLargestTurn * kLargestTurn / 8.0f + 2.0e-7f;

    int interval = 1;
    Float4 increments {};
    Float4 ahead {}; // the phases at the next grid sample
    Float4 from {}, to {}; // the sines at the last grid sample and at the next
    int sinceGrid = 0; // samples played since the last grid sample, 1 to interval

    /** The phase steps per sample, fixed until the next prepare, which
        starts the phases from where they are (reset sets them). */
    void prepare(Float4 phaseIncrements) noexcept
    {
        increments = phaseIncrements;
        float largest = 0.0f;
        for (int k = 0; k < 4; ++k)
            largest = std::max(largest, increments[k]);
        interval = kLongestInterval;
        while (interval > 1 && static_cast<float>(interval) * largest > kLargestTurn)
            interval /= 2;
        reset(ahead);
    }

    /** Starts from `phases`, the phases before the next sample's step. */
    void reset(Float4 phases) noexcept
    {
        ahead = phases;
        to = sin4(phases);
        sinceGrid = interval;
    }

    /** The next `n` samples of `scale` × each lane's sine, lane k into
        out[k] (a lane whose out is null is not written). */
    void fill(const std::array<float*, 4>& out, float scale, int n) noexcept
    {
        for (int at = 0; at < n;)
        {
            if (sinceGrid == interval)
                nextInterval();
            const int count = std::min(n - at, interval - sinceGrid);
            const float inverse = 1.0f / static_cast<float>(interval);
            for (size_t k = 0; k < 4; ++k)
            {
                if (out[k] == nullptr)
                    continue;
                const float start = from[k];
                const float rise = to[k] - from[k];
                float* const lane = out[k] + at;
                for (int j = 0; j < count; ++j)
                    lane[j] = scale * (start + rise * (static_cast<float>(sinceGrid + 1 + j) * inverse));
            }
            at += count;
            sinceGrid += count;
            if (sinceGrid == interval)
                for (size_t k = 0; k < 4; ++k)
                    if (out[k] != nullptr)
                        out[k][at - 1] = scale * to[k]; // the grid sample itself, exactly
        }
    }

private:
    void nextInterval() noexcept
    {
        from = to;
        for (int j = 0; j < interval; ++j)
            ahead = advanceBeyond(ahead, increments);
        to = sin4(ahead);
        sinceGrid = 0;
    }
};
} // namespace orv
