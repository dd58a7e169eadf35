#include "RotaryState.h"

#include "FastMath.h"
#include "Units.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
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
    const auto length = delayLineLength(0.05, sampleRate);
    lineL.prepare(length);
    lineR.prepare(length);
    const auto sr = static_cast<float>(sampleRate);
    baseDelay = sr * 0.005f;   // 5 ms
    delayDepth = sr * 0.0018f; // ±1.8 ms: 3.2 to 6.8 ms, always more than a sample
    reset();
}

void RotaryState::reset() noexcept
{
    lineL.clear();
    lineR.clear();
    // The rotor starts from rest; the next block's update sets the speed it
    // spins up to.
    rotorPhase = 0.0f;
    rotorIncrement = 0.0f;
}

void RotaryState::update(float rotarySpeed) noexcept
{
    const auto sr = static_cast<float>(sampleRate);
    // Written as "not at least" so that a NaN speed also falls to the slowest turn.
    if (! (rotarySpeed >= kSlowestTurnsPerSecond))
        targetIncrement = radiansPerSample(kSlowestTurnsPerSecond, sr);
    else
        targetIncrement = radiansPerSample(std::min(rotarySpeed, kFastestTurnsPerSecond), sr);
}

int RotaryState::stretchLimit() const noexcept
{
    // A stretch recorded ahead must not reach round the line to the slots
    // its longest delay still reads.
    const int room = static_cast<int>(static_cast<float>(lineL.size()) - (baseDelay + delayDepth)) - 3;
    return std::clamp(room, 1, kMaxStretch);
}

StereoPair RotaryState::process(float left, float right) noexcept
{
    StereoPair out;
    process({ &left, &right, 1 }, { &out.left, &out.right, 1 });
    return out;
}

void RotaryState::process(StereoInput in, StereoOutput out) noexcept
{
    if (lineL.empty())
        return silence(out); // not prepared yet: nothing recorded, nothing to play back
    forEachPiece(in.length, stretchLimit(), [&](int at, int n) { processStretch(in.range(at, n), out.range(at, n)); });
}

void RotaryState::processStretch(StereoInput in, StereoOutput out) noexcept
{
    const int n = in.length;
    float* const outL = out.left;
    float* const outR = out.right;
    using Stretch = std::array<float, kMaxStretch>;
    // The rotor's glide and turn are its only recurrence.
    Stretch phase;
    for (int j = 0; j < n; ++j)
    {
        rotorIncrement += (targetIncrement - rotorIncrement) * kInertia;
        rotorPhase += rotorIncrement;
        if (rotorPhase > kTwoPi)
            rotorPhase -= kTwoPi;
        phase[static_cast<size_t>(j)] = rotorPhase;
    }

    // Where each sample is read: the line holds the raw input, with no
    // feedback, and every delay is over a sample, so the whole stretch can be
    // recorded first. Recorded as it comes: the echo's recording is where bad
    // samples are cleaned.
    Stretch now;
    lineL.upcomingSlots(now.data(), n);
    lineL.writeStretch(in.left, n);
    lineR.writeStretch(in.right, n);

    // Pitch swing left and right, then the loudness swing, which runs one
    // radian ahead of it. The right channel hears the rotor half a turn away
    // from the left one:
    // sin(p + π) = −sin p, two sines a sample instead of four (the sum p + π
    // in single precision would only add its own rounding, up to 2.4e-7).
    Stretch positionL, positionR, swingL, swingR;
    for (int j = 0; j < n; ++j)
    {
        const auto i = static_cast<size_t>(j);
        const float p = phase[i];
        const float pitch = fastSin(p);
        const float loudness = fastSin(p + 1.0f);
        positionL[i] = now[i] - (baseDelay + delayDepth * pitch);
        positionR[i] = now[i] - (baseDelay + delayDepth * -pitch);
        swingL[i] = loudness;
        swingR[i] = -loudness;
    }
    InterpolationPoints points;
    points.locate(lineL.size(), positionL.data(), n);
    points.read(lineL.buffer, outL, n);
    points.locate(lineR.size(), positionR.data(), n);
    points.read(lineR.buffer, outR, n);

    // The gain swings between 0.7 and 1.0.
    for (int j = 0; j < n; ++j)
    {
        outL[j] = (0.85f + 0.15f * swingL[static_cast<size_t>(j)]) * outL[j];
        outR[j] = (0.85f + 0.15f * swingR[static_cast<size_t>(j)]) * outR[j];
    }
}
} // namespace orv
