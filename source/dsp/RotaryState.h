#pragma once

#include "DelayLine.h"
#include "Stereo.h"
#include "Stretch.h"

#include <cstdint>
#include <vector>

namespace orv
{
/** A loudspeaker turning on one heavy rotor. A short delay that follows the
    rotor angle gives the Doppler swing, a gain that runs one radian ahead of
    it gives the loudness swing, and the right channel hears the rotor from
    the opposite side of the left one.

    Its model is tests/models/RotaryModel.h (RotaryModel), held to it by RotaryContractTests. */
struct RotaryState
{
    DelayLine lineL, lineR; // the raw input, one line per channel
    double sampleRate = 44100.0;
    float rotorPhase = 0.0f;      // radians, 0 to 2π
    float rotorIncrement = 0.0f;  // current angle step per sample
    float targetIncrement = 0.0f; // the step the rotor glides towards
    float baseDelay = 220.0f;     // centre of the Doppler delay, samples
    float delayDepth = 80.0f;     // swing on either side of the centre, samples

    /** Allocates the lines: from prepareToPlay, never on the audio thread. */
    void prepare(double newSampleRate);

    /** Empties the lines and stops the rotor, as prepare leaves them. */
    void reset() noexcept;

    /** Sets the rotor speed in turns per second, held between 0.05 and 8. */
    void update(float rotarySpeed) noexcept;

    /** Plays `in` through the turning speaker into `out`, as long. */
    void process(StereoInput in, StereoOutput out) noexcept;

    /** One sample of the above. */
    StereoPair process(float left, float right) noexcept;

    /** The most samples that can be recorded before any of them is read:
        the line holds that many besides the longest delay. */
    int stretchLimit() const noexcept;

private:
    void processStretch(StereoInput in, StereoOutput out) noexcept;
};
} // namespace orv
