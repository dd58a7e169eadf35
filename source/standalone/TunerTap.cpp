/*
 * Mixes the input channels to mono into a ring on the audio thread, and hands the samples to the
 * reader in order. Listening gates the capture and muting gates the silencing, each through its
 * own atomic flag. The fifo only hands out index ranges; the samples themselves sit in the ring.
 */
#include "TunerTap.h"

#include <algorithm>

namespace orv
{
TunerTap::TunerTap() : ring(static_cast<size_t>(kCapacity), 0.0f) {}

void TunerTap::capture(const float* const* inputs, int numInputs, int numSamples) noexcept
{
    if (! listening.load(std::memory_order_relaxed) || inputs == nullptr || numSamples <= 0)
        return;
    int channels = 0;
    for (int c = 0; c < numInputs; ++c)
        channels += inputs[c] != nullptr ? 1 : 0;
    if (channels == 0)
        return;
    const float share = 1.0f / static_cast<float>(channels);

    const auto scope = fifo.write(numSamples);
    int from = 0;
    // A write may wrap: 100 samples at index 32700 fill 68 places, then 32 from index 0, where
    // `from` resumes the input at 68.
    for (const auto& [start, count] : { std::pair { scope.startIndex1, scope.blockSize1 }, std::pair { scope.startIndex2, scope.blockSize2 } })
    {
        float* out = ring.data() + start;
        std::fill(out, out + count, 0.0f);
        for (int c = 0; c < numInputs; ++c)
            if (const float* in = inputs[c])
                for (int i = 0; i < count; ++i)
                    out[i] += share * in[from + i];
        from += count;
    }
}

void TunerTap::silence(float* const* outputs, int numOutputs, int numSamples) const noexcept
{
    if (! muting.load(std::memory_order_relaxed) || outputs == nullptr || numSamples <= 0)
        return;
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill(outputs[c], outputs[c] + numSamples, 0.0f);
}

int TunerTap::read(float* destination, int most) noexcept
{
    const auto scope = fifo.read(std::min(most, fifo.getNumReady()));
    std::copy_n(ring.data() + scope.startIndex1, scope.blockSize1, destination);
    std::copy_n(ring.data() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
    return scope.blockSize1 + scope.blockSize2;
}

void TunerTap::discard() noexcept
{
    // The scope's destructor marks the samples as read, so nothing need be copied.
    const auto scope = fifo.read(fifo.getNumReady());
    juce::ignoreUnused(scope);
}
} // namespace orv
