#pragma once

#include "ModelBasics.h"

namespace orv::model
{
/** The drum echo: up to four heads, head h playing a sound back h × spacing
    after it was recorded. The plain weighted head sum goes out; a
    normalised, tone-filtered, softly saturated share of it is recorded again
    with the new input.

    A new spacing or head count crossfades from the old heads to the new
    ones over 20 ms (a change asked for meanwhile starts on the sample after
    it ends); sustain and tone glide in straight lines over 30 ms. */
struct EchoModel
{
    struct Heads
    {
        float spacing = 14880.0f;
        int count = 4;
        bool operator!=(const Heads& o) const { return ! std::equal_to<float>()(spacing, o.spacing) || count != o.count; }
    };

    std::vector<float> bufferL, bufferR;
    OnePole toneL, toneR;
    double sampleRate = 44100.0;
    int writeIndex = 0;
    Heads current, previous, asked; // the heads read, those fading out, the latest asked for
    int fadeLength = 1, fadeStep = 0;
    bool headsSet = false;
    Glide sustain, cutoff;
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
        fadeLength = fadeStep = moveLength(sr, 0.02);
        headsSet = false;
        sustain.prepare(sr);
        cutoff.prepare(sr);
        for (int h = 1; h < 4; ++h)
            headGains[h] = headGains[h - 1] * 0.8f;
    }

    /** 1 / the sum of the first `count` heads' gains: the head sum at unit
        gain for low frequencies. */
    float feedbackNorm(int count) const
    {
        float sum = 1.0f;
        for (int h = 1; h < count; ++h)
            sum += headGains[h];
        return 1.0f / sum;
    }

    /** The weighted sum of the heads of one layout, `wow` the wow's sine. */
    Pair sumHeads(const Heads& layout, float wow) const
    {
        Pair sum;
        const auto now = static_cast<float>(writeIndex);
        for (int h = 1; h <= layout.count; ++h)
        {
            const float position = now - (static_cast<float>(h) * layout.spacing + layout.spacing * wow * 0.002f);
            sum.left += headGains[h - 1] * readInterpolated(bufferL, position);
            sum.right += headGains[h - 1] * readInterpolated(bufferR, position);
        }
        return sum;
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
        asked = { std::fmin(std::fmax(static_cast<float>(delay), 480.0f), longest),
                       static_cast<int>(clamp(heads, 1.0f, 4.0f)) };
        if (! headsSet)
            previous = current = asked;
        headsSet = true;
        sustain.aim(clamp(newSustain, 0.0f, 0.95f));
        cutoff.aim(500.0f + 9000.0f * clamp(tone, 0.0f, 1.0f));
    }

    Pair process(float stageL, float stageR)
    {
        if (fadeStep == fadeLength && asked != current)
        {
            previous = current;
            current = asked;
            fadeStep = 0;
        }
        wowPhase = advance(wowPhase, wowIncrement);
        const float wow = std::sin(wowPhase); // the drum wavers, all heads alike

        Pair sum = sumHeads(current, wow);
        float toFeedbackL = sum.left * feedbackNorm(current.count);
        float toFeedbackR = sum.right * feedbackNorm(current.count);
        if (fadeStep < fadeLength)
        {
            const float w = crossfadeWeight(++fadeStep, fadeLength);
            const Pair old = sumHeads(previous, wow);
            const float oldNorm = feedbackNorm(previous.count);
            toFeedbackL = (1.0f - w) * (old.left * oldNorm) + w * toFeedbackL;
            toFeedbackR = (1.0f - w) * (old.right * oldNorm) + w * toFeedbackR;
            sum = { (1.0f - w) * old.left + w * sum.left, (1.0f - w) * old.right + w * sum.right };
        }

        toneL.setCutoff(cutoff.next(), sampleRate);
        toneR.setCutoff(cutoff.now(), sampleRate);
        const float amount = sustain.next();
        // tanh(1.2 v) / 1.2: unit gain for small signals, ±0.8333 at most.
        const float feedbackL = std::tanh(toneL.process(toFeedbackL) * amount * 1.2f) * 0.8333f;
        const float feedbackR = std::tanh(toneR.process(toFeedbackR) * amount * 1.2f) * 0.8333f;
        bufferL[static_cast<size_t>(writeIndex)] = sanitize(stageL + feedbackL);
        bufferR[static_cast<size_t>(writeIndex)] = sanitize(stageR + feedbackR);
        if (++writeIndex == static_cast<int>(bufferL.size()))
            writeIndex = 0;
        return sum;
    }
};
} // namespace orv::model
