#pragma once

#include <cstdint>
#include <vector>

namespace orv
{
/** Octave-up shifter with two taps half a window apart. Each tap sweeps
    through the window at twice the recording speed and is faded by a
    triangular window that is silent where the tap wraps; the two windows
    always add up to 1. */
struct PitchShifter
{
    std::vector<float> buffer;
    int32_t length = 2048;
    int32_t writeIndex = 0;
    float readOffset = 0.0f; // first tap's distance behind writeIndex, 0 to window
    float window = 1024.0f;  // half the buffer
    float ratio = 2.0f;

    void prepare(double sampleRate);

    /** Records one sample and returns the shifted signal. */
    float process(float input) noexcept;
};
} // namespace orv
