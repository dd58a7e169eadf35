#pragma once

#include "ModelBasics.h"

namespace orv::model
{
/** The rotary speaker: one rotor, a Doppler delay that follows its angle and
    a loudness swing one radian ahead of it; the right channel hears the rotor
    from the opposite side. */
struct RotaryModel
{
    std::vector<float> bufferL, bufferR;
    double sampleRate = 44100.0;
    int writeIndex = 0;
    float rotorPhase = 0.0f, rotorIncrement = 0.0f, targetIncrement = 0.0f;
    float baseDelay = 0.0f, delayDepth = 0.0f;

    void prepare(double sr)
    {
        sampleRate = sr;
        const int length = static_cast<int>(sr * 0.05) + 8; // 50 ms, and a few spare slots
        bufferL.assign(static_cast<size_t>(length), 0.0f);
        bufferR.assign(static_cast<size_t>(length), 0.0f);
        writeIndex = 0;
        rotorPhase = rotorIncrement = 0.0f; // from rest
        baseDelay = static_cast<float>(sr) * 0.005f;   // 5 ms
        delayDepth = static_cast<float>(sr) * 0.0018f; // ±1.8 ms
    }

    /** The speed in turns per second, held between 0.05 and 8. */
    void update(float speed)
    {
        const auto sr = static_cast<float>(sampleRate);
        targetIncrement = speed >= 0.05f ? std::fmin(speed, 8.0f) * kTwoPi / sr : 0.05f * kTwoPi / sr;
    }

    Pair process(float inL, float inR)
    {
        bufferL[static_cast<size_t>(writeIndex)] = inL;
        bufferR[static_cast<size_t>(writeIndex)] = inR;

        // A heavy rotor: it makes up 0.004 % of the speed difference per sample.
        rotorIncrement += (targetIncrement - rotorIncrement) * 0.00004f;
        rotorPhase = advance(rotorPhase, rotorIncrement);

        const float delayL = baseDelay + delayDepth * std::sin(rotorPhase);
        const float delayR = baseDelay + delayDepth * std::sin(rotorPhase + kPi);
        const float swingL = std::sin(rotorPhase + 1.0f);
        const float swingR = std::sin(rotorPhase + kPi + 1.0f);
        const auto now = static_cast<float>(writeIndex);
        const float yL = readInterpolated(bufferL, now - delayL);
        const float yR = readInterpolated(bufferR, now - delayR);
        if (++writeIndex == static_cast<int>(bufferL.size()))
            writeIndex = 0;

        // The gain swings between 0.7 and 1.0.
        return { (0.85f + 0.15f * swingL) * yL, (0.85f + 0.15f * swingR) * yR };
    }
};
} // namespace orv::model
