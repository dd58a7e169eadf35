#pragma once

#include "ModelBasics.h"

#include <algorithm>

namespace orv::model
{
/** The envelope of the absolute mono input: 3 ms attack, 250 ms release. */
struct FollowerModel
{
    float envelope = 0.0f, attack = 0.0f, release = 0.0f;

    void prepare(double sampleRate)
    {
        const auto sr = static_cast<float>(sampleRate);
        attack = std::exp(-1.0f / (0.003f * sr));
        release = std::exp(-1.0f / (0.25f * sr));
        envelope = 0.0f;
    }

    void process(float mono)
    {
        const float x = std::fabs(mono);
        envelope = x + (x > envelope ? attack : release) * (envelope - x);
    }

    /** The envelope as a playing level: 0.125 and above is full playing. */
    float activity() const { return clamp(8.0f * envelope, 0.0f, 1.0f); }
};

/** The pitch analysis: every 256 samples, the latest 2048 go through a
    normalised square difference function, 2 r(t) / m(t), with r the
    autocorrelation and m the energy of the two overlapping parts. The
    shortest lag whose peak comes within 10 % of the best wins; a parabola
    through it and its neighbours gives the fractional period. A lag whose
    overlapping parts hold less than a thousandth of the frame's energy is
    not compared (its NSDF is 0): computed in single precision, its quotient
    would be mostly rounding. */
struct PitchModel
{
    static constexpr int kFrame = 2048;
    static constexpr int kHop = 256;

    double sampleRate = 44100.0;
    std::vector<float> ring = std::vector<float>(kFrame, 0.0f);
    int writeIndex = 0, hopCounter = 0, minLag = 48, maxLag = 800;
    float period = 0.0f, clarity = 0.0f;
    bool voiced = false;
    int analyses = 0; // how many have run, for the tests to line up with the detector's

    void prepare(double sr)
    {
        sampleRate = sr;
        std::fill(ring.begin(), ring.end(), 0.0f);
        writeIndex = hopCounter = 0;
        minLag = static_cast<int>(std::floor(sr / 1000.0));        // 1000 Hz
        maxLag = std::min(static_cast<int>(std::floor(sr / 60.0)), kFrame - 2); // 60 Hz
        period = clarity = 0.0f;
        voiced = false;
    }

    void push(float mono)
    {
        ring[static_cast<size_t>(writeIndex)] = mono;
        writeIndex = (writeIndex + 1) % kFrame;
        if (++hopCounter == kHop)
        {
            hopCounter = 0;
            analyse();
        }
    }

    void analyse()
    {
        ++analyses;
        Samples x(kFrame);
        for (int k = 0; k < kFrame; ++k)
            x[k] = ring[static_cast<size_t>((writeIndex + k) % kFrame)]; // oldest first
        Samples cumulative(kFrame + 1);
        for (int k = 0; k < kFrame; ++k)
            cumulative[k + 1] = cumulative[k] + x[k] * x[k];
        const float energy = cumulative[kFrame];
        if (energy < 1.0e-6f)
        {
            voiced = false; // silence: the period stays as it was
            clarity = 0.0f;
            return;
        }

        Samples nsdf(kFrame);
        for (int t = 0; t <= maxLag; ++t)
        {
            double r = 0.0; // summed in double: the model's sum is the exact one
            for (int n = 0; n + t < kFrame; ++n)
                r += static_cast<double>(x[n]) * x[n + t];
            const float m = cumulative[kFrame - t] + (energy - cumulative[t]);
            nsdf[t] = m > 1.0e-3f * energy ? 2.0f * static_cast<float>(r) / m : 0.0f;
        }

        float best = 0.0f;
        for (int t = minLag; t < maxLag; ++t)
            best = std::max(best, nsdf[t]);
        if (best < 0.3f)
        {
            voiced = false;
            clarity = best;
            return;
        }
        int peak = -1;
        for (int t = std::max(minLag, 1); t < maxLag && peak < 0; ++t)
            if (nsdf[t] > nsdf[t - 1] && nsdf[t] >= nsdf[t + 1] && nsdf[t] > 0.9f * best)
                peak = t;
        if (peak < 0)
        {
            voiced = false;
            return;
        }
        const float a = nsdf[peak - 1], b = nsdf[peak], c = nsdf[peak + 1];
        const float d = a - 2.0f * b + c;
        const float shift = std::fabs(d) > 1.0e-9f ? clamp(0.5f * (a - c) / d, -1.0f, 1.0f) : 0.0f;
        period = static_cast<float>(peak) + shift;
        clarity = b;
        voiced = b > 0.6f;
    }
};

/** The note decision, once a block: a note must show in three consecutive
    blocks before it sounds, and is confirmed again in every block while it
    is heard. */
struct DecisionModel
{
    int candidateNote = -1, candidateCount = 0;

    /** The note for the landscape (24 to 96), or −1 when nothing is triggered. */
    int decide(const PitchModel& pitch, float envelope)
    {
        const float f = pitch.period > 0.0f ? static_cast<float>(pitch.sampleRate) / pitch.period : 0.0f;
        if (! (pitch.period > 0.0f && pitch.voiced && f > 30.0f && envelope > 0.004f))
        {
            candidateNote = -1;
            candidateCount = 0;
            return -1;
        }
        const int note = static_cast<int>(std::round(69.0f + 12.0f * std::log2(std::fmax(f, 1.0e-6f) / 440.0f)));
        if (note != candidateNote)
        {
            candidateNote = note;
            candidateCount = 0;
            return -1;
        }
        return ++candidateCount >= 2 ? std::clamp(note, 24, 96) : -1;
    }

    int confirmedNote() const { return candidateCount >= 2 ? candidateNote : -1; }
};
} // namespace orv::model
