#pragma once

#include "ModelBasics.h"
#include "Parameters.h"
#include "dsp/VoiceCount.h"

#include <algorithm>
#include <cstdint>

namespace orv::model
{
/** The landscape: six voices, each four partials of two slightly detuned
    sines with a slowly drifting balance, through a one-pole low-pass and
    panned to the voice's own place; a voice rises while its note is heard,
    holds that for 0.35 s after the last confirmation, then lingers away.
    Sparkle grains (Hann-windowed sines at the second or third harmonic of a
    sounding voice) start at random moments.

    Bloom, warmth and the drift's depth (0.35 × evolve) glide to a new value
    in straight lines over 30 ms; the first settings after prepare are taken
    at once. */
struct LandscapeModel
{
    struct Settings
    {
        float bloom = parameterDefault<parameterIndex("bloom")>();
        float rise = parameterDefault<parameterIndex("rise")>();
        float linger = parameterDefault<parameterIndex("linger")>();
        float warmth = parameterDefault<parameterIndex("warmth")>();
        float evolve = parameterDefault<parameterIndex("evolve")>();
        float spread = parameterDefault<parameterIndex("spread")>();
        float sparkle = parameterDefault<parameterIndex("sparkle")>();
    };

    struct Voice
    {
        bool active = false;
        int note = -1;
        float frequency = 220.0f, level = 0.0f, gainL = 0.707f, gainR = 0.707f;
        float phases[4][2] {};
        float driftPhases[4] {}, driftIncrements[4] {};
        int64_t birth = 0;
        OnePole tone;
    };

    struct Grain
    {
        bool active = false;
        float frequency = 440.0f, phase = 0.0f, amplitude = 0.2f, gainL = 0.707f, gainR = 0.707f;
        int64_t age = 0, duration = 4800;
    };

    Voice voices[kVoices];
    Grain grains[8];
    Random random { 2654435769u };
    Settings params;
    double sampleRate = 44100.0;
    int64_t clock = 0, holdSamples = 16000, sparkleCountdown = 24000;
    float riseCoefficient = 1.0e-4f, lingerCoefficient = 1.0e-5f;
    Glide bloom, warmth, drift;

    void prepare(double sr)
    {
        sampleRate = sr;
        clock = 0;
        for (auto& v : voices)
            v = Voice {};
        for (auto& g : grains)
            g = Grain {};
        random.x = 6749u;
        sparkleCountdown = static_cast<int64_t>(0.5 * sr); // the first attempt after half a second
        set(Settings {});
        bloom.prepare(sr);
        warmth.prepare(sr);
        drift.prepare(sr);
    }

    void set(const Settings& p)
    {
        params = p;
        const auto sr = static_cast<float>(sampleRate);
        riseCoefficient = 1.0f - std::exp(-1.0f / (clamp(p.rise, 0.05f, 20.0f) * sr));
        lingerCoefficient = 1.0f - std::exp(-1.0f / (clamp(p.linger, 0.2f, 60.0f) * sr));
        holdSamples = static_cast<int64_t>(0.35 * sampleRate);
        bloom.aim(p.bloom);
        warmth.aim(p.warmth);
        drift.aim(0.35f * p.evolve);
        for (auto& v : voices)
            if (v.active && ! warmth.moving())
                v.tone.setCutoff(p.warmth, sampleRate);
    }

    void noteOn(int n)
    {
        for (auto& v : voices)
            if (v.active && v.note == n)
            {
                v.birth = clock; // heard again: back to (or kept in) its rise
                return;
            }
        // The lowest free voice, else the one least recently triggered.
        int k = 0;
        while (k < kVoices && voices[k].active)
            ++k;
        if (k == kVoices)
        {
            k = 0;
            for (int j = 1; j < kVoices; ++j)
                if (voices[j].birth < voices[k].birth)
                    k = j;
        }
        Voice& v = voices[k];
        v.note = n;
        v.frequency = 440.0f * std::exp2(static_cast<float>(n - 69) / 12.0f);
        v.birth = clock;
        v.active = true;
        v.tone.setCutoff(params.warmth, sampleRate);
        // Voices fan out from the centre in pairs, even ones to the left.
        float place = 0.35f + 0.18f * static_cast<float>(k / 2);
        if (k % 2 == 0)
            place = -place;
        const Pair gains = pan(clamp(place * params.spread, -1.0f, 1.0f));
        v.gainL = gains.left;
        v.gainR = gains.right;
        const auto sr = static_cast<float>(sampleRate);
        for (int j = 0; j < 4; ++j)
        {
            const float rate = 0.05f + 0.05f * random.unit() + 0.03f * static_cast<float>(j);
            v.driftIncrements[j] = kTwoPi * rate / sr;
        }
        // Level, phases and filter state run on from where they are.
    }

    Pair process()
    {
        const auto sr = static_cast<float>(sampleRate);
        ++clock;
        Pair out;
        const float depth = drift.next();
        const bool warming = warmth.moving();
        const float corner = warmth.next();
        for (auto& v : voices)
        {
            if (! v.active)
                continue;
            if (warming)
                v.tone.setCutoff(corner, sampleRate);
            if (clock - v.birth < holdSamples)
                v.level += (1.0f - v.level) * riseCoefficient;
            else
            {
                v.level += (0.0f - v.level) * lingerCoefficient;
                if (v.level < 1.0e-4f)
                {
                    v.active = false;
                    continue;
                }
            }
            // Partials stop at the first one above 0.45 sr: none of them may alias.
            const float weights[4] { 1.0f, 0.45f, 0.28f, 0.16f };
            const float d = 0.0015f + 0.0012f * params.evolve;
            float s = 0.0f;
            for (int h = 1; h <= 4; ++h)
            {
                const auto harmonic = static_cast<float>(h);
                if (harmonic * v.frequency > 0.45f * sr)
                    break;
                v.driftPhases[h - 1] = advance(v.driftPhases[h - 1], v.driftIncrements[h - 1]);
                v.phases[h - 1][0] = advance(v.phases[h - 1][0], kTwoPi * harmonic * v.frequency * (1.0f + d) / sr);
                v.phases[h - 1][1] = advance(v.phases[h - 1][1], kTwoPi * harmonic * v.frequency * (1.0f - d) / sr);
                const float a = 0.5f * weights[h - 1] * (1.0f + depth * std::sin(v.driftPhases[h - 1]));
                s += a * (std::sin(v.phases[h - 1][0]) + std::sin(v.phases[h - 1][1]));
            }
            const float y = v.tone.process(s) * v.level * 0.22f;
            out.left += v.gainL * y;
            out.right += v.gainR * y;
        }

        if (params.sparkle > 0.001f && --sparkleCountdown <= 0)
            trySparkle();

        for (auto& g : grains)
        {
            if (! g.active)
                continue;
            if (++g.age >= g.duration)
            {
                g.active = false;
                continue;
            }
            const float t = static_cast<float>(g.age) / static_cast<float>(g.duration);
            const float window = 0.5f - 0.5f * std::cos(kTwoPi * std::fmin(t, 1.0f));
            g.phase = advance(g.phase, kTwoPi * g.frequency / sr);
            const float y = std::sin(g.phase) * window * g.amplitude;
            out.left += g.gainL * y;
            out.right += g.gainR * y;
        }
        const float level = bloom.next();
        return { sanitize(level * out.left), sanitize(level * out.right) };
    }

    /** A grain on a voice louder than 0.2, if a slot is free; then the next
        attempt's countdown. The draws come in a fixed order, so a landscape
        replays exactly. */
    void trySparkle()
    {
        int candidates[kVoices];
        int count = 0;
        for (int k = 0; k < kVoices; ++k)
            if (voices[k].active && voices[k].level > 0.2f)
                candidates[count++] = k;
        Grain* slot = nullptr;
        for (auto& g : grains)
            if (! g.active)
            {
                slot = &g;
                break;
            }
        const auto sr = static_cast<float>(sampleRate);
        if (count > 0 && slot != nullptr)
        {
            const Voice& v = voices[candidates[random.next() % static_cast<uint32_t>(count)]];
            slot->frequency = v.frequency * (random.unit() < 0.5f ? 2.0f : 3.0f);
            if (slot->frequency > 0.4f * sr)
                slot->frequency = v.frequency * 2.0f;
            slot->amplitude = (0.6f + 0.4f * random.unit()) * 0.16f * v.level;
            slot->duration = static_cast<int64_t>((0.12 + 0.25 * static_cast<double>(random.unit())) * sampleRate);
            slot->age = 0;
            slot->phase = 0.0f;
            const Pair gains = pan(clamp(0.9f * (2.0f * random.unit() - 1.0f), -1.0f, 1.0f));
            slot->gainL = gains.left;
            slot->gainR = gains.right;
            slot->active = true;
        }
        const double wait = (0.08 + 0.8 * (1.0 - static_cast<double>(params.sparkle))) * sampleRate
                            * (static_cast<double>(random.unit()) + 0.5);
        sparkleCountdown = std::max<int64_t>(256, static_cast<int64_t>(wait));
    }
};
} // namespace orv::model
