#include "RotaryState.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
// The right channel hears the rotor half a turn away from the left one.
constexpr float kOppositeSide = kPi;
// The slowest the rotor turns, turns per second; slower or NaN speeds are held here.
constexpr float kSlowestTurnsPerSecond = 0.05f;
constexpr float kFastestTurnsPerSecond = 8.0f;
// How much of the remaining speed difference the rotor makes up per sample:
// a time constant of 25000 samples whatever the sample rate, like a heavy drum.
constexpr float kInertia = 0.00004f;
} // namespace

void RotaryState::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // 50 ms holds the longest delay (6.8 ms) with room to spare.
    const auto length = static_cast<int32_t>(sampleRate * 0.05) + 8;
    lineL.prepare(length);
    lineR.prepare(length);
    // The rotor starts from rest after every preparation; the first block's
    // update sets the speed it spins up to.
    rotorPhase = 0.0f;
    rotorIncrement = 0.0f;
    const auto sr = static_cast<float>(sampleRate);
    baseDelay = sr * 0.005f;   // 5 ms
    delayDepth = sr * 0.0018f; // ±1.8 ms: 3.2 to 6.8 ms, always more than a sample
}

void RotaryState::update(float rotarySpeed) noexcept
{
    const auto sr = static_cast<float>(sampleRate);
    // Written as "not at least" so that a NaN speed also falls to the slowest turn.
    if (! (rotarySpeed >= kSlowestTurnsPerSecond))
        targetIncrement = kTwoPi * kSlowestTurnsPerSecond / sr;
    else
        targetIncrement = std::min(rotarySpeed, kFastestTurnsPerSecond) * kTwoPi / sr;
}

StereoPair RotaryState::process(float left, float right) noexcept
{
    if (lineL.empty())
        return {}; // not prepared yet: nothing recorded, nothing to play back

    // Recorded as they come: the echo's recording is where bad samples are cleaned.
    lineL.write(left);
    lineR.write(right);

    rotorIncrement += (targetIncrement - rotorIncrement) * kInertia;
    rotorPhase += rotorIncrement;
    if (rotorPhase > kTwoPi)
        rotorPhase -= kTwoPi;

    // Pitch swing left and right, then the loudness swing, which runs one
    // radian ahead of it: four sines of one phase, computed side by side.
    const float angles[4] = { rotorPhase, rotorPhase + kOppositeSide, rotorPhase + 1.0f,
                              rotorPhase + kOppositeSide + 1.0f };
    float sines[4];
    for (int k = 0; k < 4; ++k)
        sines[k] = fastSin(angles[k]);
    const float delayL = baseDelay + delayDepth * sines[0];
    const float delayR = baseDelay + delayDepth * sines[1];
    const float swingL = sines[2];
    const float swingR = sines[3];

    const float now = lineL.now();
    const float yL = lineL.read(now - delayL);
    const float yR = lineR.read(now - delayR);
    lineL.advance();
    lineR.advance();

    // The gain swings between 0.7 and 1.0.
    return { (0.85f + 0.15f * swingL) * yL, (0.85f + 0.15f * swingR) * yR };
}
} // namespace orv
