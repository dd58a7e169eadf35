#pragma once

#include "Units.h"

#include "Stretch.h"

#include <algorithm>
#include <cmath>

namespace orv
{
/** Envelope of the absolute mono input: 3 ms attack, 250 ms release. It gates
    note detection, drives the wind and is shown as the input activity.

    Its model is tests/models/ListeningModel.h (FollowerModel), held to it by
    ListeningContractTests. */
struct InputFollower
{
    float envelope = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;

    void prepare(double sampleRate) noexcept
    {
        const auto sr = static_cast<float>(sampleRate);
        attack = timeConstantCoefficient(0.003f, sr);
        release = timeConstantCoefficient(0.25f, sr);
        reset();
    }

    void reset() noexcept { envelope = 0.0f; }

    /** The envelope as a playing level from 0 to 1: an envelope of 0.125 and
        above counts as full playing. The wind and the display both read it. */
    float activity() const noexcept { return activityOf(envelope); }
    static float activityOf(float level) noexcept { return std::clamp(8.0f * level, 0.0f, 1.0f); }

    void process(float mono) noexcept
    {
        const float x = std::fabs(mono);
        const float k = x > envelope ? attack : release;
        envelope = x + k * (envelope - x);
    }

    /** Follows the block and gives the activity after each sample (as many
        as the input holds). The envelope is a recurrence whose step depends
        on its own value, so it runs sample by sample. */
    void process(MonoInput mono, MonoOutput activity) noexcept
    {
        const int count = mono.length;
        float* const activityAfter = activity.samples;
        // On a local copy of the envelope, which the output could otherwise
        // overlap; the activity scaling then runs over the stretch as vectors.
        InputFollower follower = *this;
        for (int j = 0; j < count; ++j)
        {
            follower.process(mono.samples[j]);
            activityAfter[j] = follower.envelope;
        }
        envelope = follower.envelope;
        for (int j = 0; j < count; ++j)
            activityAfter[j] = activityOf(activityAfter[j]);
    }
};
} // namespace orv
