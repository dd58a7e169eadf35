// The plucked-string phrase behind the no-guitar demo: in tune, repeatable.

#include "pluck/PluckPhrase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The period in samples, from the autocorrelation peak between two lags,
// refined by a parabola through the peak and its neighbours.
double measuredPeriod(const std::vector<float>& x, size_t from, size_t length, int minLag, int maxLag)
{
    auto correlation = [&](int lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + length; ++i)
            sum += static_cast<double>(x[i]) * x[i + static_cast<size_t>(lag)];
        return sum;
    };
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (correlation(lag) > correlation(best))
            best = lag;
    const double a = correlation(best - 1), b = correlation(best), c = correlation(best + 1);
    return best + 0.5 * (a - c) / (a - 2.0 * b + c);
}
} // namespace

TEST(PluckPhrase, StringsAreInTuneAcrossTheRange)
{
    const double rate = 48000.0;
    for (int note : { 57, 64, 69, 76 })
    {
        const auto samples = orv::pluck::renderPhrase({ { note, 0.0, 0.5 } }, rate);
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const double expected = rate / frequency;
        const double period = measuredPeriod(samples, 2400, 4800, static_cast<int>(expected * 0.9),
                                             static_cast<int>(expected * 1.1));
        // Within 3 cents: the fractional delay must be tuned, not rounded.
        EXPECT_NEAR(1200.0 * std::log2(expected / period), 0.0, 3.0) << "note " << note;
    }
}

TEST(PluckPhrase, DemoPhraseIsRepeatableAndAudible)
{
    const auto phrase = orv::pluck::demoPhrase();
    ASSERT_GE(phrase.size(), 4u);
    const auto first = orv::pluck::renderPhrase(phrase, 48000.0);
    const auto second = orv::pluck::renderPhrase(phrase, 48000.0);
    EXPECT_EQ(first, second);

    float peak = 0.0f;
    for (float sample : first)
    {
        ASSERT_TRUE(std::isfinite(sample));
        peak = std::max(peak, std::abs(sample));
    }
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 1.0f);
    // Every note is heard: the signal is not silent 50 ms after each onset.
    for (const auto& note : phrase)
    {
        const auto at = static_cast<size_t>((note.start + 0.05) * 48000.0);
        float local = 0.0f;
        for (size_t i = at; i < at + 480; ++i)
            local = std::max(local, std::abs(first[i]));
        EXPECT_GT(local, 0.02f) << "note " << note.note << " at " << note.start << " s";
    }
}
