#include "dsp/EchoState.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
// The longest spacing at 48 kHz, about 1.238 s: four heads and the wow fit
// in the 5.2 s drum (249608 samples).
const float kLongest48k = 249608.0f / 4.2f;

struct Settings
{
    float time = 310.0f, sync = 0.0f, division = 2.0f, sustain = 0.0f, heads = 4.0f, tone = 1.0f;
    double tempo = 120.0;
};

orv::EchoState preparedEcho(const Settings& s, double rate = kRate)
{
    orv::EchoState echo;
    echo.prepare(rate);
    echo.update({ s.time, s.sync, s.division, s.sustain, s.heads, s.tone, s.tempo });
    return echo;
}

/** Feeds one click at sample 0 to both channels and returns the left head sums;
    the right must match it sample for sample. */
std::vector<float> clickResponse(orv::EchoState& echo, int samples, float click)
{
    std::vector<float> out;
    out.reserve(size_t(samples));
    for (int i = 0; i < samples; ++i)
    {
        const float x = i == 0 ? click : 0.0f;
        const auto sums = echo.process(x, x);
        EXPECT_EQ(sums.left, sums.right) << i;
        out.push_back(sums.left);
    }
    return out;
}

/** Sum and centre of the samples in [from, to). */
struct Cluster
{
    double sum = 0.0, centre = 0.0;
};

Cluster cluster(const std::vector<float>& out, int from, int to)
{
    Cluster c;
    double moment = 0.0;
    for (int i = std::max(from, 0); i < std::min(to, int(out.size())); ++i)
    {
        c.sum += out[size_t(i)];
        moment += double(i) * out[size_t(i)];
    }
    c.centre = std::fabs(c.sum) > 0.0 ? moment / c.sum : -1.0;
    return c;
}

// A host that switches devices prepares the section again at another rate:
// nothing of the earlier sound may come back, and a head set to 310 ms plays
// a click back 310 ms later at the new rate (give or take the wow's 0.2 %).
TEST(Echo, PreparationAtANewRateStartsSilentAndTimesTheHeadsForIt)
{
    Settings s;
    s.sustain = 0.9f;
    orv::EchoState echo = preparedEcho(s, 22050.0);
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        for (int i = 0; i < 3000; ++i)
            echo.process(0.5f, -0.5f);
        echo.prepare(rate);
        echo.update({ s.time, s.sync, s.division, 0.0f, 1.0f, s.tone, s.tempo });
        EXPECT_EQ(echo.toneL.state, 0.0f);
        EXPECT_EQ(echo.toneR.state, 0.0f);

        const double spacing = 0.310 * rate;
        const auto out = clickResponse(echo, int(1.2 * spacing), 1.0f);
        const auto returned = cluster(out, int(0.99 * spacing), int(1.01 * spacing));
        // The wow moves the head while it passes the click: a few per cent of level.
        EXPECT_NEAR(returned.sum, 1.0, 0.03);
        EXPECT_NEAR(returned.centre, spacing, 0.003 * spacing);
        // Everything else the head played is silence: the drum was cleared.
        EXPECT_EQ(cluster(out, 0, int(0.99 * spacing)).sum, 0.0);
        EXPECT_EQ(cluster(out, int(1.01 * spacing), int(out.size())).sum, 0.0);
    }
}

TEST(Echo, SpacingFollowsFreeTimeOrTempoAndDivisionWithinItsLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        double rate;
        float time, sync, division;
        double tempo;
        float spacing;
    } cases[] = {
        { "free 310 ms", kRate, 310.0f, 0.0f, 2.0f, 120.0, 14880.0f },
        { "free 60 ms", kRate, 60.0f, 0.0f, 2.0f, 120.0, 2880.0f },
        { "free 1200 ms", kRate, 1200.0f, 0.0f, 2.0f, 120.0, 57600.0f },
        { "free, tempo ignored", kRate, 310.0f, 0.5f, 4.0f, 200.0, 14880.0f },
        { "free 60 ms below 8 kHz", 7000.0, 60.0f, 0.0f, 2.0f, 120.0, 480.0f },
        { "1/8 at 120", kRate, 0.0f, 1.0f, 0.0f, 120.0, 12000.0f },
        { "1/8. at 120", kRate, 0.0f, 1.0f, 1.0f, 120.0, 18000.0f },
        { "1/4 at 120", kRate, 0.0f, 1.0f, 2.0f, 120.0, 24000.0f },
        { "1/4. at 120", kRate, 0.0f, 1.0f, 3.0f, 120.0, 36000.0f },
        { "1/2 at 120", kRate, 0.0f, 1.0f, 4.0f, 120.0, 48000.0f },
        { "index truncated", kRate, 0.0f, 1.0f, 2.9f, 120.0, 24000.0f },
        { "unknown index", kRate, 0.0f, 1.0f, 7.0f, 90.0, 32000.0f },
        { "1/4 at 44.1 kHz", 44100.0, 0.0f, 1.0f, 2.0f, 120.0, 22050.0f },
        { "1/2 at 60 stops at length / 4.2", kRate, 0.0f, 1.0f, 4.0f, 60.0, kLongest48k },
        { "tempo below 20", kRate, 0.0f, 1.0f, 0.0f, 10.0, kLongest48k },
        { "tempo 0", kRate, 0.0f, 1.0f, 0.0f, 0.0, kLongest48k },
        { "negative tempo", kRate, 0.0f, 1.0f, 0.0f, -60.0, kLongest48k },
        { "tempo not a number", kRate, 0.0f, 1.0f, 0.0f, double(nan), kLongest48k },
        { "1/8 at 1000", kRate, 0.0f, 1.0f, 0.0f, 1000.0, 1440.0f },
        { "1/8 at 4000, below 480", kRate, 0.0f, 1.0f, 0.0f, 4000.0, 480.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Settings s;
        s.time = c.time;
        s.sync = c.sync;
        s.division = c.division;
        s.tempo = c.tempo;
        const orv::EchoState echo = preparedEcho(s, c.rate);
        EXPECT_FLOAT_EQ(echo.layout.to.spacing, c.spacing);
    }
}

TEST(Echo, HeadCountSetsTheGainsAndTheFeedbackNorm)
{
    const struct
    {
        float heads;
        int count;
        float gainSum;
    } cases[] = { { 0.0f, 1, 1.0f }, { 1.0f, 1, 1.0f }, { 2.0f, 2, 1.8f }, { 2.9f, 2, 1.8f },
                  { 3.0f, 3, 2.44f }, { 4.0f, 4, 2.952f }, { 9.0f, 4, 2.952f } };
    const float gains[] = { 1.0f, 0.8f, 0.64f, 0.512f };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.heads);
        Settings s;
        s.heads = c.heads;
        const orv::EchoState echo = preparedEcho(s);
        EXPECT_EQ(echo.layout.to.count, c.count);
        for (int h = 0; h < c.count; ++h)
            EXPECT_FLOAT_EQ(echo.headGains[size_t(h)], gains[h]);
        EXPECT_FLOAT_EQ(echo.feedbackNorms[size_t(c.count)], 1.0f / c.gainSum);
    }
}

TEST(Echo, SustainAndToneAreLimitedToTheirRanges)
{
    const struct
    {
        float sustain, tone;
        float expectedSustain, cutoff;
    } cases[] = { { -1.0f, -1.0f, 0.0f, 500.0f }, { 0.5f, 0.5f, 0.5f, 5000.0f },
                  { 0.95f, 1.0f, 0.95f, 9500.0f }, { 3.0f, 4.0f, 0.95f, 9500.0f } };
    for (const double rate : { 16000.0, 48000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, sustain " << c.sustain << ", tone " << c.tone);
            Settings s;
            s.sustain = c.sustain;
            s.tone = c.tone;
            const orv::EchoState echo = preparedEcho(s, rate);
            EXPECT_EQ(echo.sustain.to, c.expectedSustain);
            // The tone is a one-pole low-pass 3 dB down at its cutoff, which
            // never passes 0.49 × the rate (7840 Hz at 16 kHz); near the top
            // of the band the sampled filter falls less than the analogue one.
            const double cutoff = std::min(double(c.cutoff), 0.49 * rate);
            const double atCutoff = orv::test::gainDbAt(echo.toneL, rate, cutoff);
            if (cutoff <= rate / 8.0)
                EXPECT_NEAR(atCutoff, -3.0, 0.3);
            else
                EXPECT_TRUE(atCutoff < -0.5 && atCutoff > -3.0) << atCutoff;
            EXPECT_NEAR(orv::test::gainDbAt(echo.toneL, rate, cutoff / 10.0), 0.0, 0.1);
            EXPECT_EQ(echo.toneR.coefficient, echo.toneL.coefficient);
        }
}

/** Expected arrival of head h for a click at sample 0: the wow moves every
    head by the same ±0.2 % of the spacing, at 0.4 Hz. */
double arrival(int h, double spacing)
{
    double n = h * spacing;
    for (int i = 0; i < 4; ++i)
        n = h * spacing + 0.002 * spacing * std::sin(2.0 * M_PI * 0.4 * (n + 1.0) / kRate);
    return n;
}

TEST(Echo, WithoutSustainAClickReturnsOncePerHeadThenSilence)
{
    const orv::EchoState settings = preparedEcho(Settings {});
    ASSERT_EQ(settings.layout.to.spacing, 14880.0f);

    for (const int heads : { 1, 4 })
    {
        SCOPED_TRACE(heads);
        Settings s;
        s.heads = float(heads);
        orv::EchoState echo = preparedEcho(s);
        const auto out = clickResponse(echo, 6 * 14880, 1.0f);

        const double gains[] = { 1.0, 0.8, 0.64, 0.512 };
        std::vector<bool> inCluster(out.size(), false);
        for (int h = 1; h <= heads; ++h)
        {
            const int centre = h * 14880;
            const Cluster c = cluster(out, centre - 64, centre + 64);
            // Positions far from 0 carry fractions only to 1/64 sample in single
            // precision, which moves the split between neighbours by up to 3 %.
            EXPECT_NEAR(c.sum, gains[h - 1], 0.03 * gains[h - 1]) << "head " << h;
            EXPECT_NEAR(c.centre, arrival(h, 14880.0), 0.5) << "head " << h;
            std::fill(inCluster.begin() + centre - 64, inCluster.begin() + centre + 64, true);
        }
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (! inCluster[i])
            {
                ASSERT_EQ(out[i], 0.0f) << "sample " << i;
            }
        }
    }
}

TEST(Echo, OneHeadWithSustainGivesADecayingTrain)
{
    Settings s;
    s.heads = 1.0f;
    s.sustain = 0.5f;
    orv::EchoState echo = preparedEcho(s);
    EXPECT_EQ(echo.feedbackNorms[1], 1.0f);

    const auto out = clickResponse(echo, 7 * 14880, 0.1f);
    std::vector<double> repeats;
    for (int k = 1; k <= 6; ++k)
        repeats.push_back(cluster(out, k * 14880 - 3720, k * 14880 + 3720).sum);

    EXPECT_NEAR(repeats[0], 0.1, 0.003); // the first pass is heard unfiltered
    for (size_t k = 1; k < repeats.size(); ++k)
    {
        // Each recirculation passes the tone filter (unit gain at low
        // frequencies) and the saturator (gain about 1) at sustain 0.5.
        EXPECT_GT(repeats[k] / repeats[k - 1], 0.47) << k;
        EXPECT_LT(repeats[k] / repeats[k - 1], 0.51) << k;
    }
}

TEST(Echo, SustainIsTheLoopGainWhateverTheHeadCount)
{
    // A quiet click keeps the saturator linear. Each pass records sustain ×
    // the normalised head sum, which carries the click's full weight at low
    // frequencies, so everything heard adds up to gainSum / (1 − sustain).
    const float gainSums[] = { 1.0f, 1.8f, 2.44f, 2.952f };
    for (const float sustain : { 0.25f, 0.5f, 0.8f })
        for (int heads = 1; heads <= 4; heads += 3)
        {
            SCOPED_TRACE(testing::Message() << heads << " heads, sustain " << sustain);
            Settings s;
            s.time = 60.0f;
            s.heads = float(heads);
            s.sustain = sustain;
            orv::EchoState echo = preparedEcho(s);
            const auto out = clickResponse(echo, 400000, 0.01f);
            const Cluster all = cluster(out, 0, int(out.size()));
            const double expected = 0.01 * gainSums[heads - 1] / (1.0 - sustain);
            EXPECT_NEAR(all.sum, expected, 0.03 * expected);
            EXPECT_LT(std::fabs(cluster(out, 390000, 400000).sum), 1e-4 * expected) << "still sounding";
        }
}

TEST(Echo, NewSpacingMovesTheHeadsAtTheNextBlock)
{
    orv::EchoState echo = preparedEcho(Settings {});
    std::vector<float> out;
    for (int i = 0; i < 30000; ++i)
    {
        if (i == 5000)
            echo.update({ 200.0f, 0.0f, 2.0f, 0.0f, 4.0f, 1.0f, 120.0 }); // 9600 samples
        const float x = i == 0 ? 1.0f : 0.0f;
        out.push_back(echo.process(x, x).left);
    }
    // The click, 9600 samples behind the first head from sample 5000 on, is heard
    // there and at 19200, with no trace at the old places.
    EXPECT_NEAR(cluster(out, 9600 - 64, 9600 + 64).sum, 1.0, 0.03);
    EXPECT_NEAR(cluster(out, 19200 - 64, 19200 + 64).sum, 0.8, 0.024);
    EXPECT_EQ(cluster(out, 14880 - 64, 14880 + 64).sum, 0.0);
    EXPECT_EQ(cluster(out, 29760 - 64, 29760 + 64).sum, 0.0);
}

TEST(Echo, NonFiniteOrVanishingInputIsRecordedAsZeroAndTheEchoRunsOn)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e-25f })
    {
        SCOPED_TRACE(bad);
        Settings s;
        s.sustain = 0.95f;
        orv::EchoState echo = preparedEcho(s);
        echo.process(bad, bad);
        EXPECT_EQ(echo.drumL.buffer[0], 0.0f);
        EXPECT_EQ(echo.drumR.buffer[0], 0.0f);

        std::vector<float> out;
        for (int i = 1; i < 3 * 14880; ++i)
        {
            const float x = i == 1 ? 0.25f : 0.0f;
            const auto sums = echo.process(x, x);
            ASSERT_TRUE(std::isfinite(sums.left) && std::isfinite(sums.right)) << i;
            out.push_back(sums.left);
        }
        // out[0] is sample 1, where the click went in.
        EXPECT_NEAR(cluster(out, 14880 - 64, 14880 + 64).sum, 0.25, 0.0075);
    }
}

TEST(Echo, UnpreparedRecordStaysSilentAndInBounds)
{
    orv::EchoState echo;
    echo.update({ 310.0f, 0.0f, 2.0f, 0.5f, 4.0f, 0.5f, 120.0 });
    const auto out = echo.process(1.0f, 1.0f);
    EXPECT_EQ(out.left, 0.0f);
    EXPECT_EQ(out.right, 0.0f);
}
} // namespace
