#pragma once

// How a click is heard in a test: a steady guitar-like tone goes in, a
// setting jumps while it plays, and the output's roughness just after the
// jump is compared with the roughness of the two steady states either side.
//
// Roughness is the loudest 5 ms window (half-overlapping) of the signal's
// fourth difference y[i] − 4y[i−1] + 6y[i−2] − 4y[i−3] + y[i−4], RMS over
// both channels. The fourth difference passes 10 kHz at +7 dB and the tone's
// partials at about −88 dB, so a step or a kink stands out over any steady
// sound. A jump clicks when it rises more than 6 dB over the steady states,
// unless it stays below 1e-4 (about −80 dBFS), too quiet to hear.

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace orv::test
{
constexpr double kClickRate = 48000.0;
constexpr int kClickBlock = 128;
// The setting jumps at the first block boundary after 4 s: the loops hold
// their steady sound by then.
constexpr int kJumpFrame = (static_cast<int>(4.0 * kClickRate) / kClickBlock + 1) * kClickBlock;
// The jump is judged over 60 ms, the steady states over 1 s from the same frame.
constexpr int kJudgedFrames = static_cast<int>(0.06 * kClickRate);
constexpr int kSteadyFrames = static_cast<int>(1.0 * kClickRate);
constexpr int kClickRunFrames = kJumpFrame + kSteadyFrames;
constexpr double kMostRiseDb = 6.0;
constexpr double kInaudibleRoughness = 1.0e-4;

/** The steady tone: 196 Hz (G3) with its second and third harmonics. */
inline std::vector<float> steadyGuitarTone(double rate, int frames)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (size_t n = 0; n < out.size(); ++n)
    {
        const double w = 2.0 * M_PI * 196.0 * static_cast<double>(n) / rate;
        out[n] = static_cast<float>(0.25 * std::sin(w) + 0.08 * std::sin(2.0 * w) + 0.04 * std::sin(3.0 * w));
    }
    return out;
}

/** The roughness of frames [from, to) of a stereo signal. */
inline double roughness(const std::vector<float>& left, const std::vector<float>& right, int from, int to,
                        double rate = kClickRate)
{
    const int window = static_cast<int>(0.005 * rate);
    const int hop = window / 2;
    from = std::max(from, 4);
    to = std::min<int>(to, static_cast<int>(std::min(left.size(), right.size())));
    double loudest = 0.0;
    for (int start = from; start + window <= to; start += hop)
    {
        double sum = 0.0;
        for (const auto* channel : { &left, &right })
        {
            const auto& y = *channel;
            for (int i = start; i < start + window; ++i)
            {
                const auto k = static_cast<size_t>(i);
                const double d = double(y[k]) - 4.0 * y[k - 1] + 6.0 * y[k - 2] - 4.0 * y[k - 3] + y[k - 4];
                sum += d * d;
            }
        }
        loudest = std::max(loudest, std::sqrt(sum / (2.0 * window)));
    }
    return loudest;
}

/** What a jump did, against its two steady states. */
struct JumpVerdict
{
    double jump = 0.0;   // roughness over the 60 ms after the jump
    double steady = 0.0; // the larger steady roughness over 1 s
    double riseDb() const { return 20.0 * std::log10(std::max(jump, 1.0e-30) / std::max(steady, 1.0e-30)); }
    bool clicks() const { return riseDb() > kMostRiseDb && jump >= kInaudibleRoughness; }

    friend std::ostream& operator<<(std::ostream& out, const JumpVerdict& v)
    {
        return out << "rise " << v.riseDb() << " dB (roughness " << v.jump << " after the jump, " << v.steady
                   << " steady)";
    }
};

/** Judges run C (the jump at kJumpFrame) against runs A and B (before and
    after, held). Each run is left and right. */
inline JumpVerdict judgeJump(const std::vector<float>& aL, const std::vector<float>& aR, const std::vector<float>& bL,
                             const std::vector<float>& bR, const std::vector<float>& cL, const std::vector<float>& cR)
{
    JumpVerdict v;
    v.jump = roughness(cL, cR, kJumpFrame, kJumpFrame + kJudgedFrames);
    v.steady = std::max(roughness(aL, aR, kJumpFrame, kJumpFrame + kSteadyFrames),
                        roughness(bL, bR, kJumpFrame, kJumpFrame + kSteadyFrames));
    return v;
}

/** The steady tone's fundamental in the output: the amplitude of its
    196 Hz component over the judged second, left and right averaged. The
    guard that a case did not pass on silence (or on noise alone). */
inline double toneInOutput(const std::vector<float>& left, const std::vector<float>& right)
{
    double amplitude = 0.0;
    for (const auto* channel : { &left, &right })
    {
        double re = 0.0, im = 0.0;
        const int end = std::min<int>(kJumpFrame + kSteadyFrames, static_cast<int>(channel->size()));
        for (int i = kJumpFrame; i < end; ++i)
        {
            const double w = 2.0 * M_PI * 196.0 * i / kClickRate;
            re += (*channel)[static_cast<size_t>(i)] * std::cos(w);
            im += (*channel)[static_cast<size_t>(i)] * std::sin(w);
        }
        amplitude += 0.5 * 2.0 * std::hypot(re, im) / std::max(1, end - kJumpFrame);
    }
    return amplitude;
}

/** A tone of 0.25 comes through every setting above this (−60 dBFS), the
    output turned down by 24 dB included. */
constexpr double kToneHeard = 0.001;
} // namespace orv::test
