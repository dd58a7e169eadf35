#pragma once

#include "DelayLine.h"
#include "Stretch.h"

namespace orv
{
/** Octave-up shifter with two taps half a window apart. Each tap sweeps
    through the window at twice the recording speed and is faded by a
    triangular window that is silent where the tap wraps; the two windows
    always add up to 1.

    Real-time contract: prepare allocates (prepareToPlay only); reset and
    process allocate nothing, take no lock and make no system call.

    Its model is tests/models/ReverbModel.h (ShifterModel), held to it by
    ReverbContractTests, inside the reverb. */
struct PitchShifter
{
    DelayLine line;
    float readOffset = 0.0f; // first tap's distance behind writeIndex, 0 to window
    float window = 1024.0f;  // half the buffer
    float ratio = 2.0f;

    /** Allocates the line: from prepareToPlay, never on the audio thread. */
    void prepare(double sampleRate);

    /** Empties the line and puts the taps back where prepare leaves them. */
    void reset() noexcept;

    /** Records one sample and returns the shifted signal. */
    float process(float input) noexcept;

    /** Records `count` samples and writes the shifted signal to `out`:
        the same as `count` calls of process(float), a stretch at a time. */
    void process(MonoInput input, MonoOutput out) noexcept;

private:
    void processStretch(MonoInput input, MonoOutput out) noexcept;
};
} // namespace orv
