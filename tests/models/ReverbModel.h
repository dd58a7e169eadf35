#pragma once

#include "ModelBasics.h"

#include <algorithm>

namespace orv::model
{
/** The shimmer's octave-up shifter: two taps half a window apart sweep
    through the window at twice the recording speed, each faded by a
    triangle that is silent where the tap wraps. */
struct ShifterModel
{
    std::vector<float> buffer;
    int writeIndex = 0;
    float readOffset = 0.0f, window = 1024.0f;

    void prepare(double sr)
    {
        const int length = std::max(2048, static_cast<int>(sr * 0.1)); // 100 ms, never under 2048
        buffer.assign(static_cast<size_t>(length), 0.0f);
        writeIndex = 0;
        readOffset = 0.0f;
        window = static_cast<float>(length) * 0.5f;
    }

    float process(float input)
    {
        buffer[static_cast<size_t>(writeIndex)] = input;
        readOffset += 1.0f - 2.0f; // reading at twice the speed: one sample nearer each sample
        if (readOffset >= window)
            readOffset -= window;
        else if (readOffset < 0.0f)
            readOffset += window;
        float offset2 = readOffset + 0.5f * window;
        if (offset2 >= window)
            offset2 -= window;
        const auto now = static_cast<float>(writeIndex);
        const float tap1 = readInterpolated(buffer, now - readOffset);
        const float tap2 = readInterpolated(buffer, now - offset2);
        if (++writeIndex == static_cast<int>(buffer.size()))
            writeIndex = 0;
        const float w1 = 1.0f - std::fabs(2.0f * readOffset / window - 1.0f);
        const float w2 = 1.0f - std::fabs(2.0f * offset2 / window - 1.0f);
        return w1 * tap1 + w2 * tap2;
    }
};

/** The reverb: four modulated lines mixed by a Hadamard matrix, damped,
    softly saturated and fed back with the mono input. Shimmer feeds the
    output back an octave up; freeze mutes the input and holds the tail.

    A new size crossfades each line's read from its old length to its new
    one over 20 ms (a size asked for meanwhile starts on the sample after it
    ends); the feedback, the shimmer send and the input (muted by freeze)
    glide in straight lines over 30 ms. */
struct ReverbModel
{
    std::vector<float> lines[4];
    int writeIndex = 0; // the four lines share their length, so they record in step
    float baseLengths[4] {};
    float lengths[4] {}, oldLengths[4] {}, askedLengths[4] {}; // read, fading out, latest asked for
    int fadeLength = 1, fadeStep = 0;
    bool lengthsSet = false;
    Glide feedback, shimmer, input;
    float lfoPhases[4] {};
    OnePole damping[4];
    ShifterModel shifter;
    // An octave up of a constant is the same constant, so the shifted signal
    // loses its DC (y = x − x1 + a y1, 5 Hz) before it goes back in; else the
    // tail could lock into a steady offset.
    float dcCoefficient = 0.0f, dcLastInput = 0.0f, dcState = 0.0f;
    float shimmerInput = 0.0f, lfoIncrement = 0.0f;

    void prepare(double sr)
    {
        const int length = static_cast<int>(sr * 0.12) + 8; // 120 ms
        for (auto& line : lines)
            line.assign(static_cast<size_t>(length), 0.0f);
        writeIndex = 0;
        const auto s = static_cast<float>(sr);
        const float base[4] { s * 0.043f, s * 0.035f, s * 0.053f, s * 0.061f };
        const float phases[4] { 0.0f, 1.7f, 3.4f, 5.1f };
        for (int k = 0; k < 4; ++k)
        {
            baseLengths[k] = lengths[k] = base[k];
            lfoPhases[k] = phases[k];
            damping[k].y = 0.0f;
            damping[k].setCutoff(5550.0f, sr);
        }
        fadeLength = fadeStep = moveLength(sr, 0.02);
        lengthsSet = false;
        feedback.prepare(sr);
        shimmer.prepare(sr);
        input.prepare(sr);
        shifter.prepare(sr);
        dcCoefficient = std::exp(-kTwoPi * 5.0f / s);
        dcLastInput = dcState = 0.0f;
        shimmerInput = 0.0f;
        lfoIncrement = 5.0265484f / s; // 0.8 Hz
    }

    void update(float size, float decay, float newShimmer, float newFreeze)
    {
        size = clamp(size, 0.0f, 1.0f);
        decay = clamp(decay, 0.0f, 1.0f);
        const bool freeze = newFreeze > 0.5f;
        shimmer.aim(clamp(newShimmer, 0.0f, 1.0f));
        feedback.aim(freeze ? 1.0f : 0.5f + 0.48f * decay);
        input.aim(freeze ? 0.0f : 1.0f);
        const float longest = static_cast<float>(lines[0].size()) - 6.0f;
        for (int k = 0; k < 4; ++k)
        {
            askedLengths[k] = std::fmax(std::fmin(baseLengths[k] * (0.5f + 1.3f * size), longest), 8.0f);
            if (! lengthsSet)
                lengths[k] = oldLengths[k] = askedLengths[k];
        }
        lengthsSet = true;
    }

    Pair process(float preL, float preR)
    {
        if (fadeStep == fadeLength && ! std::equal(lengths, lengths + 4, askedLengths))
        {
            std::copy(lengths, lengths + 4, oldLengths);
            std::copy(askedLengths, askedLengths + 4, lengths);
            fadeStep = 0;
        }
        const float fade = fadeStep < fadeLength ? crossfadeWeight(++fadeStep, fadeLength) : -1.0f;

        float x = input.next() * (0.5f * (preL + preR));
        // The shifter runs while the amount stands above 0.0001, or glides to or from above it.
        const bool shifting = (shimmer.moving() ? std::fmax(shimmer.start, shimmer.end) : shimmer.end) > 0.0001f;
        const float send = shimmer.next();
        if (shifting)
        {
            const float shifted = shifter.process(shimmerInput);
            dcState = sanitize(shifted - dcLastInput + dcCoefficient * dcState);
            dcLastInput = shifted;
            x = x + send * 0.8f * dcState;
        }

        float y[4];
        const auto now = static_cast<float>(writeIndex);
        for (int k = 0; k < 4; ++k)
        {
            lfoPhases[k] = advance(lfoPhases[k], lfoIncrement);
            const float modulation = 2.5f * std::sin(lfoPhases[k]);
            y[k] = readInterpolated(lines[k], now - lengths[k] - modulation);
            if (fade >= 0.0f)
                y[k] = (1.0f - fade) * readInterpolated(lines[k], now - oldLengths[k] - modulation) + fade * y[k];
        }
        const float m[4] { y[0] + y[1] + y[2] + y[3], y[0] - y[1] + y[2] - y[3],
                           y[0] + y[1] - y[2] - y[3], y[0] - y[1] - y[2] + y[3] };
        // Shimmer brings energy back in, so it takes up to 40 % of the loop gain.
        const float g = feedback.next() * (1.0f - 0.4f * send);
        for (int k = 0; k < 4; ++k)
        {
            const float v = damping[k].process(0.5f * m[k]);
            lines[k][static_cast<size_t>(writeIndex)] = sanitize(std::tanh(0.6f * (g * v + x)) * 1.6667f);
        }
        if (++writeIndex == static_cast<int>(lines[0].size()))
            writeIndex = 0;

        const float revL = 0.5f * (y[0] + y[2]);
        const float revR = 0.5f * (y[1] + y[3]);
        shimmerInput = 0.5f * (revL + revR);
        return { sanitize(revL), sanitize(revR) };
    }
};
} // namespace orv::model
