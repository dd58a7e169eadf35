#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace orv
{
/** The tuner's place in the audio callback, around the processor: it copies
    the guitar as it comes in for the tuner to analyse, and silences the
    output while the tuner mutes it, as a pedal tuner does.

    Real time: capture() and silence() allocate nothing, take no lock and
    make no system call. The samples cross to the message thread through a
    single-reader, single-writer ring sized once, in the constructor; when the
    reader falls behind, the newest samples are dropped. The processor runs
    on while muted, so that switching the mute off gives back exactly the
    output there would have been without it. */
class TunerTap
{
public:
    /** About 0.7 s at 48 kHz: the message thread reads it 50 times a second. */
    static constexpr int kCapacity = 1 << 15;

    TunerTap();

    // Audio thread ---------------------------------------------------------
    /** The mean of the input channels (null channels skipped), while the
        tuner listens. */
    void capture(const float* const* inputs, int numInputs, int numSamples) noexcept;
    /** Zeroes the outputs while muting. */
    void silence(float* const* outputs, int numOutputs, int numSamples) const noexcept;

    /** One device callback with the tuner around it: `play` is the rest of
        the callback (the processor). */
    template <typename Play>
    void run(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, Play&& play)
    {
        capture(inputs, numInputs, numSamples);
        play();
        silence(outputs, numOutputs, numSamples);
    }

    // Any thread -----------------------------------------------------------
    void setListening(bool on) noexcept { listening.store(on, std::memory_order_relaxed); }
    void setMuting(bool on) noexcept { muting.store(on, std::memory_order_relaxed); }
    bool isMuting() const noexcept { return muting.load(std::memory_order_relaxed); }
    /** Set when the device starts, before its first callback. */
    void setSampleRate(double rate) noexcept { sampleRate.store(rate, std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load(std::memory_order_relaxed); }

    // Message thread -------------------------------------------------------
    /** Moves up to `most` waiting samples, oldest first, into `destination`;
        returns how many. */
    int read(float* destination, int most) noexcept;
    /** Forgets what is waiting. */
    void discard() noexcept;

private:
    std::vector<float> ring;
    juce::AbstractFifo fifo { kCapacity };
    std::atomic<bool> listening { false };
    std::atomic<bool> muting { false };
    std::atomic<double> sampleRate { 0.0 };
};
} // namespace orv
