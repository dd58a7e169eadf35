#pragma once

#include "EchoModel.h"
#include "LandscapeModel.h"
#include "ListeningModel.h"
#include "ReverbModel.h"
#include "RotaryModel.h"
#include "WindModel.h"
#include "Parameters.h"
#include "dsp/TempoRange.h"

#include <cmath>
#include <limits>

namespace orv::model
{
/** A mix or gain control that glides in a straight line over 30 ms to each
    new target; a target equal to the current one does not restart it. */
struct Ramp
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, steps = 0;

    void prepare(double sampleRate)
    {
        steps = static_cast<int>(std::floor(0.03 * sampleRate));
        current = target;
        countdown = 0;
    }

    void setTarget(float v)
    {
        // The same target to within a step of the last place: the ramp runs on.
        const float diff = std::fabs(v - target);
        if (diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::fmax(std::fabs(v), std::fabs(target)))
            return;
        if (steps <= 0)
        {
            current = target = v;
            return;
        }
        target = v;
        countdown = steps;
        step = (target - current) / static_cast<float>(countdown);
    }

    float next()
    {
        if (countdown == 0)
            return target;
        current = --countdown > 0 ? current + step : target;
        return current;
    }
};

/** Every knob's raw value, as the frame reads them once a block. */
struct ChainSettings
{
    LandscapeModel::Settings land;
    float wind = parameterDefault<parameterIndex("wind")>();
    float turbulence = parameterDefault<parameterIndex("turbulence")>();
    float rotarySpeed = parameterDefault<parameterIndex("rotarySpeed")>();
    float echoTime = parameterDefault<parameterIndex("echoTime")>();
    float echoSync = parameterDefault<parameterIndex("echoSync")>();
    float echoDiv = parameterDefault<parameterIndex("echoDiv")>();
    float echoSustain = parameterDefault<parameterIndex("echoSustain")>();
    float echoHeads = parameterDefault<parameterIndex("echoHeads")>();
    float echoTone = parameterDefault<parameterIndex("echoTone")>();
    double tempo = kDefaultTempo;
    float revSize = parameterDefault<parameterIndex("revSize")>();
    float revDecay = parameterDefault<parameterIndex("revDecay")>();
    float revShimmer = parameterDefault<parameterIndex("revShimmer")>();
    float revFreeze = parameterDefault<parameterIndex("revFreeze")>();
    float mix = parameterDefault<parameterIndex("mix")>();
    float outGain = parameterDefault<parameterIndex("outGain")>();
    float rotaryMix = parameterDefault<parameterIndex("rotaryMix")>();
    float echoMix = parameterDefault<parameterIndex("echoMix")>();
    float revMix = parameterDefault<parameterIndex("revMix")>();
    float guitarLvl = parameterDefault<parameterIndex("guitarLvl")>();
};

/** The whole frame: per sample, the dry input feeds the pitch analysis and
    the follower as a mono sum; the rotary (crossfaded by its mix) and the echo
    (its head sum added by its mix) make the guitar chain; the landscape, the
    guitar chain at its level and the wind make the pre-reverb bus; the reverb
    is crossfaded over it; the master crossfades with the dry input, applies
    the output gain and soft-clips with tanh. After the block, the note
    decision may raise a voice. */
struct ChainModel
{
    double sampleRate = 48000.0;
    PitchModel pitch;
    DecisionModel decision;
    FollowerModel follower;
    RotaryModel rotary;
    EchoModel echo;
    LandscapeModel landscape;
    WindModel wind;
    ReverbModel reverb;
    Ramp mix, outGain, rotaryMix, echoMix, revMix, guitarLvl;

    void prepare(double sr)
    {
        sampleRate = sr;
        pitch.prepare(sr);
        decision = DecisionModel {};
        follower.prepare(sr);
        rotary.prepare(sr);
        echo.prepare(sr);
        landscape.prepare(sr);
        wind.prepare(sr);
        reverb.prepare(sr);
        for (Ramp* ramp : { &mix, &outGain, &rotaryMix, &echoMix, &revMix, &guitarLvl })
            ramp->prepare(sr);
    }

    /** An input sample as the frame takes it: not a number is silence, and
        beyond ±1e5 it is held there. */
    static float takeInput(float x)
    {
        return std::isfinite(x) ? clamp(x, -1.0e5f, 1.0e5f) : 0.0f;
    }

    /** One block, in place; `right` may be null for a one-channel buffer. */
    void processBlock(const ChainSettings& s, float* left, float* right, int count)
    {
        landscape.set(s.land);
        wind.update(s.wind, s.turbulence);
        rotary.update(s.rotarySpeed);
        echo.update(s.echoTime, s.echoSync, s.echoDiv, s.echoSustain, s.echoHeads, s.echoTone, s.tempo);
        reverb.update(s.revSize, s.revDecay, s.revShimmer, s.revFreeze);
        mix.setTarget(s.mix);
        outGain.setTarget(s.outGain > -100.0f ? std::pow(10.0f, s.outGain * 0.05f) : 0.0f);
        rotaryMix.setTarget(s.rotaryMix);
        echoMix.setTarget(s.echoMix);
        revMix.setTarget(s.revMix);
        guitarLvl.setTarget(s.guitarLvl);

        for (int i = 0; i < count; ++i)
        {
            const float L = takeInput(left[i]);
            const float R = right != nullptr ? takeInput(right[i]) : L;
            const float mono = 0.5f * (L + R);
            pitch.push(mono);
            follower.process(mono);

            const Pair rot = rotary.process(L, R);
            const float r = rotaryMix.next();
            const float stageL = L + r * (rot.left - L), stageR = R + r * (rot.right - R);
            const Pair heads = echo.process(stageL, stageR);
            const float e = echoMix.next();
            const float guitarL = stageL + e * heads.left, guitarR = stageR + e * heads.right;

            const Pair land = landscape.process();
            const Pair air = wind.process(follower.activity());
            const float g = guitarLvl.next();
            const float preL = (land.left + g * guitarL) + air.left;
            const float preR = (land.right + g * guitarR) + air.right;

            const Pair rev = reverb.process(preL, preR);
            const float v = revMix.next(), m = mix.next(), o = outGain.next();
            const float wetL = preL + v * (rev.left - preL);
            left[i] = std::tanh(o * (L + m * (wetL - L)));
            if (right != nullptr)
            {
                const float wetR = preR + v * (rev.right - preR);
                right[i] = std::tanh(o * (R + m * (wetR - R)));
            }
        }

        const int note = decision.decide(pitch, follower.envelope);
        if (note >= 0)
            landscape.noteOn(note);
    }
};
} // namespace orv::model
