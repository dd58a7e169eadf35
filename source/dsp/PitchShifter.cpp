#include "PitchShifter.h"

#include "Stretch.h"
#include "Units.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv
{
void PitchShifter::prepare(double sampleRate)
{
    // 100 ms, but never under 2048 samples, so low rates keep a usable window.
    const int32_t length = std::max(2048, samplesIn(0.1, sampleRate));
    line.prepare(length);
    window = static_cast<float>(length) * 0.5f;
    ratio = 2.0f;
    reset();
}

void PitchShifter::reset() noexcept
{
    line.clear();
    readOffset = 0.0f;
}

float PitchShifter::process(float input) noexcept
{
    float out = 0.0f;
    process({ &input, 1 }, { &out, 1 });
    return out;
}

void PitchShifter::process(MonoInput input, MonoOutput out) noexcept
{
    if (line.empty())
        return std::fill(out.samples, out.samples + input.length, 0.0f);
    forEachPiece(input.length, kMaxStretch, [&](int at, int n) { processStretch(input.range(at, n), out.range(at, n)); });
}

void PitchShifter::processStretch(MonoInput in, MonoOutput output) noexcept
{
    const int n = in.length;
    const float* const input = in.samples;
    float* const out = output.samples;
    using Stretch = std::array<float, kMaxStretch>;

    // Reading at `ratio` times the recording speed, the taps fall behind the
    // write slot by ratio - 1 samples less each sample and wrap within the
    // window: the offsets' one recurrence.
    Stretch first, second;
    for (int j = 0; j < n; ++j)
    {
        readOffset += 1.0f - ratio;
        if (readOffset >= window)
            readOffset -= window;
        else if (readOffset < 0.0f)
            readOffset += window;
        first[static_cast<size_t>(j)] = readOffset;
    }
    for (int j = 0; j < n; ++j)
    {
        const float offset = first[static_cast<size_t>(j)] + 0.5f * window;
        second[static_cast<size_t>(j)] = offset >= window ? offset - window : offset;
    }

    // Each sample is recorded before its taps read, and a tap reads at most a
    // window (half the line, far more than a stretch) back, so the whole
    // stretch can be recorded first. The one slot a tap may touch ahead of
    // its own is the next sample's, when the tap sits exactly on the write
    // slot (offset 0, interpolating towards the next slot with weight 0):
    // that read must still see the slot's old sample, kept here.
    const int32_t size = line.size();
    Stretch now, ahead;
    line.upcomingSlots(now.data(), n);
    std::array<int32_t, kMaxStretch> nextSlot;
    for (int j = 0; j < n; ++j)
    {
        const int32_t slot = line.writeIndex + j + 1;
        nextSlot[static_cast<size_t>(j)] = slot >= size ? slot - size : slot;
    }
    for (int j = 0; j < n; ++j)
        ahead[static_cast<size_t>(j)] = line.buffer[static_cast<size_t>(nextSlot[static_cast<size_t>(j)])];
    line.writeStretch(input, n);

    Stretch position, tap1, tap2;
    InterpolationPoints points;
    const float* recorded = line.buffer.data();
    auto readTaps = [&](const Stretch& offsets, Stretch& taps) {
        for (int j = 0; j < n; ++j)
            position[static_cast<size_t>(j)] = now[static_cast<size_t>(j)] - offsets[static_cast<size_t>(j)];
        points.locate(size, position.data(), n);
        for (int j = 0; j < n; ++j)
        {
            const auto k = static_cast<size_t>(j);
            const int32_t next = points.i0[k] + 1 == size ? 0 : points.i0[k] + 1;
            const float a = recorded[points.i0[k]];
            const float b = next == nextSlot[k] ? ahead[k] : recorded[next];
            taps[k] = a + (b - a) * points.fraction[k];
        }
    };
    readTaps(first, tap1);
    readTaps(second, tap2);

    // Triangles: silent at offset 0 (where a tap wraps), full half a window later.
    for (int j = 0; j < n; ++j)
    {
        const auto k = static_cast<size_t>(j);
        const float w1 = 1.0f - std::fabs(2.0f * first[k] / window - 1.0f);
        const float w2 = 1.0f - std::fabs(2.0f * second[k] / window - 1.0f);
        out[j] = w1 * tap1[k] + w2 * tap2[k];
    }
}
} // namespace orv
