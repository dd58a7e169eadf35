#pragma once

// What the contract tests share: the signals every section is put through,
// the block sizes, and the measure of how far a section's output lies from
// its model's.

#include "TableRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orv::test
{
struct Stereo
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

/** The inputs of every table. Each starts with a quarter second of a loud
    chord, so a section's state holds sound when the named part begins (a
    silent tail must still come out of the loops, a denormal input must meet
    a running filter), and no case can pass on silence by accident. */
enum class Input
{
    chord,     // six strings, peaking near full scale
    fullScale, // every sample at +1 or −1, a random sign
    noise,     // white noise at −6 dBFS
    silence,   // the tail of the chord, then nothing
    denormal,  // values far below the smallest normal float
};

inline const char* name(Input input)
{
    switch (input)
    {
        case Input::chord: return "chord";
        case Input::fullScale: return "full scale";
        case Input::noise: return "noise";
        case Input::silence: return "silence";
        case Input::denormal: return "denormal";
    }
    return "?";
}

constexpr Input kInputs[] { Input::chord, Input::fullScale, Input::noise, Input::silence, Input::denormal };

inline Stereo makeInput(Input input, double rate, int length)
{
    Stereo out { std::vector<float>(size_t(length)), std::vector<float>(size_t(length)) };
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int prime = static_cast<int>(0.25 * rate);
    for (int i = 0; i < length; ++i)
    {
        const auto n = size_t(i);
        double chord = 0.0;
        for (const double f : { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63 })
            chord += 0.16 * std::sin(2.0 * M_PI * f * i / rate);
        if (i < prime || input == Input::chord)
        {
            out.left[n] = static_cast<float>(chord);
            out.right[n] = static_cast<float>(0.8 * chord);
            continue;
        }
        switch (input)
        {
            case Input::fullScale:
                out.left[n] = unit(random) < 0.0f ? -1.0f : 1.0f;
                out.right[n] = unit(random) < 0.0f ? -1.0f : 1.0f;
                break;
            case Input::noise:
                out.left[n] = 0.5f * unit(random);
                out.right[n] = 0.5f * unit(random);
                break;
            case Input::denormal:
                out.left[n] = unit(random) * 1.0e-39f;
                out.right[n] = unit(random) * 1.0e-40f;
                break;
            case Input::chord:
            case Input::silence:
                break; // the chord throughout, or nothing after it
        }
    }
    return out;
}

/** The largest step between neighbouring samples of an input. A section
    that reads a delay line at a fractional place turns a read position that
    rounds to the neighbouring float into a difference of that float step
    times the signal's step there, so its tolerance grows with this. */
inline double steepness(const Stereo& in)
{
    double largest = 0.0;
    for (const auto* channel : { &in.left, &in.right })
        for (size_t i = 1; i < channel->size(); ++i)
            largest = std::max(largest, std::fabs(double((*channel)[i]) - double((*channel)[i - 1])));
    return largest;
}

/** A case's name from its parts, for traces and reports. */
template <typename... Parts>
std::string caseName(const Parts&... parts)
{
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

/** The lengths a host hands over, cycled to cover a run: single samples,
    the usual powers of two, odd lengths and blocks longer than a stretch. */
const std::vector<std::vector<int>> kBlockPatterns { { 1 }, { 64 }, { 256 }, { 4096 }, { 97, 3, 128, 255, 2881, 1 } };

/** The block patterns a table runs through. Sampled (under the sanitizers),
    the mixed pattern alone, which holds single samples, odd lengths and
    blocks longer than a stretch: every path of a section's block loop. */
inline std::vector<std::vector<int>> blockPatterns()
{
    return sampledTables() ? std::vector<std::vector<int>> { kBlockPatterns.back() } : kBlockPatterns;
}

/** Calls check(input, pattern) for every input and every block pattern: the
    table each stereo section and the wind go through for each setting. */
template <typename Check>
void forEveryInputAndBlockPattern(Check&& check)
{
    for (const Input input : kInputs)
        for (const auto& pattern : blockPatterns())
            check(input, pattern);
}

inline std::string describe(const std::vector<int>& pattern)
{
    std::string out;
    for (const int n : pattern)
        out += (out.empty() ? "" : ",") + std::to_string(n);
    return "blocks " + out;
}

/** Calls work(start, length) for consecutive blocks of the pattern over `total` samples. */
template <typename Work>
void forEachBlock(const std::vector<int>& pattern, int total, Work&& work)
{
    for (int start = 0, k = 0; start < total; ++k)
    {
        const int n = std::min(pattern[size_t(k) % pattern.size()], total - start);
        work(start, n);
        start += n;
    }
}

/** The largest difference between a section's output and its model's, and
    where it lies; with the model's peak, which shows that there was sound
    to compare. */
struct Difference
{
    double largest = 0.0;
    size_t sample = 0;
    int channel = 0;
    double peak = 0.0;

    static double dbfs(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -999.0; }

    void add(const std::vector<float>& made, const std::vector<float>& model, int ch)
    {
        for (size_t i = 0; i < made.size(); ++i)
        {
            // A NaN counts as the largest difference of all.
            const double d = std::isnan(made[i]) ? HUGE_VAL : std::fabs(double(made[i]) - double(model[i]));
            if (d > largest)
            {
                largest = d;
                sample = i;
                channel = ch;
            }
            peak = std::max(peak, std::fabs(double(model[i])));
        }
    }

    static Difference between(const Stereo& made, const Stereo& model)
    {
        Difference d;
        d.add(made.left, model.left, 0);
        d.add(made.right, model.right, 1);
        return d;
    }

    friend std::ostream& operator<<(std::ostream& out, const Difference& d)
    {
        return out << "largest difference " << d.largest << " (" << dbfs(d.largest) << " dBFS) at sample "
                   << d.sample << ", channel " << d.channel << "; model peak " << d.peak;
    }
};

/** The largest difference over a table of cases and the case it came from,
    reported once at the end of the table (and kept with the test's results
    as a property), so the margin to the tolerance is on record. */
class Worst
{
public:
    explicit Worst(std::string name) : section(std::move(name)) {}

    void note(const Difference& d, double tolerance, const std::string& where)
    {
        if (d.largest >= largest.largest)
        {
            largest = d;
            largestCase = where;
        }
        share = std::max(share, d.largest / tolerance);
    }

    ~Worst()
    {
        ::testing::Test::RecordProperty(section + " largest difference dBFS",
                                        std::to_string(Difference::dbfs(largest.largest)));
        std::cout << section << ": " << largest << " in " << largestCase << "; at most " << 100.0 * share
                  << " % of a case's tolerance\n";
    }

private:
    std::string section;
    Difference largest;
    std::string largestCase;
    double share = 0.0;
};

/** The check every contract case ends with: the model sounded (the guard,
    above `guard` somewhere in the run), and the section stayed within
    `tolerance` of it everywhere. */
inline ::testing::AssertionResult withinContract(const Difference& d, double tolerance, double guard)
{
    if (! (d.peak > guard))
        return ::testing::AssertionFailure() << "nothing to compare: " << d;
    if (! (d.largest <= tolerance))
        return ::testing::AssertionFailure() << d << ", tolerance " << tolerance;
    return ::testing::AssertionSuccess();
}

/** A model whose output is `factor` times its own: a section that drifted
    from its model by that much (a gain off by 0.1 %). Each contract shows
    with it that its tolerances would see such a drift: a table that passed
    it could not fail for it. */
template <typename Model>
struct ScaledModel
{
    Model& model;
    float factor;

    auto process(float left, float right)
    {
        auto y = model.process(left, right);
        y.left *= factor;
        y.right *= factor;
        return y;
    }
};

/** A section and its model, both prepared at one rate, and the model as a
    contract sees it (scaled by `modelGain`, 1 but for a drifted model). */
template <typename Section, typename Model>
struct SectionAndModel
{
    Section section;
    Model model;
    ScaledModel<Model> shown;

    SectionAndModel(double rate, float modelGain) : shown { model, modelGain }
    {
        section.prepare(rate);
        model.prepare(rate);
    }
};

/** The factor of a model off by a tenth of a percent. */
constexpr float kOffByATenthOfAPercent = 1.001f;

/** The check a drifted model (ScaledModel) ends with: the model sounded, and
    the difference is past the tolerance. */
inline ::testing::AssertionResult breaksContract(const Difference& d, double tolerance, double guard)
{
    if (! (d.peak > guard))
        return ::testing::AssertionFailure() << "nothing to compare: " << d;
    if (! (d.largest > tolerance))
        return ::testing::AssertionFailure() << "a drifted model passes: " << d << ", tolerance " << tolerance;
    return ::testing::AssertionSuccess();
}

/** A stereo section (anything with the stretch form process(inL, inR,
    outL, outR, n)) against its model (process(l, r) for one sample), block
    by block. `change(section, model)` runs once, at the first block that
    starts at or after `changeAt`, so settings can move while sound is in
    the loops. */
template <typename Section, typename Model, typename Change>
Difference compareStereo(Section& section, Model& model, const Stereo& in, const std::vector<int>& pattern,
                         int changeAt, Change&& change)
{
    Stereo made = in, expected = in;
    bool changed = false;
    forEachBlock(pattern, static_cast<int>(in.size()), [&](int start, int n) {
        if (! changed && start >= changeAt)
        {
            change(section, model);
            changed = true;
        }
        section.process({ in.left.data() + start, in.right.data() + start, n },
                        { made.left.data() + start, made.right.data() + start, n });
        for (int i = start; i < start + n; ++i)
        {
            const auto y = model.process(in.left[size_t(i)], in.right[size_t(i)]);
            expected.left[size_t(i)] = y.left;
            expected.right[size_t(i)] = y.right;
        }
    });
    return Difference::between(made, expected);
}
} // namespace orv::test
