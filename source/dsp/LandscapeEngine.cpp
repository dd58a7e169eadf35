#include "LandscapeEngine.h"

#include "FastMath.h"
#include "Float4.h"
#include "Sanitize.h"
#include "Units.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv
{
namespace
{
constexpr float kHalfPi = kTwoPi * 0.25f;
constexpr float kPartialWeights[4] = { 1.0f, 0.45f, 0.28f, 0.16f };

// Written as a select rather than a branch, so a loop of them can be vectorised.
inline void advance(float& phase, float increment) noexcept
{
    const float next = phase + increment;
    phase = next >= kTwoPi ? next - kTwoPi : next;
}

// Equal-power pan of a position in -1 (left) .. +1 (right).
inline void panGains(float position, float& gainL, float& gainR) noexcept
{
    const float angle = (0.5f * position + 0.5f) * kHalfPi;
    gainL = std::cos(angle);
    gainR = std::sin(angle);
}
} // namespace

void LandscapeEngine::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    bloom.prepare(sampleRate);
    warmth.prepare(sampleRate);
    driftDepth.prepare(sampleRate);
    set(LandParams {});
    reset();
}

void LandscapeEngine::reset() noexcept
{
    clock = 0;
    voices.fill(Voice {});
    sparkles.fill(Sparkle {});
    // A fixed seed: the same playing after a prepare always grows the same landscape.
    rngState.state = 6749u;
    sparkleCountdown = static_cast<int64_t>(0.5 * sampleRate);
    bloom.reset();
    warmth.reset();
    driftDepth.reset();
}

void LandscapeEngine::set(const LandParams& p) noexcept
{
    params = p;
    const auto sr = static_cast<float>(sampleRate);
    riseCoefficient = 1.0f - timeConstantCoefficient(std::clamp(params.rise, 0.05f, 20.0f), sr);
    lingerCoefficient = 1.0f - timeConstantCoefficient(std::clamp(params.linger, 0.2f, 60.0f), sr);
    holdSamples = static_cast<int64_t>(0.35 * sampleRate);
    bloom.setTarget(params.bloom);
    warmth.setTarget(params.warmth);
    driftDepth.setTarget(0.35f * params.evolve);

    // Idle voices take the cutoff when they are next started; while the
    // warmth glides, every sounding voice follows it sample by sample.
    for (auto& voice : voices)
    {
        if (voice.active && ! warmth.moving())
            voice.tone.setCutoff(params.warmth, sampleRate);
        updatePartials(voice);
    }
}

void LandscapeEngine::updatePartials(Voice& voice) const noexcept
{
    // The same products, in the same order, as a per-sample computation
    // would make; they only change when the note, evolve or the rate do.
    const auto sr = static_cast<float>(sampleRate);
    const float partialLimit = 0.45f * sr;
    const float detune = 0.0015f + 0.0012f * params.evolve;
    voice.partialCount = 0;
    for (int h = 1; h <= 4; ++h)
    {
        const auto harmonic = static_cast<float>(h);
        if (harmonic * voice.frequency > partialLimit)
            break; // this partial and every one above it would alias
        voice.phaseSteps[h - 1][0] = kTwoPi * harmonic * voice.frequency * (1.0f + detune) / sr;
        voice.phaseSteps[h - 1][1] = kTwoPi * harmonic * voice.frequency * (1.0f - detune) / sr;
        voice.partialCount = h;
    }
}

void LandscapeEngine::noteOn(int note) noexcept
{
    // A note that already sounds is refreshed in place: back to (or kept in) its rise.
    for (auto& voice : voices)
    {
        if (voice.active && voice.note == note)
        {
            voice.birth = clock;
            return;
        }
    }

    // The lowest free voice, else the one least recently triggered or refreshed
    // (strictly smaller birth, so the lower index wins a tie).
    int chosen = -1;
    for (int k = 0; k < static_cast<int>(voices.size()); ++k)
    {
        if (! voices[static_cast<size_t>(k)].active)
        {
            chosen = k;
            break;
        }
    }
    if (chosen < 0)
    {
        chosen = 0;
        for (int k = 1; k < static_cast<int>(voices.size()); ++k)
            if (voices[static_cast<size_t>(k)].birth < voices[static_cast<size_t>(chosen)].birth)
                chosen = k;
    }

    auto& voice = voices[static_cast<size_t>(chosen)];
    voice.note = note;
    voice.frequency = 440.0f * std::exp2(static_cast<float>(note - 69) / 12.0f);
    voice.birth = clock;
    voice.active = true;
    voice.tone.setCutoff(params.warmth, sampleRate);
    updatePartials(voice);

    // Voices fan out from the centre in pairs, odd indices to the right.
    float position = 0.35f + 0.18f * static_cast<float>(chosen / 2);
    if (chosen % 2 == 0)
        position = -position;
    position = std::clamp(position * params.spread, -1.0f, 1.0f);
    panGains(position, voice.gainL, voice.gainR);

    const auto sr = static_cast<float>(sampleRate);
    for (int j = 0; j < 4; ++j)
    {
        const float rate = 0.05f + 0.05f * rngState.nextUnit() + 0.03f * static_cast<float>(j);
        voice.driftIncrements[j] = radiansPerSample(rate, sr);
    }
    // level, phases, drift phases and the filter state run on: a stolen voice
    // glides from where it is, an idle one starts from near silence.
}

StereoPair LandscapeEngine::process() noexcept
{
    StereoPair out;
    process({ &out.left, &out.right, 1 });
    return out;
}

void LandscapeEngine::process(StereoOutput out) noexcept
{
    // A sparkle attempt reads the voices' levels at its own sample, and a
    // grain it starts sounds from that sample on, so a piece ends with the
    // attempt.
    // A piece also ends where a glide arrives, so each piece either moves
    // all through or not at all.
    const auto longest = [this](int) {
        const bool sparkling = params.sparkle > 0.001f;
        const int limit = sparkling ? static_cast<int>(std::clamp<int64_t>(sparkleCountdown, 1, kMaxStretch)) : kMaxStretch;
        return untilMovesEnd(limit, bloom, warmth, driftDepth);
    };
    forEachPiece(out.length, longest, [&](int at, int n) { renderPiece(out.range(at, n)); });
}

void LandscapeEngine::renderPiece(StereoOutput out) noexcept
{
    // Its voices are rendered, then the grains before the attempt, then the
    // attempt, then the grains of its sample.
    const int n = out.length;
    float* const l = out.left;
    float* const r = out.right;
    const bool sparkling = params.sparkle > 0.001f;
    const bool attempt = sparkling && std::max<int64_t>(sparkleCountdown, 1) <= n;
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    renderVoices(out);
    if (attempt)
    {
        renderSparkles(out.range(0, n - 1));
        sparkleCountdown -= n - 1;
        trySparkle();
        renderSparkles(out.range(n - 1, 1));
    }
    else
    {
        if (sparkling)
            sparkleCountdown -= n;
        renderSparkles(out);
    }
    clock += n;

    if (bloom.moving())
    {
        std::array<float, kMaxStretch> level;
        bloom.fill(level.data(), n);
        for (int j = 0; j < n; ++j)
        {
            l[j] = sanitize(level[static_cast<size_t>(j)] * l[j]);
            r[j] = sanitize(level[static_cast<size_t>(j)] * r[j]);
        }
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        l[j] = sanitize(bloom.to * l[j]);
        r[j] = sanitize(bloom.to * r[j]);
    }
}

void LandscapeEngine::renderVoices(StereoOutput out) noexcept
{
    const int n = out.length;
    float* const left = out.left;
    float* const right = out.right;
    using Stretch = std::array<float, kMaxStretch>;
    Stretch depth;
    const bool drifting = driftDepth.moving();
    if (drifting)
        driftDepth.fill(depth.data(), n);
    // While the warmth glides, every voice's filter takes the corner of each sample.
    const bool warming = warmth.moving();
    Stretch corner;
    if (warming)
    {
        for (int j = 0; j < n; ++j)
            corner[static_cast<size_t>(j)] = OnePole::coefficientFor(warmth.next(), sampleRate);
    }

    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        // The level's rise and linger, the voice's own recurrence; the voice
        // falls silent for good at the first sample its level ends. The
        // samples still within the hold rise and the rest linger, in two
        // loops without a test of the clock in either.
        Stretch level;
        const int rising = static_cast<int>(std::clamp<int64_t>(holdSamples - (clock + 1 - voice.birth), 0, n));
        float now = voice.level;
        for (int j = 0; j < rising; ++j)
        {
            now += (1.0f - now) * riseCoefficient;
            level[static_cast<size_t>(j)] = now;
        }
        int sounding = rising;
        for (; sounding < n; ++sounding)
        {
            now += (0.0f - now) * lingerCoefficient;
            if (now < 1.0e-4f)
            {
                voice.active = false;
                break;
            }
            level[static_cast<size_t>(sounding)] = now;
        }
        voice.level = now;

        // Partials above the aliasing bound are never rendered (partialCount).
        Stretch sum;
        sumPartials(voice, clock, driftDepth.to, drifting ? depth.data() : nullptr, sum.data(), sounding);

        if (warming)
            voice.tone.process(sum.data(), corner.data(), sounding);
        else
            voice.tone.process(sum.data(), sounding);
        for (int j = 0; j < sounding; ++j)
        {
            const auto i = static_cast<size_t>(j);
            const float v = sum[i] * level[i] * 0.22f;
            left[j] += voice.gainL * v;
            right[j] += voice.gainR * v;
        }
    }
    // Arrived: the voices keep the corner exactly as a steady setting gives it.
    if (warming && ! warmth.moving())
        for (auto& voice : voices)
            if (voice.active)
                voice.tone.setCutoff(warmth.to, sampleRate);
}

void LandscapeEngine::sumPartials(Voice& voice, int64_t first, float depth, const float* gliding, float* sum, int n) noexcept
{
    // Each partial's three phases (drift, sharp and flat oscillator) are
    // recurrences, but the four partials' are independent: they advance as
    // three vectors of four, one step per sample, summed exactly as a
    // per-sample oscillator sums them. Partials above partialCount step by 0
    // and keep their phases. Their sines come from three phasor banks, set
    // back onto the phases on the bank's grid of sample numbers.
    Float4 drift {}, sharp {}, flat {}, driftStep {}, sharpStep {}, flatStep {};
    for (int p = 0; p < 4; ++p)
    {
        drift[p] = voice.driftPhases[p];
        sharp[p] = voice.phases[p][0];
        flat[p] = voice.phases[p][1];
        if (p < voice.partialCount)
        {
            driftStep[p] = voice.driftIncrements[p];
            sharpStep[p] = voice.phaseSteps[p][0];
            flatStep[p] = voice.phaseSteps[p][1];
        }
    }

    // Each partial's share: its weight, wavering with the drift, times its
    // two detuned sines; a partial above partialCount weighs 0. A sample's
    // four shares sit side by side: added in pairs.
    Float4 weights {};
    for (int p = 0; p < voice.partialCount; ++p)
        weights[p] = 0.5f * kPartialWeights[p];
    std::array<Float4, 3> phases { drift, sharp, flat };
    std::array<PhasorBank, 3> banks { voice.drifts, voice.sharps, voice.flats };
    const std::array<Float4, 3> steps { driftStep, sharpStep, flatStep };
    if (std::memcmp(steps.data(), voice.turnedSteps.data(), sizeof steps) != 0)
    {
        for (size_t b = 0; b < 3; ++b)
            voice.turns[b] = PhasorBank::Turn::of(steps[b]);
        voice.turnedSteps = steps;
    }
    playPhasors(
        phases, banks, voice.turns, first, n,
        [driftStep, sharpStep, flatStep](std::array<Float4, 3>& now) {
            now[0] = advance(now[0], driftStep);
            now[1] = advance(now[1], sharpStep);
            now[2] = advance(now[2], flatStep);
        },
        [weights, depth, gliding, sum](int j, const std::array<PhasorBank, 3>& sines) {
            const Float4 amplitude = weights * (1.0f + splat(gliding != nullptr ? gliding[j] : depth) * sines[0].im);
            sum[j] = sumOfLanes(amplitude * (sines[1].im + sines[2].im));
        });
    for (int p = 0; p < voice.partialCount; ++p)
    {
        voice.driftPhases[p] = phases[0][p];
        voice.phases[p][0] = phases[1][p];
        voice.phases[p][1] = phases[2][p];
    }
    voice.drifts = banks[0];
    voice.sharps = banks[1];
    voice.flats = banks[2];
}

void LandscapeEngine::trySparkle() noexcept
{
    if (--sparkleCountdown > 0)
        return;

    std::array<int, kVoices> candidates {};
    int numCandidates = 0;
    for (int k = 0; k < static_cast<int>(voices.size()); ++k)
        if (voices[static_cast<size_t>(k)].active && voices[static_cast<size_t>(k)].level > 0.2f)
            candidates[static_cast<size_t>(numCandidates++)] = k;

    Sparkle* slot = nullptr;
    for (auto& sparkle : sparkles)
    {
        if (! sparkle.active)
        {
            slot = &sparkle;
            break;
        }
    }

    const auto sr = static_cast<float>(sampleRate);
    // The draws come in a fixed order (voice, harmonic, amplitude, length, pan,
    // then the next countdown) so that a landscape replays exactly.
    if (numCandidates > 0 && slot != nullptr)
    {
        const uint32_t pick = rngState.next();
        const auto& voice = voices[static_cast<size_t>(candidates[pick % static_cast<uint32_t>(numCandidates)])];

        const float multiplier = rngState.nextUnit() < 0.5f ? 2.0f : 3.0f;
        slot->frequency = voice.frequency * multiplier;
        if (slot->frequency > 0.4f * sr)
            slot->frequency = voice.frequency * 2.0f;
        slot->phaseStep = radiansPerSample(slot->frequency, sr);

        slot->amplitude = (0.6f + 0.4f * rngState.nextUnit()) * 0.16f * voice.level;
        slot->duration = static_cast<int64_t>((0.12 + 0.25 * static_cast<double>(rngState.nextUnit())) * sampleRate);
        slot->age = 0;
        slot->phase = 0.0f;

        const float position = std::clamp(0.9f * (2.0f * rngState.nextUnit() - 1.0f), -1.0f, 1.0f);
        panGains(position, slot->gainL, slot->gainR);
        slot->active = true;
    }

    // Attempts come every 0.04 s to 0.12 s at full sparkle, up to 0.44 s to 1.32 s near zero.
    const double spacing = (0.08 + 0.8 * (1.0 - static_cast<double>(params.sparkle))) * sampleRate
                           * (static_cast<double>(rngState.nextUnit()) + 0.5);
    sparkleCountdown = std::max<int64_t>(256, static_cast<int64_t>(spacing));
}

void LandscapeEngine::renderSparkles(StereoOutput out) noexcept
{
    const int n = out.length;
    float* const left = out.left;
    float* const right = out.right;
    using Stretch = std::array<float, kMaxStretch>;
    for (auto& sparkle : sparkles)
    {
        if (! sparkle.active)
            continue;

        // The grain sounds until its age reaches its length, which it does
        // at the sample that ends it (then silent). The phase steps sample by
        // sample; the ages, the window and the sine run over the stretch as
        // vectors.
        Stretch age, phase;
        const int64_t remaining = sparkle.duration - sparkle.age; // ages still to come, the last one silent
        const int sounding = static_cast<int>(std::min<int64_t>(n, remaining - 1));
        // A grain lasts under half a minute at any rate: its ages fit an int.
        const auto next = static_cast<int32_t>(sparkle.age) + 1;
        for (int j = 0; j < sounding; ++j)
            age[static_cast<size_t>(j)] = static_cast<float>(next + j);
        float now = sparkle.phase;
        for (int j = 0; j < sounding; ++j)
        {
            advance(now, sparkle.phaseStep);
            phase[static_cast<size_t>(j)] = now;
        }
        sparkle.phase = now;
        sparkle.age += sounding;
        if (sounding < n)
        {
            ++sparkle.age; // the sample at which it ends
            sparkle.active = false;
        }

        const auto duration = static_cast<float>(sparkle.duration);
        for (int j = 0; j < sounding; ++j)
        {
            const auto i = static_cast<size_t>(j);
            const float t = age[i] / duration;
            const float window = 0.5f - 0.5f * fastCos(kTwoPi * std::min(t, 1.0f));
            const float v = fastSin(phase[i]) * window * sparkle.amplitude;
            left[j] += sparkle.gainL * v;
            right[j] += sparkle.gainR * v;
        }
    }
}
} // namespace orv
