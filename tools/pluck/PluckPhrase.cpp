#include "PluckPhrase.h"

#include "dsp/Xorshift32.h"

#include <algorithm>
#include <cmath>

namespace orv::pluck
{
namespace
{
// One string: a delay loop of whole samples, the two-point average that
// gives the plucked-string decay (half a sample of delay), and a first-order
// allpass that supplies the fractional rest of the period so the pitch is
// in tune.
struct PluckedString
{
    std::vector<float> loop;
    int index = 0;
    float allpassCoefficient = 0.0f;
    float allpassInput = 0.0f, allpassOutput = 0.0f;
    float previous = 0.0f;
    float loss = 0.996f;

    void start(float frequency, double sampleRate, orv::Xorshift32& noise)
    {
        const double period = sampleRate / frequency - 0.5; // minus the average's half sample
        const int whole = std::max(2, static_cast<int>(std::floor(period - 0.1)));
        const double fraction = period - whole; // 0.1 .. 1.1 keeps the allpass well behaved
        allpassCoefficient = static_cast<float>((1.0 - fraction) / (1.0 + fraction));
        loop.assign(static_cast<size_t>(whole), 0.0f);
        // A softened noise burst: a brighter pluck would alias at high notes.
        float smooth = 0.0f;
        for (auto& sample : loop)
        {
            smooth += 0.5f * ((2.0f * noise.nextUnit() - 1.0f) - smooth);
            sample = smooth;
        }
        // Low notes ring longer than high ones, as on a guitar.
        loss = frequency < 200.0f ? 0.998f : 0.996f;
        index = 0;
        previous = allpassInput = allpassOutput = 0.0f;
    }

    float next()
    {
        const float out = loop[static_cast<size_t>(index)];
        const float averaged = loss * 0.5f * (out + previous);
        previous = out;
        const float tuned = allpassCoefficient * (averaged - allpassOutput) + allpassInput;
        allpassInput = averaged;
        allpassOutput = tuned;
        loop[static_cast<size_t>(index)] = tuned;
        index = (index + 1) % static_cast<int>(loop.size());
        return out;
    }
};
} // namespace

std::vector<PluckedNote> demoPhrase()
{
    // A3 C4 E4 A4 G4 E4 D4, then a long E4.
    const int notes[] = { 57, 60, 64, 69, 67, 64, 62 };
    std::vector<PluckedNote> phrase;
    double time = 0.25;
    for (int note : notes)
    {
        phrase.push_back({ note, time, 0.75 });
        time += 0.75;
    }
    phrase.push_back({ 64, time, 2.75 });
    return phrase;
}

std::vector<float> renderPhrase(const std::vector<PluckedNote>& notes, double sampleRate)
{
    double end = 0.0;
    for (const auto& note : notes)
        end = std::max(end, note.start + note.length);
    std::vector<float> out(static_cast<size_t>(std::ceil((end + 0.5) * sampleRate)), 0.0f);

    orv::Xorshift32 noise;
    noise.state = 20240611u;
    PluckedString string;
    for (const auto& note : notes)
    {
        const auto frequency = static_cast<float>(440.0 * std::pow(2.0, (note.note - 69) / 12.0));
        string.start(frequency, sampleRate, noise);
        const auto first = static_cast<size_t>(note.start * sampleRate);
        const auto length = static_cast<size_t>(note.length * sampleRate);
        // The last 30 ms fade out: the finger (or the next pluck) stops the string.
        const auto fadeLength = static_cast<size_t>(0.03 * sampleRate);
        for (size_t i = 0; i < length && first + i < out.size(); ++i)
        {
            const size_t left = length - i;
            const float fade = left < fadeLength ? static_cast<float>(left) / static_cast<float>(fadeLength) : 1.0f;
            out[first + i] += 0.5f * fade * string.next();
        }
    }
    return out;
}
} // namespace orv::pluck
