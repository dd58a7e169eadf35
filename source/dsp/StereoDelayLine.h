#pragma once

#include "DelayLine.h"
#include "Interpolation.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orv
{
/** A circular stereo line whose channels are kept side by side, frame by
    frame, with the first frame repeated after the last. A linear read of
    both channels at one position then finds its two neighbouring frames, all
    four samples, in one place and without a wrap between them: a drum read
    by several heads at once costs one lookup per head instead of four.

    Real-time contract as DelayLine's: prepare allocates, so it runs from
    prepareToPlay; the rest allocates nothing, takes no lock and makes no
    system call. Until it is prepared the line is empty. */
struct StereoDelayLine
{
    std::vector<float> frames; // left, right of each slot, then slot 0 again
    int32_t length = 0;        // slots, the repeated one not counted
    int32_t writeIndex = 0;

    /** Allocates `slots` silent frames; not on the audio thread. */
    void prepare(int32_t slots)
    {
        length = std::max<int32_t>(slots, 1);
        frames.assign(2 * static_cast<size_t>(length + 1), 0.0f);
        writeIndex = 0;
    }

    void clear() noexcept
    {
        std::fill(frames.begin(), frames.end(), 0.0f);
        writeIndex = 0;
    }

    bool empty() const noexcept { return frames.empty(); }
    int32_t size() const noexcept { return length; }

    /** The write slot of each of the next `count` samples as a position. */
    void upcomingSlots(float* positions, int count) const noexcept
    {
        upcomingSlotsOf(writeIndex, length, positions, count);
    }

    /** Records `count` frames one after the other and leaves the write slot
        after the last; slot 0 is recorded in its copy after the end too. */
    void writeStretch(const float* left, const float* right, int count) noexcept
    {
        if (frames.empty())
            return;
        for (int j = 0; j < count; ++j)
        {
            const auto slot = 2 * static_cast<size_t>(writeIndex);
            frames[slot] = left[j];
            frames[slot + 1] = right[j];
            if (++writeIndex == length)
                writeIndex = 0;
        }
        frames[2 * static_cast<size_t>(length)] = frames[0];
        frames[2 * static_cast<size_t>(length) + 1] = frames[1];
    }

    /** Adds `gain` times the linear read of each channel at every located
        point (reduced for a line of size() slots) to sumL and sumR. */
    void addReads(const InterpolationPoints& points, float gain, float* sumL, float* sumR, int count) const noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const auto k = static_cast<size_t>(j);
            const float* at = frames.data() + 2 * static_cast<size_t>(points.i0[k]);
            const float fraction = points.fraction[k];
            sumL[j] += gain * (at[0] + (at[2] - at[0]) * fraction);
            sumR[j] += gain * (at[1] + (at[3] - at[1]) * fraction);
        }
    }
};
} // namespace orv
