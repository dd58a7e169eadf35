#pragma once

#include "ModelBasics.h"

namespace orv::model
{
/** The drum echo: up to four heads, head h playing a sound back h × spacing
    after it was recorded. The plain weighted head sum goes out; a
    normalised, tone-filtered, softly saturated share of it is recorded again
    with the new input. */
struct EchoModel
{
    std::vector<float> bufferL, bufferR;
    OnePole toneL, toneR;
    double sampleRate = 44100.0;
    int writeIndex = 0;
    int headCount = 4;
    float spacing = 14880.0f, sustain = 0.5f, feedbackNorm = 1.0f;
    float headGains[4] { 1.0f, 0.8f, 0.64f, 0.512f };
    float wowPhase = 0.0f, wowIncrement = 0.0f;

    void prepare(double sr)
    {
        sampleRate = sr;
        const int length = static_cast<int>(sr * 5.2) + 8;
        bufferL.assign(static_cast<size_t>(length), 0.0f);
        bufferR.assign(static_cast<size_t>(length), 0.0f);
        writeIndex = 0;
        toneL.y = toneR.y = 0.0f;
        wowPhase = 0.0f;
        wowIncrement = 2.5132742f / static_cast<float>(sr); // 0.4 Hz
    }

    /** time in ms; sync on above 0.5 with division index 0..4 ("1/8" .. "1/2")
        at the host tempo; sustain, heads and tone as the knobs give them. */
    void update(float time, float sync, float division, float newSustain, float heads, float tone, double tempo)
    {
        double delay = 0.0;
        if (sync > 0.5f)
        {
            const double multipliers[] { 0.5, 0.75, 1.0, 1.5, 2.0 };
            const int index = division > -1.0f && division < 5.0f ? static_cast<int>(division) : 2;
            delay = sampleRate * 60.0 / (tempo >= 20.0 ? tempo : 20.0) * multipliers[index];
        }
        else
        {
            delay = time * 0.001 * sampleRate;
        }
        const auto longest = static_cast<float>(bufferL.size()) / 4.2f;
        spacing = std::fmin(std::fmax(static_cast<float>(delay), 480.0f), longest);
        sustain = clamp(newSustain, 0.0f, 0.95f);

        headCount = static_cast<int>(clamp(heads, 1.0f, 4.0f));
        float sum = 1.0f;
        for (int h = 1; h < headCount; ++h)
        {
            headGains[h] = headGains[h - 1] * 0.8f;
            sum += headGains[h];
        }
        feedbackNorm = 1.0f / sum;

        const float cutoff = 500.0f + 9000.0f * clamp(tone, 0.0f, 1.0f);
        toneL.setCutoff(cutoff, sampleRate);
        toneR.setCutoff(cutoff, sampleRate);
    }

    Pair process(float stageL, float stageR)
    {
        wowPhase = advance(wowPhase, wowIncrement);
        const float wow = spacing * std::sin(wowPhase) * 0.002f; // the drum wavers, all heads alike

        Pair sum;
        const auto now = static_cast<float>(writeIndex);
        for (int h = 1; h <= headCount; ++h)
        {
            const float position = now - (static_cast<float>(h) * spacing + wow);
            sum.left += headGains[h - 1] * readInterpolated(bufferL, position);
            sum.right += headGains[h - 1] * readInterpolated(bufferR, position);
        }

        // tanh(1.2 v) / 1.2: unit gain for small signals, ±0.8333 at most.
        const float feedbackL = std::tanh(toneL.process(sum.left * feedbackNorm) * sustain * 1.2f) * 0.8333f;
        const float feedbackR = std::tanh(toneR.process(sum.right * feedbackNorm) * sustain * 1.2f) * 0.8333f;
        bufferL[static_cast<size_t>(writeIndex)] = sanitize(stageL + feedbackL);
        bufferR[static_cast<size_t>(writeIndex)] = sanitize(stageR + feedbackR);
        if (++writeIndex == static_cast<int>(bufferL.size()))
            writeIndex = 0;
        return sum;
    }
};
} // namespace orv::model
